/*
 * Works out which build of the client is installed and words the result for the user. The lookup
 * first finds the executable, then tries version files around it, and asks the executable's own
 * version resource only when none of them yields text. The status function takes that string and
 * the required one and compares them as text. The two meet in the "Unknown" constant, which the
 * lookup returns and the status function recognises.
 */
#include "game/installed_version.h"

#include <fmt/format.h>

#include "common/text.h"
#include "platform/file_version.h"
#include "platform/files.h"
#include "platform/paths.h"

namespace zv {
namespace {

constexpr std::string_view kVersionFile = "build_version.dat";
// A build text is short. A larger file is no version: it would reach the page and the log.
constexpr size_t kVersionFileCeiling = size_t{4} << 10;

// The first line of the trimmed text; "" when it is blank.
std::string_view versionLine(std::string_view text) {
  const std::string_view trimmed = trimSpace(text);
  // The second trim drops spaces left before the line break: "12.3 \r\nnotes" is cut to "12.3 "
  // and becomes "12.3". With no break, find_first_of gives npos and the whole text is kept.
  return trimSpace(trimmed.substr(0, trimmed.find_first_of("\r\n")));
}

}  // namespace

std::string GetInstalledGameVersion(const std::string& gameDir, const DetectionSources& sources) {
  const GameExecutable exe = FindGameExecutable(gameDir, sources);
  if (exe.path.empty()) return {};

  // An empty game folder leaves its three candidates relative to the working folder.
  for (const auto& candidate :
       {platform::paths::join({exe.folder, kVersionFile}),
        platform::paths::join({gameDir, kVersionFile}),
        platform::paths::join({gameDir, "binaries", kVersionFile}),
        platform::paths::join({gameDir, "Binaries", kVersionFile}),
        platform::paths::join({platform::paths::dirName(exe.path), kVersionFile})}) {
    auto text =
        platform::readFile(candidate, platform::ReadLimits::regularFile(kVersionFileCeiling));
    // A file that can't be read or is too large is passed over like a blank one, so the next
    // candidate still gets its turn.
    if (!text) continue;
    if (auto version = versionLine(*text); !version.empty()) return std::string(version);
  }

  auto version = platform::executableFileVersion(exe.path);
  if (!version) return std::string(kUnknownGameVersion);
  return fmt::format("{}.{}.{}.{}", version->major, version->minor, version->build,
                     version->revision);
}

std::string GetInstalledGameVersion(const std::string& gameDir) {
  return GetInstalledGameVersion(gameDir, systemDetectionSources());
}

GameVersionStatus gameVersionStatus(const std::string& installed, const std::string& expected) {
  GameVersionStatus status;
  status.ExpectedVersion = expected;
  if (installed.empty() || installed == kUnknownGameVersion) {
    status.InstalledVersion = std::string(kUnknownGameVersion);
    status.Message =
        "Zentrovane.exe or build_version.dat not found. Please set valid Game Directory in "
        "Options.";
    return status;
  }
  const std::string have(trimSpace(installed));
  const std::string want(trimSpace(expected));
  status.InstalledVersion = have;
  status.ExpectedVersion = want;
  if (!want.empty() && want != have) {
    status.Message = fmt::format(
        "Warning: Installed game version ({}) does not match required server version ({}). "
        "Client may crash or fail to work properly.",
        have, want);
    return status;
  }
  status.Match = true;
  status.Message = fmt::format("Client version: {}", have);
  return status;
}

}  // namespace zv
