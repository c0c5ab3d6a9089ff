#pragma once

#include <string>
#include <vector>

#include "config/records.h"
#include "platform/stale_temps.h"

// What a run that was killed part-way left beside the game files.
namespace zv::patcher {

// Removes the temporaries that runs no longer running left beside the files `files` lists in
// `gameDir` and beside their backups, each with a log line. Whatever the manifest lists stays,
// however it is named, and no folder that leads out of `gameDir` is looked into.
void removeStaleTemporaries(const std::string& gameDir, const std::vector<ManifestFile>& files,
                            const platform::ProcessLookUp& lookUp = platform::processLife);

}  // namespace zv::patcher
