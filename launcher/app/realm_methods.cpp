// The bound methods of the realm list: the remote configuration, the player's own realms and
// their latencies.
#include "app/app.h"
#include "common/log.h"
#include "common/text.h"
#include "config/custom_realms.h"
#include "config/realm_pings.h"
#include "config/remote_config.h"
#include "config/settings_store.h"
#include "net/tcp_probe.h"

namespace zv {

// The domain is saved before the fetch, so it stays the player's choice even when the server
// cannot be reached. Any failure of the fetch shows the mock; the page is never told why, but
// the log is, or a community's typo would look like an outage.
Result<RemoteConfig> App::FetchConfig(const std::string& configDomain) {
  const std::string_view requested = trimSpace(configDomain);
  std::string domain;
  {
    std::lock_guard lock(mu);
    if (!requested.empty()) {
      settings.ConfigDomain = std::string(requested);
      (void)saveUserSettingsTo(settingsPath_, settings);
    } else if (settings.ConfigDomain.empty()) {
      settings.ConfigDomain = std::string(DefaultConfigDomain());
    }
    domain = settings.ConfigDomain;
  }

  auto fetched = FetchRemoteConfig(domain);
  if (!fetched) {
    logf("[App] [WARNING] Remote configuration unavailable, showing the built-in one: {}",
         fetched.error());
  }
  auto base =
      std::make_shared<const RemoteConfig>(fetched ? std::move(*fetched) : DefaultMockConfig());

  // Merged under the lock with the list as it is now, so a realm added during the fetch
  // shows too.
  std::lock_guard lock(mu);
  remoteConfig = mergeCustomRealms(base, settings.CustomRealms);
  remoteConfigIsMock_ = !fetched;
  return *remoteConfig;
}

// The lock is held from the change through the save to the re-merge, so two changes at the
// same moment never lose each other.
std::string App::AddCustomRealm(const Realm& realm) {
  std::lock_guard lock(mu);
  if (auto put = putCustomRealm(settings, realm, remoteConfig.get()); !put) {
    return fmt::format("Error saving custom realm: {}", put.error().message);
  }
  if (auto saved = saveUserSettingsTo(settingsPath_, settings); !saved) {
    return fmt::format("Error saving custom realm: {}", saved.error().message);
  }
  if (remoteConfig) remoteConfig = mergeCustomRealms(remoteConfig, settings.CustomRealms);
  return "Custom realm saved successfully";
}

std::string App::RemoveCustomRealm(const std::string& realmID) {
  std::lock_guard lock(mu);
  dropCustomRealm(settings, realmID);
  if (auto saved = saveUserSettingsTo(settingsPath_, settings); !saved) {
    return fmt::format("Error removing custom realm: {}", saved.error().message);
  }
  if (remoteConfig) remoteConfig = withoutRealm(remoteConfig, realmID);
  return "Custom realm removed successfully";
}

// All at once, each realm within its own 2-second limit.
std::map<std::string, int64_t> App::GetRealmsPings(const std::vector<Realm>& realms) {
  return pingRealms(realms);
}

int64_t App::PingRealm(const std::string& host, int64_t port) {
  return net::probeConnect(host, port);
}

}  // namespace zv
