/*
 * Finds out which WebView2 runtime is installed and offers the download page when there is none,
 * asking and opening only through the callbacks it is given.
 */
#include "shell/win32/webview_runtime.h"

#include <windows.h>

#include "platform/win32/utf16.h"
#include "shell/win32/webview_loader.h"

namespace zv::shell::win32 {

std::optional<std::string> installedWebViewRuntime() {
  const WebViewLoader* loader = webViewLoader();
  if (!loader) return std::nullopt;
  LPWSTR version = nullptr;
  // A null folder asks for the installed runtime, the same choice the shell makes when it creates
  // its environment.
  const HRESULT hr = loader->availableVersion(nullptr, &version);
  if (FAILED(hr) || !version) return std::nullopt;
  std::string text = platform::win32::narrow(version);
  // The loader allocated the string; it is freed only after its text has been copied.
  CoTaskMemFree(version);
  return text;
}

void offerWebViewRuntime(const AskUser& ask, const OpenInBrowser& open) {
  MessageDialog question;
  question.kind = DialogKind::Question;
  question.title = "ZV Emulator Launcher";
  question.message =
      "The launcher needs the Microsoft Edge WebView2 Runtime, which is not installed on this "
      "computer.\n\nOpen its download page now? Start the launcher again once it is installed.";
  question.buttons = {"Yes", "No"};
  question.defaultButton = "Yes";
  question.cancelButton = "No";
  if (ask(question) == "Yes") open(std::string(kRuntimeDownloadPage));
}

}  // namespace zv::shell::win32
