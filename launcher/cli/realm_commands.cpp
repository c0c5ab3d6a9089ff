/*
 * Lets an operator see what players would get: the realm in a link, the configuration of a domain,
 * and how its realms answer. The config and ping commands share one path that normalises the
 * domain, fetches its configuration and falls back to the mock, so both go on after a failed
 * fetch. Answers go to standard output and reasons for failure to standard error, which keeps the
 * JSON forms parseable.
 */
#include "cli/realm_commands.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include <fmt/format.h>

#include "cli/domain.h"
#include "common/text.h"
#include "config/json_forms.h"
#include "config/realm_pings.h"
#include "config/remote_config.h"
#include "deeplink/parse_link.h"

namespace zv::cli {
namespace {

int runLink(const std::string& url) {
  auto realm = deeplink::ParseDeeplinkURL(url);
  if (!realm) {
    fmt::print(stderr, "{}\n", realm.error().message);
    return 1;
  }
  fmt::print("{}\n", json::encode(*realm));
  return 0;
}

// What the launcher would show: the server's configuration, else the mock, with the reason
// on standard error.
RemoteConfig configurationOf(const std::string& typedDomain) {
  auto fetched = FetchRemoteConfig(normaliseDomain(typedDomain));
  // The configuration is moved out of the result, which is not used again.
  if (fetched) return std::move(*fetched);
  fmt::print(stderr, "{}\n", fetched.error().message);
  return DefaultMockConfig();
}

// The status is 0 even when the mock was printed; only the text on standard error tells a script
// that the fetch failed.
int runConfig(const std::string& domain) {
  fmt::print("{}\n", json::encode(configurationOf(domain)));
  return 0;
}

void printPingTable(const std::vector<Realm>& realms, const std::map<std::string, int64_t>& pings) {
  struct Row {
    std::string id, address, ping;
  };
  std::vector<Row> rows{{"ID", "ADDRESS", "PING"}};
  std::vector<std::string> listed;
  for (const Realm& r : realms) {
    // When an id occurs twice, the first realm's address is shown, beside the single ping the map
    // holds for that id.
    if (std::ranges::find(listed, r.ID) != listed.end()) continue;  // one row per id, as the map
    listed.push_back(r.ID);
    // at() throws on an id that is absent, so the pings must come from this same list of realms.
    const int64_t ms = pings.at(r.ID);
    // Ids and hosts come from the server.
    rows.push_back({printable(r.ID), printable(realmAddress(r.Host, r.Port)),
                    ms < 0 ? "offline" : fmt::format("{} ms", ms)});
  }
  // Widths are taken from the rows as printed, header included, so a column is never narrower than
  // its title.
  size_t idWidth = 0, addressWidth = 0;
  for (const Row& row : rows) {
    idWidth = std::max(idWidth, row.id.size());
    addressWidth = std::max(addressWidth, row.address.size());
  }
  for (const Row& row : rows) {
    // Each nested "{}" takes the width that follows its text: with an idWidth of 5, the id "ab" is
    // padded with three spaces.
    fmt::print("{:<{}}  {:<{}}  {}\n", row.id, idWidth, row.address, addressWidth, row.ping);
  }
}

int runPing(const std::string& domain, bool asJson) {
  const RemoteConfig config = configurationOf(domain);
  // A configuration without a realm list is treated as an empty one; the table is then just its
  // header.
  const std::vector<Realm> realms = config.Realms.value_or(std::vector<Realm>{});
  const auto pings = pingRealms(realms);
  if (asJson) {
    fmt::print("{}\n", json::write(json::Ordered(pings)));
  } else {
    printPingTable(realms, pings);
  }
  // Offline realms do not change the status; they show as negative values in the JSON map and as
  // "offline" in the table.
  return 0;
}

}  // namespace

void addRealmCommands(CLI::App& app, int& status) {
  // The strings and PingArgs are shared with the callbacks, which run during the parse, after this
  // function has returned.
  auto url = std::make_shared<std::string>();
  CLI::App* link = app.add_subcommand("link", "Show the realm a zv-emu-launcher: link gives");
  link->add_option("URL", *url, "The link, e.g. zv-emu-launcher://add-realm?host=...")->required();
  link->callback([url, &status] { status = runLink(*url); });

  auto configDomain = std::make_shared<std::string>();
  CLI::App* config = app.add_subcommand("config", "Show the configuration the launcher would show");
  config->add_option("--domain", *configDomain, "Configuration domain, e.g. play.example")
      ->required();
  config->callback([configDomain, &status] { status = runConfig(*configDomain); });

  struct PingArgs {
    std::string domain;
    bool json = false;
  };
  auto pingArgs = std::make_shared<PingArgs>();
  CLI::App* ping = app.add_subcommand("ping", "Probe every realm of a configuration at once");
  ping->add_option("--domain", pingArgs->domain, "Configuration domain, e.g. play.example")
      ->required();
  ping->add_flag("--json", pingArgs->json, "The realm id to milliseconds map as one JSON object");
  ping->callback([pingArgs, &status] { status = runPing(pingArgs->domain, pingArgs->json); });
}

}  // namespace zv::cli
