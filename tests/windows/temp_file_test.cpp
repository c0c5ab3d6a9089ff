#include <gtest/gtest.h>

#include "platform/process.h"
#include "platform/temp_file.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

// A virus scanner holds the target for a moment: the commit waits it out.
TEST(WindowsTempFile, CommitReplacesAFileHeldByAnotherProgram) {
  test::TempDir dir;
  const std::string target = dir / "settings.json";
  test::writeAll(target, "old");
  ASSERT_TRUE(
      platform::startProcess(test::besideTests("file_holder.exe"), {target, "250"}, dir.str()));
  test::waitForFile(target + ".held");
  auto file = platform::TempFile::createBeside(target, platform::FileMode::likeReplaced());
  ASSERT_TRUE(file);
  ASSERT_TRUE(file->write("new"));
  auto committed = file->commit();
  ASSERT_TRUE(committed) << committed.error().message;
  EXPECT_EQ(test::readAll(target), "new");
}

}  // namespace
}  // namespace zv
