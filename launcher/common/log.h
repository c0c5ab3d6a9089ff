#pragma once

#include <string>
#include <string_view>
#include <type_traits>
#include <utility>

#include <fmt/format.h>

#include "common/error.h"
#include "common/text.h"

namespace zv {

// A log message: the program's own format with every argument escaped (printable), whatever
// its type. Only logText makes one, so outside text (links, server answers, file contents)
// cannot reach a log line unescaped; the format may hold line ends of its own.
class LogText {
 public:
  const std::string& str() const { return text_; }

 private:
  explicit LogText(std::string text) : text_(std::move(text)) {}
  template <class... A>
  friend LogText logText(fmt::format_string<A...> format, A&&... args);

  std::string text_;
};

// One line on standard error: "2026/12/15 11:22:07 <message>". Thread-safe.
void logLine(const LogText& message);

namespace detail {

// An argument whose formatted text is escaped after its own formatter has written it, so a
// format spec such as "{:?}" still applies.
template <class T>
struct Escaped {
  std::conditional_t<std::is_same_v<T, std::string_view>, T, const T&> value;
};

// Numbers and truth values cannot carry a control character; staying themselves, they can
// still serve as a dynamic width.
template <class T>
constexpr bool kPlainValue =
    std::is_arithmetic_v<T> && !std::is_same_v<T, char> && !std::is_same_v<T, wchar_t> &&
    !std::is_same_v<T, char8_t> && !std::is_same_v<T, char16_t> && !std::is_same_v<T, char32_t>;

template <class T>
auto escapedArgument(const T& value) {
  if constexpr (kPlainValue<T>) {
    return value;
  } else if constexpr (std::is_convertible_v<const T&, std::string_view>) {
    return Escaped<std::string_view>{std::string_view(value)};
  } else {
    return Escaped<T>{value};
  }
}

template <class... A>
std::string formatEscaped(fmt::string_view format, const A&... args) {
  return fmt::vformat(format, fmt::make_format_args(args...));
}

}  // namespace detail

template <class... A>
LogText logText(fmt::format_string<A...> format, A&&... args) {
  return LogText(detail::formatEscaped(fmt::string_view(format), detail::escapedArgument(args)...));
}

// A log line with each argument's control characters escaped (printable).
template <class... A>
void logf(fmt::format_string<A...> format, A&&... args) {
  logLine(logText(format, std::forward<A>(args)...));
}

}  // namespace zv

template <class T>
struct fmt::formatter<zv::detail::Escaped<T>> {
  constexpr auto parse(fmt::format_parse_context& ctx) { return inner.parse(ctx); }
  auto format(const zv::detail::Escaped<T>& argument, fmt::format_context& ctx) const {
    fmt::memory_buffer written;
    fmt::format_context into(fmt::appender(written), ctx.args(), ctx.locale());
    inner.format(argument.value, into);
    const std::string shown = zv::printable(std::string_view(written.data(), written.size()));
    return std::copy(shown.begin(), shown.end(), ctx.out());
  }
  // Some of fmt's own formatters write through a non-const member.
  mutable fmt::formatter<T> inner;
};
