/*
 * Runs tables of entry strings through the patcher's path helpers and compares each result with
 * the one written beside it. The single-string helpers are checked for the local path, the URL
 * path, the display name and the backup suffix, while keptEntries is given a whole manifest at
 * once, because there one entry's fate depends on those before it. That test also captures stderr,
 * where the reasons for leaving entries out appear.
 */
#include "patcher/entry_paths.h"

#include <optional>
#include <vector>

#include <gtest/gtest.h>

#include "patcher/backups.h"
#include "patcher/kept_entries.h"
#include "support/temp_dir.h"

namespace zv::patcher {
namespace {

// Both slash kinds separate components and leading ones are dropped, so "\\host\share\x" lands
// below the folder. Dot components are resolved in the text: in "a/./b/../c.dat" the "." vanishes
// and ".." cancels b, giving a/c.dat. An entry that climbs above the folder, or resolves to
// nothing as "a/.." does, is refused.
TEST(EntryPaths, LocalPathStaysBelowTheGameFolder) {
  struct Case {
    // With an empty folder the result stays relative: "/data/x.pak" gives data/x.pak, not a path
    // from the root.
    std::string gameDir;
    std::string entry;
    std::optional<std::string> local;
  };
  // Strings holding a NUL are built with an explicit length, since construction from a bare
  // literal would stop at the NUL and test a shorter entry.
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
      // Names Windows cannot hold: it would open a device, write another file or a stream.
      {"/g", "CON", std::nullopt},
      {"/g", "bin/NUL.txt", std::nullopt},
      {"/g", "aux", std::nullopt},
      {"/g", "CONIN$", std::nullopt},
      {"/g", "data\\com\xc2\xb9.pak", std::nullopt},
      {"/g", "a.dll.", std::nullopt},
      {"/g", "b.dll ", std::nullopt},
      {"/g", "a.dll:evil", std::nullopt},
      {"/g", "what?.dll", std::nullopt},
      {"/g", "CON/../a.dll", std::nullopt},  // every component as written
      {"/g", "console/a.dll", "/g/console/a.dll"},
  };
  for (const Case& c : cases) {
    // The table is written with forward slashes, so the expected path is put in the system's own
    // form before comparing.
    const auto expected = c.local ? std::optional(zv::test::nativePath(*c.local)) : std::nullopt;
    const auto local = localPath(c.gameDir, c.entry);
    EXPECT_EQ(local ? std::optional(*local) : std::nullopt, expected)
        << c.gameDir << " + " << c.entry;
  }
}

// Windows takes names that differ only in letter case for one: a later entry that would land
// on an earlier one's file, or on a folder of one, is left out on every system.
TEST(EntryPaths, EntriesThatWindowsWouldWriteOverEachOtherAreLeftOut) {
  struct Case {
    std::vector<std::string> manifest;
    std::vector<std::string> kept;
    std::vector<std::string> logged;
  };
  // Order decides who stays: the first entry claims its name. Folders that differ only in case may
  // merge, as Data/a.pak and data/b.pak do, and the Ä case shows that case is ignored beyond ASCII
  // too.
  const Case cases[] = {
      {{"a.dll", "A.DLL", "a.dll"},
       {"a.dll", "a.dll"},  // the very same path names one file everywhere
       {"\"A.DLL\" left out: differs only in letter case from a.dll"}},
      {{"Data/x.pak", "data"},
       {"Data/x.pak"},
       {"\"data\" left out: same name as the folder Data apart from letter case"}},
      {{"data", "DATA/x.pak"},
       {"data"},
       {"\"DATA/x.pak\" left out: its folder DATA is the file data apart from letter case"}},
      {{"Data/a.pak", "data/b.pak", "a\\b.dll", "/a/b.dll"},
       {"Data/a.pak", "data/b.pak", "a\\b.dll", "/a/b.dll"},
       {}},
      {{"\u00c4pfel.txt", "\u00e4pfel.txt"},
       {"\u00c4pfel.txt"},
       {"\"\u00e4pfel.txt\" left out: differs only in letter case"}},
      // Refused names take no part, so they clash with nothing.
      {{"CON", "con", "a.dll.", "a.dll", "../x", "x"},
       {"a.dll", "x"},
       {"\"CON\" left out: a device name", "\"con\" left out: a device name",
        "\"a.dll.\" left out: a name ending in a dot", "\"../x\" left out: climbs above"}},
  };
  for (const Case& c : cases) {
    std::vector<ManifestFile> files;
    for (const std::string& p : c.manifest) {
      files.emplace_back();
      files.back().Path = p;
    }
    // The capture has to be ended in each round before the next begins, as GoogleTest allows one
    // stderr capture at a time.
    testing::internal::CaptureStderr();
    const std::vector<KeptEntry> kept = keptEntries("/g", files);
    const std::string log = testing::internal::GetCapturedStderr();
    std::vector<std::string> keptPaths;
    for (const KeptEntry& k : kept) keptPaths.push_back(k.file->Path);
    // Kept entries must come back in manifest order and as spelled there, backslashes and leading
    // slash included.
    EXPECT_EQ(keptPaths, c.kept) << c.manifest.front();
    for (const std::string& line : c.logged) {
      EXPECT_NE(log.find("Manifest entry " + line), std::string::npos) << line << "\n" << log;
    }
  }
}

// Just one leading separator is dropped for the URL, so "//x.dll" keeps a slash, and spaces are
// not escaped here.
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
  // Outer whitespace is trimmed, and slashes, backslashes and colons become underscores. An empty
  // version gives no suffix, but one of blanks still gives ".v".
  const Case cases[] = {
      {"", ""},         {"1.4.2", ".v1.4.2"},       {"  2.0 \t", ".v2.0"},
      {"   ", ".v"},    {"1/../..", ".v1_.._.."},   {"..\\..\\evil", ".v.._.._evil"},
      {"C:x", ".vC_x"}, {"2.0 beta", ".v2.0 beta"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(versionSuffix(c.version), c.suffix) << "'" << c.version << "'";
    const std::string backup = versionedBackupPath("/g/bin/client.dll", c.version);
    // "/g/bin/" is 7 characters long, so substr(7) is the backup's bare name. Resolving it against
    // /g/bin must give that same name in that folder; a refusal becomes "" and fails the
    // comparison.
    EXPECT_EQ(localPath("/g/bin", backup.substr(7)).value_or(""),
              zv::test::nativePath("/g/bin/") + backup.substr(7))
        << backup;
  }
}

}  // namespace
}  // namespace zv::patcher
