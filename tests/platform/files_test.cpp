#include "platform/files.h"

#include <filesystem>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/temp_dir.h"

namespace zv::platform {
namespace {

namespace fs = std::filesystem;

class AtomicWrite : public ::testing::Test {
 protected:
  size_t entries() const {
    return static_cast<size_t>(std::distance(fs::directory_iterator(dir), {}));
  }
  test::TempDir temp;
  const fs::path& dir = temp.path();
};

#ifndef _WIN32  // mode bits are POSIX's
TEST_F(AtomicWrite, ReplacesTheFileWithTheGivenMode) {
  const std::string path = (dir / "f.json").string();
  ASSERT_TRUE(writeFileAtomic(path, "old", 0600));
  ASSERT_TRUE(writeFileAtomic(path, "new", 0644));
  EXPECT_EQ(*readFile(path), "new");
  struct stat st {};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0644u);
  EXPECT_EQ(entries(), 1u);
}
#endif

TEST_F(AtomicWrite, AFailedRenameLeavesTheOldFileAndNoTemporary) {
  const std::string path = (dir / "f.json").string();
  ASSERT_TRUE(writeFileAtomic(path, "precious", 0644));
  auto failing = [](const std::string&, const std::string&) -> Status {
    return failf("rename refused");
  };
  auto result = writeFileAtomic(path, "replacement", 0644, failing);
  ASSERT_FALSE(result);
  EXPECT_EQ(result.error().message, "rename refused");
  EXPECT_EQ(*readFile(path), "precious");
  EXPECT_EQ(entries(), 1u);
}

TEST_F(AtomicWrite, FailsClearlyWhenTheFolderIsMissing) {
  auto result = writeFileAtomic((dir / "missing" / "f.json").string(), "x", 0644);
  ASSERT_FALSE(result);
  // The system's own words: Windows (and Wine) word them differently.
#ifndef _WIN32
  EXPECT_NE(result.error().message.find("No such file or directory"), std::string::npos);
#endif
  EXPECT_NE(result.error().message.find("f.json"), std::string::npos) << result.error().message;
}

#ifndef _WIN32  // FIFOs and /dev/zero are POSIX's
// Outside input can put anything where a small file is expected: each is refused with a clear
// error, at once, instead of a read that waits for ever or fills memory.
TEST(ReadFile, LimitsRefuseWhatIsNotASmallRegularFile) {
  test::TempDir temp;
  const std::string fifo = temp / "fifo";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  const std::string zero = temp / "zero";
  fs::create_symlink("/dev/zero", zero);
  fs::create_directory(temp / "folder");
  test::writeAll(temp / "at-limit", std::string(16, 'x'));
  test::writeAll(temp / "over-limit", std::string(17, 'x'));

  const struct {
    std::string path;
    ReadLimits limits;
    const char* error;  // nullptr: read whole
  } cases[] = {
      {fifo, ReadLimits::regularFile(16), "not a regular file"},
      {zero, ReadLimits::regularFile(16), "not a regular file"},
      {temp / "folder", ReadLimits::regularFile(16), "not a regular file"},
      {temp / "over-limit", ReadLimits::regularFile(16), "larger than 16 bytes"},
      {temp / "at-limit", ReadLimits::regularFile(16), nullptr},
      // A ceiling alone still ends an endless device.
      {"/dev/zero", ReadLimits{false, 1 << 20}, "larger than 1048576 bytes"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto got = readFile(c.path, c.limits);
    if (!c.error) {
      EXPECT_EQ(got.value_or("(failed)"), std::string(16, 'x'));
      continue;
    }
    ASSERT_FALSE(got);
    EXPECT_NE(got.error().message.find(c.error), std::string::npos) << got.error().message;
    EXPECT_NE(got.error().message.find(c.path), std::string::npos) << got.error().message;
  }
}
#endif

// Reading ahead hands over the same blocks, in order, as reading in turn.
TEST(ReadBlocksAhead, SameBlocksAsReadingInTurnAndErrorsStopIt) {
  test::TempDir temp;
  std::string data(10 * 4096 + 123, '\0');
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 31 + i / 977);
  for (const size_t size : {size_t{0}, size_t{1}, size_t{4096}, size_t{3 * 4096}, data.size()}) {
    const std::string path = temp / fmt::format("f{}", size);
    test::writeAll(path, data.substr(0, size));
    std::vector<std::string> ahead, inTurn;
    ASSERT_TRUE(readBlocksAhead(path, 4096, [&](std::string_view b) {
      ahead.emplace_back(b);
      return Status{};
    }));
    ASSERT_TRUE(readBlocks(path, 4096, [&](std::string_view b) {
      inTurn.emplace_back(b);
      return Status{};
    }));
    EXPECT_EQ(ahead, inTurn) << size;
  }

  int calls = 0;
  auto stopped = readBlocksAhead(
      temp / fmt::format("f{}", data.size()), 4096,
      [&](std::string_view) -> Status { return ++calls == 2 ? failf("enough") : Status{}; });
  ASSERT_FALSE(stopped);
  EXPECT_EQ(stopped.error().message, "enough");
  EXPECT_EQ(calls, 2);

  auto folder = readBlocksAhead(temp.str(), 4096, [](std::string_view) { return Status{}; });
  ASSERT_FALSE(folder);
#ifdef _WIN32
  // Windows refuses to open a folder as a file, in its own words.
  EXPECT_TRUE(folder.error().message.starts_with("open " + temp.str() + ": "))
      << folder.error().message;
#else
  EXPECT_EQ(folder.error().message, "read " + temp.str() + ": Is a directory");
#endif
}

}  // namespace
}  // namespace zv::platform
