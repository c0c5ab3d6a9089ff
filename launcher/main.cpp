// Process entry: either hand a deeplink to the launcher that already runs, or be the launcher.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/app.h"
#include "app/command_line.h"
#include "common/log.h"
#include "common/text.h"
#include "config/settings_store.h"
#include "deeplink/parse_link.h"
#include "deeplink/registration.h"
#include "deeplink/single_instance.h"
#include "platform/process.h"
#include "shell/page_assets.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  zv::platform::raiseOpenFileLimit();

  auto [args, automation, channelPort] = zv::readCommandLine(argc, argv);

  if (!args.empty()) {
    const std::string link(zv::trimSpace(args.front()));
    if (zv::deeplink::isDeeplinkArgument(link) &&
        zv::deeplink::SendDeeplinkToRunningInstance(link, channelPort)) {
      fmt::print(stderr, "Forwarded deeplink to running launcher instance.\n");
      return 0;
    }
  }

  // App lives until the process ends: a patch run is not waited for when the window closes,
  // and may still be reading the settings while main returns.
  zv::App& app = *new zv::App(args, *zv::GetSettingsPath(), channelPort);
  app.registerScheme = zv::deeplink::RegisterProtocolHandler;
  auto shell = zv::shell::makeWindowShell();
  if (auto ran = shell->run(zv::launcherWindowOptions(app, zv::shell::embeddedPage(), automation));
      !ran) {
    fmt::print(stderr, "Error: {}\n", ran.error().message);
    // No window, so no start-up either (on Windows, no web view runtime): the scheme is still
    // registered, so a link clicked later starts this launcher rather than nothing.
    if (auto registered = app.registerScheme(); !registered) {
      zv::logf("[App] Protocol registration notice: {}", registered.error());
    }
  }
  // A patch run may still be hashing or downloading on its own thread: returning from main
  // would run static destructors and the TLS and hashing libraries' exit handlers under it.
  // Settings are written as they change, so nothing waits for the exit; end without them.
  std::fflush(nullptr);
  // No exit handlers are registered; _Exit is the one form every C runtime here offers.
  std::_Exit(0);
}
