#pragma once

#include <cstdint>
#include <string>

#include "common/error.h"
#include "platform/files.h"

namespace zv::platform {

// What the system says about one file at one moment, enough to tell another file at the same
// name, or the same file written to since.
struct FileStamp {
  enum class Kind { Regular, Folder, Link, Other };
  Kind kind = Kind::Other;
  // Which file: device and file number (volume serial and file index on Windows).
  uint64_t device = 0;
  uint64_t index = 0;
  int64_t size = 0;
  // Nanoseconds since the epoch; a write moves both.
  int64_t modified = 0;
  int64_t changed = 0;
};

// The same file, whatever its content.
bool sameFile(const FileStamp& a, const FileStamp& b);
// The same file, not written to between the two stamps (as far as the times tell).
bool sameContentStamp(const FileStamp& a, const FileStamp& b);

// The stamp of `path` itself: a symbolic link at its end is described, not followed.
Result<FileStamp> stampOf(const std::string& path);

// Reads `path` front to back, like readBlocksAhead, only while it is still the regular file
// `listed` describes: never through a symbolic link at its end, unchanged since `listed` was
// taken, and unchanged from the first byte read to the last. Anything else is an error, so the
// blocks `consume` saw are the whole file as it was listed.
Status readUnchanged(const std::string& path, const FileStamp& listed, size_t blockSize,
                     const BlockFn& consume);

// True when `inner` is `outer` or lies below it once symbolic links are resolved, or when a
// folder on the way up from `inner` is `outer` under another name (a bind mount, another letter
// case). Either may not exist yet.
bool liesWithin(const std::string& inner, const std::string& outer);

}  // namespace zv::platform
