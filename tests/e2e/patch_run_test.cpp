// A patch run started from the page repairs the game folder and reports to the page.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "config/settings_store.h"
#include "e2e/harness/window.h"
#include "support/fault_server.h"

namespace zv::e2e {
namespace {

constexpr char kContent[] = "client build 7\n";
constexpr char kContentMD5[] = "fa8193b5efe7737b3f41e1099b410e04";

TEST(PatchRunE2E, StartPatchingRepairsTheFolderAndThePageShowsTheEnd) {
  httplib::Server server;
  server.Get("/files/client/client_manifest.json",
             [](const httplib::Request&, httplib::Response& res) {
               res.set_content(R"({"version":"7","files":[{"path":"bin/client.dll","md5":")" +
                                   std::string(kContentMD5) + R"(","size":15}]})",
                               "application/json");
             });
  server.Get("/files/client/bin/client.dll", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(kContent, "application/octet-stream");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();

  test::TempDir folder;
  UserSettings settings = DefaultUserSettings();
  settings.ConfigDomain = "http://127.0.0.1:" + std::to_string(port);
  settings.GameDirectory = folder / "game";
  const std::string settingsPath = folder / "user_settings.json";
  ASSERT_TRUE(saveUserSettingsTo(settingsPath, settings));

  auto w = Window::open(ZV_WINDOW_HOST, {"--settings=" + settingsPath});
  ASSERT_TRUE(w) << w.error().message;
  auto started = (*w)->runAsync(R"(
    const done = arguments[arguments.length - 1];
    window.zv.App.StartPatching().then(done, (e) => done(String(e)));
  )");
  ASSERT_TRUE(started) << started.error().message;
  EXPECT_EQ(*started, "Patch check started");

  // The page starts a run of its own as it loads, so this request is served by that run or by
  // one more after it: the page ends on the repair, or on the next run finding nothing to do.
  auto ended = (*w)->waitFor(
      "document.querySelector('[data-testid=\"patch-status\"]').textContent === 'ready' && "
      "['Game patched successfully! Ready to play.', 'Your game is up to date!'].includes("
      "document.querySelector('[data-testid=\"patch-message\"]').textContent)");
  ASSERT_TRUE(ended) << ended.error().message;
  std::ifstream repaired(folder / "game/bin/client.dll", std::ios::binary);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(repaired), {}), kContent);

  w->reset();
  server.stop();
  serving.join();
}

// Closing the window while a run is still downloading ends the launcher cleanly, however far
// the run's thread has got: no crash in the libraries' exit handlers, no signal.
TEST(LauncherE2E, ClosingDuringADownloadEndsCleanly) {
  const std::string content(200000, 'z');
  const std::string contentMD5 = "57d9ece294808b8c6f1b1a81f3f7bea3";
  test::FaultServer server;
  server.serve("/files/client/client_manifest.json",
               R"({"version":"7","files":[{"path":"slow.bin","md5":")" + contentMD5 +
                   R"(","size":200000}]})");
  // About 20 s for the whole file: every close lands in the middle of it.
  server.fault("/files/client/slow.bin", test::Fault{.kind = test::Fault::Kind::Trickle,
                                                     .body = content,
                                                     .piece = 1000,
                                                     .every = std::chrono::milliseconds(100)});

  // The launcher reads its settings beside its executable, so it runs from a copy; a script
  // in front of it notes each exit status (128 + the signal's number for a signal).
  test::TempDir install;
  std::filesystem::copy_file(ZV_LAUNCHER, install / "zv-launcher");
  UserSettings settings = DefaultUserSettings();
  settings.ConfigDomain = server.base();
  settings.GameDirectory = install / "game";
  ASSERT_TRUE(saveUserSettingsTo(install / "user_settings.json", settings));
  const std::string launcher = install / "launch";
  test::writeAll(launcher,
                 "#!/bin/sh\ncd \"$(dirname \"$0\")\"\n./zv-launcher \"$@\"\n"
                 "echo $? >> exit-status\n");
  std::filesystem::permissions(launcher, std::filesystem::perms::owner_all);

  constexpr int kCloses = 20;
  for (int i = 1; i <= kCloses; ++i) {
    SCOPED_TRACE(i);
    const int downloadsBefore = server.hits("/files/client/slow.bin");
    auto w = Window::open(launcher, {"--single-instance-port=" + std::to_string(freePort())});
    ASSERT_TRUE(w) << w.error().message;
    auto started = (*w)->runAsync(R"(
      const done = arguments[arguments.length - 1];
      window.zv.App.StartPatching().then(done, (e) => done(String(e)));
    )");
    ASSERT_TRUE(started) << started.error().message;
    for (int wait = 0; wait < 200 && server.hits("/files/client/slow.bin") == downloadsBefore;
         ++wait) {
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_GT(server.hits("/files/client/slow.bin"), downloadsBefore) << "no download started";
    (void)(*w)->run("window.zv.App.CloseWindow();");
    std::string statuses;
    for (int wait = 0; wait < 400; ++wait) {
      statuses = test::readAll(install / "exit-status");
      if (std::count(statuses.begin(), statuses.end(), '\n') == i) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::string expected;
    for (int k = 0; k < i; ++k) expected += "0\n";
    ASSERT_EQ(statuses, expected);
  }
}

}  // namespace
}  // namespace zv::e2e
