#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "common/error.h"
#include "platform/file_stamp.h"

namespace zv::platform {

struct TreeEntry {
  // Relative to the walked folder, components joined by '/', names as the system gives them.
  std::string path;
  int64_t size = 0;
  // False for anything whose content cannot be read as a file: sockets, devices, links.
  bool regular = true;
  // A symbolic link, to a file or a folder; never followed.
  bool link = false;
  // The entry itself as it was listed, for telling later whether it is still the same.
  FileStamp stamp;
};

// Every file below `root`, in no particular order; folders themselves are not listed. `root`
// itself may be a link to a folder. A file or folder whose name Windows cannot hold
// (windows_names.h) is listed by its name only, neither regular nor a link, and never entered:
// on Windows the system would answer for another file or a device.
Result<std::vector<TreeEntry>> listTree(const std::string& root);

// Size of a regular file, or an error when it is missing or not a regular file.
Result<int64_t> regularFileSize(const std::string& path);

}  // namespace zv::platform
