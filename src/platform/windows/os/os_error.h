#pragma once
// The system's description of an error code, in the form the program shows.
#include <string>

namespace qv::win {

// "{the system's text} (os error {code})"; the text's trailing line break is removed.
std::string os_error_text(unsigned long code);

}  // namespace qv::win
