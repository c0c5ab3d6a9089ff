#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "common/error.h"
#include "common/text.h"

namespace zv {

// One line on standard error: "2026/12/15 11:22:07 <message>", the message as given.
// Thread-safe.
void logLine(std::string_view message);

namespace detail {

// Outside text (links, server answers, file contents) reaches a log line only as an argument
// of logf, so each text argument is escaped there; the format is the program's own.
inline std::string logArgument(std::string_view text) { return printable(text); }
inline std::string logArgument(const Error& error) { return printable(error.message); }
template <class T>
requires(!std::is_convertible_v<const T&, std::string_view>) const T& logArgument(const T& value) {
  // Read only within logf's own expression, while the argument still lives.
  // NOLINTNEXTLINE(bugprone-return-const-ref-from-parameter)
  return value;
}

template <class... A>
void logEscaped(fmt::string_view format, const A&... args) {
  logLine(fmt::vformat(format, fmt::make_format_args(args...)));
}

}  // namespace detail

// A log line with each text argument's control characters escaped (printable).
template <class... A>
void logf(fmt::format_string<A...> format, A&&... args) {
  detail::logEscaped(fmt::string_view(format), detail::logArgument(args)...);
}

}  // namespace zv
