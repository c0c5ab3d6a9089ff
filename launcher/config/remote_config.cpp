/*
 * Gets the community server's configuration over HTTP and turns it into a record whose realms have
 * all passed the host check. Transport, status, body and JSON are checked in that order, and the
 * first failure ends the fetch with its own message. A built-in record, made without any network
 * access, can stand in for the fetched one.
 */
#include "config/remote_config.h"

#include <fmt/format.h>

#include "config/json_forms.h"
#include "config/realm_host.h"
#include "config/settings_store.h"
#include "version/version.h"

namespace zv {

Result<RemoteConfig> FetchRemoteConfig(const std::string& configDomain,
                                       const RemoteConfigLimits& limits) {
  net::Client client;
  return FetchRemoteConfigWith(client, configDomain, limits);
}

Result<RemoteConfig> FetchRemoteConfigWith(net::Client& client, const std::string& configDomain,
                                           const RemoteConfigLimits& limits) {
  const std::string domain =
      configDomain.empty() ? std::string(DefaultConfigDomain()) : configDomain;
  const std::string url = fmt::format("{}{}", domain, kRemoteConfigEndpoint);

  auto response = client.get(url, limits.exchange, limits.maxBody);
  if (!response) return fail(wrap(response.error(), "failed to fetch config from {}: {}", url));
  // The status comes before the body, so an error page is reported by its code even when its body
  // could not be read.
  if (response->status != 200) return failf("server returned status code {}", response->status);
  if (!response->read) return fail(response->read.error());

  // Text after the first complete JSON value is ignored rather than failing the fetch.
  auto config = json::decode<RemoteConfig>(response->body, /*firstValueOnly=*/true);
  if (!config) return fail(wrap(config.error(), "invalid json in remote config: {}"));
  // An absent list stays absent, while one whose realms are all dropped stays present but empty.
  if (config->Realms) dropRealmsWithBadHosts(*config->Realms);
  return config;
}

// ManifestURL is left empty here.
RemoteConfig DefaultMockConfig() {
  RemoteConfig config;
  config.Launcher.LatestVersion = ResolveLauncherVersion();
  config.ExpectedGameVersion = "0.28.01.98479";
  config.GameDefaultArgs = "-game -log -seekfreeloading -windowed -resX=1280 -resY=720";

  Realm realm;
  realm.ID = "realm-mock";
  realm.Name = "Mock Server Name";
  realm.Host = "127.0.0.1";
  realm.Port = 28000;
  realm.Status = "online";
  realm.Region = "EU";
  realm.Description = "Mock Zentrovane Realm";
  config.Realms = std::vector<Realm>{realm};

  NewsItem news;
  news.ID = "1";
  news.Title = "[MOCK] Welcome to the new ZV Emulator launcher!";
  news.Category = "Announcement";
  news.Date = "July 30, 2026";
  news.Summary = "The Zentrovane Community Team has released a new launcher for the game!";
  config.News = std::vector<NewsItem>{news};
  return config;
}

}  // namespace zv
