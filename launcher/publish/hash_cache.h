#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>

#include "common/error.h"
#include "platform/file_stamp.h"

namespace zv::publish {

// An MD5 taken in an earlier run, with what the system said about the file then. A file that
// still matches in size, modification time and file number is taken as unchanged without
// reading it again, as rsync and git do.
struct CachedHash {
  std::string md5;
  int64_t size = 0;
  int64_t modified = 0;
  uint64_t device = 0;
  uint64_t index = 0;
};

// By manifest path.
using CachedHashes = std::map<std::string, CachedHash>;

struct HashCache {
  CachedHashes build;
  CachedHashes previous;
};

// The cache in the file at `path`. An absent, unreadable or foreign one is empty, and an
// entry that does not look like one of ours is left out (its file is then read again).
HashCache readHashCache(const std::string& path);
Status writeHashCache(const std::string& path, const HashCache& cache);

// The MD5 recorded for `path` when the file still looks as it did then.
std::optional<std::string> cachedMd5(const CachedHashes& hashes, const std::string& path,
                                     const platform::FileStamp& now);

// The entry for a file whose content at `stamp` has `md5`; nothing when the file was written
// so close to `runStart` (ns since the epoch) that a later write of the same size could leave
// its time as it is.
std::optional<CachedHash> cacheEntry(const std::string& md5, const platform::FileStamp& stamp,
                                     int64_t runStart);

}  // namespace zv::publish
