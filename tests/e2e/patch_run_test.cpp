// A patch run started from the page repairs the game folder and reports to the page.
#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "config/settings_store.h"
#include "e2e/harness/window.h"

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

}  // namespace
}  // namespace zv::e2e
