#pragma once
// UTF-8 (the program's text) and UTF-16 (the system's text) conversions.
#include <string>
#include <string_view>

namespace qv::win {

// Invalid UTF-8 sequences become U+FFFD.
std::wstring to_utf16(std::string_view utf8);

// Unpaired surrogates become U+FFFD.
std::string to_utf8(std::wstring_view utf16);

}  // namespace qv::win
