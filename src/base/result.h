#pragma once
// A small value-or-error type. Errors are plain English texts: that is what
// every command boundary hands to the page, so there is no error code.

#include <string>
#include <utility>
#include <variant>

namespace vexlo {

struct Error {
  std::string message;
};

inline Error makeError(std::string message) { return Error{std::move(message)}; }

template <class T>
class [[nodiscard]] Result {
 public:
  Result(T value)
      : m_data(std::in_place_index<0>, std::move(value)) {
  }  // NOLINT(google-explicit-constructor): implicit on purpose, like std::expected
  Result(Error error) : m_data(std::in_place_index<1>, std::move(error)) {}  // NOLINT(google-explicit-constructor)

  [[nodiscard]] bool ok() const { return m_data.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { return std::get<0>(m_data); }
  const T& value() const& { return std::get<0>(m_data); }
  T&& value() && { return std::get<0>(std::move(m_data)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  [[nodiscard]] const std::string& error() const { return std::get<1>(m_data).message; }

 private:
  std::variant<T, Error> m_data;
};

struct Unit {};

// Result of an operation that has no value.
using Status = Result<Unit>;

inline Status okStatus() { return Unit{}; }

}  // namespace vexlo
