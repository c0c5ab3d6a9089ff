#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "shell/page_assets.h"

namespace zv::shell {

enum class DialogKind { Info, Warning, Error, Question };

struct MessageDialog {
  DialogKind kind = DialogKind::Info;
  std::string title;
  std::string message;
  // Empty: the shell's own single button, answered as "OK".
  std::vector<std::string> buttons;
  std::string defaultButton;
  // The answer when the dialog is closed without a button.
  std::string cancelButton;
};

struct FileFilter {
  std::string name;
  std::vector<std::string> patterns;  // "*.exe"
};

// What the application asks of its window. Every member may be called from any thread; the
// dialogs block only their caller until the user answers. Tests implement it with a script.
class Shell {
 public:
  virtual ~Shell() = default;

  // Queues an event for the page; never blocks, drops or reorders. `payloadJson` is JSON text.
  virtual void emit(std::string_view name, std::string payloadJson) = 0;
  // The label of the chosen button.
  virtual Result<std::string> showMessageDialog(const MessageDialog& dialog) = 0;
  // The chosen path, or "" when the user cancelled.
  virtual Result<std::string> openFileDialog(const std::string& title,
                                             const std::vector<FileFilter>& filters) = 0;
  virtual Result<std::string> openFolderDialog(const std::string& title) = 0;
  virtual void minimise() = 0;
  virtual void unminimise() = 0;
  virtual void show() = 0;
  virtual void quit() = 0;
  // Opens a web address in the system browser; refusals and failures are logged, not returned.
  virtual void openURL(std::string_view url) = 0;
};

// A bound method: the page's arguments as a JSON array in, the answer as JSON text out ("" for
// none). An error rejects the page's promise with its message.
using Handler = std::function<Result<std::string>(const nlohmann::json& args)>;
struct Binding {
  std::string name;
  Handler handler;
};
using Bindings = std::vector<Binding>;

struct Rgba {
  uint8_t r = 0, g = 0, b = 0, a = 255;
};

struct WindowOptions {
  std::string title;
  int width = 800;
  int height = 600;
  int minWidth = 0;
  int minHeight = 0;
  bool resizable = true;
  bool frameless = false;
  Rgba background;
  std::span<const PageAsset> assets;
  Bindings bindings;
  // Runs on a thread of its own once the window exists.
  std::function<void(Shell&)> onStartup;
  // Runs on the main thread after the loop has ended.
  std::function<void(Shell&)> onShutdown;
  // Lets a WebDriver session drive the window; off in normal use.
  bool automation = false;
};

// The backend-neutral part of the window shell: the binding table, call threads, the event
// queue, dialog hand-off and URL checks. A backend fills the protected hooks; every hook except
// dispatchImpl is called on the main loop.
class WindowShell : public Shell {
 public:
  ~WindowShell() override;

  // Shows the window and runs its loop until the application quits. Fails only when the
  // window cannot be shown.
  Status run(WindowOptions options);

  void emit(std::string_view name, std::string payloadJson) final;
  Result<std::string> showMessageDialog(const MessageDialog& dialog) final;
  Result<std::string> openFileDialog(const std::string& title,
                                     const std::vector<FileFilter>& filters) final;
  Result<std::string> openFolderDialog(const std::string& title) final;
  void minimise() final;
  void unminimise() final;
  void show() final;
  void quit() final;
  void openURL(std::string_view url) final;

 protected:
  using Answer = std::function<void(Result<std::string>)>;

  // A message the page posted through the bridge: a call, or the start of a window drag.
  void onPageMessage(std::string_view text);
  // The bridge script, ending with the list of bound names.
  std::string bridgeScript() const;
  const WindowOptions& options() const { return options_; }
  // Whether the view follows its navigation to `uri` (or opens a new window for it): only to the
  // page at `pageOrigin`. A web address goes to the system's browser instead; anything else is
  // refused and logged.
  bool followNavigation(std::string_view uri, std::string_view pageOrigin, bool newWindow);

  virtual Status createImpl() = 0;
  virtual void runLoopImpl() = 0;
  virtual void destroyImpl() = 0;
  // Thread-safe: runs `fn` on the main loop later; `idle` yields to input and painting.
  virtual void dispatchImpl(std::function<void()> fn, bool idle) = 0;
  // Runs a script in the page; `done` runs on the main loop once the page has run it.
  virtual void evalImpl(std::string script, std::function<void()> done) = 0;
  virtual void messageDialogImpl(const MessageDialog& dialog, Answer answer) = 0;
  virtual void fileDialogImpl(const std::string& title, const std::vector<FileFilter>& filters,
                              bool folder, Answer answer) = 0;
  virtual void moveDragImpl() = 0;
  virtual void minimiseImpl() = 0;
  virtual void unminimiseImpl() = 0;
  virtual void showImpl() = 0;
  virtual void quitImpl() = 0;
  virtual void openURLImpl(const std::string& url) = 0;

 private:
  // Runs `fn` on the main loop unless the loop has ended; false when it has.
  bool dispatch(std::function<void()> fn, bool idle = false);
  Result<std::string> waitForDialog(std::function<void(Answer)> show);
  void startCall(uint64_t id, const std::string& method, const nlohmann::json& args);
  void settle(uint64_t id, const Result<std::string>& result);
  void flushEvents();
  void eventsDelivered();
  void startTask(std::function<void()> task);
  void failPendingDialogs();
  void waitForTasks();

  WindowOptions options_;
  std::map<std::string, Handler, std::less<>> handlers_;

  std::mutex mu_;
  bool closed_ = true;  // until run() opens the window, and again once its loop has ended
  uint64_t nextDialog_ = 0;
  std::map<uint64_t, Answer> pendingDialogs_;
  size_t runningTasks_ = 0;
  std::condition_variable tasksDone_;

  // Events wait here as `["name",payload]` items joined by commas; one delivery at a time.
  std::mutex eventsMu_;
  std::string queuedEvents_;
  bool flushScheduled_ = false;
  bool deliveryInFlight_ = false;
};

// The backend of this build.
std::unique_ptr<WindowShell> makeWindowShell();

}  // namespace zv::shell
