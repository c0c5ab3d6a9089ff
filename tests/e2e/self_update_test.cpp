// The launcher updating itself from the real window: a local community announces a newer,
// signed build; the player says Yes; the launcher downloads, checks, swaps and restarts.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "config/settings_store.h"
#include "e2e/harness/process.h"
#include "e2e/harness/window.h"
#include "support/demo_server.h"
#include "support/temp_dir.h"

namespace zv::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

std::string output(const std::string& command) {
  std::string text;
  if (FILE* pipe = popen(command.c_str(), "r")) {
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;) text.append(buffer, n);
    pclose(pipe);
  }
  return text;
}

// Processes whose executable is `path` now (a renamed or deleted one no longer counts).
std::set<int> processesOf(const std::string& path) {
  std::set<int> pids;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::error_code ec;
    const fs::path exe = fs::read_symlink(entry.path() / "exe", ec);
    if (!ec && exe == path) pids.insert(std::stoi(entry.path().filename().string()));
  }
  return pids;
}

void keepScreenshot(Window& w, const std::string& name) {
  fs::create_directories(ZV_E2E_ARTIFACTS);
  if (auto ok = w.screenshot(std::string(ZV_E2E_ARTIFACTS) + "/" + name + ".png"); !ok) {
    ADD_FAILURE() << ok.error().message;
  }
}

// The native question and message dialogs answer as the player would, Yes when the test says
// so (window.sayYes()), and OK. Every question and message is kept for the test to read, and
// so is every progress line shown: a patch run may write over the line at any time.
constexpr char kPlayerAnswers[] = R"(
  window.asked = [];
  window.shown = [];
  new MutationObserver(() => {
    const line = document.querySelector('[data-testid="patch-message"]')?.textContent;
    if (line && shown.at(-1) !== line) shown.push(line);
  }).observe(document.body, { subtree: true, childList: true, characterData: true });
  const yes = new Promise((resolve) => { window.sayYes = () => resolve(true); });
  window.zv.App.ShowQuestionDialog = async (title, message) => { asked.push(message); return yes; };
  window.zv.App.ShowMessageDialog = async (kind, title, message) => { asked.push(message); };
)";

constexpr char kCheckForUpdates[] = R"(
  document.querySelector('[data-testid="options-button"]').click();
  setTimeout(() => [...document.querySelectorAll('button')]
    .find((b) => b.textContent.includes('Check for Launcher Updates')).click(), 0);
)";

constexpr char kNewVersion[] = "0.1.12";

// A community server, a release key and a player's launcher folder, all in one temporary folder.
struct UpdateScene {
  UpdateScene() {
    fs::create_directories(dir.path() / "site/files/server");
    fs::create_directories(dir.path() / "site/files/launcher");
    fs::create_directories(dir.path() / "run/game");
    test::writeAll(dir / "site/files/server/config.json",
                   R"({"launcher": {}, "realms": [], "news": []})");
    auto started = test::DemoServer::start({ZV_DEMO_SERVER, dir / "site", 0, {}});
    if (!started) {
      ADD_FAILURE() << started.error().message;
      return;
    }
    server = std::move(*started);
    // The swap replaces the executable, so the player's launcher is a copy of its own.
    fs::copy_file(ZV_LAUNCHER, launcher());
    UserSettings settings = DefaultUserSettings();
    settings.ConfigDomain = server->origin();
    settings.GameDirectory = dir / "run/game";
    EXPECT_TRUE(saveUserSettingsTo(dir / "run/user_settings.json", settings));
    output(fmt::format("'{}' keygen --key '{}' 2>&1", ZV_CLI, dir / "release-key.pem"));
  }

  std::string launcher() const { return dir / "run/zv-launcher"; }

  // Announces `exe` as the new version, signed; the download serves `served` (the same file
  // unless the test tampers with it). Returns the announced digest.
  std::string announce(const std::string& exe, const std::string& served) {
    std::string signature = output(fmt::format("'{}' sign-update --key '{}' --version {} '{}'",
                                               ZV_CLI, dir / "release-key.pem", kNewVersion, exe));
    // The announcement's fields, all but the last with its comma.
    while (signature.ends_with('\n')) signature.pop_back();
    fs::copy_file(served, dir / "site/files/launcher/zv-launcher-next");
    test::writeAll(dir / "site/files/launcher/launcher_manifest.json",
                   fmt::format(R"({{ {}, "download_url": "/files/launcher/zv-launcher-next",
                                     "mandatory": false }})",
                               signature));
    const auto at = signature.find("\"checksum_sha256\": \"") + 20;
    return signature.substr(at, 64);
  }

  std::unique_ptr<Window> open() {
    auto w = Window::open(launcher(), {"--single-instance-port=" + std::to_string(freePort())});
    if (!w) ADD_FAILURE() << w.error().message;
    return w ? std::move(*w) : nullptr;
  }

  // Opens the window, lets the start-up run settle, then asks for an update and answers Yes.
  std::unique_ptr<Window> openAndUpdate(const std::string& exe, const std::string& served) {
    auto w = open();
    if (!w) return nullptr;
    // The start-up patch run writes the same progress line as the offer: it ends first.
    auto settled = w->waitFor(
        "/^Game is ready/.test(document.querySelector('[data-testid=\"patch-message\"]')"
        "?.textContent)");
    EXPECT_TRUE(settled) << settled.error().message;
    EXPECT_TRUE(w->run(kPlayerAnswers));
    digest = announce(exe, served);
    EXPECT_TRUE(w->run(kCheckForUpdates));
    auto offered = w->waitFor(
        "window.asked.length === 1 && window.shown.find((t) => t.startsWith('New launcher')) && "
        "[window.shown.find((t) => t.startsWith('New launcher')), window.asked[0]]");
    EXPECT_TRUE(offered) << offered.error().message;
    if (offered) {
      EXPECT_EQ((*offered)[0], "New launcher update (v0.1.12) is available.");
      EXPECT_EQ((*offered)[1],
                "A new version of the ZV Emulator Launcher (v0.1.12) is available!\n\nWould you "
                "like to download and install the update now?");
    }
    keepScreenshot(*w, "self-update-offered");
    EXPECT_TRUE(w->run("window.sayYes();"));
    return w;
  }

  test::TempDir dir;
  std::unique_ptr<test::DemoServer> server;
  std::string digest;
};

// The version the page shows once the back end has answered (it reads "not provided" before).
std::string versionShown(Window& w) {
  auto shown = w.waitFor(
      "(() => { const t = document.querySelector('[data-testid=\"launcher-version\"]')"
      "?.textContent; return /^\\d+\\.\\d+\\.\\d+/.test(t ?? '') && t; })()");
  return shown ? shown->get<std::string>() : shown.error().message;
}

TEST(SelfUpdateE2E, YesInstallsTheSignedNewVersionAndTheLauncherComesBackWithIt) {
  UpdateScene s;
  ASSERT_TRUE(s.server);
  auto w = s.openAndUpdate(ZV_LAUNCHER_NEXT, ZV_LAUNCHER_NEXT);
  ASSERT_TRUE(w);
  const std::set<int> running = processesOf(s.launcher());
  ASSERT_EQ(running.size(), 1u);

  // The old process ends and a new one starts from the same path, which clears away `.old`.
  int restarted = 0;
  for (int i = 0; i < 400 && !restarted; ++i) {
    for (int pid : processesOf(s.launcher())) {
      if (!running.contains(pid)) restarted = pid;
    }
    if (!restarted) std::this_thread::sleep_for(50ms);
  }
  ASSERT_NE(restarted, 0) << "the launcher did not restart";
  for (int i = 0; i < 200 && fs::exists(s.launcher() + ".old"); ++i) {
    std::this_thread::sleep_for(50ms);
  }
  EXPECT_FALSE(fs::exists(s.launcher() + ".old"));
  EXPECT_FALSE(fs::exists(s.launcher() + ".new"));
  EXPECT_EQ(test::readAll(s.launcher()), test::readAll(ZV_LAUNCHER_NEXT));
  kill(restarted, SIGTERM);
  w.reset();

  // The executable now in place is the new version, and shows it.
  auto again = s.open();
  ASSERT_TRUE(again);
  EXPECT_EQ(versionShown(*again), kNewVersion);
  keepScreenshot(*again, "self-update-new-version");
}

TEST(SelfUpdateE2E, ATamperedDownloadFailsTheChecksumAndLeavesTheLauncherAsItWas) {
  UpdateScene s;
  ASSERT_TRUE(s.server);
  const std::string tampered = s.dir / "tampered";
  std::string bytes = test::readAll(ZV_LAUNCHER_NEXT);
  bytes[bytes.size() / 2] ^= 0x5a;
  test::writeAll(tampered, bytes);
  const std::string original = test::readAll(s.launcher());

  auto w = s.openAndUpdate(ZV_LAUNCHER_NEXT, tampered);
  ASSERT_TRUE(w);
  const std::string gotDigest = output(
      fmt::format("'{}' sign-update --key '{}' --version 1 '{}' | sed -n 's/.*sha256\": \"//p'",
                  ZV_CLI, s.dir / "release-key.pem", tampered));
  const std::string expected = fmt::format("Update failed: checksum mismatch: expected {}, got {}",
                                           s.digest, gotDigest.substr(0, 64));
  auto failed = w->waitFor("window.shown.find((t) => t.startsWith('Update failed'))");
  ASSERT_TRUE(failed) << failed.error().message;
  EXPECT_EQ(*failed, expected);
  auto asked = w->run("return window.asked;");
  ASSERT_TRUE(asked);
  EXPECT_EQ(asked->size(), 2u) << *asked;
  EXPECT_EQ(asked->back(), expected);
  keepScreenshot(*w, "self-update-checksum-mismatch");

  // The running launcher is the one it was, and nothing is left beside it.
  EXPECT_EQ(versionShown(*w), "0.1.11");
  EXPECT_EQ(test::readAll(s.launcher()), original);
  EXPECT_FALSE(fs::exists(s.launcher() + ".new"));
  EXPECT_FALSE(fs::exists(s.launcher() + ".old"));
}

}  // namespace
}  // namespace zv::e2e
