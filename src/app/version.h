#pragma once
// This program's version, as --version prints it and the update notice compares it.
#include <string_view>

namespace qv {

inline constexpr std::string_view program_version = "1.0.0";

}  // namespace qv
