#pragma once
// An operation that can fail for the user gives its value or one English message text.
#include <expected>
#include <string>
#include <utility>

namespace qv {

template <class T>
using Result = std::expected<T, std::string>;

// The failure side of any Result.
using Failure = std::unexpected<std::string>;

// Shorthand for the failure side: `return fail("text");`
inline Failure fail(std::string message) { return Failure(std::move(message)); }

}  // namespace qv
