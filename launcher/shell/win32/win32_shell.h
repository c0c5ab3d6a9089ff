#pragma once

#include <memory>

#include "shell/shell.h"
#include "shell/win32/webview_runtime.h"

namespace zv::shell::win32 {

// Where the Windows shell meets the user outside its page; tests answer through these.
struct SystemSeams {
  AskUser ask;            // a native message box before (or without) the window
  OpenInBrowser browser;  // refuses what the URL checks refuse
};

// The seams of a real run: the system's message box and browser.
SystemSeams systemSeams();

std::unique_ptr<WindowShell> makeWin32Shell(SystemSeams seams);

}  // namespace zv::shell::win32
