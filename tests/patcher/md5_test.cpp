/*
 * Checks that hashing bytes in memory and hashing the same bytes from a file agree, and that a
 * missing file or a folder gives a false result instead of a digest.
 */
#include "patcher/md5.h"

#include <gtest/gtest.h>

#include "support/temp_dir.h"

namespace zv::patcher {
namespace {

TEST(Md5, BytesAndFilesGiveLowerCaseHex) {
  struct Case {
    std::string data;
    // Left empty where no fixed digest is given; the two results are then compared only with each
    // other.
    std::string md5;
  };
  const Case cases[] = {
      {"", "d41d8cd98f00b204e9800998ecf8427e"},
      {"abc", "900150983cd24fb0d6963f7d28e17f72"},
      {std::string(1 << 20, '\xff') + "tail", ""},
  };
  test::TempDir dir;
  for (const Case& c : cases) {
    const std::string bytes = CalculateBytesMD5(c.data);
    if (!c.md5.empty()) {
      EXPECT_EQ(bytes, c.md5);
    }
    test::writeAll(dir / "f", c.data);
    auto file = CalculateFileMD5(dir / "f");
    ASSERT_TRUE(file);
    EXPECT_EQ(*file, bytes);
  }
}

TEST(Md5, UnreadableFilesAreErrors) {
  test::TempDir dir;
  EXPECT_FALSE(CalculateFileMD5(dir / "missing"));
  EXPECT_FALSE(CalculateFileMD5(dir.str()));
}

}  // namespace
}  // namespace zv::patcher
