#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace zv::patcher {

// 32 lower-case hexadecimal digits of the file's content, read in blocks.
Result<std::string> CalculateFileMD5(const std::string& path);
std::string CalculateBytesMD5(std::string_view bytes);

}  // namespace zv::patcher
