#pragma once

#include <functional>
#include <string>
#include <vector>

#include "platform/registry.h"

namespace zv {

inline constexpr std::string_view kGameExecutableName = "Zentrovane.exe";

// Where detection looks besides fixed paths; the system's own by default, a fixture in tests.
struct DetectionSources {
  platform::RegistryReadFn readRegistry = platform::readRegistryString;
  // The process's working folder ("" when unknown).
  std::function<std::string()> workingDir;
  // Away from Windows: the Wine prefix whose drives stand in for C:, D: and E: ("" for none).
  std::string winePrefix;
  // Away from Windows: Steam roots of the system's own Steam, tried after the fixed roots.
  std::vector<std::string> nativeSteamRoots;
};

// This system's sources. Away from Windows the Wine prefix is $WINEPREFIX or ~/.wine, and the
// native Steam roots are the usual Linux ones under the home folder.
DetectionSources systemDetectionSources();

struct GameExecutable {
  std::string path;    // "" when not found
  std::string folder;  // the folder that holds `path`
  bool operator==(const GameExecutable&) const = default;
};

// The client in `gameDir` ("binaries", then "Binaries", then the folder itself); an empty
// `gameDir` is detected first. Both fields are empty when nothing is found.
GameExecutable FindGameExecutable(const std::string& gameDir);
GameExecutable FindGameExecutable(const std::string& gameDir, const DetectionSources& sources);

// Every candidate folder in detection order, until `visit` returns true.
void forEachDetectionCandidate(const DetectionSources& sources,
                               const std::function<bool(const std::string&)>& visit);

// The first candidate that holds the client, exactly as it was formed; "" when none does.
std::string DetectGameDirectory();
std::string DetectGameDirectory(const DetectionSources& sources);

}  // namespace zv
