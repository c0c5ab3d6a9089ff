// Links of the launcher's own scheme: the one on the command line, and the ones that later
// starts forward to this launcher.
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

// Without the port (another launcher, or another program, holds it) this launcher runs on, and
// later links reach the other process.
void App::openSingleInstanceChannel() {
  auto listener = deeplink::StartSingleInstanceIPC(
      [this](const Realm& realm) { showForwardedRealm(realm); }, singleInstancePort_);
  if (!listener) {
    logf("[App] Single instance IPC listener notice: {}", listener.error());
    return;
  }
  singleInstance_ = std::move(*listener);
}

void App::showForwardedRealm(const Realm& realm) {
  std::shared_lock gate(eventGate_);
  if (!eventShell_) return;
  eventShell_->unminimise();
  eventShell_->show();
  eventShell_->emit("deeplink:received", json::encode(realm));
}

}  // namespace zv
