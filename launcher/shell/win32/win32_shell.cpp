// The window shell on Windows: one frameless Win32 window holding one WebView2 view.
#include "shell/win32/win32_shell.h"

#include <windows.h>

#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <wrl/client.h>

#include <WebView2.h>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "common/log.h"
#include "platform/win32/utf16.h"
#include "shell/open_url.h"
#include "shell/page_assets.h"
#include "shell/win32/com_handler.h"
#include "shell/win32/main_window.h"
#include "shell/win32/native_dialogs.h"
#include "shell/win32/webview_loader.h"

namespace zv::shell {
namespace win32 {
namespace {

using Microsoft::WRL::ComPtr;
using platform::win32::narrow;
using platform::win32::wide;

// The page's fixed origin: a name that never resolves, answered from the embedded table before
// any request could leave the machine.
constexpr std::string_view kPageOrigin = "https://zv-launcher.invalid/";
constexpr wchar_t kStartURL[] = L"https://zv-launcher.invalid/index.html";
// WebResourceRequested is raised only for addresses that match a registered filter. This one must
// cover the same origin as kPageOrigin and kStartURL, or the page would go unanswered.
constexpr wchar_t kPageFilter[] = L"https://zv-launcher.invalid/*";

// The view's profile, beside the launcher's other per-user data rather than in its install
// folder.
std::wstring userDataFolder() {
  PWSTR local = nullptr;
  std::wstring folder;
  if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local))) {
    folder = std::wstring(local) + L"\\ZV Emulator Launcher\\WebView2";
  }
  // Freed on failure as well, as the function's contract asks; a null pointer is fine here. The
  // folder then stays empty, and createImpl passes null so that WebView2 chooses its default
  // place.
  CoTaskMemFree(local);
  return folder;
}

// The system puts the address in quotes on its handler's command line, where a quote inside it
// would end them and be lost; %22 is what a browser makes of one anyway.
std::string withEscapedQuotes(std::string url) {
  // The search goes on behind the three characters just written: in a"b the quote at 1 becomes %22
  // and the next search starts at 4, on the b.
  for (size_t at = url.find('"'); at != std::string::npos; at = url.find('"', at + 3)) {
    url.replace(at, 1, "%22");
  }
  return url;
}

// Takes over a string that WebView2 allocated: copies it, then frees it. A null pointer gives "",
// so callers can pass the result of a getter that failed, provided they set the pointer to null
// first.
std::string takeString(LPWSTR text) {
  std::string out = text ? narrow(text) : "";
  CoTaskMemFree(text);
  return out;
}

// Start-up is a chain of callbacks: createImpl makes the window and asks for an environment,
// onEnvironment asks for a controller, onController sets up the view and registers the bridge, and
// startPage navigates. A failure reported to one of these callbacks ends in failView. Until the
// view exists, scripts wait in waitingScripts_.
class Win32Shell final : public WindowShell {
 public:
  explicit Win32Shell(SystemSeams seams) : seams_(std::move(seams)) {}
  // destroyImpl may already have run by then; its null checks and flags make a second run
  // harmless. It must run before the members go, because the window points at events_ and the
  // handlers capture `this`.
  ~Win32Shell() override { destroyImpl(); }

 protected:
  Status createImpl() override;
  void runLoopImpl() override;
  void destroyImpl() override;
  void dispatchImpl(std::function<void()> fn, bool idle) override;
  void evalImpl(std::string script, std::function<void()> done) override;
  void messageDialogImpl(const MessageDialog& dialog, Answer answer) override {
    // The box runs its own message loop, so `answer` is called before this method returns, and
    // other window messages can be handled meanwhile.
    answer(showMessageBox(hwnd_, dialog));
  }
  void fileDialogImpl(const std::string& title, const std::vector<FileFilter>& filters, bool folder,
                      Answer answer) override {
    answer(pickPath(hwnd_, title, filters, folder));
  }
  void moveDragImpl() override;
  void minimiseImpl() override { ShowWindow(hwnd_, SW_MINIMIZE); }
  void unminimiseImpl() override { ShowWindow(hwnd_, SW_RESTORE); }
  void showImpl() override {
    ShowWindow(hwnd_, SW_SHOW);
    SetForegroundWindow(hwnd_);
  }
  void quitImpl() override;
  // The address is not checked here; that is left to the browser seam, which every caller shares.
  void openURLImpl(const std::string& url) override { seams_.browser(url); }

 private:
  HRESULT onEnvironment(HRESULT result, ICoreWebView2Environment* environment);
  HRESULT onController(HRESULT result, ICoreWebView2Controller* controller);
  void startPage();
  void failView(const std::string& what, HRESULT hr);
  HRESULT serveAsset(ICoreWebView2WebResourceRequestedEventArgs* args);
  HRESULT onNavigation(ICoreWebView2NavigationStartingEventArgs* args);
  HRESULT onNewWindow(ICoreWebView2NewWindowRequestedEventArgs* args);
  HRESULT onMessage(ICoreWebView2WebMessageReceivedEventArgs* args);

  SystemSeams seams_;
  // The window keeps a pointer to this, so it has to stay in place until destroyImpl has destroyed
  // the window.
  WindowEvents events_;
  HWND hwnd_ = nullptr;
  // Set only when CoInitializeEx succeeded, because only then is a matching CoUninitialize due.
  bool comStarted_ = false;
  // True from the end of a successful createImpl until the first quit or destroy. It lets a quit
  // that comes before runLoopImpl keep the loop from starting.
  bool looping_ = false;
  ComPtr<ICoreWebView2Environment> environment_;
  ComPtr<ICoreWebView2Controller> controller_;
  ComPtr<ICoreWebView2> view_;
  // Scripts asked for before the view exists; run once it does.
  std::vector<std::pair<std::string, std::function<void()>>> waitingScripts_;
};

// ---- Window and view ----

Status Win32Shell::createImpl() {
  // Checked before COM or a window is set up, so nothing needs undoing here. The caller gets the
  // error whatever the user answers.
  if (!installedWebViewRuntime()) {
    offerWebViewRuntime(seams_.ask, seams_.browser);
    return failf("the Microsoft Edge WebView2 Runtime is not installed");
  }
  // WebView2 needs a single-threaded apartment with a message loop. S_FALSE, for a thread already
  // initialised that way, counts as success and must be balanced too.
  comStarted_ = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  events_.closeRequested = [this] { quitImpl(); };
  events_.resized = [this](RECT view) {
    // A resize can arrive before the controller exists. It is ignored then, since onController
    // sets the bounds from the window's size at that moment.
    if (controller_) controller_->put_Bounds(view);
  };
  auto window = ZV_TRY(createMainWindow(options(), &events_));
  hwnd_ = window;

  // WebView2 reads its browser arguments from the environment when its first view is made.
  SetEnvironmentVariableW(L"WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS",
                          L"--enable-features=msSmartScreenProtection");
  const std::wstring profile = userDataFolder();
  auto* done = makeHandler<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT,
                           ICoreWebView2Environment*>(
      IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
      [this](HRESULT hr, ICoreWebView2Environment* env) { return onEnvironment(hr, env); });
  // The loader cannot be null here: installedWebViewRuntime returned a version, which it does only
  // with a loader. The result arrives later through the handler, once messages are being pumped.
  const HRESULT hr = webViewLoader()->createEnvironment(
      nullptr, profile.empty() ? nullptr : profile.c_str(), nullptr, done);
  // Drops only this function's reference; WebView2 holds its own until it has called the handler.
  // The other handlers below are released in the same way.
  done->Release();
  if (FAILED(hr)) {
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
    return failf("the web view cannot start: {}", platform::win32::errorText(hr));
  }
  ShowWindow(hwnd_, SW_SHOWNORMAL);
  UpdateWindow(hwnd_);
  looping_ = true;
  return {};
}

HRESULT Win32Shell::onEnvironment(HRESULT result, ICoreWebView2Environment* environment) {
  // The window may be gone by the time the callback comes, so hwnd_ is checked along with the
  // result.
  if (FAILED(result) || !environment || !hwnd_) {
    failView("the web view cannot start", result);
    // S_OK even on failure, because failView has already dealt with it.
    return S_OK;
  }
  environment_ = environment;
  auto* done = makeHandler<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT,
                           ICoreWebView2Controller*>(
      IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
      [this](HRESULT hr, ICoreWebView2Controller* controller) {
        return onController(hr, controller);
      });
  const HRESULT hr = environment_->CreateCoreWebView2Controller(hwnd_, done);
  done->Release();
  if (FAILED(hr)) failView("the web view cannot start", hr);
  return S_OK;
}

HRESULT Win32Shell::onController(HRESULT result, ICoreWebView2Controller* controller) {
  if (FAILED(result) || !controller || !hwnd_) {
    failView("the web view cannot start", result);
    return S_OK;
  }
  controller_ = controller;
  controller_->get_CoreWebView2(&view_);
  const Rgba bg = options().background;
  ComPtr<ICoreWebView2Controller2> controller2;
  // The background colour belongs to a later interface, which an older runtime may not offer. The
  // view then simply keeps its default colour.
  if (SUCCEEDED(controller_->QueryInterface(
          IID_ICoreWebView2Controller2, reinterpret_cast<void**>(controller2.GetAddressOf())))) {
    // WebView2 puts alpha first: opaque red, with r 255 and a 255, is passed as {255, 255, 0, 0}.
    controller2->put_DefaultBackgroundColor(COREWEBVIEW2_COLOR{bg.a, bg.r, bg.g, bg.b});
  }
  // Catches up with any resize that happened while the controller was being made.
  controller_->put_Bounds(viewArea(hwnd_));

  ComPtr<ICoreWebView2Settings> settings;
  if (SUCCEEDED(view_->get_Settings(&settings))) {
    settings->put_AreDevToolsEnabled(options().automation);
    settings->put_IsStatusBarEnabled(FALSE);
    settings->put_IsZoomControlEnabled(FALSE);
    settings->put_AreDefaultContextMenusEnabled(FALSE);
  }

  // One token serves all four registrations, each overwriting the last. That is enough because no
  // handler is removed singly; they go with the view.
  EventRegistrationToken token{};
  view_->AddWebResourceRequestedFilter(kPageFilter, COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
  auto* serve = makeHandler<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                            ICoreWebView2WebResourceRequestedEventArgs*>(
      IID_ICoreWebView2WebResourceRequestedEventHandler,
      [this](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
        return serveAsset(args);
      });
  view_->add_WebResourceRequested(serve, &token);
  serve->Release();
  auto* navigate = makeHandler<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                               ICoreWebView2NavigationStartingEventArgs*>(
      IID_ICoreWebView2NavigationStartingEventHandler,
      [this](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
        return onNavigation(args);
      });
  view_->add_NavigationStarting(navigate, &token);
  navigate->Release();
  auto* newWindow = makeHandler<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                                ICoreWebView2NewWindowRequestedEventArgs*>(
      IID_ICoreWebView2NewWindowRequestedEventHandler,
      [this](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
        return onNewWindow(args);
      });
  view_->add_NewWindowRequested(newWindow, &token);
  newWindow->Release();
  auto* message = makeHandler<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                              ICoreWebView2WebMessageReceivedEventArgs*>(
      IID_ICoreWebView2WebMessageReceivedEventHandler,
      [this](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
        return onMessage(args);
      });
  view_->add_WebMessageReceived(message, &token);
  message->Release();

  // The bridge is in place before the page's first script; the page loads once it is.
  auto* added =
      makeHandler<ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler, HRESULT,
                  LPCWSTR>(IID_ICoreWebView2AddScriptToExecuteOnDocumentCreatedCompletedHandler,
                           [this](HRESULT hr, LPCWSTR) {
                             if (FAILED(hr)) {
                               failView("the page bridge cannot be added", hr);
                             } else {
                               startPage();
                             }
                             return S_OK;
                           });
  // Registration is asynchronous. Navigating from its completion handler, not right after this
  // call, is what guarantees the order.
  view_->AddScriptToExecuteOnDocumentCreated(wide(bridgeScript()).c_str(), added);
  added->Release();
  return S_OK;
}

void Win32Shell::startPage() {
  // The completion may arrive after destroyImpl has released the view.
  if (!view_) return;
  view_->Navigate(kStartURL);
  // Moved out first, so that the loop walks a local list while a callback is free to queue new
  // scripts in the member.
  auto waiting = std::move(waitingScripts_);
  waitingScripts_.clear();
  for (auto& [script, done] : waiting) evalImpl(std::move(script), std::move(done));
}

// Without its view the window would stay blank: the user is told why, and the launcher ends.
void Win32Shell::failView(const std::string& what, HRESULT hr) {
  MessageDialog error;
  error.kind = DialogKind::Error;
  error.title = options().title;
  error.message = what + ": " + platform::win32::errorText(static_cast<DWORD>(hr));
  logf("{}", error.message);
  (void)showMessageBox(hwnd_, error);
  // Comes after the box, so the launcher stays up until the user has closed the message.
  quitImpl();
}

void Win32Shell::runLoopImpl() {
  MSG msg;
  // GetMessageW gives 0 for WM_QUIT and -1 for an error, and both end the loop. The flag is tested
  // first, so a quit made while a message was handled ends it without waiting for another.
  while (looping_ && GetMessageW(&msg, nullptr, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
}

// Close requests, failures and the page can all ask to quit; only the first one posts. The posted
// message also wakes a loop that is waiting in GetMessageW.
void Win32Shell::quitImpl() {
  if (!looping_) return;
  looping_ = false;
  PostQuitMessage(0);
}

void Win32Shell::destroyImpl() {
  looping_ = false;
  // The controller is closed while its parent window still exists, and the interfaces are released
  // before COM is shut down below.
  if (controller_) controller_->Close();
  view_.Reset();
  controller_.Reset();
  environment_.Reset();
  if (hwnd_) {
    DestroyWindow(hwnd_);
    hwnd_ = nullptr;
  }
  // Closures still posted to the window are dropped with their memory.
  MSG msg;
  while (PeekMessageW(&msg, nullptr, kRunOnLoop, kRunOnLoop, PM_REMOVE)) {
    delete reinterpret_cast<std::function<void()>*>(msg.lParam);
  }
  // Last, because every COM pointer above has to be released first. Clearing the flag keeps a
  // second call from uninitialising twice.
  if (comStarted_) {
    CoUninitialize();
    comStarted_ = false;
  }
}

// Queues `fn` for the window's thread, and ignores the idle hint. The posted message owns the heap
// copy from then on.
void Win32Shell::dispatchImpl(std::function<void()> fn, bool) {
  auto* held = new std::function<void()>(std::move(fn));
  // Without a window, or when posting fails, nobody else will free the closure, so it is deleted
  // here and never runs.
  if (!hwnd_ || !PostMessageW(hwnd_, kRunOnLoop, 0, reinterpret_cast<LPARAM>(held))) delete held;
}

// `done` signals only that the script is over with; its result and any error are not passed on.
void Win32Shell::evalImpl(std::string script, std::function<void()> done) {
  if (!view_) {
    waitingScripts_.emplace_back(std::move(script), std::move(done));
    return;
  }
  auto* ran = makeHandler<ICoreWebView2ExecuteScriptCompletedHandler, HRESULT, LPCWSTR>(
      IID_ICoreWebView2ExecuteScriptCompletedHandler, [done = std::move(done)](HRESULT, LPCWSTR) {
        done();  // a page that is gone or not loaded yet drops the script
        return S_OK;
      });
  // A call that fails at once does not invoke its handler, so it is invoked by hand. Otherwise
  // `done` would never run and its caller could wait for ever.
  if (FAILED(view_->ExecuteScript(wide(script).c_str(), ran))) ran->Invoke(E_FAIL, nullptr);
  ran->Release();
}

// ---- The embedded page ----

HRESULT Win32Shell::serveAsset(ICoreWebView2WebResourceRequestedEventArgs* args) {
  ComPtr<ICoreWebView2WebResourceRequest> request;
  if (FAILED(args->get_Request(&request))) return S_OK;
  LPWSTR uriText = nullptr;
  request->get_Uri(&uriText);
  const std::string uri = takeString(uriText);
  // The origin ends in "/", so a longer host name that merely begins with the same text does not
  // match.
  if (!uri.starts_with(kPageOrigin)) return S_OK;
  // The cut keeps the origin's last slash: the origin has 28 characters, so the path starts at 27
  // and .../index.html gives "/index.html".
  const PageResponse answer =
      pageResponse(options().assets, std::string_view(uri).substr(kPageOrigin.size() - 1));
  ComPtr<IStream> stream;
  // Attach takes the reference the function returns without adding another. The stream holds its
  // own copy of the bytes, so it can outlive `answer`.
  stream.Attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(answer.body.data()),
                                  static_cast<UINT>(answer.body.size())));
  const std::string headers =
      fmt::format("Content-Type: {}\r\nCache-Control: {}", answer.mimeType, kPageCacheControl);
  ComPtr<ICoreWebView2WebResourceResponse> response;
  if (SUCCEEDED(environment_->CreateWebResourceResponse(stream.Get(), answer.status,
                                                        wide(std::string(answer.reason)).c_str(),
                                                        wide(headers).c_str(), &response))) {
    args->put_Response(response.Get());
  }
  return S_OK;
}

// The view stays on the launcher's page, as on Linux: a web address goes to the browser.
HRESULT Win32Shell::onNavigation(ICoreWebView2NavigationStartingEventArgs* args) {
  LPWSTR uriText = nullptr;
  args->get_Uri(&uriText);
  if (!followNavigation(takeString(uriText), kPageOrigin, false)) args->put_Cancel(TRUE);
  return S_OK;
}

HRESULT Win32Shell::onNewWindow(ICoreWebView2NewWindowRequestedEventArgs* args) {
  LPWSTR uriText = nullptr;
  args->get_Uri(&uriText);
  // Never followed: a new window is refused, or its web address goes to the browser.
  (void)followNavigation(takeString(uriText), kPageOrigin, true);
  // Marking the request handled without supplying a window keeps WebView2 from opening one of its
  // own, whatever followNavigation answered.
  args->put_Handled(TRUE);
  return S_OK;
}

// Only the launcher's own page may call the bound methods.
HRESULT Win32Shell::onMessage(ICoreWebView2WebMessageReceivedEventArgs* args) {
  LPWSTR sourceText = nullptr;
  args->get_Source(&sourceText);
  // The sender is checked before the message is read, and messages from elsewhere are dropped
  // without a reply.
  if (!takeString(sourceText).starts_with(kPageOrigin)) return S_OK;
  LPWSTR text = nullptr;
  // Fails when the page posted something other than a string; such a message is ignored.
  if (FAILED(args->TryGetWebMessageAsString(&text))) return S_OK;
  onPageMessage(takeString(text));
  return S_OK;
}

// The page saw a press on its header: the system moves the window from there, as from a title
// bar.
void Win32Shell::moveDragImpl() {
  // The window that took the press may hold the mouse capture, which would keep the pointer's
  // moves from the system's own drag loop. The send below returns when that loop ends.
  ReleaseCapture();
  SendMessageW(hwnd_, WM_NCLBUTTONDOWN, HTCAPTION, 0);
}

}  // namespace

SystemSeams systemSeams() {
  return {
      .ask =
          [](const MessageDialog& dialog) {
            auto answer = showMessageBox(nullptr, dialog);
            // A box that could not be shown counts as the cancel answer, so a failure never passes
            // for consent.
            return answer ? *answer : dialog.cancelButton;
          },
      .browser =
          [](const std::string& url) {
            // Every way to the browser, the runtime's download page included, passes the
            // checks the page's links pass.
            if (auto ok = checkExternalURL(url); !ok) {
              logf("Refused to open URL {}: {}", url, ok.error().message);
              return;
            }
            const auto code = reinterpret_cast<INT_PTR>(
                ShellExecuteW(nullptr, L"open", wide(withEscapedQuotes(url)).c_str(), nullptr,
                              nullptr, SW_SHOWNORMAL));
            // ShellExecuteW reports success with a value above 32; smaller ones are error codes.
            if (code <= 32) logf("Could not open URL {}: error {}", url, code);
          },
  };
}

std::unique_ptr<WindowShell> makeWin32Shell(SystemSeams seams) {
  return std::make_unique<Win32Shell>(std::move(seams));
}

}  // namespace win32

std::unique_ptr<WindowShell> makeWindowShell() {
  return win32::makeWin32Shell(win32::systemSeams());
}

}  // namespace zv::shell
