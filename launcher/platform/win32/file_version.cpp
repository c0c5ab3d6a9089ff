/*
 * Reads the four-part version from an executable's version resource, turning each failing step
 * into an error that names the path.
 */
#include "platform/file_version.h"

#include <windows.h>

#include <vector>

#include "platform/path_check.h"
#include "platform/win32/utf16.h"

namespace zv::platform {

Result<FileVersion> executableFileVersion(const std::string& path) {
  if (auto ok = checkPath(path); !ok) return fail(ok.error());
  const std::wstring file = win32::wide(path);
  const DWORD size = GetFileVersionInfoSizeW(file.c_str(), nullptr);
  if (size == 0) return failf("{}: {}", path, win32::errorText(GetLastError()));
  std::vector<char> info(size);
  if (!GetFileVersionInfoW(file.c_str(), 0, size, info.data())) {
    return failf("{}: {}", path, win32::errorText(GetLastError()));
  }
  VS_FIXEDFILEINFO* fixed = nullptr;
  UINT length = 0;
  // `fixed` points into `info` and is not freed separately; it is valid only as long as that
  // buffer.
  if (!VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &length) ||
      fixed == nullptr || length < sizeof(VS_FIXEDFILEINFO)) {
    return failf("{}: no fixed file information", path);
  }
  // Each 32-bit half packs two numbers, the high word first: 0x00020005 gives 2 and 5.
  return FileVersion{HIWORD(fixed->dwFileVersionMS), LOWORD(fixed->dwFileVersionMS),
                     HIWORD(fixed->dwFileVersionLS), LOWORD(fixed->dwFileVersionLS)};
}

}  // namespace zv::platform
