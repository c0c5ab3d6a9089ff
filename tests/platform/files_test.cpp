#include "platform/files.h"

#include <filesystem>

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
  EXPECT_NE(result.error().message.find("No such file or directory"), std::string::npos);
}

}  // namespace
}  // namespace zv::platform
