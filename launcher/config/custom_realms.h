#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"
#include "config/records.h"

// The player's own realms: kept in the settings, appended to every configuration shown.
namespace zv {

// "custom-<host>-<port>" with every '.' and ':' of the host turned into '-'.
std::string customRealmID(std::string_view host, int64_t port);

// The id a custom entry shows under in a merged configuration: its own, or, when it has none,
// one made from its host with only the dots replaced.
std::string shownCustomRealmID(const Realm& realm);

// Puts `realm` into the settings' custom list, replacing the first entry with the same id or
// the same host and port, and selects it. Returns the id it was stored under. Refuses, changing
// nothing, a host that is not a host name or an IP address, and an id that a realm of the
// community in `shown` (one not marked custom) carries.
Result<std::string> putCustomRealm(UserSettings& settings, Realm realm,
                                   const RemoteConfig* shown = nullptr);

// Drops every custom entry shown under `id` and clears the selection when it named that id.
void dropCustomRealm(UserSettings& settings, const std::string& id);

// A new configuration: `config`'s realms, then each custom realm whose id is not shown yet
// (an entry without id gets one from its host with only the dots replaced). None gives none.
std::shared_ptr<const RemoteConfig> mergeCustomRealms(
    const std::shared_ptr<const RemoteConfig>& config, const OptionalList<Realm>& customRealms);

// A new configuration without the realms that carry `id`, remote ones included.
std::shared_ptr<const RemoteConfig> withoutRealm(const std::shared_ptr<const RemoteConfig>& config,
                                                 const std::string& id);

}  // namespace zv
