// Wine has no WebView2 runtime: the launcher must take the "missing" path there.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/win32/dialog_answerer.h"
#include "shell/win32/webview_runtime.h"
#include "shell/win32/win32_shell.h"

namespace zv::shell::win32 {
namespace {

struct Seen {
  std::vector<MessageDialog> questions;
  std::vector<std::string> opened;
};

SystemSeams answering(Seen& seen, std::string answer) {
  return {.ask =
              [&seen, answer](const MessageDialog& d) {
                seen.questions.push_back(d);
                return answer;
              },
          .browser = [&seen](const std::string& url) { seen.opened.push_back(url); }};
}

class RuntimeCheck : public ::testing::Test {
 protected:
  void SetUp() override {
    if (auto version = installedWebViewRuntime()) {
      GTEST_SKIP() << "a WebView2 runtime is installed here: " << *version;
    }
  }
};

TEST_F(RuntimeCheck, AsksAndEndsWithoutStartingAnything) {
  struct Case {
    std::string answer;
    std::vector<std::string> opened;
  };
  const Case cases[] = {
      {"No", {}},
      {"Yes", {std::string(kRuntimeDownloadPage)}},
      // Closed without a button: the question's cancel answer, "No".
      {"No", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    Seen seen;
    bool started = false;
    auto shell = makeWin32Shell(answering(seen, c.answer));
    WindowOptions options;
    options.title = "ZV Emulator Launcher by Kindred";
    options.onStartup = [&](Shell&) { started = true; };
    options.onShutdown = [&](Shell&) { started = true; };
    const Status ran = shell->run(std::move(options));
    ASSERT_FALSE(ran);
    EXPECT_NE(ran.error().message.find("WebView2 Runtime is not installed"), std::string::npos);
    ASSERT_EQ(seen.questions.size(), 1u);
    EXPECT_EQ(seen.questions[0].kind, DialogKind::Question);
    EXPECT_EQ(seen.questions[0].buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(seen.questions[0].cancelButton, "No");
    EXPECT_EQ(seen.opened, c.opened);
    EXPECT_FALSE(started);
  }
}

TEST_F(RuntimeCheck, DownloadPageIsTheOfficialHttpsPage) {
  EXPECT_TRUE(std::string_view(kRuntimeDownloadPage)
                  .starts_with("https://developer.microsoft.com/microsoft-edge/webview2/"));
}

// The real executable beside this suite: the system's question box is answered "No" as a user
// would, and the launcher ends with status 0 without having opened its window.
TEST_F(RuntimeCheck, LauncherAnsweredNoEndsWithStatusZero) {
  std::wstring command = L"\"" ZV_LAUNCHER_EXE_W L"\"";
  const auto run = runAnswering(command, IDNO);
  ASSERT_TRUE(run) << "the launcher did not start or did not end";
  EXPECT_EQ(run->exitCode, 0u);
  EXPECT_EQ(run->dialogsAnswered, 1);
  EXPECT_EQ(run->lastTitle, L"ZV Emulator Launcher");
  EXPECT_FALSE(run->windowShown);
}

}  // namespace
}  // namespace zv::shell::win32
