/*
 * Checks how copies of a client file are kept before patching and which copy a patch starts from.
 * Each target may have one plain backup and one per version, and an existing backup keeps its
 * content whatever the target becomes later. The tests build small folders, call the backup
 * functions and compare the folder's file list and contents.
 */
#include "patcher/backups.h"

#include <filesystem>

#include <gtest/gtest.h>

#include "patch_fixture.h"

namespace zv::patcher {
namespace {

using namespace test;

namespace fs = std::filesystem;

// Only the permission bits, so they compare directly with octal values such as 0644.
unsigned modeOf(const std::string& path) {
  return static_cast<unsigned>(fs::status(fsPath(path)).permissions() & fs::perms::mask);
}

TEST(Backups, AreMadeOnceAndNeverOverwritten) {
  TempDir dir;
  const std::string target = dir / "client.dll";
  writeAll(target, "first");
  // The blanks around the version are trimmed: the backup's name holds plain 1.4.2.
  ensureFileBackups(target, " 1.4.2 ");
  EXPECT_EQ(readAll(dir / "client.dll.v1.4.2.bak"), "first");
  EXPECT_EQ(readAll(dir / "client.dll.bak"), "first");
#ifndef _WIN32  // POSIX modes
  EXPECT_EQ(modeOf(dir / "client.dll.v1.4.2.bak"), 0755u);
#endif

  writeAll(target, "second");
  ensureFileBackups(target, "1.4.2");
  // Version 1.5 has no backup yet, so it gets the current "second"; the plain backup and the one
  // for 1.4.2 exist and stay at "first".
  ensureFileBackups(target, "1.5");
  EXPECT_EQ(readAll(dir / "client.dll.v1.4.2.bak"), "first");
  EXPECT_EQ(readAll(dir / "client.dll.bak"), "first");
  EXPECT_EQ(readAll(dir / "client.dll.v1.5.bak"), "second");
  EXPECT_EQ(listFiles(dir.str()),
            (std::vector<std::string>{"client.dll", "client.dll.bak", "client.dll.v1.4.2.bak",
                                      "client.dll.v1.5.bak"}));
}

TEST(Backups, MissingTargetMakesNoneAndHostileVersionsStayInTheFolder) {
  TempDir dir;
  ensureFileBackups(dir / "absent.dll", "1.0");
  EXPECT_TRUE(listFiles(dir.str()).empty());

  writeAll(dir / "sub/client.dll", "x");
  // Slashes become underscores, so 1/../.. turns into 1_.._.. and names a file beside the target
  // rather than a path out of the folder. The empty version after it adds only the plain backup.
  ensureFileBackups(dir / "sub/client.dll", "1/../..");
  ensureFileBackups(dir / "sub/client.dll", "");
  EXPECT_EQ(listFiles(dir.str()), (std::vector<std::string>{"sub/client.dll", "sub/client.dll.bak",
                                                            "sub/client.dll.v1_.._...bak"}));
}

TEST(Backups, ReadOnlyBackupIsMadeWritableButKeepsItsContent) {
  TempDir dir;
  writeAll(dir / "a.dll", "now");
  writeAll(dir / "a.dll.bak", "before");
  fs::permissions(fsPath(dir / "a.dll.bak"),
                  fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  // True although nothing is copied: a backup that already exists counts as success.
  EXPECT_TRUE(createFileBackup(dir / "a.dll", dir / "a.dll.bak"));
  EXPECT_EQ(readAll(dir / "a.dll.bak"), "before");
#ifdef _WIN32  // the read-only attribute is all there is
  EXPECT_NE(modeOf(dir / "a.dll.bak") & 0200, 0u);
#else
  EXPECT_EQ(modeOf(dir / "a.dll.bak"), 0644u);  // owner write added, the rest kept
#endif
}

TEST(Backups, UnreadableSourceLeavesNoPartialBackup) {
  TempDir dir;
  std::filesystem::create_directory(dir / "folder.dll");
  EXPECT_FALSE(createFileBackup(dir / "folder.dll", dir / "folder.dll.bak"));
  EXPECT_EQ(listFiles(dir.str()), std::vector<std::string>{});
}

TEST(Backups, BaseFilePrefersVersionedThenPlainThenTarget) {
  struct Case {
    std::vector<std::string> present;
    std::string version;
    std::string base;
  };
  // A backup of another version is not used: with only t.dll.v1.bak present and version 2 wanted,
  // the choice falls back to the target, even when that does not exist. An empty version goes
  // straight to the plain backup.
  const Case cases[] = {
      {{"t.dll", "t.dll.v2.bak", "t.dll.bak"}, "2", "t.dll.v2.bak"},
      {{"t.dll", "t.dll.bak"}, "2", "t.dll.bak"},
      {{"t.dll.bak"}, "2", "t.dll.bak"},
      {{"t.dll.v1.bak"}, "2", "t.dll"},
      {{}, "2", "t.dll"},
      {{"t.dll", "t.dll.bak"}, "", "t.dll.bak"},
  };
  for (const Case& c : cases) {
    TempDir dir;
    for (const auto& f : c.present) writeAll(dir / f, f);
    EXPECT_EQ(selectBaseFileForPatch(dir / "t.dll", c.version), dir / c.base) << c.base;
  }
}

}  // namespace
}  // namespace zv::patcher
