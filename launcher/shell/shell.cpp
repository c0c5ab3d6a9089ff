#include "shell/shell.h"

#include <chrono>
#include <future>
#include <thread>

#include "common/log.h"
#include "common/text.h"
#include "shell/bridge_script.h"
#include "shell/navigation.h"
#include "shell/open_url.h"

namespace zv::shell {
namespace {

using Json = nlohmann::json;

// How long the end of run() waits for calls still running (a dialog answered by the closing
// window, a call in its last steps) before the process goes on without them.
constexpr auto kTaskGrace = std::chrono::seconds(2);

// A JSON string in ASCII: safe in a script and in a log line, invisible characters shown.
std::string jsonString(std::string_view text) {
  return Json(text).dump(-1, ' ', true, Json::error_handler_t::replace);
}

// JSON text as a script expression: the line and paragraph separators end a line in older
// script engines, so they are escaped like the JSON writer does.
std::string asScript(std::string_view json) {
  std::string out;
  out.reserve(json.size());
  for (size_t i = 0; i < json.size(); ++i) {
    if (json[i] == '\xE2' && i + 2 < json.size() && json[i + 1] == '\x80' &&
        (json[i + 2] == '\xA8' || json[i + 2] == '\xA9')) {
      out += json[i + 2] == '\xA8' ? "\\u2028" : "\\u2029";
      i += 2;
    } else {
      out += json[i];
    }
  }
  return out;
}

}  // namespace

WindowShell::~WindowShell() = default;

std::string WindowShell::bridgeScript() const {
  Json names = Json::array();
  for (const auto& [name, handler] : handlers_) names.push_back(name);
  return std::string(kBridgeScript) + "\nwindow.zv.__shell.__bind(" + names.dump() + ");\n";
}

Status WindowShell::run(WindowOptions options) {
  options_ = std::move(options);
  handlers_.clear();
  for (const Binding& b : options_.bindings) handlers_[b.name] = b.handler;

  if (auto ok = createImpl(); !ok) return ok;
  {
    std::lock_guard lock(mu_);
    closed_ = false;
  }
  if (options_.onStartup) {
    startTask([this] { options_.onStartup(*this); });
  }
  runLoopImpl();
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  failPendingDialogs();
  waitForTasks();
  destroyImpl();
  if (options_.onShutdown) options_.onShutdown(*this);
  return {};
}

bool WindowShell::dispatch(std::function<void()> fn, bool idle) {
  {
    std::lock_guard lock(mu_);
    if (closed_) return false;
  }
  dispatchImpl(std::move(fn), idle);
  return true;
}

void WindowShell::startTask(std::function<void()> task) {
  {
    std::lock_guard lock(mu_);
    ++runningTasks_;
  }
  std::thread([this, task = std::move(task)] {
    task();
    std::lock_guard lock(mu_);
    --runningTasks_;
    tasksDone_.notify_all();
  }).detach();
}

void WindowShell::waitForTasks() {
  std::unique_lock lock(mu_);
  tasksDone_.wait_for(lock, kTaskGrace, [this] { return runningTasks_ == 0; });
}

// ---- Calls from the page ----

void WindowShell::onPageMessage(std::string_view text) {
  const Json message = Json::parse(toValidUtf8(text), nullptr, false);
  if (!message.is_object()) return;
  if (const auto window = message.find("window"); window != message.end()) {
    const std::string action = window->is_string() ? window->get<std::string>() : "";
    if (action == "drag") moveDragImpl();
    if (action == "minimise") minimiseImpl();
    if (action == "quit") quitImpl();
    return;
  }
  const auto id = message.find("id");
  const auto method = message.find("method");
  if (id == message.end() || !id->is_number_unsigned() || method == message.end() ||
      !method->is_string()) {
    return;
  }
  const auto args = message.find("args");
  startCall(id->get<uint64_t>(), method->get<std::string>(),
            args == message.end() ? Json::array() : *args);
}

void WindowShell::startCall(uint64_t id, const std::string& method, const Json& args) {
  const auto it = handlers_.find(method);
  if (it == handlers_.end()) {
    settle(id, failf("no bound method {:?}", method));
    return;
  }
  startTask([this, id, handler = it->second, args] { settle(id, handler(args)); });
}

void WindowShell::settle(uint64_t id, const Result<std::string>& result) {
  std::string script = "window.zv.__shell.__settle(" + std::to_string(id);
  if (!result) {
    script += ",false," + jsonString(result.error().message) + ")";
  } else if (result->empty()) {
    script += ",true)";
  } else {
    script += ",true," + asScript(*result) + ")";
  }
  dispatch([this, script = std::move(script)]() mutable { evalImpl(std::move(script), [] {}); });
}

// ---- Events ----

void WindowShell::emit(std::string_view name, std::string payloadJson) {
  bool schedule = false;
  {
    std::lock_guard lock(eventsMu_);
    if (!queuedEvents_.empty()) queuedEvents_ += ',';
    queuedEvents_ += '[';
    queuedEvents_ += jsonString(name);
    queuedEvents_ += ',';
    queuedEvents_ += payloadJson.empty() ? "null" : asScript(payloadJson);
    queuedEvents_ += ']';
    if (!flushScheduled_ && !deliveryInFlight_) schedule = flushScheduled_ = true;
  }
  if (schedule && !dispatch([this] { flushEvents(); }, true)) {
    std::lock_guard lock(eventsMu_);
    flushScheduled_ = false;
  }
}

// Everything queued since the last delivery goes to the page in one script. The next delivery
// waits until the page has run this one, so a flood of events becomes a few large batches and
// the main loop stays free for input, painting and call answers.
void WindowShell::flushEvents() {
  std::string batch;
  {
    std::lock_guard lock(eventsMu_);
    flushScheduled_ = false;
    if (queuedEvents_.empty()) return;
    batch.swap(queuedEvents_);
    deliveryInFlight_ = true;
  }
  evalImpl("window.zv.__shell.__deliver([" + batch + "])", [this] { eventsDelivered(); });
}

void WindowShell::eventsDelivered() {
  bool schedule = false;
  {
    std::lock_guard lock(eventsMu_);
    deliveryInFlight_ = false;
    if (!queuedEvents_.empty() && !flushScheduled_) schedule = flushScheduled_ = true;
  }
  if (schedule && !dispatch([this] { flushEvents(); }, true)) {
    std::lock_guard lock(eventsMu_);
    flushScheduled_ = false;
  }
}

// ---- Dialogs ----

Result<std::string> WindowShell::waitForDialog(std::function<void(Answer)> show) {
  auto promise = std::make_shared<std::promise<Result<std::string>>>();
  auto future = promise->get_future();
  uint64_t id = 0;
  {
    std::lock_guard lock(mu_);
    if (closed_) return failf("the window is closed");
    id = ++nextDialog_;
    pendingDialogs_[id] = [promise](Result<std::string> r) { promise->set_value(std::move(r)); };
  }
  // The backend answers once; so does failPendingDialogs when the loop ends first. The first
  // of the two wins.
  Answer answer = [this, id](Result<std::string> r) {
    Answer pending;
    {
      std::lock_guard lock(mu_);
      auto it = pendingDialogs_.find(id);
      if (it == pendingDialogs_.end()) return;
      pending = std::move(it->second);
      pendingDialogs_.erase(it);
    }
    pending(std::move(r));
  };
  if (!dispatch([show = std::move(show), answer] { show(answer); })) {
    answer(failf("the window is closed"));
  }
  return future.get();
}

void WindowShell::failPendingDialogs() {
  std::map<uint64_t, Answer> pending;
  {
    std::lock_guard lock(mu_);
    pending.swap(pendingDialogs_);
  }
  for (auto& [id, answer] : pending) answer(failf("the window is closed"));
}

Result<std::string> WindowShell::showMessageDialog(const MessageDialog& dialog) {
  return waitForDialog(
      [this, dialog](Answer answer) { messageDialogImpl(dialog, std::move(answer)); });
}

Result<std::string> WindowShell::openFileDialog(const std::string& title,
                                                const std::vector<FileFilter>& filters) {
  return waitForDialog([this, title, filters](Answer answer) {
    fileDialogImpl(title, filters, false, std::move(answer));
  });
}

Result<std::string> WindowShell::openFolderDialog(const std::string& title) {
  return waitForDialog(
      [this, title](Answer answer) { fileDialogImpl(title, {}, true, std::move(answer)); });
}

// ---- Window control ----

void WindowShell::minimise() {
  dispatch([this] { minimiseImpl(); });
}

void WindowShell::unminimise() {
  dispatch([this] { unminimiseImpl(); });
}

void WindowShell::show() {
  dispatch([this] { showImpl(); });
}

void WindowShell::quit() {
  dispatch([this] { quitImpl(); });
}

void WindowShell::openURL(std::string_view url) {
  if (auto ok = checkExternalURL(url); !ok) {
    logf("Refused to open URL {}: {}", jsonString(url), ok.error().message);
    return;
  }
  dispatch([this, url = std::string(url)] { openURLImpl(url); });
}

// The frameless window must keep showing its page, whose title bar is the only way to close it.
bool WindowShell::followNavigation(std::string_view uri, std::string_view pageOrigin,
                                   bool newWindow) {
  switch (judgeNavigation(uri, pageOrigin, newWindow)) {
    case NavigationVerdict::Load:
      return true;
    case NavigationVerdict::OpenOutside:
      openURL(uri);
      return false;
    case NavigationVerdict::Refuse:
      logf("Refused navigation to {:?}", uri);
      return false;
  }
  return false;
}

}  // namespace zv::shell
