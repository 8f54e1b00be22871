#pragma once
// The kiosk's own pages: the origin each shell's views address them under, and their paths.
#include <string_view>

namespace qv {

// The URI scheme the Linux web context serves the local pages under, and their origin there.
inline constexpr char linux_scheme[] = "qvexam";
inline constexpr std::string_view linux_origin = "qvexam://localhost";
static_assert(linux_origin.starts_with(linux_scheme));
// The local pages origin on Windows (a host name the views map to the page handler).
inline constexpr std::string_view windows_origin = "http://qvexam.localhost";

inline constexpr std::string_view bar_path = "/bar";
inline constexpr std::string_view connect_path = "/connect";
inline constexpr std::string_view setup_path = "/setup";
inline constexpr std::string_view elsewhere_path = "/elsewhere";

}  // namespace qv
