/*
 * Loads the WebView2 loader DLL on first use and resolves its two entry points into one shared
 * table.
 */
#include "shell/win32/webview_loader.h"

namespace zv::shell::win32 {

const WebViewLoader* webViewLoader() {
  // The static's initialiser runs once, even with several first callers, so a null result is
  // remembered too until the program restarts. The DLL is not unloaded, which keeps the function
  // pointers valid.
  static const WebViewLoader* loader = []() -> const WebViewLoader* {
    // Only the executable's own folder and the system's: never the working folder.
    HMODULE dll =
        LoadLibraryExW(L"WebView2Loader.dll", nullptr,
                       LOAD_LIBRARY_SEARCH_APPLICATION_DIR | LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!dll) return nullptr;
    static WebViewLoader functions;
    functions.availableVersion =
        reinterpret_cast<decltype(functions.availableVersion)>(reinterpret_cast<void*>(
            GetProcAddress(dll, "GetAvailableCoreWebView2BrowserVersionString")));
    functions.createEnvironment = reinterpret_cast<decltype(functions.createEnvironment)>(
        reinterpret_cast<void*>(GetProcAddress(dll, "CreateCoreWebView2EnvironmentWithOptions")));
    if (!functions.availableVersion || !functions.createEnvironment) return nullptr;
    return &functions;
  }();
  return loader;
}

}  // namespace zv::shell::win32
