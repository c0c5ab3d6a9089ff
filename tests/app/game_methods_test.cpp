/*
 * Tests how the app finds, checks and starts the game client, with real files in a temporary
 * folder but with starts recorded instead of run. `Launcher` writes an installed client and its
 * settings, replaces the scheme registration and the process starter, and only then starts the
 * app. Tests then install a remote config where they need one, call a method and compare its
 * answer, the recorded starts or the settings file.
 */
#include <unistd.h>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/scripted_shell.h"
#include "config/remote_config.h"
#include "config/settings_store.h"
#include "support/fault_server.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

// A launcher whose settings name a game folder with a client of build "1.0".
struct Launcher {
  test::TempDir dir;
  test::ScriptedShell shell;
  App app{{}, dir / "user_settings.json", /*singleInstancePort=*/0};
  std::vector<std::string> starts;

  explicit Launcher(const std::string& installed = "1.0") {
    // The content does not matter, because the starter set below never runs the file.
    test::writeAll(dir / "game/binaries/Zentrovane.exe", "#!/bin/sh\n");
    test::writeAll(dir / "game/build_version.dat", installed);
    UserSettings s = DefaultUserSettings();
    s.GameDirectory = dir / "game";
    // EXPECT, because the ASSERT macros return from the function and cannot be used in a
    // constructor.
    EXPECT_TRUE(saveUserSettingsTo(dir / "user_settings.json", s));
    // Has to be replaced before `startup`, which calls it.
    app.registerScheme = [] { return Status{}; };
    // The lambda keeps `this`, so a `Launcher` must stay where it was built and not be copied or
    // moved.
    app.gameStarter.start = [this](const std::string& program, const std::vector<std::string>& args,
                                   const std::string&, const platform::EnvironmentOverrides&) {
      // Program and arguments are joined by single blanks; the working folder and environment are
      // not recorded.
      std::string line = program;
      for (const auto& a : args) line += " " + a;
      starts.push_back(line);
      return Status{};
    };
    app.startup(shell);
  }
  void loadConfig(std::vector<Realm> realms, std::string expected) {
    RemoteConfig config;
    config.Realms = std::move(realms);
    config.ExpectedGameVersion = std::move(expected);
    // The finished config is published in one step under the app's lock, so no other thread sees
    // half of it.
    std::lock_guard lock(app.mu);
    app.remoteConfig = std::make_shared<const RemoteConfig>(std::move(config));
  }
};

Realm realm(std::string id, std::string host, int64_t port) {
  Realm r;
  r.ID = std::move(id);
  r.Host = std::move(host);
  r.Port = port;
  return r;
}

TEST(LaunchGameClient, FindsTheRealmAndStartsTheClient) {
  const struct {
    const char* id;
    const char* address;
  } cases[] = {
      {"eu", "-YAKAADDRESS=eu.example -YAKAPORT=7000"},
      {"dup", "-YAKAADDRESS=first.example -YAKAPORT=1"},  // the first of two with this id
      {"zero", "-YAKAADDRESS=127.0.0.1 -YAKAPORT=28000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Launcher l;
    l.loadConfig(
        {realm("eu", "eu.example", 7000), realm("dup", "first.example", 1),
         realm("dup", "second.example", 2), realm("", "noid.example", 3), realm("zero", "", 0)},
        " 1.0 ");
    EXPECT_EQ(l.app.LaunchGameClient(c.id), "Game launched successfully!");
    ASSERT_EQ(l.starts.size(), 1u);
    // The window arguments follow from the default settings, as `Launcher` changes only the game
    // folder.
    EXPECT_EQ(l.starts[0], l.dir / "game/binaries/Zentrovane.exe" +
                               " -game -log -OVERRIDEYAKAADDRESS " + c.address +
                               " -seekfreeloading -nosplash -nomoviestartup -windowed "
                               "-resX=1280 -resY=720");
  }
}

// An id the loaded list lacks (renamed or removed by the community, or never loaded) starts
// nothing: no other realm stands in for it.
TEST(LaunchGameClient, RefusesARealmItCannotFind) {
  const struct {
    const char* id;
    bool configLoaded;
  } cases[] = {
      {"EU", true},       // case counts
      {"gone", true},     // renamed or removed
      {"", true},         // the realm with no id is not taken
      {"default", true},  // no built-in realm answers either
      {"eu", false},      // nothing loaded yet
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    Launcher l;
    // No build is required here, so the refusal can come only from the realm lookup.
    if (c.configLoaded)
      l.loadConfig({realm("eu", "eu.example", 7000), realm("", "noid.example", 3)}, "");
    EXPECT_EQ(l.app.LaunchGameClient(c.id),
              fmt::format("Error: Realm \"{}\" is not in the realm list. Refresh the realm list "
                          "and choose a realm.",
                          c.id));
    EXPECT_TRUE(l.starts.empty());
  }
}

TEST(LaunchGameClient, VersionGateAndErrors) {
  {
    // The installed build is the higher one and is still refused: the gate asks for equality, not
    // for a minimum.
    Launcher l("2.0");
    l.loadConfig({realm("eu", "eu.example", 7000)}, "1.0");
    EXPECT_EQ(l.app.LaunchGameClient("eu"),
              "Error: Installed client version (2.0) does not match required server version "
              "(1.0). The client may crash or fail to function due to version mismatch.");
    EXPECT_TRUE(l.starts.empty());
  }
  {
    Launcher l("2.0");
    l.loadConfig({realm("eu", "eu.example", 7000)}, "");  // nothing is required
    EXPECT_EQ(l.app.LaunchGameClient("eu"), "Game launched successfully!");
  }
  {
    Launcher l;
    l.loadConfig({realm("eu", "eu.example", 7000)}, "");
    // The starter's error reaches the player behind two prefixes, one for the launch and one for
    // the process.
    l.app.gameStarter.start = [](auto&&...) { return Status(failf("No such file")); };
    EXPECT_EQ(l.app.LaunchGameClient("eu"),
              "Error launching game: failed to start game process: No such file");
  }
  {
    Launcher l;
    // Removed after startup, so the settings still name the folder. Its version now reads as
    // "Unknown", and the player gets the version message although the executable is gone too.
    std::filesystem::remove_all(l.dir.path() / "game");
    l.loadConfig({realm("eu", "eu.example", 7000)}, "1.0");
    EXPECT_EQ(l.app.LaunchGameClient("eu"),
              "Error: Installed client version (Unknown) does not match required server version "
              "(1.0). The client may crash or fail to function due to version mismatch.");
  }
}

// One mistyped field makes the whole document unreadable: the player sees the mock, the log says
// why, and the mock's made-up build does not stop the client from starting.
TEST(LaunchGameClient, TheMockRequiresNoBuild) {
  test::FaultServer server;
  server.serve("/files/server/config.json",
               R"({"expected_game_version": "1.0", "realms": [{"id": "eu", "port": "7000"}]})");
  Launcher l;
  ::testing::internal::CaptureStderr();
  auto shown = l.app.FetchConfig(server.base());
  // Ends the capture before the first assertion, so that an early return cannot leave stderr
  // redirected.
  const std::string log = ::testing::internal::GetCapturedStderr();
  ASSERT_TRUE(shown);
  EXPECT_EQ(shown->ExpectedGameVersion, DefaultMockConfig().ExpectedGameVersion);
  EXPECT_NE(log.find("[App] [WARNING] "), std::string::npos) << log;
  EXPECT_NE(log.find("invalid json in remote config"), std::string::npos) << log;

  EXPECT_EQ(l.app.LaunchGameClient("realm-mock"), "Game launched successfully!");
  // The required build is empty here although `shown` carries the mock's: the page may display
  // that number, but the gate does not use it.
  EXPECT_EQ(l.app.CheckGameVersion(), (GameVersionStatus{"1.0", "", true, "Client version: 1.0"}));
}

TEST(CheckGameVersion, ReadsTheFolderAndTheRequiredBuild) {
  Launcher l("1.0\n");
  // The line break in the file is dropped, and with no config loaded any build matches.
  EXPECT_EQ(l.app.CheckGameVersion(), (GameVersionStatus{"1.0", "", true, "Client version: 1.0"}));
  l.loadConfig({}, "1.1");
  EXPECT_FALSE(l.app.CheckGameVersion().Match);
  test::writeAll(l.dir / "game/build_version.dat", "1.1");  // read anew on every call
  EXPECT_TRUE(l.app.CheckGameVersion().Match);
}

TEST(SelectGameDirectory, FileThenFolderThenNothing) {
  {
    Launcher l;
    // The folder holding the chosen file is stored, not the one above it, and the folder picker
    // stays closed.
    l.shell.fileAnswer = l.dir / "picked/Binaries/Zentrovane.exe";
    test::writeAll(*l.shell.fileAnswer, "x");
    EXPECT_EQ(l.app.SelectGameDirectory(), l.dir / "picked/Binaries");
    EXPECT_EQ(l.shell.pickers,
              (std::vector<std::string>{"file: Select Zentrovane.exe Executable or Game Folder | "
                                        "Zentrovane Executable (*.exe) *.exe"}));
    EXPECT_EQ(loadUserSettingsFrom(l.dir / "user_settings.json").GameDirectory,
              l.dir / "picked/Binaries");
  }
  {
    Launcher l;
    // A failed file picker is not the end: the folder picker is tried next.
    l.shell.fileAnswer = failf("dialog failed");
    l.shell.folderAnswer = l.dir / "folder";
    EXPECT_EQ(l.app.SelectGameDirectory(), l.dir / "folder");
    EXPECT_EQ(l.shell.pickers.back(), "folder: Select Zentrovane.exe Root Folder");
    EXPECT_EQ(l.app.GetSettings().GameDirectory, l.dir / "folder");
  }
  {
    Launcher l;
    const std::string before = test::readAll(l.dir / "user_settings.json");
    // With the file gone, any save would bring it back, so its absence below proves that none was
    // made. The folder already set is returned unchanged.
    std::filesystem::remove(l.dir.path() / "user_settings.json");
    EXPECT_EQ(l.app.SelectGameDirectory(), l.dir / "game");
    EXPECT_EQ(l.shell.pickers.size(), 2u);
    EXPECT_FALSE(std::filesystem::exists(l.dir.path() / "user_settings.json"));  // not saved
  }
}

TEST(Startup, DetectsAndSavesTheGameFolderOnceAndReportsRegistration) {
  test::TempDir dir;
  test::writeAll(dir / "cwd/Zentrovane.exe", "x");
  const auto previous = std::filesystem::current_path();
  // Startup looks for the client in the current folder. That folder belongs to the whole process,
  // so it is put back right after `startup`, before any assertion and before `dir` is deleted.
  std::filesystem::current_path(dir.path() / "cwd");
  test::ScriptedShell shell;
  App app{{}, dir / "user_settings.json", 0};
  int registrations = 0;
  // Registration fails on purpose: startup must still detect the folder and save it.
  app.registerScheme = [&] {
    ++registrations;
    return Status(failf("no registry"));
  };
  app.startup(shell);
  std::filesystem::current_path(previous);
  EXPECT_EQ(registrations, 1);
  EXPECT_EQ(app.GetSettings().GameDirectory, dir / "cwd");
  EXPECT_EQ(loadUserSettingsFrom(dir / "user_settings.json").GameDirectory, dir / "cwd");
}

}  // namespace
}  // namespace zv
