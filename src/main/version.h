/*
 * Holds the version text as one inline constant for including files.
 */
#pragma once
#include <string_view>

namespace qv {

inline constexpr std::string_view program_version = "1.0.0";

}  // namespace qv
