#include "common/log.h"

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

}  // namespace
}  // namespace zv
