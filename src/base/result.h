#pragma once
// An operation that can fail for the user gives its value or one English message text.
//
// qv::Result<T> is std::expected<T, std::string>. Where the standard library has no usable
// std::expected (libstdc++ 12 hides it from compilers that do not announce C++20 concepts in
// full, which includes every clang in Debian 12, used for the sanitizer and fuzzing builds),
// a small stand-in with the same interface takes its place. Write failures as
// `return fail("text");` (or `qv::Failure`), never by naming std::unexpected, so that the
// code builds with both.
#include <version>

#include <exception>
#include <memory>
#include <string>
#include <type_traits>
#include <utility>

#if defined(__cpp_lib_expected)
#include <expected>
#endif

namespace qv {

#if defined(__cpp_lib_expected)

template <class E>
using Unexpected = std::unexpected<E>;

template <class T, class E>
using Expected = std::expected<T, E>;

#else

template <class E>
class Unexpected {
 public:
  template <class G = E>
    requires(!std::is_same_v<std::remove_cvref_t<G>, Unexpected> &&
             std::is_constructible_v<E, G>)
  constexpr explicit Unexpected(G&& error) : error_(std::forward<G>(error)) {}

  constexpr const E& error() const& noexcept { return error_; }
  constexpr E& error() & noexcept { return error_; }
  constexpr E&& error() && noexcept { return std::move(error_); }

  template <class G>
  friend constexpr bool operator==(const Unexpected& a, const Unexpected<G>& b) {
    return a.error() == b.error();
  }

 private:
  E error_;
};

template <class E>
Unexpected(E) -> Unexpected<E>;

// Thrown by value() when the result holds a failure, as std::bad_expected_access is.
class BadResultAccess : public std::exception {
 public:
  const char* what() const noexcept override { return "access to the value of a failed Result"; }
};

template <class T, class E>
class Expected;

namespace detail {
template <class X>
inline constexpr bool is_expected = false;
template <class T, class E>
inline constexpr bool is_expected<Expected<T, E>> = true;
template <class X>
inline constexpr bool is_unexpected = false;
template <class E>
inline constexpr bool is_unexpected<Unexpected<E>> = true;
}  // namespace detail

template <class T, class E>
class Expected {
 public:
  using value_type = T;
  using error_type = E;
  using unexpected_type = Unexpected<E>;

  constexpr Expected()
    requires std::is_default_constructible_v<T>
      : value_(), has_(true) {}

  constexpr Expected(const Expected& other) : has_(other.has_) {
    if (has_)
      std::construct_at(&value_, other.value_);
    else
      std::construct_at(&error_, other.error_);
  }
  constexpr Expected(Expected&& other) noexcept(std::is_nothrow_move_constructible_v<T> &&
                                                std::is_nothrow_move_constructible_v<E>)
      : has_(other.has_) {
    if (has_)
      std::construct_at(&value_, std::move(other.value_));
    else
      std::construct_at(&error_, std::move(other.error_));
  }

  template <class U = T>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Expected> &&
             !std::is_same_v<std::remove_cvref_t<U>, std::in_place_t> &&
             !detail::is_unexpected<std::remove_cvref_t<U>> &&
             !detail::is_expected<std::remove_cvref_t<U>> && std::is_constructible_v<T, U>)
  constexpr explicit(!std::is_convertible_v<U, T>) Expected(U&& value)
      : value_(std::forward<U>(value)), has_(true) {}

  template <class G>
    requires std::is_constructible_v<E, const G&>
  constexpr explicit(!std::is_convertible_v<const G&, E>) Expected(const Unexpected<G>& failure)
      : error_(failure.error()), has_(false) {}
  template <class G>
    requires std::is_constructible_v<E, G>
  constexpr explicit(!std::is_convertible_v<G, E>) Expected(Unexpected<G>&& failure)
      : error_(std::move(failure).error()), has_(false) {}

  template <class... Args>
  constexpr explicit Expected(std::in_place_t, Args&&... args)
      : value_(std::forward<Args>(args)...), has_(true) {}

  constexpr ~Expected() { destroy(); }

  constexpr Expected& operator=(const Expected& other) {
    if (this != &other) {
      if (has_ && other.has_) {
        value_ = other.value_;
      } else if (!has_ && !other.has_) {
        error_ = other.error_;
      } else {
        Expected copy(other);
        destroy();
        construct_from(std::move(copy));
      }
    }
    return *this;
  }
  constexpr Expected& operator=(Expected&& other) noexcept(
      std::is_nothrow_move_constructible_v<T> && std::is_nothrow_move_constructible_v<E> &&
      std::is_nothrow_move_assignable_v<T> && std::is_nothrow_move_assignable_v<E>) {
    if (this != &other) {
      if (has_ && other.has_) {
        value_ = std::move(other.value_);
      } else if (!has_ && !other.has_) {
        error_ = std::move(other.error_);
      } else {
        destroy();
        construct_from(std::move(other));
      }
    }
    return *this;
  }
  template <class U = T>
    requires(!std::is_same_v<std::remove_cvref_t<U>, Expected> &&
             !detail::is_unexpected<std::remove_cvref_t<U>> && std::is_constructible_v<T, U> &&
             std::is_assignable_v<T&, U>)
  constexpr Expected& operator=(U&& value) {
    if (has_) {
      value_ = std::forward<U>(value);
    } else {
      T made(std::forward<U>(value));
      destroy();
      std::construct_at(&value_, std::move(made));
      has_ = true;
    }
    return *this;
  }
  template <class G>
  constexpr Expected& operator=(const Unexpected<G>& failure) {
    return assign_error(failure.error());
  }
  template <class G>
  constexpr Expected& operator=(Unexpected<G>&& failure) {
    return assign_error(std::move(failure).error());
  }

  template <class... Args>
    requires std::is_nothrow_constructible_v<T, Args...>
  constexpr T& emplace(Args&&... args) noexcept {
    destroy();
    std::construct_at(&value_, std::forward<Args>(args)...);
    has_ = true;
    return value_;
  }

  constexpr bool has_value() const noexcept { return has_; }
  constexpr explicit operator bool() const noexcept { return has_; }

  constexpr const T* operator->() const noexcept { return &value_; }
  constexpr T* operator->() noexcept { return &value_; }
  constexpr const T& operator*() const& noexcept { return value_; }
  constexpr T& operator*() & noexcept { return value_; }
  constexpr T&& operator*() && noexcept { return std::move(value_); }
  constexpr const T&& operator*() const&& noexcept { return std::move(value_); }

  constexpr const T& value() const& {
    if (!has_) throw BadResultAccess();
    return value_;
  }
  constexpr T& value() & {
    if (!has_) throw BadResultAccess();
    return value_;
  }
  constexpr T&& value() && {
    if (!has_) throw BadResultAccess();
    return std::move(value_);
  }

  constexpr const E& error() const& noexcept { return error_; }
  constexpr E& error() & noexcept { return error_; }
  constexpr E&& error() && noexcept { return std::move(error_); }

  template <class U>
  constexpr T value_or(U&& fallback) const& {
    return has_ ? value_ : static_cast<T>(std::forward<U>(fallback));
  }
  template <class U>
  constexpr T value_or(U&& fallback) && {
    return has_ ? std::move(value_) : static_cast<T>(std::forward<U>(fallback));
  }
  template <class T2, class E2>
    requires(!std::is_void_v<T2>)
  friend constexpr bool operator==(const Expected& a, const Expected<T2, E2>& b) {
    if (a.has_value() != b.has_value()) return false;
    return a.has_value() ? *a == *b : a.error() == b.error();
  }
  template <class T2>
    requires(!detail::is_expected<T2> && !detail::is_unexpected<T2>)
  friend constexpr bool operator==(const Expected& a, const T2& b) {
    return a.has_value() && *a == b;
  }
  template <class E2>
  friend constexpr bool operator==(const Expected& a, const Unexpected<E2>& b) {
    return !a.has_value() && a.error() == b.error();
  }

 private:
  template <class G>
  constexpr Expected& assign_error(G&& error) {
    if (!has_) {
      error_ = std::forward<G>(error);
    } else {
      E made(std::forward<G>(error));
      destroy();
      std::construct_at(&error_, std::move(made));
      has_ = false;
    }
    return *this;
  }
  constexpr void destroy() {
    if (has_)
      std::destroy_at(&value_);
    else
      std::destroy_at(&error_);
  }
  constexpr void construct_from(Expected&& other) {
    if (other.has_)
      std::construct_at(&value_, std::move(other.value_));
    else
      std::construct_at(&error_, std::move(other.error_));
    has_ = other.has_;
  }

  union {
    T value_;
    E error_;
  };
  bool has_;
};

template <class E>
class Expected<void, E> {
 public:
  using value_type = void;
  using error_type = E;
  using unexpected_type = Unexpected<E>;

  constexpr Expected() noexcept : has_(true) {}
  constexpr Expected(const Expected& other) : has_(other.has_) {
    if (!has_) std::construct_at(&error_, other.error_);
  }
  constexpr Expected(Expected&& other) noexcept(std::is_nothrow_move_constructible_v<E>)
      : has_(other.has_) {
    if (!has_) std::construct_at(&error_, std::move(other.error_));
  }
  template <class G>
    requires std::is_constructible_v<E, const G&>
  constexpr explicit(!std::is_convertible_v<const G&, E>) Expected(const Unexpected<G>& failure)
      : error_(failure.error()), has_(false) {}
  template <class G>
    requires std::is_constructible_v<E, G>
  constexpr explicit(!std::is_convertible_v<G, E>) Expected(Unexpected<G>&& failure)
      : error_(std::move(failure).error()), has_(false) {}
  constexpr explicit Expected(std::in_place_t) noexcept : has_(true) {}

  constexpr ~Expected() {
    if (!has_) std::destroy_at(&error_);
  }

  constexpr Expected& operator=(const Expected& other) {
    if (this != &other) {
      if (other.has_) {
        emplace();
      } else {
        assign_error(other.error_);
      }
    }
    return *this;
  }
  constexpr Expected& operator=(Expected&& other) noexcept(
      std::is_nothrow_move_constructible_v<E> && std::is_nothrow_move_assignable_v<E>) {
    if (this != &other) {
      if (other.has_) {
        emplace();
      } else {
        assign_error(std::move(other.error_));
      }
    }
    return *this;
  }
  template <class G>
  constexpr Expected& operator=(const Unexpected<G>& failure) {
    return assign_error(failure.error());
  }
  template <class G>
  constexpr Expected& operator=(Unexpected<G>&& failure) {
    return assign_error(std::move(failure).error());
  }

  constexpr void emplace() noexcept {
    if (!has_) {
      std::destroy_at(&error_);
      has_ = true;
    }
  }

  constexpr bool has_value() const noexcept { return has_; }
  constexpr explicit operator bool() const noexcept { return has_; }
  constexpr void operator*() const noexcept {}
  constexpr void value() const {
    if (!has_) throw BadResultAccess();
  }

  constexpr const E& error() const& noexcept { return error_; }
  constexpr E& error() & noexcept { return error_; }
  constexpr E&& error() && noexcept { return std::move(error_); }
  template <class E2>
  friend constexpr bool operator==(const Expected& a, const Expected<void, E2>& b) {
    if (a.has_value() != b.has_value()) return false;
    return a.has_value() || a.error() == b.error();
  }
  template <class E2>
  friend constexpr bool operator==(const Expected& a, const Unexpected<E2>& b) {
    return !a.has_value() && a.error() == b.error();
  }

 private:
  template <class G>
  constexpr Expected& assign_error(G&& error) {
    if (!has_) {
      error_ = std::forward<G>(error);
    } else {
      std::construct_at(&error_, std::forward<G>(error));
      has_ = false;
    }
    return *this;
  }

  union {
    E error_;
  };
  bool has_;
};

#endif

template <class T>
using Result = Expected<T, std::string>;

// The failure side of any Result.
using Failure = Unexpected<std::string>;

// Shorthand for the failure side: `return fail("text");`
inline Failure fail(std::string message) { return Failure(std::move(message)); }

}  // namespace qv
