#pragma once

// How a failed system call reads in an error on Windows.

#include <windows.h>

#include <string_view>

#include "common/error.h"
#include "platform/win32/utf16.h"

namespace zv::platform::win32 {

// "OP PATH: the system's text (code)" for the error `code`; without a path, "OP: text (code)".
// The number stays: some texts are too vague to act on without it.
inline Error systemError(std::string_view op, std::string_view path, DWORD code) {
  if (path.empty()) return errorf("{}: {} ({})", op, errorText(code), code);
  return errorf("{} {}: {} ({})", op, path, errorText(code), code);
}

}  // namespace zv::platform::win32
