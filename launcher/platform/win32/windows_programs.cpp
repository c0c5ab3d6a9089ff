/*
 * Gives fixed answers without any lookup: no program needs Wine, and a folder path comes back
 * unchanged.
 */
#include "platform/windows_programs.h"

namespace zv::platform {

bool needsWine(const std::string& /*exe*/) { return false; }

std::string findWine() { return {}; }

std::string windowsFolderHere(std::string_view windowsPath, const std::string& /*winePrefix*/) {
  return std::string(windowsPath);
}

}  // namespace zv::platform
