// Two real launcher processes: a second start with a link hands it to the first and ends.
#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "e2e/harness/install.h"
#include "e2e/harness/window.h"

namespace zv::e2e {
namespace {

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

  // No display for the second process: it must never get as far as a window. A start before
  // the listener is open ends without one, registering the scheme as every start does: in the
  // first launcher's folders, not the user's.
  const std::string stderrPath = first.dir() / "second.stderr";
  const std::string command =
      "env -u DISPLAY -u WAYLAND_DISPLAY XDG_DATA_HOME='" + first.dir() / "data" +
      "' XDG_CONFIG_HOME='" + first.dir() / "config" + "' timeout 30 " + *launcher +
      " '  zv-emu-launcher://add-realm?host=127.0.0.7&port=907&name=Forwarded%20Realm ' " +
      portFlag + " 2>" + stderrPath;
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

}  // namespace
}  // namespace zv::e2e
