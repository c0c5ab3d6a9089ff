/*
 * Checks how the game client is located: inside the folder the caller names or, when that name is
 * empty, by walking a fixed list of candidate folders. Each test builds DetectionSources from a
 * map-backed registry, a chosen working folder and an optional Wine prefix, while the clients
 * themselves are real files under a temporary directory. The registry object must outlive the
 * sources made from it, since they call back into it. One test collects the complete candidate
 * list; others check which candidate wins as clients are added.
 */
#include "game/find_executable.h"

#include <algorithm>
#include <map>

#include <gtest/gtest.h>
#ifndef _WIN32
#include <sys/stat.h>
#endif

#include "platform/paths.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using platform::RegistryHive;

// A registry of string values, keyed "HKLM\key|value".
struct FakeRegistry {
  std::map<std::string, std::string> values;
  std::vector<std::string> reads;
  platform::RegistryReadFn reader() {
    return [this](RegistryHive hive, const std::string& key,
                  const std::string& value) -> Result<std::string> {
      const std::string name =
          (hive == RegistryHive::LocalMachine ? "HKLM\\" : "HKCU\\") + key + "|" + value;
      reads.push_back(name);
      auto it = values.find(name);
      // A missing value is a failure, which keeps it apart from a value that is present but empty;
      // the order test uses both.
      if (it == values.end()) return failf("no value {}", name);
      return it->second;
    };
  }
};

// Two bytes are enough, since the search goes by the name being there and not by the content.
void installGame(const std::string& exePath) {
  std::filesystem::create_directories(std::filesystem::path(exePath).parent_path());
  test::writeAll(exePath, "MZ");
}

DetectionSources sourcesWith(FakeRegistry& registry, const std::string& cwd,
                             const std::string& winePrefix = "") {
  DetectionSources sources;
  sources.readRegistry = registry.reader();
  sources.workingDir = [cwd] { return cwd; };
  sources.winePrefix = winePrefix;
  return sources;
}

std::vector<std::string> allCandidates(const DetectionSources& sources) {
  std::vector<std::string> out;
  // Returning false asks for the next candidate, so the walk reaches the end of the list instead
  // of stopping at a hit.
  forEachDetectionCandidate(sources, [&](const std::string& c) {
    out.push_back(c);
    return false;
  });
  return out;
}

TEST(FindGameExecutable, TriesBinariesThenTheFolderItself) {
  test::TempDir dir;
  FakeRegistry none;
  const auto sources = sourcesWith(none, "");
  EXPECT_EQ(FindGameExecutable(dir.str(), sources), GameExecutable{});

  installGame(dir / "Zentrovane.exe");
  EXPECT_EQ(FindGameExecutable(dir.str(), sources),
            (GameExecutable{dir / "Zentrovane.exe", dir.str()}));
  // The root client is still there, so this shows that Binaries is preferred to the root; the next
  // step shows that binaries is preferred to Binaries.
  installGame(dir / "Binaries/Zentrovane.exe");
#ifdef _WIN32  // one folder under both names: the first name tried finds it
  EXPECT_EQ(FindGameExecutable(dir.str(), sources).folder, dir / "binaries");
#else
  EXPECT_EQ(FindGameExecutable(dir.str(), sources).folder, dir / "Binaries");
#endif
  installGame(dir / "binaries/Zentrovane.exe");
  EXPECT_EQ(FindGameExecutable(dir.str(), sources),
            (GameExecutable{dir / "binaries/Zentrovane.exe", dir / "binaries"}));

  // A folder with the client's name counts too.
  test::TempDir odd;
  std::filesystem::create_directories(odd.path() / "Zentrovane.exe");
  EXPECT_EQ(FindGameExecutable(odd.str(), sources).path, odd / "Zentrovane.exe");
}

TEST(FindGameExecutable, EmptyFolderDetectsEveryTime) {
  test::TempDir dir;
  FakeRegistry registry;
  const auto sources = sourcesWith(registry, dir / "nowhere");
  EXPECT_EQ(FindGameExecutable("", sources), GameExecutable{});
  // The count depends on how many keys detection tries, so the test stores it and asks for exactly
  // double after the second call; a cached answer would leave it unchanged.
  const size_t firstReads = registry.reads.size();
  EXPECT_GT(firstReads, 0u);
  EXPECT_EQ(FindGameExecutable("", sources), GameExecutable{});
  EXPECT_EQ(registry.reads.size(), 2 * firstReads);

  installGame(dir / "nowhere/Zentrovane.exe");
  EXPECT_EQ(FindGameExecutable("", sources).path, dir / "nowhere/Zentrovane.exe");
}

// The whole order, with every registry value set: each value appears at its place, and the
// Steam roots' library lists are read root by root.
TEST(DetectGameDirectory, CandidatesComeInTheFixedOrder) {
  test::TempDir dir;
  const std::string prefix = dir / "wine";
  FakeRegistry registry;
  const std::string hklm = "HKLM\\SOFTWARE\\";
  // HKCU Steam has only InstallPath, so that is used; the WOW6432Node Steam key has both values,
  // and SteamPath hides /ignored.
  registry.values = {
      {hklm + "WOW6432Node\\Tamrond Entertainment\\Zentrovane|InstallLocation", "/pub32"},
      {hklm + "Tamrond Entertainment\\Zentrovane|InstallLocation", "/pub64"},
      {"HKCU\\Software\\Valve\\Steam|InstallPath", "/cu-install"},  // SteamPath missing
      {hklm + "WOW6432Node\\Valve\\Steam|SteamPath", "/lm32"},
      {hklm + "WOW6432Node\\Valve\\Steam|InstallPath", "/ignored"},
      {hklm + "Valve\\Steam|SteamPath", dir / "steam"},
      {hklm + "WOW6432Node\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App 38174|"
              "InstallLocation",
       "/un32"},
      {hklm + "Microsoft\\Windows\\CurrentVersion\\Uninstall\\Steam App 38174|InstallLocation",
       ""},  // empty: skipped
  };
  std::filesystem::create_directories(dir.path() / "steam/steamapps");
  // The list mixes line forms: doubled backslashes with a CRLF ending, a label, a path key with no
  // value, and a path with no closing quote. Two libraries come out of it, /lib/one and /lib/two.
  test::writeAll(dir / "steam/steamapps/libraryfolders.vdf",
                 "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"\\\\lib\\\\one\"\r\n"
                 "\t\t\"label\"\t\t\"\"\n\t\t\"path\"\n\t\t\"path\"\t\t\"/lib/two\n\t}\n}\n");
  auto sources = sourcesWith(registry, "/a/b/c", prefix);
  sources.nativeSteamRoots = {"/native"};

  // Folders the launcher joins come with the system's separator; values read are kept as they are.
  const auto native = [](std::string path) {
    std::ranges::replace(path, '/', platform::paths::kSeparator);
    return path;
  };
  // A fixed Windows folder: itself on Windows, inside the Wine prefix elsewhere.
  const auto fixed = [&](const std::string& inPrefix, const std::string& onWindows) {
#ifdef _WIN32
    (void)inPrefix;
    return onWindows;
#else
    (void)onWindows;
    return prefix + inPrefix;
#endif
  };
  // Each Steam root yields three folders in this order; the last one fits a root that is itself a
  // steamapps folder.
  const auto steam = [&](const std::string& root) {
    return std::vector<std::string>{native(root + "/steamapps/common/Zentrovane"),
                                    native(root + "/steamapps/common/Zentrovane/binaries"),
                                    native(root + "/common/Zentrovane")};
  };
  // The working folder /a/b/c contributes itself and then its parents /a/b and /a; the bare root
  // is not a candidate.
  std::vector<std::string> expected = {
      fixed("/drive_c/Program Files (x86)/Tamrond Entertainment/Zentrovane",
            R"(C:\Program Files (x86)\Tamrond Entertainment\Zentrovane)"),
      "/pub32",
      "/pub64",
      "/a/b/c",
      native("/a/b"),
      native("/a")};
  for (const auto& root : {std::string("/cu-install"), std::string("/lm32"), dir / "steam"}) {
    auto c = steam(root);
    expected.insert(expected.end(), c.begin(), c.end());
    // Only this root has a library list written for it. Its libraries come straight after its own
    // folders, before the next root, and add one folder each, not three.
    if (root == dir / "steam") {
      expected.push_back(native("/lib/one/steamapps/common/Zentrovane"));
      expected.push_back(native("/lib/two/steamapps/common/Zentrovane"));
    }
  }
  for (const auto& root :
       {fixed("/drive_c/Program Files (x86)/Steam", R"(C:\Program Files (x86)\Steam)"),
        fixed("/drive_c/Program Files/Steam", R"(C:\Program Files\Steam)"),
        fixed("/dosdevices/d:/Steam", R"(D:\Steam)"),
        fixed("/dosdevices/d:/SteamLibrary", R"(D:\SteamLibrary)"),
        fixed("/dosdevices/e:/SteamLibrary", R"(E:\SteamLibrary)"), std::string("/native")}) {
    auto c = steam(root);
    expected.insert(expected.end(), c.begin(), c.end());
  }
  // The publisher values come a second time here: repeats are kept, so a change that removes
  // duplicates would break this list.
  for (const char* tail : {"/un32", "/pub32", "/pub64"}) expected.emplace_back(tail);
  expected.push_back(fixed("/drive_c/Program Files (x86)/Tamrond Entertainment/Zentrovane",
                           R"(C:\Program Files (x86)\Tamrond Entertainment\Zentrovane)"));
  expected.push_back(fixed("/drive_c/Program Files/Tamrond Entertainment/Zentrovane",
                           R"(C:\Program Files\Tamrond Entertainment\Zentrovane)"));

  EXPECT_EQ(allCandidates(sources), expected);
}

TEST(DetectGameDirectory, FirstFolderWithTheClientWinsAsItWasFormed) {
  test::TempDir dir;
  FakeRegistry registry;
  registry.values["HKLM\\SOFTWARE\\Tamrond Entertainment\\Zentrovane|InstallLocation"] =
      dir / "empty-install";  // no client there: detection goes on
  std::filesystem::create_directories(dir.path() / "empty-install");
  registry.values["HKCU\\Software\\Valve\\Steam|SteamPath"] = dir / "steam";
  std::filesystem::create_directories(dir.path() / "steam/steamapps");
  // A doubled-backslash library path, as Steam writes it, names a folder after cleaning.
  std::string escaped;
  // For a path such as /tmp/x/library this writes \\tmp\\x\\library, two backslashes for each
  // slash.
  for (char c : dir / "library") escaped += c == '/' ? std::string("\\\\") : std::string(1, c);
  test::writeAll(dir / "steam/steamapps/libraryfolders.vdf",
                 "\t\t\"path\"\t\t\"" + escaped + "\"\n");
  // The client lies in binaries, yet the answer below is the folder above it: detection returns
  // the candidate, not the folder that holds the client.
  installGame(dir / "library/steamapps/common/Zentrovane/binaries/Zentrovane.exe");
  const auto sources = sourcesWith(registry, dir / "cwd");
  EXPECT_EQ(DetectGameDirectory(sources), dir / "library/steamapps/common/Zentrovane");

  // The working folder's parent comes before Steam.
  installGame(dir / "Zentrovane.exe");
  std::filesystem::create_directories(dir.path() / "cwd");
  EXPECT_EQ(DetectGameDirectory(sources), dir.str());

  // A publisher key wins over both, returned exactly as the registry holds it.
  installGame(dir / "empty-install/Binaries/Zentrovane.exe");
  EXPECT_EQ(DetectGameDirectory(sources), dir / "empty-install");
}

#ifndef _WIN32  // FIFOs are POSIX things
TEST(DetectGameDirectory, ALibraryListThatIsAFifoIsSkipped) {
  test::TempDir dir;
  FakeRegistry registry;
  registry.values["HKCU\\Software\\Valve\\Steam|SteamPath"] = dir / "steam";
  std::filesystem::create_directories(dir.path() / "steam/steamapps");
  // Opening a FIFO for reading normally blocks until a writer appears, and none does here, so a
  // plain read would hang the test.
  ASSERT_EQ(::mkfifo((dir / "steam/steamapps/libraryfolders.vdf").c_str(), 0600), 0);
  EXPECT_EQ(DetectGameDirectory(sourcesWith(registry, dir / "cwd", dir / "prefix")), "");
}
#endif

TEST(DetectGameDirectory, NothingFoundIsEmpty) {
  test::TempDir dir;
  FakeRegistry registry;
  // Outside Windows the prefix puts the fixed Windows folders under the temporary directory, so a
  // game the user has installed there cannot change the result.
  EXPECT_EQ(DetectGameDirectory(sourcesWith(registry, dir.str(), dir / "prefix")), "");
}

}  // namespace
}  // namespace zv
