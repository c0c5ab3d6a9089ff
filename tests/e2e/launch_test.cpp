// PLAY in the real window starts the game client on the selected realm.
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "config/settings_store.h"
#include "e2e/harness/window.h"

namespace zv::e2e {
namespace {

// A local server names one realm, the settings select it, and a script in the client's place
// records the arguments it gets. The realm's address and the resolution must therefore travel from
// the configuration and the settings into the command line.
TEST(LaunchE2E, PlayStartsTheClientOnTheSelectedRealm) {
  httplib::Server server;
  server.Get("/files/server/config.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(R"({"expected_game_version":"7.1","realms":[)"
                    R"({"id":"e2e-realm","name":"E2E","host":"127.9.8.7","port":7777,)"
                    R"("status":"online","region":"EU"}]})",
                    "application/json");
  });
  // Binding comes before listening because the settings below need the port number.
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();

  // A stand-in client that writes its arguments beside itself.
  test::TempDir folder;
  const std::string client = folder / "game/binaries/Zentrovane.exe";
  // The output path is relative, so it also shows the working directory: the file is looked for in
  // game/binaries, beside the client.
  test::writeAll(client, "#!/bin/sh\nprintf '%s\\n' \"$@\" > launched.txt\n");
  ASSERT_EQ(::chmod(client.c_str(), 0755), 0);
  // The same version as `expected_game_version` in the served configuration.
  test::writeAll(folder / "game/build_version.dat", "7.1\n");

  UserSettings settings = DefaultUserSettings();
  settings.ConfigDomain = "http://127.0.0.1:" + std::to_string(port);
  settings.GameDirectory = folder / "game";
  settings.SelectedRealm = "e2e-realm";
  settings.Windowed = false;
  settings.ResolutionX = 1600;
  settings.ResolutionY = 900;
  const std::string settingsPath = folder / "user_settings.json";
  ASSERT_TRUE(saveUserSettingsTo(settingsPath, settings));

  auto w = Window::open(ZV_WINDOW_HOST, {"--settings=" + settingsPath});
  ASSERT_TRUE(w) << w.error().message;
  // Besides an enabled button this waits for the realm's name, so the click comes after the served
  // configuration has reached the page.
  auto ready = (*w)->waitFor(
      "(() => { const b = document.querySelector('[data-testid=\"play-button\"]');"
      " return b && !b.disabled && document.body.textContent.includes('E2E'); })()");
  ASSERT_TRUE(ready) << ready.error().message;
  auto clicked = (*w)->run("document.querySelector('[data-testid=\"play-button\"]').click();");
  ASSERT_TRUE(clicked) << clicked.error().message;

  const std::string launched = folder / "game/binaries/launched.txt";
  std::string args;
  // The client starts on its own time, so its file is polled for up to 10 seconds (200 times 50
  // ms). "-resY" is in the last argument, so finding it means the earlier ones are there too.
  for (int i = 0; i < 200 && args.find("-resY") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    args = test::readAll(launched);
  }
  EXPECT_EQ(args,
            "-game\n-log\n-OVERRIDEYAKAADDRESS\n-YAKAADDRESS=127.9.8.7\n-YAKAPORT=7777\n"
            "-seekfreeloading\n-nosplash\n-nomoviestartup\n-resX=1600\n-resY=900\n");

  // This resets the window pointer inside the result, closing the launcher while its server still
  // answers. Stopping the server then lets the thread return, and it must be joined before it is
  // destroyed.
  w->reset();
  server.stop();
  serving.join();
}

}  // namespace
}  // namespace zv::e2e
