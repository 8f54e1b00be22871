#pragma once
// Writing texts as JSON strings: in the files we store, and as the text arguments of the
// scripts run in the views.
#include <string>
#include <string_view>

namespace qv {

// `text` as a quoted JSON string: quotation mark and backslash escaped with a backslash,
// control characters U+0000..U+001F as \b, \t, \n, \f, \r or \u00xx (lower-case hex), every
// other character as it is. Ill-formed UTF-8 is written as U+FFFD, so the result is always
// valid UTF-8. Also a valid JavaScript string literal, so a page receives exactly this text.
std::string json_quoted(std::string_view text);

}  // namespace qv
