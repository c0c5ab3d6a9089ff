// Two real launcher processes: a second start with a link hands it to the first and ends.
#include <sys/wait.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/harness/install.h"
#include "e2e/harness/window.h"

namespace zv::e2e {
namespace {

constexpr const char* kLink =
    "zv-emu-launcher://add-realm?host=127.0.0.7&port=907&name=Forwarded%20Realm";

// A second start of `launcher` with the link, and no display: it must never get as far as a
// window. A start before the listener is open ends without one, registering the scheme as every
// start does: in `scratch`'s folders, not the user's. Its error stream goes to `stderrPath`.
std::string secondStart(const std::string& launcher, const test::TempDir& scratch,
                        const std::string& portFlag, const std::string& stderrPath) {
  return "env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME='" + scratch / "data" +
         "' XDG_CONFIG_HOME='" + scratch / "config" + "' timeout 30 " + launcher + " '  " + kLink +
         " ' " + portFlag + " 2>" + stderrPath;
}

TEST(ForwardingE2E, ASecondStartWithALinkHandsItToTheFirstLauncherAndEnds) {
  // A port of the test's own: a launcher the player runs keeps 48123.
  const std::string portFlag = "--single-instance-port=" + std::to_string(freePort());
  test::TempDir folder;
  auto launcher = installLauncher(ZV_LAUNCHER, folder.path());
  ASSERT_TRUE(launcher) << launcher.error().message;
  auto w = Window::open(*launcher, {portFlag});
  ASSERT_TRUE(w) << w.error().message;
  Window& first = **w;
  auto subscribed = first.run(R"(
    window.forwarded = [];
    window.zv.runtime.on('deeplink:received', (realm) => window.forwarded.push(realm));
    return true;
  )");
  ASSERT_TRUE(subscribed) << subscribed.error().message;
  // The listener opens at the end of startup, which may still be running.
  auto ready = first.runAsync(R"(
    const done = arguments[arguments.length - 1];
    window.zv.App.GetSettings().then(() => done(true), (e) => done(String(e)));
  )");
  ASSERT_TRUE(ready) << ready.error().message;

  const std::string stderrPath = first.dir() / "second.stderr";
  const std::string command = secondStart(*launcher, first.dir(), portFlag, stderrPath);
  int status = -1;
  for (int attempt = 0; attempt < 50; ++attempt) {
    status = std::system(command.c_str());
    if (test::readAll(stderrPath).find("Forwarded") != std::string::npos) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(200));  // listener not open yet
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  EXPECT_EQ(test::readAll(stderrPath), "Forwarded deeplink to running launcher instance.\n");

  auto got = first.waitFor("window.forwarded.length > 0 && window.forwarded");
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, Json::parse(R"([{"id":"custom-127-0-0-7-907","name":"Forwarded Realm",
    "host":"127.0.0.7","port":907,"status":"online","region":"Custom","is_custom":true}])"));
}

// A link forwarded while the launcher still starts, before its page listens for links, waits
// for the page instead of being lost: the page opens its realm dialog with it.
TEST(ForwardingE2E, ALinkForwardedWhileTheLauncherStartsReachesThePage) {
  const std::string portFlag = "--single-instance-port=" + std::to_string(freePort());
  test::TempDir folder;
  auto launcher = installLauncher(ZV_LAUNCHER, folder.path());
  ASSERT_TRUE(launcher) << launcher.error().message;
  test::TempDir scratch;
  const std::string stderrPath = scratch / "second.stderr";
  const std::string command = secondStart(*launcher, scratch, portFlag, stderrPath);

  // Second starts follow each other from before the first window opens, so one reaches the
  // listener the moment it opens, while the page is still loading.
  std::atomic<bool> forwarded = false;
  std::thread seconds([&] {
    for (int attempt = 0; attempt < 600 && !forwarded; ++attempt) {
      (void)std::system(command.c_str());
      forwarded = test::readAll(stderrPath).find("Forwarded") != std::string::npos;
    }
  });
  auto w = Window::open(*launcher, {portFlag});
  seconds.join();
  ASSERT_TRUE(w) << w.error().message;
  ASSERT_TRUE(forwarded) << test::readAll(stderrPath);

  auto host = (**w).waitFor(
      "document.querySelector('#realm-host') && document.querySelector('#realm-host').value");
  ASSERT_TRUE(host) << host.error().message;
  EXPECT_EQ(*host, "127.0.0.7");
  auto name = (**w).run("return document.querySelector('#realm-name').value;");
  ASSERT_TRUE(name) << name.error().message;
  EXPECT_EQ(*name, "Forwarded Realm");
}

}  // namespace
}  // namespace zv::e2e
