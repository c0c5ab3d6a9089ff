#pragma once

#include <windows.h>

#include <functional>

#include "common/error.h"
#include "shell/shell.h"

namespace zv::shell::win32 {

inline constexpr wchar_t kWindowClass[] = L"ZvLauncherWindow";
// Posted with a heap-held std::function<void()> in lParam: runs it on the window's thread.
inline constexpr UINT kRunOnLoop = WM_APP + 1;

// What the window tells its owner.
struct WindowEvents {
  std::function<void()> closeRequested;
  std::function<void(RECT client)> resized;
};

// The launcher's top-level window without its web view: title, sizes, minimum size, frame,
// background colour and the executable's icon from the options. Not shown yet. `events` must
// outlive the window.
Result<HWND> createMainWindow(const WindowOptions& options, const WindowEvents* events);

}  // namespace zv::shell::win32
