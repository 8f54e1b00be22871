#pragma once
// The local pages origin and the address tests built on it.
#include <optional>
#include <string_view>

namespace qv {

// True when `address` begins with `base` and base is followed by the end of the address or by
// "/", "?" or "#". Byte for byte, case-sensitive.
bool lies_within(std::string_view address, std::string_view base);

// True when the address lies within `origin`, the local pages origin that the running shell
// serves itself ("qvexam://localhost" on Linux). No other form counts: a name such as
// "qvexam.localhost" would reach whatever listens on the loopback.
bool is_local_origin(std::string_view address, std::string_view origin);

// The path of a local page address ("/" when it has none), without its query or fragment;
// nothing when the address is not within `origin`.
std::optional<std::string_view> local_path(std::string_view address, std::string_view origin);

}  // namespace qv
