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
  // The part of the window its view covers (see viewArea) has a new size.
  std::function<void(RECT view)> resized;
};

// The launcher's top-level window without its web view: title, sizes, minimum size, frame,
// background colour and the executable's icon from the options. Not shown yet. `events` must
// outlive the window.
Result<HWND> createMainWindow(const WindowOptions& options, const WindowEvents* events);

// Where the view goes: the whole client area, less the band along the edges of a frameless,
// resizable window that is not maximised. The view's own window would take the pointer there,
// and the system could no longer offer to resize.
RECT viewArea(HWND window);

}  // namespace zv::shell::win32
