/*
 * Adds, removes and shows the player's own realms, which live in the settings apart from the
 * fetched configuration. putCustomRealm and dropCustomRealm change the settings in place, while
 * mergeCustomRealms and withoutRealm build a new configuration and leave the shared one as it was.
 * The two sides meet in the id: removal has to derive it just as the merge does, so both go
 * through shownCustomRealmID.
 */
#include "config/custom_realms.h"

#include <algorithm>
#include <set>

#include <fmt/format.h>

#include "config/realm_host.h"

namespace zv {
namespace {

// For host "::1" and port 8085, replacing ".:" gives "custom---1-8085", while replacing only "."
// gives "custom-::1-8085".
std::string idFrom(std::string_view host, int64_t port, std::string_view replaced) {
  std::string part(host);
  for (char& c : part) {
    if (replaced.find(c) != std::string_view::npos) c = '-';
  }
  return fmt::format("custom-{}-{}", part, port);
}

}  // namespace

std::string customRealmID(std::string_view host, int64_t port) { return idFrom(host, port, ".:"); }

std::string shownCustomRealmID(const Realm& realm) {
  // Only the dots: unlike an add, the merge leaves colons in the id it makes.
  return realm.ID.empty() ? idFrom(realm.Host, realm.Port, ".") : realm.ID;
}

Result<std::string> putCustomRealm(UserSettings& settings, Realm realm, const RemoteConfig* shown) {
  // Every check that can fail runs before the settings are touched. The id is made from the host
  // this check returns, not from the one passed in.
  auto host = ZV_TRY(checkRealmHost(realm.Host));
  realm.Host = std::move(host);
  if (realm.ID.empty()) realm.ID = customRealmID(realm.Host, realm.Port);
  // The merge would hide such a realm behind the community's, out of reach of any removal.
  if (shown && shown->Realms && std::ranges::any_of(*shown->Realms, [&](const Realm& r) {
        return !r.IsCustom && r.ID == realm.ID;
      })) {
    return failf("the realm id \"{}\" is already used by a realm of the community", realm.ID);
  }
  realm.IsCustom = true;
  if (!settings.CustomRealms) settings.CustomRealms.emplace();
  auto& list = *settings.CustomRealms;
  // An entry with the same address but another id also matches, so storing the realm replaces that
  // entry and its old id goes with it.
  const auto match = std::ranges::find_if(list, [&](const Realm& entry) {
    return entry.ID == realm.ID || (entry.Host == realm.Host && entry.Port == realm.Port);
  });
  // Must precede the moves below, which leave realm.ID unspecified; the return value is taken from
  // the settings for the same reason.
  settings.SelectedRealm = realm.ID;
  if (match != list.end()) {
    *match = std::move(realm);
  } else {
    list.push_back(std::move(realm));
  }
  return settings.SelectedRealm;
}

void dropCustomRealm(UserSettings& settings, const std::string& id) {
  if (settings.CustomRealms) {
    // The page names a realm by the id the merge showed it under.
    std::erase_if(*settings.CustomRealms,
                  [&](const Realm& r) { return shownCustomRealmID(r) == id; });
    // No entries left means no key in the file.
    if (settings.CustomRealms->empty()) settings.CustomRealms.reset();
  }
  if (settings.SelectedRealm == id) settings.SelectedRealm.clear();
}

std::shared_ptr<const RemoteConfig> mergeCustomRealms(
    const std::shared_ptr<const RemoteConfig>& config, const OptionalList<Realm>& customRealms) {
  if (!config) return nullptr;
  auto merged = std::make_shared<RemoteConfig>(*config);
  if (!customRealms || customRealms->empty()) return merged;

  std::set<std::string> shown;
  if (merged->Realms) {
    for (const Realm& r : *merged->Realms) shown.insert(r.ID);
  } else {
    // Reached only when there are custom realms to add; otherwise an absent list stays absent.
    merged->Realms.emplace();
  }
  for (Realm copy : *customRealms) {
    copy.ID = shownCustomRealmID(copy);
    copy.IsCustom = true;
    // The set grows with each realm added, so a second custom entry with the same id is skipped
    // too, and a community realm wins over a custom one.
    if (shown.insert(copy.ID).second) merged->Realms->push_back(std::move(copy));
  }
  return merged;
}

std::shared_ptr<const RemoteConfig> withoutRealm(const std::shared_ptr<const RemoteConfig>& config,
                                                 const std::string& id) {
  if (!config) return nullptr;
  auto changed = std::make_shared<RemoteConfig>(*config);
  if (changed->Realms) {
    std::erase_if(*changed->Realms, [&](const Realm& r) { return r.ID == id; });
  }
  return changed;
}

}  // namespace zv
