#pragma once

#include <string_view>
#include <utility>

#include <fmt/format.h>

namespace zv {

// One line on standard error: "2026/12/15 11:22:07 <message>". Thread-safe.
void logLine(std::string_view message);

template <class... A>
void logf(fmt::format_string<A...> format, A&&... args) {
  logLine(fmt::format(format, std::forward<A>(args)...));
}

}  // namespace zv
