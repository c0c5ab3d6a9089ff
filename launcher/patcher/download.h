#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "config/records.h"
#include "net/http_client.h"
#include "patcher/settings.h"

namespace zv::patcher {

// Progress reports count this many bytes at most each.
inline constexpr size_t kProgressPiece = 32768;

struct DownloadContext {
  const ManifestFile& entry;
  int64_t index = 0;       // k, from 0
  int64_t count = 0;       // M, the work list's length
  int64_t& bytesDone;      // the run's byte counter, deltas included
  int64_t totalBytes = 0;  // T
  std::chrono::steady_clock::time_point repairStart;
  std::string deltaReason;
  const ProgressFn& progress;
};

// Streams the entry's whole file into `tmpPath`, checks its MD5 and moves it over `target`.
// Every failure reports an "error" event; the target changes only after the MD5 matched.
Status downloadFullFile(net::Client& client, const std::string& configDomain,
                        const std::string& urlPath, const std::string& tmpPath,
                        const std::string& target, DownloadContext& ctx,
                        const RunSettings& settings = {});

}  // namespace zv::patcher
