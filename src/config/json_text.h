#pragma once
// Writing texts as JSON strings, the way our files store them.
#include <string>
#include <string_view>

namespace qv {

// `text` as a quoted JSON string: quotation mark and backslash escaped with a backslash,
// control characters U+0000..U+001F as \b, \t, \n, \f, \r or \u00xx (lower-case hex), every
// other character as it is. Ill-formed UTF-8 is written as U+FFFD, so the result is always
// valid UTF-8.
std::string json_quoted(std::string_view text);

}  // namespace qv
