#pragma once

#include <string>
#include <vector>

#include "config/records.h"

namespace zv::patcher {

// A manifest entry that a run may write, with its file below the game folder.
struct KeptEntry {
  const ManifestFile* file;
  std::string local;
};

// The entries of `files` that a run verifies and repairs, in manifest order. The others take no
// part and each gets a log line: those that cannot be written safely (localPath), and those
// that would land on Windows on the file of an earlier entry, or on a folder of one, as Windows
// compares names without regard to letter case. Judged alike on every system.
std::vector<KeptEntry> keptEntries(const std::string& gameDir,
                                   const std::vector<ManifestFile>& files);

}  // namespace zv::patcher
