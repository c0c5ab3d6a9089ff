/*
 * Covers how the installed client version is found and how it is judged against the version a
 * server asks for. The lookup tests lay out a game folder on disk and call
 * GetInstalledGameVersion, which takes text from build_version.dat first and the client's file
 * version after that. The status test needs no files: it passes strings to gameVersionStatus and
 * compares the whole result, message included.
 */
#include "game/installed_version.h"

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "support/pe_builder.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

// Detection has nothing to go on here: no registry reader and an empty working folder. The tests
// name their folder, so the answer depends on that folder alone.
DetectionSources nowhere() {
  DetectionSources sources;
  sources.readRegistry = nullptr;
  sources.workingDir = [] { return std::string(); };
  return sources;
}

TEST(InstalledGameVersion, VersionFilesInTheirOrder) {
  // The two size cases sit on either side of the limit: 6 + 4090 bytes is exactly 4096 and is
  // read, while 6 + 4096 is 4102 and counts as no file. Leading blank space is trimmed before the
  // first line is taken, so a newline at the start does not hide 1.4.2.
  const struct {
    const char* what;
    std::vector<std::pair<const char*, std::string>> files;
    const char* expected;
  } cases[] = {
      {"trimmed", {{"build_version.dat", " 1.4.2\r\n  "}}, "1.4.2"},
      {"beside the client in binaries wins",
       {{"binaries/build_version.dat", "from-binaries"}, {"build_version.dat", "from-root"}},
       "from-binaries"},
      {"blank beside the client falls through",
       {{"binaries/build_version.dat", " \n\t"}, {"build_version.dat", "from-root"}},
       "from-root"},
      {"Binaries is the fourth place",
       {{"binaries/build_version.dat", ""}, {"Binaries/build_version.dat", "upper"}},
       "upper"},
      {"a folder in the way is skipped",
       {{"binaries/build_version.dat/x", "x"}, {"build_version.dat", "root"}},
       "root"},
      {"none and no version resource", {}, "Unknown"},
      {"only the first line", {{"build_version.dat", "\n 1.4.2 \r\nbuilt by ci\n"}}, "1.4.2"},
      {"a file over 4 KiB is none",
       {{"binaries/build_version.dat", "1.4.2\n" + std::string(4096, ' ')},
        {"build_version.dat", "root"}},
       "root"},
      {"4 KiB is still read", {{"build_version.dat", "1.4.2\n" + std::string(4090, ' ')}}, "1.4.2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    test::TempDir dir;
    std::filesystem::create_directories(dir.path() / "binaries");
    // The text holds no version resource, so a case without a usable version file ends at Unknown.
    test::writeAll(dir / "binaries/Zentrovane.exe", "not a PE file");
    for (const auto& [rel, text] : c.files) {
      // For binaries/build_version.dat/x this makes build_version.dat itself a folder.
      std::filesystem::create_directories((dir.path() / rel).parent_path());
      test::writeAll(dir / rel, text);
    }
    EXPECT_EQ(GetInstalledGameVersion(dir.str(), nowhere()), c.expected);
  }
}

TEST(InstalledGameVersion, FileVersionOfTheClientWithoutAVersionFile) {
  test::TempDir dir;
  test::writeAll(dir / "Zentrovane.exe", test::buildPeWithVersion(true, 1, 2, 3, 4).bytes);
  EXPECT_EQ(GetInstalledGameVersion(dir.str(), nowhere()), "1.2.3.4");
  // No client gives an empty string, while a client without a readable version gives Unknown.
  EXPECT_EQ(GetInstalledGameVersion(dir / "missing", nowhere()), "");
}

#ifndef _WIN32  // FIFOs are POSIX things
// The player's folder may hold anything: a FIFO in either place is skipped, never waited on.
TEST(InstalledGameVersion, AFifoIsNoVersion) {
  test::TempDir dir;
  std::filesystem::create_directories(dir.path() / "binaries");
  test::writeAll(dir / "binaries/Zentrovane.exe", "not a PE file");
  ASSERT_EQ(::mkfifo((dir / "binaries/build_version.dat").c_str(), 0600), 0);
  test::writeAll(dir / "build_version.dat", "root");
  EXPECT_EQ(GetInstalledGameVersion(dir.str(), nowhere()), "root");

  std::filesystem::remove(dir / "build_version.dat");
  std::filesystem::remove(dir / "binaries/Zentrovane.exe");
  // The version file in binaries is still a FIFO, and now the client is one too. Its name still
  // counts as a client, so the result is Unknown and not empty.
  ASSERT_EQ(::mkfifo((dir / "binaries/Zentrovane.exe").c_str(), 0600), 0);
  EXPECT_EQ(GetInstalledGameVersion(dir.str(), nowhere()), "Unknown");
}
#endif

TEST(GameVersionStatus, MatchRules) {
  const char* notFound =
      "Zentrovane.exe or build_version.dat not found. Please set valid Game Directory in "
      "Options.";
  // An empty expected version accepts a known installed one, and the comparison is case-sensitive.
  // The expected text is trimmed when the installed version is known but kept as given, spaces
  // included, when it is not.
  const struct {
    const char* installed;
    const char* expected;
    GameVersionStatus status;
  } cases[] = {
      {"1.4.2", " 1.4.2 ", {"1.4.2", "1.4.2", true, "Client version: 1.4.2"}},
      {"1.4.2", "", {"1.4.2", "", true, "Client version: 1.4.2"}},
      {"1.4.2-A",
       "1.4.2-a",
       {"1.4.2-A", "1.4.2-a", false,
        "Warning: Installed game version (1.4.2-A) does not match required server version "
        "(1.4.2-a). Client may crash or fail to work properly."}},
      {"", " 2.0 ", {"Unknown", " 2.0 ", false, notFound}},
      {"Unknown", "", {"Unknown", "", false, notFound}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.installed) + " vs " + c.expected);
    EXPECT_EQ(gameVersionStatus(c.installed, c.expected), c.status);
  }
}

}  // namespace
}  // namespace zv
