#pragma once

// How a failed system call reads in an error on Windows.

#include <windows.h>

#include <string>
#include <string_view>

#include "common/error.h"
#include "platform/win32/utf16.h"

namespace zv::platform::win32 {

// ERROR_ELEVATION_REQUIRED, which MinGW-w64's headers lack.
inline constexpr DWORD kErrorElevationRequired = 740;

inline ErrorKind errorKind(DWORD code) {
  switch (code) {
    case ERROR_ACCESS_DENIED:
      return ErrorKind::AccessDenied;
    case kErrorElevationRequired:
      return ErrorKind::ElevationRequired;
    default:
      return ErrorKind::Unspecified;
  }
}

// "OP PATH: the system's text (code)" for the error `code`; without a path, "OP: text (code)".
// The number stays: some texts are too vague to act on without it.
inline Error systemError(std::string_view op, std::string_view path, DWORD code) {
  const std::string reason = fmt::format("{} ({})", errorText(code), code);
  if (path.empty()) return makeError(fmt::format("{}: {}", op, reason), errorKind(code));
  return makeError(fmt::format("{} {}: {}", op, path, reason), errorKind(code));
}

}  // namespace zv::platform::win32
