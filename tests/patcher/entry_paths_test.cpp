#include "patcher/entry_paths.h"

#include <optional>

#include <gtest/gtest.h>

#include "patcher/backups.h"
#include "support/temp_dir.h"

namespace zv::patcher {
namespace {

TEST(EntryPaths, LocalPathStaysBelowTheGameFolder) {
  struct Case {
    std::string gameDir;
    std::string entry;
    std::optional<std::string> local;
  };
  const Case cases[] = {
      {"/g", "bin/client.dll", "/g/bin/client.dll"},
      {"/g", "bin\\client.dll", "/g/bin/client.dll"},
      {"/g", "/bin/client.dll", "/g/bin/client.dll"},
      {"/g", "\\\\host\\share\\x", "/g/host/share/x"},
      {"/g", "a/./b/../c.dat", "/g/a/c.dat"},
      {"", "/data/x.pak", "data/x.pak"},
      {"", "x.pak", "x.pak"},
      {"/g", "../x", std::nullopt},
      {"/g", "..\\x", std::nullopt},
      {"/g", "a/../../x", std::nullopt},
      {"/g", "a\\..\\..\\x", std::nullopt},
      {"/g", "/../x", std::nullopt},
      {"", "../x", std::nullopt},
      {"/g", "C:\\Windows\\x.dll", std::nullopt},
      {"/g", "c:x.dll", std::nullopt},
      {"/g", "", std::nullopt},
      {"/g", "/", std::nullopt},
      {"/g", "a/..", std::nullopt},
      // Control characters: the system would stop at a NUL and see another path.
      {"/g", std::string("..\0", 3), std::nullopt},
      {"/g", std::string("\0", 1), std::nullopt},
      {"/g", std::string("a/..\0x", 6), std::nullopt},
      {"/g", "bin/a\x01.dll", std::nullopt},
      {"/g", "bin/a\n.dll", std::nullopt},
      {"/g", "bin/a\x7f.dll", std::nullopt},
      {"/g", "bin/a\xc2\x85.dll", std::nullopt},
      {"/g", "bin/caf\xc3\xa9 \xe2\x80\x94.dll", "/g/bin/caf\xc3\xa9 \xe2\x80\x94.dll"},
  };
  for (const Case& c : cases) {
    const auto expected = c.local ? std::optional(zv::test::nativePath(*c.local)) : std::nullopt;
    EXPECT_EQ(localPath(c.gameDir, c.entry), expected) << c.gameDir << " + " << c.entry;
  }
}

TEST(EntryPaths, UrlPathAndDisplayName) {
  struct Case {
    std::string entry;
    std::string url;
    std::string display;
  };
  const Case cases[] = {
      {"bin/client.dll", "bin/client.dll", "client.dll"},
      {"\\bin\\client.dll", "bin/client.dll", "client.dll"},
      {"//x.dll", "/x.dll", "x.dll"},
      {"Game Data/a b.pak", "Game Data/a b.pak", "a b.pak"},
      {"plain", "plain", "plain"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(urlPath(c.entry), c.url) << c.entry;
    EXPECT_EQ(displayName(c.entry), c.display) << c.entry;
  }
}

TEST(EntryPaths, VersionSuffixKeepsTheBackupBesideItsTarget) {
  struct Case {
    std::string version;
    std::string suffix;
  };
  const Case cases[] = {
      {"", ""},         {"1.4.2", ".v1.4.2"},       {"  2.0 \t", ".v2.0"},
      {"   ", ".v"},    {"1/../..", ".v1_.._.."},   {"..\\..\\evil", ".v.._.._evil"},
      {"C:x", ".vC_x"}, {"2.0 beta", ".v2.0 beta"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(versionSuffix(c.version), c.suffix) << "'" << c.version << "'";
    const std::string backup = versionedBackupPath("/g/bin/client.dll", c.version);
    EXPECT_EQ(localPath("/g/bin", backup.substr(7)),
              zv::test::nativePath("/g/bin/") + backup.substr(7))
        << backup;
  }
}

}  // namespace
}  // namespace zv::patcher
