#pragma once
// The papers the portal holds on this computer with answers not yet sent: the list's ids and
// the warning's text. The leave that asks for them is in events/leave.h.
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

namespace qv {

// At most 20 ASCII digits; the empty id passes too.
bool is_paper_id(std::string_view id);

// The strings of the array that pass the paper-id test, in order; nothing when it is not an
// array.
std::vector<std::string> held_ids(const nlohmann::json& ids);

// The warning for count held papers (singular for 1).
std::string unsent_text(std::size_t count);

}  // namespace qv
