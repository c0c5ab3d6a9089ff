#include "platform/temp_file.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "platform/files.h"
#include "support/temp_dir.h"

namespace zv::platform {
namespace {

namespace fs = std::filesystem;
using test::readAll;
using test::writeAll;

class TempFileTest : public ::testing::Test {
 protected:
  std::vector<std::string> names() const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir.path()))
      out.push_back(e.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
  }
  static mode_t modeOf(const std::string& path) {
    struct stat st {};
    ::stat(path.c_str(), &st);
    return st.st_mode & 07777;
  }
  test::TempDir dir;
  const std::string target = dir / "game.pak";
};

TEST_F(TempFileTest, CommitReplacesTheTargetAndLeavesNothingElse) {
  writeAll(target, "old");
  auto file = TempFile::createBeside(target, FileMode::likeReplaced());
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ(fs::path(file->path()).parent_path(), dir.path());
  ASSERT_TRUE(file->write("new "));
  ASSERT_TRUE(file->write("bytes"));
  EXPECT_EQ(file->bytesWritten(), 9);
  EXPECT_EQ(readAll(target), "old");  // untouched until the commit
  ASSERT_TRUE(file->commit());
  EXPECT_EQ(readAll(target), "new bytes");
  EXPECT_EQ(names(), std::vector<std::string>{"game.pak"});
}

TEST_F(TempFileTest, DroppedOrFailedCommitsLeaveTheTargetAndNoTemporary) {
  writeAll(target, "precious");
  {
    auto file = TempFile::createBeside(target, FileMode::likeReplaced());
    ASSERT_TRUE(file->write("half"));
  }
  EXPECT_EQ(names(), std::vector<std::string>{"game.pak"});
  {
    auto file = TempFile::createBeside(target, FileMode::likeReplaced());
    ASSERT_TRUE(file->write("whole"));
    auto refused = file->commit(
        [](const std::string&, const std::string&) -> Status { return failf("rename refused"); });
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "rename refused");
  }
  EXPECT_EQ(readAll(target), "precious");
  EXPECT_EQ(names(), std::vector<std::string>{"game.pak"});
}

TEST_F(TempFileTest, KeptTemporaryStaysWithItsBytes) {
  auto file = TempFile::createAt(target + ".tmp", target, FileMode::likeReplaced());
  ASSERT_TRUE(file->write("verified"));
  const std::string kept = file->keep();
  file = TempFile::createBeside(dir / "other", FileMode::likeReplaced());  // drops the first
  EXPECT_EQ(kept, target + ".tmp");
  EXPECT_EQ(readAll(kept), "verified");
}

TEST_F(TempFileTest, FixedNameReplacesAStaleReadOnlyTemporary) {
  writeAll(target + ".tmp", "stale and longer");
  ::chmod((target + ".tmp").c_str(), 0444);
  auto file = TempFile::createAt(target + ".tmp", target, FileMode::likeReplaced());
  ASSERT_TRUE(file) << file.error().message;
  ASSERT_TRUE(file->write("fresh"));
  ASSERT_TRUE(file->commit());
  EXPECT_EQ(readAll(target), "fresh");
  EXPECT_EQ(names(), std::vector<std::string>{"game.pak"});
}

#ifndef _WIN32  // mode bits and the umask are POSIX's
TEST_F(TempFileTest, ModeComesFromTheReplacedFileTheUmaskOrTheCaller) {
  struct Case {
    const char* name;
    int existing;  // -1: no file to replace
    FileMode mode;
    mode_t expected;
  };
  const Case cases[] = {
      {"new file through the umask", -1, FileMode::likeReplaced(), 0640},
      {"replaced executable", 0755, FileMode::likeReplaced(), 0755},
      {"replaced private file", 0600, FileMode::likeReplaced(), 0600},
      {"exact bits ignore umask and old file", 0600, FileMode::exactly(0666), 0666},
  };
  const mode_t previous = ::umask(027);
  for (const Case& c : cases) {
    fs::remove(target);
    if (c.existing >= 0) {
      writeAll(target, "old");
      ::chmod(target.c_str(), static_cast<mode_t>(c.existing));
    }
    auto file = TempFile::createBeside(target, c.mode);
    ASSERT_TRUE(file && file->commit()) << c.name;
    EXPECT_EQ(modeOf(target), c.expected) << c.name;
  }
  ::umask(previous);
}
#endif

TEST_F(TempFileTest, MissingFolderFailsWithTheSystemsReason) {
  auto file = TempFile::createBeside(dir / "missing/game.pak", FileMode::likeReplaced());
  ASSERT_FALSE(file);
  // The system's own words: Windows (and Wine) word them differently.
#ifndef _WIN32
  EXPECT_NE(file.error().message.find("No such file or directory"), std::string::npos);
#endif
  EXPECT_NE(file.error().message.find("game.pak"), std::string::npos) << file.error().message;
}

}  // namespace
}  // namespace zv::platform
