/*
 * Decides which programs need Wine, finds Wine on PATH and maps Windows paths into a Wine prefix.
 */
#include "platform/windows_programs.h"

#include "platform/file_version.h"
#include "platform/paths.h"
#include "platform/process.h"
#include "platform/user_environment.h"

namespace zv::platform {

bool needsWine(const std::string& exe) { return isPeImage(exe); }

std::string findWine() { return findOnPath(userEnvironment().wineProgram); }

std::string windowsFolderHere(std::string_view windowsPath, const std::string& winePrefix) {
  if (winePrefix.empty() || windowsPath.size() < 2) return {};
  // Setting bit 0x20 lowers an ASCII letter: "D:\Games" gives drive 'd' and goes under
  // "dosdevices/d:", while 'C' goes to "drive_c".
  const char drive = static_cast<char>(windowsPath[0] | 0x20);
  const std::string_view rest = windowsPath.substr(2);
  if (drive == 'c') return paths::join({winePrefix, "drive_c", rest});
  return paths::join({winePrefix, "dosdevices", std::string{drive, ':'}, rest});
}

}  // namespace zv::platform
