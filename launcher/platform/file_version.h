#pragma once

#include <cstdint>
#include <string>

#include "common/error.h"

namespace zv::platform {

// The file version of an executable's version resource.
struct FileVersion {
  uint16_t major = 0;
  uint16_t minor = 0;
  uint16_t build = 0;
  uint16_t revision = 0;
  bool operator==(const FileVersion&) const = default;
};

// Windows asks the system; elsewhere the PE file is read by our own parser. An executable
// without a version resource, or one that cannot be read, is an error.
Result<FileVersion> executableFileVersion(const std::string& path);

}  // namespace zv::platform

namespace zv::platform {

#ifndef _WIN32
// True when the file begins like a Windows executable ("MZ").
bool isPeImage(const std::string& path);
#endif

}  // namespace zv::platform
