/*
 * Turns realms into connect targets and files each probe's time under its realm's id.
 */
#include "config/realm_pings.h"

#include <fmt/format.h>

#include "net/tcp_probe.h"

namespace zv {

std::map<std::string, int64_t> pingRealms(const std::vector<Realm>& realms) {
  std::vector<net::ProbeTarget> targets;
  targets.reserve(realms.size());
  for (const Realm& r : realms) targets.push_back({r.Host, r.Port});
  std::map<std::string, int64_t> pings;
  // index counts in targets, so targets must hold one entry per realm, in order.
  for (const auto& [index, millis] : net::probeConnectAll(targets)) {
    pings[realms[index].ID] = millis;
  }
  return pings;
}

std::string realmAddress(const std::string& host, int64_t port) {
  // Brackets keep an IPv6 host's colons apart from the port's: [::1]:28000.
  return host.find(':') == std::string::npos ? fmt::format("{}:{}", host, port)
                                             : fmt::format("[{}]:{}", host, port);
}

}  // namespace zv
