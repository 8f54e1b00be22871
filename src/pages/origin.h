#pragma once
// The local pages origin and the address tests built on it.
#include <string_view>

namespace qv {

// True when `address` begins with `base` and base is followed by the end of the address or by
// "/", "?" or "#". Byte for byte, case-sensitive.
bool lies_within(std::string_view address, std::string_view base);

// True when the address lies within "qvexam://localhost", "http://qvexam.localhost" or
// "https://qvexam.localhost".
bool is_local_origin(std::string_view address);

}  // namespace qv
