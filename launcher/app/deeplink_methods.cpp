// Links of the launcher's own scheme: the one on the command line, and the ones that later
// starts forward to this launcher.
#include <chrono>
#include <thread>

#include "app/app.h"
#include "common/log.h"
#include "common/text.h"
#include "config/json_forms.h"
#include "deeplink/parse_link.h"

namespace zv {

std::optional<Realm> App::commandLineRealm() const {
  if (args_.empty()) return std::nullopt;
  const std::string_view first = trimSpace(args_.front());
  if (!deeplink::isDeeplinkArgument(first)) return std::nullopt;
  auto realm = deeplink::ParseDeeplinkURL(first);
  if (!realm) return std::nullopt;  // a bad link starts the launcher as if it had none
  return std::move(*realm);
}

// A launcher that has just replaced itself starts while the one it replaced may still hold the
// port for a moment, so the port is tried for a few seconds. Without it (another launcher, or
// another program, holds it) this launcher runs on, and later links reach the other process.
void App::openSingleInstanceChannel() {
  const auto deadline = std::chrono::steady_clock::now() + singleInstanceRetry;
  for (;;) {
    auto listener = deeplink::StartSingleInstanceIPC(
        [this](const Realm& realm) { showForwardedRealm(realm); }, singleInstancePort_);
    if (listener) {
      singleInstance_ = std::move(*listener);
      return;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      logf("[App] Single instance IPC listener notice: {}", listener.error());
      return;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

void App::showForwardedRealm(const Realm& realm) {
  const bool kept = keepForPage(realm);
  {
    std::shared_lock gate(eventGate_);
    if (!eventShell_) return;
    eventShell_->unminimise();
    eventShell_->show();
  }
  if (!kept) emit("deeplink:received", json::encode(realm));
}

// A link that comes before the page listens (it may still be loading) would be lost as an
// event; it waits instead, the newest replacing an older one, as the page's dialog would.
bool App::keepForPage(const Realm& realm) {
  std::lock_guard lock(mu);
  if (pageTakesLinks_) return false;
  pendingDeeplink = realm;
  return true;
}

}  // namespace zv
