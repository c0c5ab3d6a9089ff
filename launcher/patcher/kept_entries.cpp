#include "patcher/kept_entries.h"

#include <map>
#include <optional>

#include "common/log.h"
#include "patcher/entry_paths.h"
#include "platform/windows_names.h"

namespace zv::patcher {
namespace {

// The files and folders of the entries kept so far, by the form in which Windows compares
// names, each with its path as written (Windows form, '\' between components).
struct KeptNames {
  std::map<std::string, std::string> files;
  std::map<std::string, std::string> folders;

  // Why `rel` would land on a kept entry's file or folder under another letter case. The very
  // same path is no clash: it names one file on every system.
  std::optional<std::string> clash(const std::string& rel) const {
    const std::string folded = platform::windowsCaseFold(rel);
    if (auto file = files.find(folded); file != files.end() && file->second != rel) {
      return fmt::format("differs only in letter case from {}", file->second);
    }
    if (auto folder = folders.find(folded); folder != folders.end() && folder->second != rel) {
      return fmt::format("same name as the folder {} apart from letter case", folder->second);
    }
    for (size_t sep = rel.find('\\'); sep != std::string::npos; sep = rel.find('\\', sep + 1)) {
      const std::string up = rel.substr(0, sep);
      if (auto file = files.find(platform::windowsCaseFold(up));
          file != files.end() && file->second != up) {
        return fmt::format("its folder {} is the file {} apart from letter case", up, file->second);
      }
    }
    return std::nullopt;
  }

  void add(const std::string& rel) {
    files.emplace(platform::windowsCaseFold(rel), rel);
    for (size_t sep = rel.find('\\'); sep != std::string::npos; sep = rel.find('\\', sep + 1)) {
      folders.emplace(platform::windowsCaseFold(rel.substr(0, sep)), rel.substr(0, sep));
    }
  }
};

}  // namespace

std::vector<KeptEntry> keptEntries(const std::string& gameDir,
                                   const std::vector<ManifestFile>& files) {
  std::vector<KeptEntry> kept;
  kept.reserve(files.size());
  KeptNames names;
  for (const ManifestFile& file : files) {
    auto local = localPath(gameDir, file.Path);
    if (!local) {
      logf("Manifest entry {:?} left out: {}", file.Path, local.error());
      continue;
    }
    const std::string rel = *windowsRelativePath(file.Path);
    if (auto clash = names.clash(rel)) {
      logf("Manifest entry {:?} left out: {}", file.Path, *clash);
      continue;
    }
    names.add(rel);
    kept.push_back({&file, std::move(*local)});
  }
  return kept;
}

}  // namespace zv::patcher
