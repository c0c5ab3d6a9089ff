/*
 * Checks the command line given to the game client and the way the client is started. The
 * LaunchGame tests, except the last, pass a Recorder, whose ProcessStarter writes down each normal
 * or elevated start instead of making it, so program, folder, arguments and environment can be
 * compared as one string. A failed normal start leads to an elevated one only for certain error
 * kinds. Outside Windows there are also tests of the Wine route and of one real start of a shell
 * script.
 */
#include "game/launch.h"

#include <chrono>
#include <cstdlib>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zv {
namespace {

UserSettings settingsWith(bool windowed, int64_t x, int64_t y) {
  UserSettings s;
  s.Windowed = windowed;
  s.ResolutionX = x;
  s.ResolutionY = y;
  return s;
}

Realm realmAt(std::string host, int64_t port) {
  Realm r;
  r.ID = "r";
  r.Host = std::move(host);
  r.Port = port;
  return r;
}

// The address and port here are those of the realm in TheTable, so change both together. Order
// counts, since whole vectors are compared.
const std::vector<std::string> kFixedEight = {"-game",
                                              "-log",
                                              "-OVERRIDEYAKAADDRESS",
                                              "-YAKAADDRESS=10.0.0.5",
                                              "-YAKAPORT=7777",
                                              "-seekfreeloading",
                                              "-nosplash",
                                              "-nomoviestartup"};

TEST(GameArguments, TheTable) {
  auto with = [](std::vector<std::string> tail) {
    auto all = kFixedEight;
    all.insert(all.end(), tail.begin(), tail.end());
    return all;
  };
  const Realm realm = realmAt("10.0.0.5", 7777);
  // The width is 0, so the valid height 720 is dropped as well: the two resolution options appear
  // together or not at all, and only for positive values.
  EXPECT_EQ(gameArguments(realm, settingsWith(false, 0, 720)), kFixedEight);
  EXPECT_EQ(gameArguments(realm, settingsWith(true, 1920, 1080)),
            with({"-windowed", "-resX=1920", "-resY=1080"}));
  EXPECT_EQ(gameArguments(realm, settingsWith(false, 1280, 720)),
            with({"-resX=1280", "-resY=720"}));
  EXPECT_EQ(gameArguments(realm, settingsWith(true, 1280, -1)), with({"-windowed"}));

  // An empty host and port 0 fall back to defaults. Places 3 and 4 of the list hold the address
  // and the port.
  const auto defaults = gameArguments(realmAt("", 0), settingsWith(false, 0, 0));
  EXPECT_EQ(defaults[3], "-YAKAADDRESS=127.0.0.1");
  EXPECT_EQ(defaults[4], "-YAKAPORT=28000");
  EXPECT_EQ(gameArguments(localRealm(), {})[3], "-YAKAADDRESS=127.0.0.1");
}

// Records starts; the first normal start fails with `startError` when set.
struct Recorder {
  std::optional<Error> startError;
  std::vector<std::string> calls;
  Status elevatedResult;
  ProcessStarter starter() {
    ProcessStarter s;
    s.start = [this](const std::string& program, const std::vector<std::string>& args,
                     const std::string& workDir,
                     const platform::EnvironmentOverrides& env) -> Status {
      std::string line = "start " + program + " in " + workDir;
      for (const auto& a : args) line += " [" + a + "]";
      for (const auto& [k, v] : env) line += " " + k + "=" + v;
      calls.push_back(line);
      // The call is noted before the failure is returned, so a failed start still counts in calls.
      if (startError) return fail(*startError);
      return {};
    };
    // An elevated start takes its arguments as one string, unlike the list above, so quoting
    // decides where each argument ends.
    s.startElevated = [this](const std::string& program, const std::string& parameters,
                             const std::string& workDir) -> Status {
      calls.push_back("elevated " + program + " in " + workDir + " | " + parameters);
      return elevatedResult;
    };
    return s;
  }
};

TEST(LaunchGame, StartsTheClientInItsFolder) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "binaries");
  // This is a script and not an MZ file, so outside Windows it is started directly, without Wine.
  test::writeAll(dir / "binaries/Zentrovane.exe", "#!/bin/sh\n");
  Recorder rec;
  ASSERT_TRUE(LaunchGame(dir.str(), realmAt("h", 1), settingsWith(false, 0, 0), rec.starter()));
  ASSERT_EQ(rec.calls.size(), 1u);
  EXPECT_EQ(rec.calls[0], "start " + dir / "binaries/Zentrovane.exe" + " in " + dir / "binaries" +
                              " [-game] [-log] [-OVERRIDEYAKAADDRESS] [-YAKAADDRESS=h] "
                              "[-YAKAPORT=1] [-seekfreeloading] [-nosplash] [-nomoviestartup]");
}

// Only the kind of the start's failure asks for elevation; its words hold the program's path,
// which may hold any of the words the system uses for it.
TEST(LaunchGame, ElevationOnlyForItsKinds) {
  // The last two cases put 740, "Access is denied" and "requires elevation" into the path of an
  // unrelated failure; a search of the message text would wrongly ask for elevation there.
  const struct {
    const char* error;
    ErrorKind kind;
    bool elevated;
  } cases[] = {
      {"CreateProcess C:\\Zentrovane\\Zentrovane.exe: The requested operation requires "
       "elevation. (740)",
       ErrorKind::ElevationRequired, true},
      {"CreateProcess C:\\Zentrovane\\Zentrovane.exe: Access is denied. (5)",
       ErrorKind::AccessDenied, true},
      {"CreateProcess C:\\Games\\740\\Zentrovane.exe: The system cannot find the file "
       "specified. (2)",
       ErrorKind::Unspecified, false},
      {"CreateProcess D:\\Access is denied\\requires elevation\\Zentrovane.exe: Not enough "
       "memory resources are available to process this command. (8)",
       ErrorKind::Unspecified, false},
  };
  test::TempDir dir;
  test::writeAll(dir / "Zentrovane.exe", "#!/bin/sh\n");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.error);
    Recorder rec;
    rec.startError = makeError(c.error, c.kind);
    auto launched =
        LaunchGame(dir.str(), realmAt("evil\" -x", 5), settingsWith(false, 0, 0), rec.starter());
    ASSERT_EQ(rec.calls.size(), c.elevated ? 2u : 1u);
    if (c.elevated) {
      EXPECT_TRUE(launched);
      // Each argument is quoted, so a host cannot add options of its own.
      EXPECT_EQ(rec.calls[1], "elevated " + dir / "Zentrovane.exe" + " in " + dir.str() +
                                  " | -game -log -OVERRIDEYAKAADDRESS \"-YAKAADDRESS=evil\\\" "
                                  "-x\" -YAKAPORT=5 -seekfreeloading -nosplash -nomoviestartup");
    } else {
      ASSERT_FALSE(launched);
      EXPECT_EQ(launched.error().message, std::string("failed to start game process: ") + c.error);
    }
  }
  // The elevated start fails too, and it is this second error that the caller sees, not the first
  // one.
  Recorder declined;
  declined.startError = makeError("Access is denied. (5)", ErrorKind::AccessDenied);
  declined.elevatedResult = failf("The operation was canceled by the user.");
  auto launched = LaunchGame(dir.str(), realmAt("h", 1), {}, declined.starter());
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().message,
            "elevated game launch failed: The operation was canceled by the user.");
}

TEST(LaunchGame, NotFoundNamesTheFolder) {
  test::TempDir dir;
  Recorder rec;
  auto launched = LaunchGame(dir / "nope", realmAt("h", 1), {}, rec.starter());
  ASSERT_FALSE(launched);
  EXPECT_EQ(launched.error().message, "Zentrovane.exe not found in '" + dir / "nope" +
                                          "'. Please set your valid game directory in Options");
  EXPECT_TRUE(rec.calls.empty());
}

#ifndef _WIN32
// Linux only: Windows starts the client itself (windows_tests starts a real one).

// A Windows client runs under Wine: the prefix comes from the folder's drive_c, Wine from
// ZV_WINE; the arguments stay the table's.
TEST(LaunchGame, WindowsClientRunsUnderWine) {
  test::TempDir dir;
  const std::string game = dir / "prefix/drive_c/Games/Zentrovane";
  std::filesystem::create_directories(game);
  // The leading MZ marks a Windows program, which is what sends this launch through Wine.
  test::writeAll(game + "/Zentrovane.exe", "MZ\x90");
  test::writeAll(dir / "fake-wine", "#!/bin/sh\n");
  ASSERT_EQ(::chmod((dir / "fake-wine").c_str(), 0755), 0);

  ::setenv("ZV_WINE", (dir / "fake-wine").c_str(), 1);
  Recorder rec;
  ASSERT_TRUE(LaunchGame(game, realmAt("h", 1), {}, rec.starter()));
  ASSERT_EQ(rec.calls.size(), 1u);
  // Wine is the program and the client's path its first argument. The prefix is the folder that
  // holds drive_c, here dir/prefix, and it is passed on as WINEPREFIX.
  EXPECT_EQ(rec.calls[0], "start " + dir / "fake-wine" + " in " + game + " [" + game +
                              "/Zentrovane.exe] [-game] [-log] [-OVERRIDEYAKAADDRESS] "
                              "[-YAKAADDRESS=h] [-YAKAPORT=1] [-seekfreeloading] [-nosplash] "
                              "[-nomoviestartup] WINEPREFIX=" +
                              dir / "prefix");

  ::setenv("ZV_WINE", (dir / "no-wine-here").c_str(), 1);
  auto missing = LaunchGame(game, realmAt("h", 1), {}, rec.starter());
  ::unsetenv("ZV_WINE");
  // ZV_WINE is cleared before this check, so a failure here does not leave it set for later tests.
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().message.find("install the wine package"), std::string::npos);
}

// The real start: a stand-in client writes its arguments and working folder.
TEST(LaunchGame, StandInClientGetsTheArguments) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "binaries");
  const std::string exe = dir / "binaries/Zentrovane.exe";
  // args.txt is a relative name, so the file lands in binaries only if the client was started
  // there. END is written last and marks the output as complete.
  test::writeAll(exe, "#!/bin/sh\n{ pwd; printf '%s\\n' \"$@\"; echo END; } > args.txt\n");
  ASSERT_EQ(::chmod(exe.c_str(), 0755), 0);
  // No starter is passed, so the default one starts a real process.
  ASSERT_TRUE(LaunchGame(dir.str(), realmAt("play.example", 9000), settingsWith(true, 1920, 1080)));
  std::string written;
  // The client is a separate process and may still be writing when LaunchGame returns, so the test
  // polls: at most 500 turns of 10 ms, about 5 seconds.
  for (int i = 0; i < 500 && written.find("END") == std::string::npos; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    written = test::readAll(dir / "binaries/args.txt");
  }
  EXPECT_EQ(written, dir / "binaries" +
                         "\n-game\n-log\n-OVERRIDEYAKAADDRESS\n-YAKAADDRESS=play.example\n"
                         "-YAKAPORT=9000\n-seekfreeloading\n-nosplash\n-nomoviestartup\n"
                         "-windowed\n-resX=1920\n-resY=1080\nEND\n");
}
#endif

}  // namespace
}  // namespace zv
