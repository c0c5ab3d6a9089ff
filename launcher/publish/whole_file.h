#pragma once

#include <string>

#include "common/error.h"

namespace zv::publish {

// A file's whole content, read into one buffer of the file's size (no growing copies, which
// would double the peak memory for a big file).
Result<std::string> readWholeFile(const std::string& path);

}  // namespace zv::publish
