/*
 * Answers whether a path is a folder, with a refused path or system error counting as no.
 */
#include "platform/folders.h"

#include <filesystem>

#include "platform/path_check.h"

namespace zv::platform {

bool isFolder(const std::string& path) {
  if (!checkPath(path)) return false;
  std::error_code ec;
  return std::filesystem::is_directory(std::u8string(path.begin(), path.end()), ec);
}

}  // namespace zv::platform
