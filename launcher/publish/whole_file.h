#pragma once

#include <string>

#include "common/error.h"
#include "platform/file_stamp.h"

namespace zv::publish {

// A file's whole content, read into one buffer of the file's size (no growing copies, which
// would double the peak memory for a big file).
Result<std::string> readWholeFile(const std::string& path);
// The same for a file that must still be as `listed` (platform::readUnchanged).
Result<std::string> readWholeListed(const std::string& path, const platform::FileStamp& listed);

}  // namespace zv::publish
