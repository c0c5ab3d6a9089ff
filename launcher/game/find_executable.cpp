/*
 * Looks for the game's folder on this machine and for the executable inside it.
 * forEachDetectionCandidate offers folders from the registry, the working directory, Steam's
 * libraries and fixed paths to a visitor in a set order and stops at the first one accepted.
 * DetectGameDirectory accepts a folder when FindGameExecutable finds the executable there, and
 * FindGameExecutable in turn starts detection when it is given no folder. That circle ends because
 * empty candidates are never offered. The places to look come in through DetectionSources, so a
 * search can run on other sources than the live system's.
 */
#include "game/find_executable.h"

#include <string_view>

#include "common/text.h"
#include "platform/files.h"
#include "platform/paths.h"
#include "platform/user_environment.h"
#include "platform/windows_programs.h"

namespace zv {
namespace {

using platform::RegistryHive;

constexpr std::string_view kDefaultFolders[] = {
    R"(C:\Program Files (x86)\Tamrond Entertainment\Zentrovane)",
    R"(C:\Program Files\Tamrond Entertainment\Zentrovane)",
};
constexpr std::string_view kPublisherKeys[] = {
    R"(SOFTWARE\WOW6432Node\Tamrond Entertainment\Zentrovane)",
    R"(SOFTWARE\Tamrond Entertainment\Zentrovane)",
};
constexpr std::string_view kUninstallKeys[] = {
    R"(SOFTWARE\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Steam App 38174)",
    R"(SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall\Steam App 38174)",
};
struct SteamKey {
  RegistryHive hive;
  std::string_view key;
};
constexpr SteamKey kSteamKeys[] = {
    {RegistryHive::CurrentUser, R"(Software\Valve\Steam)"},
    {RegistryHive::LocalMachine, R"(SOFTWARE\WOW6432Node\Valve\Steam)"},
    {RegistryHive::LocalMachine, R"(SOFTWARE\Valve\Steam)"},
};
constexpr std::string_view kFixedSteamRoots[] = {
    R"(C:\Program Files (x86)\Steam)",
    R"(C:\Program Files\Steam)",
    R"(D:\Steam)",
    R"(D:\SteamLibrary)",
    R"(E:\SteamLibrary)",
};

std::string fixedFolder(const DetectionSources& sources, std::string_view windowsPath) {
  return platform::windowsFolderHere(windowsPath, sources.winePrefix);
}

// A missing reader, a failed read and an empty value all come back as empty text, which callers
// take as nothing found.
std::string registryValue(const DetectionSources& sources, RegistryHive hive, std::string_view key,
                          std::string_view value) {
  if (!sources.readRegistry) return {};
  auto read = sources.readRegistry(hive, std::string(key), std::string(value));
  return read ? *read : std::string();
}

std::string parentOf(const std::string& path) {
  return platform::paths::clean(platform::paths::join({path, ".."}));
}

// The value of each `"path"` line of a Steam library list: the text between the line's third
// and fourth double quote, escaping left as it is.
std::vector<std::string> libraryFolders(std::string_view vdf) {
  std::vector<std::string> out;
  while (!vdf.empty()) {
    const size_t end = vdf.find('\n');
    const std::string_view line = vdf.substr(0, end);
    vdf.remove_prefix(end == std::string_view::npos ? vdf.size() : end + 1);
    if (line.find("\"path\"") == std::string_view::npos) continue;
    std::vector<std::string_view> pieces;
    size_t start = 0;
    while (true) {
      const size_t quote = line.find('"', start);
      pieces.push_back(line.substr(start, quote - start));
      if (quote == std::string_view::npos) break;
      start = quote + 1;
    }
    // The line "path" "/games", quotes included, splits into five pieces: the text before the
    // first quote, path, the blank between, /games and the rest. Piece 3 is the folder.
    if (pieces.size() >= 4) out.emplace_back(pieces[3]);
  }
  return out;
}

// Stops at the first candidate `visit` accepts; empty candidates are never offered.
class Search {
 public:
  // Keeps a reference, so the function passed in must outlive the search.
  explicit Search(const std::function<bool(const std::string&)>& visit) : visit_(visit) {}
  bool offer(const std::string& candidate) {
    // An empty candidate would make DetectGameDirectory's visitor call FindGameExecutable with no
    // folder, which starts detection again without end.
    if (!done_ && !candidate.empty()) done_ = visit_(candidate);
    return done_;
  }
  bool done() const { return done_; }

 private:
  const std::function<bool(const std::string&)>& visit_;
  bool done_ = false;
};

// Returns true once a candidate is accepted, which ends the whole search; false sends the caller
// to the next root. The root's own folders come before its library list, so the list is read only
// when they fail.
bool searchSteamRoot(Search& search, const std::string& root) {
  for (const auto& candidate :
       {platform::paths::join({root, "steamapps", "common", "Zentrovane"}),
        platform::paths::join({root, "steamapps", "common", "Zentrovane", "binaries"}),
        platform::paths::join({root, "common", "Zentrovane"})}) {
    if (search.offer(candidate)) return true;
  }
  // Steam's list is a few KiB; anything else there is not read at all.
  auto vdf = platform::readFile(platform::paths::join({root, "steamapps", "libraryfolders.vdf"}),
                                platform::ReadLimits::regularFile(size_t{4} << 20));
  if (!vdf) return false;
  for (const auto& library : libraryFolders(*vdf)) {
    if (library.empty()) continue;
    if (search.offer(platform::paths::join({library, "steamapps", "common", "Zentrovane"})))
      return true;
  }
  return false;
}

}  // namespace

DetectionSources systemDetectionSources() {
  DetectionSources sources;
  // Stored as a function, so the directory is read when a search runs, not here.
  sources.workingDir = platform::workingDir;
  const platform::UserEnvironment env = platform::userEnvironment();
  sources.winePrefix = env.winePrefix;
  if (!env.home.empty()) {
    for (std::string_view rel : {".local/share/Steam", ".steam/steam", ".steam/root",
                                 ".var/app/com.valvesoftware.Steam/.local/share/Steam"}) {
      sources.nativeSteamRoots.push_back(platform::paths::join({env.home, rel}));
    }
  }
  return sources;
}

// The visitor may be handed the same folder more than once, as the publisher keys and the first
// default folder are offered at both ends of the search, so it has to bear repeats.
void forEachDetectionCandidate(const DetectionSources& sources,
                               const std::function<bool(const std::string&)>& visit) {
  Search search(visit);
  if (search.offer(fixedFolder(sources, kDefaultFolders[0]))) return;
  for (auto key : kPublisherKeys) {
    if (search.offer(registryValue(sources, RegistryHive::LocalMachine, key, "InstallLocation"))) {
      return;
    }
  }

  // Calling an unset std::function throws, so workingDir is tested before the call.
  if (const std::string cwd = sources.workingDir ? sources.workingDir() : std::string();
      !cwd.empty()) {
    const std::string parent = parentOf(cwd);
    // Covers a launcher started up to two levels inside the game: from "/g/a/b" the candidates are
    // that folder, "/g/a" and "/g".
    for (const auto& candidate : {cwd, parent, parentOf(parent)}) {
      if (search.offer(candidate)) return;
    }
  }

  std::vector<std::string> roots;
  for (const auto& [hive, key] : kSteamKeys) {
    std::string root = registryValue(sources, hive, key, "SteamPath");
    // InstallPath is read only when SteamPath is missing or empty, so a key adds at most one root.
    if (root.empty()) root = registryValue(sources, hive, key, "InstallPath");
    if (!root.empty()) roots.push_back(root);
  }
  for (auto root : kFixedSteamRoots) {
    if (auto folder = fixedFolder(sources, root); !folder.empty()) roots.push_back(folder);
  }
  roots.insert(roots.end(), sources.nativeSteamRoots.begin(), sources.nativeSteamRoots.end());
  for (const auto& root : roots) {
    if (searchSteamRoot(search, root)) return;
  }

  for (auto key : kUninstallKeys) {
    if (search.offer(registryValue(sources, RegistryHive::LocalMachine, key, "InstallLocation"))) {
      return;
    }
  }
  for (auto key : kPublisherKeys) {
    if (search.offer(registryValue(sources, RegistryHive::LocalMachine, key, "InstallLocation"))) {
      return;
    }
  }
  for (auto folder : kDefaultFolders) {
    if (search.offer(fixedFolder(sources, folder))) return;
  }
}

// Returns the accepted candidate itself, not the folder holding the executable, which may be its
// "binaries"; empty when no candidate is accepted.
std::string DetectGameDirectory(const DetectionSources& sources) {
  std::string found;
  forEachDetectionCandidate(sources, [&](const std::string& candidate) {
    if (FindGameExecutable(candidate, sources).path.empty()) return false;
    found = candidate;
    return true;
  });
  return found;
}

std::string DetectGameDirectory() { return DetectGameDirectory(systemDetectionSources()); }

GameExecutable FindGameExecutable(const std::string& gameDir, const DetectionSources& sources) {
  // Detection runs only for an empty gameDir; a given folder without the executable yields an
  // empty result and no wider search.
  const std::string dir = gameDir.empty() ? DetectGameDirectory(sources) : gameDir;
  if (dir.empty()) return {};
  // Both spellings are tried since folder names are case-sensitive on some file systems. For "/g",
  // a hit on the first returns the folder "/g/binaries" beside the path.
  for (const auto& candidate : {platform::paths::join({dir, "binaries", kGameExecutableName}),
                                platform::paths::join({dir, "Binaries", kGameExecutableName}),
                                platform::paths::join({dir, kGameExecutableName})}) {
    if (platform::pathState(candidate) == platform::PathState::Present) {
      return {candidate, platform::paths::dirName(candidate)};
    }
  }
  return {};
}

GameExecutable FindGameExecutable(const std::string& gameDir) {
  return FindGameExecutable(gameDir, systemDetectionSources());
}

}  // namespace zv
