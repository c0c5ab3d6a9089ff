#include "patcher/leftovers.h"

#include <map>
#include <set>

#include "common/log.h"
#include "common/text.h"
#include "patcher/entry_paths.h"
#include "platform/file_stamp.h"
#include "platform/paths.h"

namespace zv::patcher {
namespace {

using Names = std::set<std::string, std::less<>>;

// Whether `target` is one of the game files `names` of a folder or one of their backups (".bak",
// ".v<version>.bak"): the files a run writes through temporaries.
bool isRunTarget(std::string_view target, const Names& names) {
  if (names.contains(target)) return true;
  constexpr std::string_view kBackupEnd = ".bak";
  if (!target.ends_with(kBackupEnd)) return false;
  const std::string_view file = target.substr(0, target.size() - kBackupEnd.size());
  if (names.contains(file)) return true;
  for (size_t at = file.find(".v"); at != std::string_view::npos; at = file.find(".v", at + 1)) {
    if (names.contains(file.substr(0, at))) return true;
  }
  return false;
}

}  // namespace

void removeStaleTemporaries(const std::string& gameDir, const std::vector<ManifestFile>& files,
                            const platform::ProcessLookUp& lookUp) {
  // The game files' names by folder, and their paths with letter case folded: a system that
  // ignores case may list a game file in another case than the manifest.
  std::map<std::string, Names> folders;
  Names foldedGameFiles;
  for (const ManifestFile& file : files) {
    const auto local = localPath(gameDir, file.Path);
    if (!local) continue;
    folders[platform::paths::dirName(*local)].emplace(platform::paths::baseName(*local));
    foldedGameFiles.insert(toLowerAscii(*local));
  }
  for (const auto& [folder, names] : folders) {
    // A link inside the game folder may lead anywhere.
    if (!platform::liesWithin(folder, gameDir)) continue;
    const auto ours = [&](std::string_view fileName, const platform::TempName& name) {
      return isRunTarget(name.target, names) &&
             !foldedGameFiles.contains(toLowerAscii(platform::paths::join({folder, fileName})));
    };
    const auto sweep = platform::removeStaleTemps(folder, ours, lookUp);
    for (const auto& [path, pid] : sweep.removed) {
      logf("Removed temporary file {} left by process {}, which no longer runs", path, pid);
    }
    for (const auto& [path, error] : sweep.failed) {
      logf("Could not remove temporary file {} left by an ended process: {}", path, error);
    }
  }
}

}  // namespace zv::patcher
