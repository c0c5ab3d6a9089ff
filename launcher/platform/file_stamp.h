#pragma once

#include <cstdint>
#include <string>

#include "common/error.h"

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

// The stamp of `path` itself: a symbolic link at its end is described, not followed.
Result<FileStamp> stampOf(const std::string& path);

}  // namespace zv::platform
