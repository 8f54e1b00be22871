#pragma once
// The unsent-answers guard: which papers the portal holds on this computer, and the warning
// before a leave while any are held.
#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "events/step_context.h"

namespace qv {

// How long a leave waits for the portal's "held" answer before the tick decides it.
inline constexpr std::chrono::seconds leave_answer_wait{4};

// At most 20 ASCII digits; the empty id passes too.
bool is_paper_id(std::string_view id);

// The strings of the array that pass the paper-id test, in order; nothing when it is not an
// array.
std::vector<std::string> held_ids(const nlohmann::json& ids);

// The warning for count held papers (singular for 1).
std::string unsent_text(std::size_t count);

// "held" from a page on the portal: stores the list (saving only when it changed) and, for
// the reason "exit", decides the leave that waits for it.
void on_held(StepContext& context, const nlohmann::json& message);

// A leave request with the bar unlocked: asks the portal page which papers it holds, or
// decides at once from the stored list when the portal view is not on the portal.
void request_leave(StepContext& context, LeaveKind kind);

// Leaves when nothing is held, otherwise shows the warning in the bar.
void warn_or_leave(StepContext& context, LeaveKind kind, std::size_t count);

}  // namespace qv
