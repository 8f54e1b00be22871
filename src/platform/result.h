#pragma once
// An operation that can fail for the user gives its value or one English message text.
#include <expected>
#include <string>

namespace qv {

template <class T>
using Result = std::expected<T, std::string>;

// Shorthand for the failure side: `return fail("text");`
inline std::unexpected<std::string> fail(std::string message) {
  return std::unexpected<std::string>(std::move(message));
}

}  // namespace qv
