#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace zv {

// An error is a value: a message for people plus the error it grew out of.
struct Error {
  std::string message;
  std::shared_ptr<const Error> cause;
};

template <class T>
using Result = std::expected<T, Error>;

// For operations that only succeed or fail.
using Status = std::expected<void, Error>;

inline Error makeError(std::string message) { return Error{std::move(message), nullptr}; }

template <class... A>
Error errorf(fmt::format_string<A...> format, A&&... args) {
  return makeError(fmt::format(format, std::forward<A>(args)...));
}

// Formats a message around `cause`; the last "{}" of `format` receives the cause's
// message, and the cause stays attached so callers can walk the chain.
template <class... A>
Error wrap(const Error& cause, fmt::format_string<A..., const std::string&> format, A&&... args) {
  return Error{fmt::format(format, std::forward<A>(args)..., cause.message),
               std::make_shared<const Error>(cause)};
}

// An error whose message stands on its own and keeps `cause` attached.
inline Error withCause(std::string message, const Error& cause) {
  return Error{std::move(message), std::make_shared<const Error>(cause)};
}

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }

template <class... A>
std::unexpected<Error> failf(fmt::format_string<A...> format, A&&... args) {
  return fail(errorf(format, std::forward<A>(args)...));
}

}  // namespace zv

// "%v" of an error is its message.
template <>
struct fmt::formatter<zv::Error> : fmt::formatter<std::string> {
  auto format(const zv::Error& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string>::format(e.message, ctx);
  }
};
