#pragma once

#include <expected>
#include <memory>
#include <string>
#include <utility>

#include <fmt/format.h>

namespace zv {

// What a failure was, for the callers that decide on it; the message is for people, and a
// decision never reads it (a path can hold any word). Set where the failure is first seen.
enum class ErrorKind {
  Unspecified,
  AccessDenied,
  ElevationRequired,  // the system starts the program only for an elevated caller
};

// An error is a value: a message for people, its kind, and the error it grew out of.
struct Error {
  std::string message;
  std::shared_ptr<const Error> cause;
  ErrorKind kind = ErrorKind::Unspecified;
};

template <class T>
using Result = std::expected<T, Error>;

// For operations that only succeed or fail.
using Status = std::expected<void, Error>;

inline Error makeError(std::string message, ErrorKind kind = ErrorKind::Unspecified) {
  return Error{std::move(message), nullptr, kind};
}

template <class... A>
Error errorf(fmt::format_string<A...> format, A&&... args) {
  return makeError(fmt::format(format, std::forward<A>(args)...));
}

// Formats a message around `cause`; the last "{}" of `format` receives the cause's
// message, and the cause stays attached so callers can walk the chain. The kind is the cause's.
template <class... A>
Error wrap(const Error& cause, fmt::format_string<A..., const std::string&> format, A&&... args) {
  return Error{fmt::format(format, std::forward<A>(args)..., cause.message),
               std::make_shared<const Error>(cause), cause.kind};
}

// An error whose message stands on its own and keeps `cause` attached, and its kind.
inline Error withCause(std::string message, const Error& cause) {
  return Error{std::move(message), std::make_shared<const Error>(cause), cause.kind};
}

inline std::unexpected<Error> fail(Error e) { return std::unexpected<Error>(std::move(e)); }

template <class... A>
std::unexpected<Error> failf(fmt::format_string<A...> format, A&&... args) {
  return fail(errorf(format, std::forward<A>(args)...));
}

}  // namespace zv

// The value of `expr`, a Result (nothing for a Status), or else a return of its error, kind and
// all, from the function it is written in:  `const auto text = ZV_TRY(readFile(path));`
#define ZV_TRY(expr)                                             \
  ({                                                             \
    auto zvTried = (expr);                                       \
    if (!zvTried) return ::zv::fail(std::move(zvTried).error()); \
    std::move(zvTried).value();                                  \
  })

// "%v" of an error is its message.
template <>
struct fmt::formatter<zv::Error> : fmt::formatter<std::string> {
  auto format(const zv::Error& e, fmt::format_context& ctx) const {
    return fmt::formatter<std::string>::format(e.message, ctx);
  }
};
