#include "common/log.h"

#include <vector>

#include <fmt/ranges.h>
#include <gtest/gtest.h>

namespace zv {
namespace {

// A message carrying outside text stays one line, and no escape sequence reaches the terminal.
TEST(LogLine, OutsideTextCannotStartALineOrSteerTheTerminal) {
  testing::internal::CaptureStderr();
  logf("[IPC] Received incoming deeplink URL: {}",
       "zv-emu-launcher://h\x1b[2J\n2026/12/15 10:00:00 [IPC] forged");
  const std::string written = testing::internal::GetCapturedStderr();
  EXPECT_EQ(written.find('\x1b'), std::string::npos) << written;
  EXPECT_EQ(written.find('\n'), written.size() - 1) << written;
  EXPECT_NE(written.find("zv-emu-launcher://h\\x1b[2J\\x0a2026/12/15"), std::string::npos)
      << written;
}

// The message logf wrote, without its date and time and line end (the C stream's carriage
// returns on Windows taken out; an escaped one reads "\x0d").
template <class... A>
std::string logged(fmt::format_string<A...> format, A&&... args) {
  testing::internal::CaptureStderr();
  logf(format, std::forward<A>(args)...);
  std::string written = testing::internal::GetCapturedStderr();
  std::erase(written, '\r');
  if (written.ends_with('\n')) written.pop_back();
  return written.size() > 20 ? written.substr(20) : written;
}

// Outside text that is no string, or a string with a format spec of its own, is escaped too;
// numbers keep their spec, and the format's own line end stays.
TEST(LogLine, EveryKindOfArgumentIsEscaped) {
  const std::vector<std::string> versions{"98.0.0\x1b]0;PWNED\a", "1.0"};
  const Error error = errorf("bad {}", "\x1b[2J");
  const struct {
    std::string line, shown;
  } cases[] = {
      {logged("{}", fmt::join(versions, ", ")), "98.0.0\\x1b]0;PWNED\\x07, 1.0"},
      {logged("[{}]", '\x07'), "[\\x07]"},
      {logged("{:?}", "\x1b"), "\"\\x1b\""},
      {logged("{}", error), "bad \\x1b[2J"},
      {logged("{:>4}|{:.1f}|{}", 7, 2.25, true), "   7|2.2|true"},
      {logged("{}\n{}", "a", "b\nc"), "a\nb\\x0ac"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.line, c.shown);
}

}  // namespace
}  // namespace zv
