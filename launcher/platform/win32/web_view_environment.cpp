#include "platform/web_view_environment.h"

#include <windows.h>

namespace zv::platform {

// WebView2 reads its browser arguments from the environment when its first view is made.
void prepareWebViewEnvironment() {
  SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
                          L"--enable-features=msSmartScreenProtection");
}

}  // namespace zv::platform
