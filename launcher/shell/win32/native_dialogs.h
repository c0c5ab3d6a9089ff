#pragma once

#include <windows.h>

#include <string>
#include <vector>

#include "common/error.h"
#include "shell/shell.h"

namespace zv::shell::win32 {

// The system's message box, modal to `owner` (may be null); the label of the chosen button, or
// the dialog's cancel label when it was closed without one.
Result<std::string> showMessageBox(HWND owner, const MessageDialog& dialog);

// The common item dialog: the chosen path, or "" when the user cancelled.
Result<std::string> pickPath(HWND owner, const std::string& title,
                             const std::vector<FileFilter>& filters, bool folder);

}  // namespace zv::shell::win32
