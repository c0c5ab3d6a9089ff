// Process entry: either hand a deeplink to the launcher that already runs, or be the launcher.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "app/app.h"
#include "common/text.h"
#include "config/settings_store.h"
#include "deeplink/single_instance.h"
#include "platform/page_assets.h"
#include "platform/shell.h"

namespace {

constexpr std::string_view kDeeplinkScheme = "zv-emu-launcher:";
// Lets WebKitWebDriver drive the window; only end-to-end tests pass it.
constexpr std::string_view kAutomationFlag = "--automation";
// Moves the single-instance channel off its fixed port; only end-to-end tests pass it, so they
// never meet a launcher the player runs.
constexpr std::string_view kChannelPortFlag = "--single-instance-port=";

uint16_t channelPortFrom(std::string_view flag) {
  unsigned port = 0;
  const std::string_view digits = flag.substr(kChannelPortFlag.size());
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), port);
  if (ec != std::errc() || end != digits.data() + digits.size() || port == 0 || port > 65535) {
    return zv::deeplink::kSingleInstancePort;
  }
  return static_cast<uint16_t>(port);
}

}  // namespace

int main(int argc, char** argv) {
  // Read by the web view of the Windows build; it must be set before any web view exists.
  (void)setenv("WEBVIEW2_ADDITIONAL_BROWSER_ARGUMENTS", "--enable-features=msSmartScreenProtection",
               1);

  std::vector<std::string> args;
  bool automation = false;
  uint16_t channelPort = zv::deeplink::kSingleInstancePort;
  for (int i = 1; i < argc; ++i) {
    if (argv[i] == kAutomationFlag) {
      automation = true;
    } else if (std::string_view(argv[i]).starts_with(kChannelPortFlag)) {
      channelPort = channelPortFrom(argv[i]);
    } else {
      args.emplace_back(argv[i]);
    }
  }

  if (!args.empty()) {
    const std::string link(zv::trimSpace(args.front()));
    if (link.size() >= kDeeplinkScheme.size() && zv::startsWith(link, kDeeplinkScheme) &&
        zv::deeplink::SendDeeplinkToRunningInstance(link, channelPort)) {
      fmt::print(stderr, "Forwarded deeplink to running launcher instance.\n");
      return 0;
    }
  }

  // App lives until the process ends: a patch run is not waited for when the window closes,
  // and may still be reading the settings while main returns.
  zv::App& app = *new zv::App(args, *zv::GetSettingsPath(), channelPort);
  auto shell = zv::platform::makeWindowShell();
  if (auto ran =
          shell->run(zv::launcherWindowOptions(app, zv::platform::embeddedPage(), automation));
      !ran) {
    fmt::print(stderr, "Error: {}\n", ran.error().message);
  }
  return 0;
}
