#include "platform/process.h"

#include <csignal>
#include <cstdint>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zv::platform {
namespace {

TEST(WindowsArguments, QuotedSoTheRuntimeReadsThemBack) {
  const struct {
    const char* arg;
    const char* quoted;
  } cases[] = {
      {"plain", "plain"},
      {"", R"("")"},
      {"two words", R"("two words")"},
      {"tab\there", "\"tab\there\""},
      {R"(say "hi")", R"("say \"hi\"")"},
      {R"(C:\dir\)", R"(C:\dir\)"},  // no blank: left alone, backslashes stay literal
      {R"(C:\my dir\)", R"("C:\my dir\\")"},
      {R"(a\"b)", R"("a\\\"b")"},
      {R"(a\\b c)", R"("a\\b c")"},
      {"-YAKAADDRESS=evil\" -x", R"("-YAKAADDRESS=evil\" -x")"},
      {"&|^%", "&|^%"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(quoteWindowsArgument(c.arg), c.quoted) << c.arg;
  }
  EXPECT_EQ(windowsCommandLine({"-game", "a b", ""}), R"(-game "a b" "")");
}

#ifndef _WIN32  // the child is a shell script
TEST(StartProcess, PassesEachArgumentAsItIsInTheWorkingFolder) {
  test::TempDir dir;
  const std::string child = dir / "child.sh";
  test::writeAll(child,
                 "#!/bin/sh\n"
                 "{ pwd; echo \"$MARK\"; for a in \"$@\"; do printf '[%s]\\n' \"$a\"; done; "
                 "echo END; } > out.txt\n");
  ASSERT_EQ(::chmod(child.c_str(), 0755), 0);
  std::filesystem::create_directory(dir.path() / "work dir");
  const std::string work = dir / "work dir";
  ASSERT_TRUE(
      startProcess(child, {"a b", "$(touch x)", "*", "", "'q\"\\"}, work, {{"MARK", "set"}}));
  EXPECT_EQ(test::waitForFile(work + "/out.txt", "END\n"),
            work + "\nset\n[a b]\n[$(touch x)]\n[*]\n[]\n['q\"\\]\nEND\n");
  EXPECT_FALSE(std::filesystem::exists(work + "/x"));
}

// A launcher that ignores SIGPIPE must not hand that on: the game's own pipes would then
// fail with errors it never expects instead of ending it.
TEST(StartProcess, TheProgramStartsWithSigpipeAtItsDefault) {
  test::TempDir dir;
  const std::string child = dir / "child.sh";
  test::writeAll(child, "#!/bin/sh\n{ grep SigIgn /proc/$$/status; echo END; } > out.txt\n");
  ASSERT_EQ(::chmod(child.c_str(), 0755), 0);
  const auto previous = std::signal(SIGPIPE, SIG_IGN);
  const auto started = startProcess(child, {}, dir.str());
  std::signal(SIGPIPE, previous);
  ASSERT_TRUE(started);
  const std::string out = test::waitForFile(dir / "out.txt", "END\n");
  const size_t colon = out.find(':');
  ASSERT_NE(colon, std::string::npos) << out;
  const uint64_t ignored = std::stoull(out.substr(colon + 1), nullptr, 16);
  EXPECT_EQ(ignored & (uint64_t{1} << (SIGPIPE - 1)), 0u) << out;
}
#endif

TEST(StartProcess, FailuresNameTheProgram) {
  test::TempDir dir;
  auto missing = startProcess(dir / "nothing", {}, dir.str());
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("nothing"), std::string::npos);
  test::writeAll(dir / "plain.txt", "text");
  EXPECT_FALSE(startProcess(dir / "plain.txt", {}, dir.str()));
  EXPECT_FALSE(startElevated(dir / "plain.txt", "", dir.str()));
}

TEST(StartProcess, ExecutablePathIsThisTest) {
  auto exe = executablePath();
  ASSERT_TRUE(exe);
  EXPECT_NE(exe->find("platform_tests"), std::string::npos);
#ifndef _WIN32  // PATH searching is the POSIX side's own
  EXPECT_EQ(findOnPath("sh").empty(), false);
  EXPECT_EQ(findOnPath("no-such-program-zv"), "");
#endif
}

}  // namespace
}  // namespace zv::platform
