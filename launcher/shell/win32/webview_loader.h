#pragma once

#include <windows.h>

#include <WebView2.h>

namespace zv::shell::win32 {

// WebView2Loader.dll, loaded from beside the executable at run time: a machine without it is
// told about the runtime instead of failing to start the program.
struct WebViewLoader {
  HRESULT(STDAPICALLTYPE* availableVersion)(PCWSTR browserFolder, LPWSTR* version) = nullptr;
  HRESULT(STDAPICALLTYPE* createEnvironment)
  (PCWSTR browserFolder, PCWSTR userDataFolder, ICoreWebView2EnvironmentOptions* options,
   ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler* done) = nullptr;
};

// The loader's functions; null when the DLL or one of them is missing.
const WebViewLoader* webViewLoader();

}  // namespace zv::shell::win32
