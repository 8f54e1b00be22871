#pragma once
// The update notice: the portal's record of the current version, compared with ours.
#include <compare>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "events/step_context.h"

namespace qv {

struct VersionTriple {
  std::uint64_t major = 0;
  std::uint64_t minor = 0;
  std::uint64_t patch = 0;
  auto operator<=>(const VersionTriple&) const = default;
};

// Trims white space, drops every leading lower-case "v", and reads the first three
// "."-separated parts as unsigned 64-bit decimals ("+" allowed). A part that is missing, empty,
// not a number or too big reads as 0; parts after the third are ignored.
VersionTriple version_triple(std::string_view text);

// True when the text reads as a later version than this program's.
bool is_newer(std::string_view text);

// The version as read: "{major}.{minor}.{patch}", digits and dots only.
std::string version_text(const VersionTriple& version);

// The notice for the record's data member, or nothing when it calls for none. It names the
// version as the program read it, never the portal's own text.
std::optional<std::string> update_notice(const nlohmann::json& data);

// "latest": shows the notice in the bar when the record names a newer version, and keeps it
// for a bar that is shown anew.
void on_latest(StepContext& context, const nlohmann::json& message);

}  // namespace qv
