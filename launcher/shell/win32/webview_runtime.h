#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/shell.h"

namespace zv::shell::win32 {

// The official page from which the user installs the WebView2 runtime.
inline constexpr std::string_view kRuntimeDownloadPage =
    "https://developer.microsoft.com/microsoft-edge/webview2/#download-section";

// The version of the WebView2 runtime the loader beside the executable finds; none when the
// loader or the runtime is missing.
std::optional<std::string> installedWebViewRuntime();

// Answers a dialog with the label of the chosen button.
using AskUser = std::function<std::string(const MessageDialog&)>;
using OpenInBrowser = std::function<void(const std::string& url)>;

// The window cannot run without the runtime: asks whether to get it and, on "Yes", opens the
// download page in the browser (the user installs it; nothing is downloaded or run here).
// Either way the launcher then ends.
void offerWebViewRuntime(const AskUser& ask, const OpenInBrowser& open);

}  // namespace zv::shell::win32
