#pragma once
// Result<T>: the value of an operation that can fail for a reason outside the program (a
// damaged file, a missing device, a document that does not check), or the message that says
// why. Every public API reports such failures this way; exceptions are kept for programming
// errors (a disposed handle used, an index out of range, reading the value of a failure).
//
//   engine::Result<Script> parse(std::string_view text) {
//     if (text.empty()) return engine::Error{"empty script"};
//     return Script{...};
//   }
//   auto script = parse(text);
//   if (!script) return engine::Error{"input script: " + script.error()};  // pass it up
//   use(*script);
//
// Result<> (Result<void>) is success or a message; `return {};` succeeds. The message is for a
// person (a log line, a dialog, a command line's stderr): say what failed and where, no
// trailing period. Costs: a Result holds its value or a std::string in a std::variant.
#include <stdexcept>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>

namespace engine {

/// Why an operation failed; converts to a failed Result of any type.
struct Error {
  std::string message;
};

template <class T = void>
class [[nodiscard]] Result {
 public:
  static_assert(!std::is_same_v<std::decay_t<T>, Error>, "Result<Error> is ambiguous");
  Result(T value) : state_(std::in_place_index<0>, std::move(value)) {}      // NOLINT: implicit by design
  Result(Error error) : state_(std::in_place_index<1>, std::move(error)) {}  // NOLINT
  template <class U>
  requires(std::is_constructible_v<T, U&&> && !std::is_same_v<std::decay_t<U>, Error> &&
           !std::is_same_v<std::decay_t<U>, Result>) Result(U&& value)
      : state_(std::in_place_index<0>, T(std::forward<U>(value))) {}  // NOLINT

  bool ok() const { return state_.index() == 0; }
  explicit operator bool() const { return ok(); }

  /// The value; reading it from a failure is a programming error (throws std::logic_error).
  T& value() & { return check(), std::get<0>(state_); }
  const T& value() const& { return check(), std::get<0>(state_); }
  T&& value() && { return check(), std::get<0>(std::move(state_)); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }
  T&& operator*() && { return std::move(*this).value(); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  /// The value, or `fallback` for a failure.
  T valueOr(T fallback) const& { return ok() ? std::get<0>(state_) : std::move(fallback); }

  /// Why it failed; "" for a success.
  const std::string& error() const {
    static const std::string none;
    return ok() ? none : std::get<1>(state_).message;
  }

 private:
  void check() const {
    if (!ok()) throw std::logic_error("Result::value() of a failure: " + std::get<1>(state_).message);
  }
  std::variant<T, Error> state_;
};

template <>
class [[nodiscard]] Result<void> {
 public:
  Result() = default;
  Result(Error error) : failed_(true), message_(std::move(error.message)) {}  // NOLINT

  bool ok() const { return !failed_; }
  explicit operator bool() const { return ok(); }
  /// Why it failed; "" for a success.
  const std::string& error() const { return message_; }

 private:
  bool failed_ = false;
  std::string message_;
};

}  // namespace engine
