// Temporaries a killed process left: their names, the decision whether a process still owns
// one, and their removal from a real folder by the system's own answers.
#include "platform/stale_temps.h"

#include <algorithm>
#include <chrono>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/file_ops.h"
#include "platform/file_stamp.h"
#include "platform/temp_file.h"
#include "support/temp_dir.h"

namespace zv::platform {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using test::writeAll;

// A multiple of four within pid_t, above every system's largest process id.
constexpr uint64_t kEndedPid = 2147483644;
constexpr int64_t kSecond = 1'000'000'000;

TEST(TempNames, ReadBackOnlyExactlyAsMade) {
  EXPECT_EQ(tempPathFor("data/game.pak", 1234, 7, 0xabcdef12), "data/game.pak.1234-7-cdef12.tmp");
  struct Case {
    std::string name;
    std::string target;  // "" when the name is not ours
    uint64_t pid = 0;
  };
  const Case cases[] = {
      {tempPathFor("game.pak", 1234, 0, 0), "game.pak", 1234},
      {tempPathFor("a.b.v1.2.bak", 42, 4294967295, 0xffffff), "a.b.v1.2.bak", 42},
      {"game.pak.tmp", ""},
      {"game.pak.1234-7.tmp", ""},
      {"game.pak.1234-7-ab-1.tmp", ""},
      {"game.pak.01234-7-ab.tmp", ""},
      {"game.pak.1234-07-ab.tmp", ""},
      {"game.pak.1234-7-0ab.tmp", ""},
      {"game.pak.1234-7-ABC.tmp", ""},
      {"game.pak.1234-7-abcdef1.tmp", ""},
      {"game.pak.1234-7-xyz.tmp", ""},
      {"game.pak.1234-7-.tmp", ""},
      {"game.pak.1234--ab.tmp", ""},
      {"game.pak.+1234-7-ab.tmp", ""},
      {"game.pak.0-7-ab.tmp", ""},
      {"game.pak.99999999999999999999-7-ab.tmp", ""},
      {"game.pak.1234-4294967296-ab.tmp", ""},
      {"game.pak.1234-7-ab.TMP", ""},
      {"game.pak.1234-7-ab.tmp.bak", ""},
      {"game.pak.1234-7-ab.tmpx", ""},
      {".1234-7-ab.tmp", ""},
      {"1234-7-ab.tmp", ""},
  };
  for (const Case& c : cases) {
    const auto parsed = parseTempName(c.name);
    EXPECT_EQ(parsed.has_value(), !c.target.empty()) << c.name;
    if (!parsed || c.target.empty()) continue;
    EXPECT_EQ(parsed->target, c.target) << c.name;
    EXPECT_EQ(parsed->pid, c.pid) << c.name;
  }
}

TEST(TempNames, OwnedUnlessItsProcessEndedOrStartedAfterTheLastWrite) {
  const int64_t written = int64_t{1'700'000'000} * kSecond;
  struct Case {
    std::string name;
    ProcessLife owner;
    bool owned;
  };
  const Case cases[] = {
      {"process ended", {ProcessLife::State::Ended, 0}, false},
      {"cannot be told", {ProcessLife::State::Unknown, 0}, true},
      {"running, start not told", {ProcessLife::State::Running, 0}, true},
      {"the writer, still running", {ProcessLife::State::Running, written - 3600 * kSecond}, true},
      {"started within the clocks' slack",
       {ProcessLife::State::Running, written + 4 * kSecond},
       true},
      {"the id reused by a later process",
       {ProcessLife::State::Running, written + 6 * kSecond},
       false},
  };
  for (const Case& c : cases) EXPECT_EQ(mayOwnTemp(c.owner, written), c.owned) << c.name;
}

// The system's own answers: this process owns what it just wrote, but not a file last written
// long before it started (its id then was another process's); an id no process has has ended.
TEST(ProcessLife, TellsThisProcessFromAnEarlierOneUnderItsIdAndAnUnusedId) {
  test::TempDir dir;
  const std::string fresh = dir / "fresh";
  const std::string old = dir / "old";
  writeAll(fresh, "x");
  writeAll(old, "x");
  fs::last_write_time(test::fsPath(old), fs::file_time_type::clock::now() - 24h);

  const ProcessLife self = processLife(file_ops::processId());
  ASSERT_EQ(self.state, ProcessLife::State::Running);
  EXPECT_GT(self.startedNs, 0);
  EXPECT_TRUE(mayOwnTemp(self, stampOf(fresh)->modified));
  EXPECT_FALSE(mayOwnTemp(self, stampOf(old)->modified));

  EXPECT_EQ(processLife(kEndedPid).state, ProcessLife::State::Ended);
}

class StaleTempsTest : public ::testing::Test {
 protected:
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path())) {
      out.push_back(e.path().filename().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  std::string temp(uint64_t pid, unsigned counter) const {
    return tempPathFor("game.pak", pid, counter, counter);
  }
  static bool forTheGameFile(std::string_view /*fileName*/, const TempName& name) {
    return name.target == "game.pak";
  }

  test::TempDir dir;
  const uint64_t self = file_ops::processId();
};

TEST_F(StaleTempsTest, RemovesOnlyTheCallersTemporariesNoRunningProcessOwns) {
  const std::vector<std::string> kept = {
      "game.pak",
      temp(self, 0),  // this process's, just written
      // Foreign names that look alike.
      "game.pak." + std::to_string(kEndedPid) + "-1-a.TMP",
      "game.pak." + std::to_string(kEndedPid) + "-1-a.tmp.bak",
      "game.pak.0" + std::to_string(kEndedPid) + "-1-a.tmp",
      // Ours by name, but for a file the caller does not work on.
      tempPathFor("notes.txt", kEndedPid, 1, 1),
  };
  for (const auto& name : kept) writeAll(dir / name, "kept");
  // A folder is never removed, whatever its name.
  writeAll(dir / (temp(kEndedPid, 2) + "/inside"), "kept");
  const std::string ended = dir / temp(kEndedPid, 3);
  const std::string reused = dir / temp(self, 4);
  writeAll(ended, "left by a killed run");
  writeAll(reused, "left by an earlier process under this id");
  fs::last_write_time(test::fsPath(reused), fs::file_time_type::clock::now() - 24h);
#ifndef _WIN32
  // A link is not followed, nor removed.
  test::TempDir outside;
  writeAll(outside / "precious", "outside");
  fs::create_symlink(outside.path() / "precious", dir.path() / temp(kEndedPid, 5));
#endif

  const auto sweep = removeStaleTemps(dir.str(), forTheGameFile);

  std::vector<std::string> expected = kept;
  expected.push_back(temp(kEndedPid, 2));
#ifndef _WIN32
  expected.push_back(temp(kEndedPid, 5));
  EXPECT_EQ(test::readAll(outside / "precious"), "outside");
#endif
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(names(), expected);
  using Removed = std::vector<std::pair<std::string, uint64_t>>;
  auto removed = sweep.removed;
  std::sort(removed.begin(), removed.end());
  Removed want = {{ended, kEndedPid}, {reused, self}};
  std::sort(want.begin(), want.end());
  EXPECT_EQ(removed, want);
  EXPECT_TRUE(sweep.failed.empty());
}

// A temporary still open for writing stays even when its process is taken for ended (a process
// in another pid namespace, a clock stepped forward): the writer's hold is the last word.
TEST_F(StaleTempsTest, AWritersOpenTemporaryIsHeldAgainstRemoval) {
  auto open = TempFile::createBeside(dir / "game.pak", FileMode::likeReplaced());
  ASSERT_TRUE(open) << open.error().message;
  ASSERT_TRUE(open->write("being written"));
  writeAll(dir / temp(self, 99), "closed");
  const ProcessLookUp allEnded = [](uint64_t) { return ProcessLife{ProcessLife::State::Ended, 0}; };

  const auto sweep = removeStaleTemps(dir.str(), forTheGameFile, allEnded);

  ASSERT_EQ(sweep.removed.size(), 1u);
  EXPECT_EQ(sweep.removed[0].first, dir / temp(self, 99));
  EXPECT_TRUE(fs::exists(test::fsPath(open->path())));
  ASSERT_TRUE(open->commit());
  EXPECT_EQ(names(), std::vector<std::string>{"game.pak"});
}

TEST_F(StaleTempsTest, RemovingUnlessHeldLeavesAFileStillBeingWritten) {
  const std::string download = dir / "launcher.new";
  auto file = TempFile::createAt(download, dir / "launcher", FileMode::likeReplaced());
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ(removeUnlessHeld(download), Removal::Held);
  (void)file->keep();
  EXPECT_EQ(removeUnlessHeld(download), Removal::Removed);
  EXPECT_EQ(removeUnlessHeld(download), Removal::Missing);
  EXPECT_FALSE(fs::exists(test::fsPath(download)));
}

}  // namespace
}  // namespace zv::platform
