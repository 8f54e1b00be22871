#pragma once
// The kiosk's own pages: the origin each shell's views address them under, and their paths.
#include <string_view>

namespace qv {

// The local pages origin on Linux (a URI scheme of the web context's own).
inline constexpr std::string_view linux_origin = "qvexam://localhost";
// The local pages origin on Windows (a host name the views map to the page handler).
inline constexpr std::string_view windows_origin = "http://qvexam.localhost";

inline constexpr std::string_view bar_path = "/bar";
inline constexpr std::string_view connect_path = "/connect";
inline constexpr std::string_view setup_path = "/setup";

}  // namespace qv
