#include "platform/terminal.h"

#include <io.h>
#include <windows.h>

namespace zv::platform {

namespace {

HANDLE consoleOf(std::FILE* out) {
  const intptr_t handle = ::_get_osfhandle(::_fileno(out));
  return handle == -1 ? INVALID_HANDLE_VALUE : reinterpret_cast<HANDLE>(handle);
}

}  // namespace

// A console, not merely a character device such as NUL.
bool isTerminal(std::FILE* out) {
  DWORD mode = 0;
  return GetConsoleMode(consoleOf(out), &mode) != 0;
}

size_t terminalColumns(std::FILE* out) {
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (!GetConsoleScreenBufferInfo(consoleOf(out), &info)) return 0;
  return static_cast<size_t>(info.srWindow.Right - info.srWindow.Left + 1);
}

}  // namespace zv::platform
