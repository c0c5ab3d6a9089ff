#include "patcher/leftovers.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

#include <gtest/gtest.h>

#include "patch_fixture.h"

namespace zv::patcher {
namespace {

using namespace test;

namespace fs = std::filesystem;

constexpr uint64_t kEnded = 1111;
constexpr uint64_t kRunning = 2222;

std::string temp(const std::string& target, uint64_t pid, unsigned counter) {
  return platform::tempPathFor(target, pid, counter, 0xa0 + counter);
}

// What a killed run leaves beside the manifest's files and their backups goes; the manifest's
// own files, temporaries of running processes and of other files, and what lies through a link
// out of the game folder stay.
TEST(StaleTemporaries, OnlyThoseOfTheManifestsFilesAndTheirBackupsFromEndedRunsGo) {
  TempDir game;
  const std::vector<std::string> gameFiles = {
      "bin/client.exe", "bin/client.exe.v7.bak", "bin/client.exe.bak",
      // A manifest may list a file named as a temporary is: it is a game file.
      temp("data/main.pak", kEnded, 9), temp("data/main.pak", kEnded, 8)};
  const std::vector<std::string> left = {
      temp("bin/client.exe", kEnded, 0),          temp("bin/client.exe.v7.bak", kEnded, 1),
      temp("bin/client.exe.v6.1.bak", kEnded, 2), temp("bin/client.exe.bak", kEnded, 3),
      temp("data/main.pak", kEnded, 4),
  };
  const std::vector<std::string> stay = {
      temp("bin/client.exe", kRunning, 0),  // another launcher's, still running
      temp("bin/readme.txt", kEnded, 0),    // not the manifest's file
      temp("bin/client.exe.old", kEnded, 0),
      "bin/client.exe.tmp",  // the full download's own temporary, which a run reuses
  };
  for (const auto& f : gameFiles) writeAll(game / f, "game");
  for (const auto& f : left) writeAll(game / f, "left by a killed run");
  for (const auto& f : stay) writeAll(game / f, "stays");

  std::vector<ManifestFile> files = {entryFor("bin/client.exe", "x"),
                                     entryFor("data/main.pak", "x"),
                                     entryFor("missing/folder.dat", "x")};
  files.push_back(entryFor(gameFiles[3], "x"));
  // In other letter case: on Windows the same file.
  std::string shouted = gameFiles[4];
  std::transform(shouted.begin(), shouted.end(), shouted.begin(), ::toupper);
  files.push_back(entryFor(shouted, "x"));
  std::vector<std::string> expected = gameFiles;
  expected.insert(expected.end(), stay.begin(), stay.end());
#ifndef _WIN32
  TempDir outside;
  writeAll(outside / temp("client.exe", kEnded, 0), "outside");
  fs::create_symlink(outside.path(), game.path() / "linked");
  files.push_back(entryFor("linked/client.exe", "x"));
#endif
  const platform::ProcessLookUp lookUp = [](uint64_t pid) {
    return platform::ProcessLife{
        pid == kEnded ? platform::ProcessLife::State::Ended : platform::ProcessLife::State::Running,
        0};
  };

  ::testing::internal::CaptureStderr();
  removeStaleTemporaries(game.str(), files, lookUp);
  const std::string log = ::testing::internal::GetCapturedStderr();

  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(listFiles(game.str()), expected);
#ifndef _WIN32
  EXPECT_TRUE(fs::exists(outside.path() / temp("client.exe", kEnded, 0)));
#endif
  for (const auto& f : left) {
    EXPECT_NE(log.find(" Removed temporary file " + (game / f) +
                       " left by process 1111, which "
                       "no longer runs\n"),
              std::string::npos)
        << log;
  }
  EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), static_cast<long>(left.size())) << log;
}

}  // namespace
}  // namespace zv::patcher
