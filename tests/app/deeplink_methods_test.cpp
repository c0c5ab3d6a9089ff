// Links on the command line and links forwarded by later starts, on a started App.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/scripted_shell.h"
#include "config/json_forms.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using namespace std::chrono_literals;

TEST(AppDeeplinks, ACommandLineLinkIsHandedOutOnce) {
  const struct {
    std::vector<std::string> args;
    std::optional<std::string> host;
  } cases[] = {
      {{" zv-emu-launcher://add-realm?host=10.0.0.5&port=901\n", "ignored"}, "10.0.0.5"},
      {{"zv-emu-launcher://add-realm"}, std::nullopt},  // does not parse: as if none
      {{"C:\\Games\\save.txt"}, std::nullopt},
      {{"ZV-EMU-LAUNCHER://h"}, std::nullopt},
      {{}, std::nullopt},
  };
  for (const auto& c : cases) {
    test::TempDir dir;
    test::ScriptedShell shell;
    App app(c.args, dir / "user_settings.json", 0);
    app.startup(shell);
    const auto first = app.ConsumePendingDeeplink();
    EXPECT_EQ(first ? std::optional(first->Host) : std::nullopt, c.host);
    EXPECT_FALSE(app.ConsumePendingDeeplink());
  }
}

uint16_t freeListenerPort() {
  auto probe = deeplink::StartSingleInstanceIPC([](const Realm&) {}, 0);
  EXPECT_TRUE(probe);
  return probe ? deeplink::listeningPort(**probe) : 0;
}

// Waits until the shell has been called `count` times; what it was called for.
std::vector<std::string> callsOnceThere(test::ScriptedShell& shell, size_t count) {
  for (int i = 0; i < 500 && shell.callsSoFar().size() < count; ++i) {
    std::this_thread::sleep_for(10ms);
  }
  return shell.callsSoFar();
}

TEST(AppDeeplinks, AForwardedLinkRestoresTheWindowThenReachesThePage) {
  test::TempDir dir;
  test::ScriptedShell shell;
  const uint16_t port = freeListenerPort();
  App app({}, dir / "user_settings.json", port);
  app.startup(shell);
  ASSERT_TRUE(app.ConsumePendingDeeplink() == std::nullopt);  // the page listens from here on
  ASSERT_TRUE(deeplink::SendDeeplinkToRunningInstance(
      "zv-emu-launcher://add-realm?host=10.0.0.5&port=901&name=My%20Realm", port));
  EXPECT_EQ(callsOnceThere(shell, 3),
            (std::vector<std::string>{"unminimise", "show", "emit deeplink:received"}));
  ASSERT_EQ(shell.events.size(), 1u);
  EXPECT_EQ(shell.events[0].second,
            R"({"id":"custom-10-0-0-5-901","name":"My Realm","host":"10.0.0.5","port":901,)"
            R"("status":"online","region":"Custom","is_custom":true})");
  EXPECT_FALSE(app.ConsumePendingDeeplink());
}

// While the page still loads no one hears an event: a forwarded link waits for the page, as one
// on the command line does, the newest in place of an older one.
TEST(AppDeeplinks, ALinkForwardedBeforeThePageListensWaitsForIt) {
  test::TempDir dir;
  test::ScriptedShell shell;
  const uint16_t port = freeListenerPort();
  App app({"zv-emu-launcher://add-realm?host=10.0.0.4&port=900"}, dir / "user_settings.json", port);
  app.startup(shell);
  ASSERT_TRUE(deeplink::SendDeeplinkToRunningInstance(
      "zv-emu-launcher://add-realm?host=10.0.0.5&port=901", port));
  EXPECT_EQ(callsOnceThere(shell, 2), (std::vector<std::string>{"unminimise", "show"}));
  const auto kept = app.ConsumePendingDeeplink();
  ASSERT_TRUE(kept);
  EXPECT_EQ(kept->Host, "10.0.0.5");
  EXPECT_FALSE(app.ConsumePendingDeeplink());
  EXPECT_TRUE(shell.events.empty());
}

// Another launcher (or another program) holds the port: this one logs why and runs on.
TEST(AppDeeplinks, ATakenPortIsLoggedAndTheLauncherRunsOn) {
  auto holder = deeplink::StartSingleInstanceIPC([](const Realm&) {}, 0);
  ASSERT_TRUE(holder);
  const uint16_t port = deeplink::listeningPort(**holder);
  test::TempDir dir;
  test::ScriptedShell shell;
  App app({"zv-emu-launcher://h"}, dir / "user_settings.json", port);
  app.singleInstanceRetry = 200ms;
  testing::internal::CaptureStderr();
  app.startup(shell);
  const std::string logged = testing::internal::GetCapturedStderr();
  const std::string notice =
      "[App] Single instance IPC listener notice: listen tcp 127.0.0.1:" + std::to_string(port);
  EXPECT_NE(logged.find(notice), std::string::npos) << logged;
  EXPECT_EQ(app.GetSettings().Language, "EN");
  EXPECT_TRUE(app.ConsumePendingDeeplink());
}

TEST(AppDeeplinks, ARestartedLauncherWaitsBrieflyForThePort) {
  test::TempDir dir;
  test::ScriptedShell shell;
  // The launcher that was replaced still holds the port for a moment.
  auto previous = deeplink::StartSingleInstanceIPC([](const Realm&) {}, 0);
  ASSERT_TRUE(previous);
  const uint16_t port = deeplink::listeningPort(**previous);
  std::thread leaves([&] {
    std::this_thread::sleep_for(300ms);
    previous->reset();
  });
  App app({}, dir / "user_settings.json", port);
  app.startup(shell);
  leaves.join();
  app.ConsumePendingDeeplink();
  ASSERT_TRUE(deeplink::SendDeeplinkToRunningInstance(
      "zv-emu-launcher://add-realm?host=10.0.0.5&port=901", port));
  EXPECT_EQ(callsOnceThere(shell, 3),
            (std::vector<std::string>{"unminimise", "show", "emit deeplink:received"}));
}

}  // namespace
}  // namespace zv
