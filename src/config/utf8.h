#pragma once
// UTF-8 checks shared by the file reader, the file writer and the entry point.
#include <string>
#include <string_view>

namespace qv {

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing above
// U+10FFFF, no sequence cut short.
bool is_valid_utf8(std::string_view bytes);

// The bytes with every ill-formed sequence replaced by U+FFFD, one per maximal ill-formed
// subpart (the usual practice of browsers and ICU). Valid text comes back unchanged.
std::string to_valid_utf8(std::string_view bytes);

}  // namespace qv
