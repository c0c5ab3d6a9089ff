/*
 * Checks the edits to the stored list of custom realms and how that list joins the server's
 * configuration. putCustomRealm stores and selects a realm, mergeCustomRealms appends the stored
 * ones to the server's list, and dropCustomRealm takes an entry out again by the id shown there.
 * The id ties them together, and a blank one is made from host and port. Put turns dots and colons
 * into hyphens for it, while the merge turns only dots, so the two differ for IPv6 hosts.
 */
#include "config/custom_realms.h"

#include <algorithm>

#include <gtest/gtest.h>

namespace zv {
namespace {

// IsCustom stays at its default of false, so the later checks for true show that put or the merge
// has set it.
Realm realm(std::string id, std::string name, std::string host, int64_t port) {
  Realm r;
  r.ID = std::move(id);
  r.Name = std::move(name);
  r.Host = std::move(host);
  r.Port = port;
  return r;
}

// An absent list and an empty one both give no ids; a test that must tell them apart checks
// has_value itself.
std::vector<std::string> ids(const OptionalList<Realm>& list) {
  std::vector<std::string> out;
  if (list) {
    for (const Realm& r : *list) out.push_back(r.ID);
  }
  return out;
}

// A made id is "custom-", the host with hyphens, "-" and the port: "::1" with 28000 gives
// "custom-" + "--1" + "-28000". An entry is replaced in place when its id, or its host and port
// together, match the new realm.
TEST(CustomRealms, PutAddsOrReplaces) {
  const struct {
    const char* name;
    std::vector<Realm> before;
    Realm added;
    // Two entries may end up with one id. In "first match wins" the new realm b at h:1 replaces a
    // because of the address, the walk ends there, and the older b at h:2 stays.
    std::vector<std::string> after;  // ids in order
    std::string newName;             // name of the entry stored under the selected id
  } cases[] = {
      {"new, id from host and port",
       {},
       realm("", "A", "10.0.0.5", 28000),
       {"custom-10-0-0-5-28000"},
       "A"},
      {"IPv6 host: colons become hyphens",
       {},
       realm("", "A", "::1", 28000),
       {"custom---1-28000"},
       "A"},
      {"no id and no host", {}, realm("", "A", "", 7), {"custom--7"}, "A"},
      {"same id replaces",
       {realm("custom-10-0-0-5-28000", "A", "10.0.0.5", 28000)},
       realm("", "B", "10.0.0.5", 28000),
       {"custom-10-0-0-5-28000"},
       "B"},
      {"same host and port replaces and takes the new id",
       {realm("x", "A", "h", 1), realm("old", "A", "10.0.0.5", 28000)},
       realm("new", "B", "10.0.0.5", 28000),
       {"x", "new"},
       "B"},
      // The walk stops at the first entry that passes either test.
      {"first match wins",
       {realm("a", "A", "h", 1), realm("b", "B", "h", 2)},
       realm("b", "C", "h", 1),
       {"b", "b"},
       "C"},
      {"other port appends",
       {realm("a", "A", "h", 1)},
       realm("", "B", "h", 2),
       {"a", "custom-h-2"},
       "B"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UserSettings s;
    s.CustomRealms = c.before;
    const auto put = putCustomRealm(s, c.added);
    ASSERT_TRUE(put) << put.error().message;
    const std::string id = *put;
    EXPECT_EQ(s.SelectedRealm, id);
    EXPECT_EQ(ids(s.CustomRealms), c.after);
    const auto stored = std::ranges::find(*s.CustomRealms, id, &Realm::ID);
    ASSERT_NE(stored, s.CustomRealms->end());
    EXPECT_EQ(stored->Name, c.newName);
    EXPECT_TRUE(stored->IsCustom);
  }
}

// A custom realm under a community realm's id would be hidden by the merge, with nothing left
// to remove it by; custom realms already shown may be replaced.
TEST(CustomRealms, PutRefusesTheIdOfACommunityRealm) {
  RemoteConfig shown;
  Realm mine = realm("custom-10-0-0-5-1", "Mine", "10.0.0.5", 1);
  mine.IsCustom = true;
  shown.Realms = {realm("eu", "EU", "eu.example", 28000),
                  realm("custom-10-0-0-6-1", "Remote", "10.0.0.6", 1), mine};
  const struct {
    const char* name;
    Realm added;
    bool refused;
  } cases[] = {
      {"a community id", realm("eu", "A", "h", 1), true},
      {"an id made like the community's", realm("", "A", "10.0.0.6", 1), true},
      {"a custom realm shown", realm("custom-10-0-0-5-1", "A", "10.0.0.5", 1), false},
      {"a new id", realm("new", "A", "h", 1), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    UserSettings s;
    s.CustomRealms = std::vector<Realm>{mine};
    s.SelectedRealm = "kept";
    const auto put = putCustomRealm(s, c.added, &shown);
    if (c.refused) {
      ASSERT_FALSE(put);
      EXPECT_NE(put.error().message.find(c.added.ID.empty() ? "custom-10-0-0-6-1" : c.added.ID),
                std::string::npos)
          << put.error().message;
      // A refusal must leave both the list and the selection as they were.
      EXPECT_EQ(ids(s.CustomRealms), std::vector<std::string>{mine.ID});
      EXPECT_EQ(s.SelectedRealm, "kept");
    } else {
      EXPECT_TRUE(put) << put.error().message;
    }
  }
}

TEST(CustomRealms, DropRemovesEveryEntryAndTheSelection) {
  UserSettings s;
  s.CustomRealms = {realm("a", "", "h", 1), realm("b", "", "h", 2), realm("a", "", "h", 3)};
  s.SelectedRealm = "b";
  // Both entries a, at ports 1 and 3, go in one call. The selection is cleared only when it names
  // the dropped id, so b stays selected.
  dropCustomRealm(s, "a");
  EXPECT_EQ(ids(s.CustomRealms), std::vector<std::string>{"b"});
  EXPECT_EQ(s.SelectedRealm, "b");
  dropCustomRealm(s, "b");
  EXPECT_FALSE(s.CustomRealms.has_value());  // no key in the file
  EXPECT_EQ(s.SelectedRealm, "");
  dropCustomRealm(s, "none");
  EXPECT_FALSE(s.CustomRealms.has_value());
}

// An entry stored without an id (a hand-edited file, a list saved whole by the page) is shown
// under an id the merge makes; removing that id removes it.
TEST(CustomRealms, DropMatchesTheIdTheMergeShows) {
  auto config = std::make_shared<const RemoteConfig>();
  UserSettings s;
  s.CustomRealms = {realm("", "", "::1", 28000), realm("", "", "10.0.0.5", 1),
                    realm("kept", "", "10.0.0.5", 2)};
  const auto shown = ids(mergeCustomRealms(config, s.CustomRealms)->Realms);
  // The merge keeps the colons, where put would have stored custom---1-28000. For entries without
  // an id, drop has to build it the merge's way, or the realm shown could not be removed.
  ASSERT_EQ(shown, (std::vector<std::string>{"custom-::1-28000", "custom-10-0-0-5-1", "kept"}));
  s.SelectedRealm = shown[0];
  dropCustomRealm(s, shown[0]);
  dropCustomRealm(s, shown[1]);
  EXPECT_EQ(ids(mergeCustomRealms(config, s.CustomRealms)->Realms),
            std::vector<std::string>{"kept"});
  EXPECT_EQ(s.SelectedRealm, "");
}

TEST(CustomRealms, MergeAppendsUnseenIds) {
  auto config = std::make_shared<RemoteConfig>();
  config->ExpectedGameVersion = "1.0";
  config->Realms = {realm("eu", "EU", "eu.example", 28000), realm("us", "US", "us.example", 1)};
  // remote and config share one object, so the later check of remote would see any change the
  // merge made to its input.
  const std::shared_ptr<const RemoteConfig> remote = config;

  const OptionalList<Realm> custom = std::vector<Realm>{
      realm("eu", "Mine", "10.0.0.1", 1),    // the remote realm stays
      realm("", "Dots", "10.0.0.5", 28000),  // id made here
      realm("", "V6", "::1", 28000),         // colons kept by the merge
      realm("c", "First", "h", 1),
      realm("c", "Second", "h", 2),  // only the first of one id
  };
  auto merged = mergeCustomRealms(remote, custom);
  ASSERT_TRUE(merged);
  EXPECT_EQ(ids(merged->Realms), (std::vector<std::string>{"eu", "us", "custom-10-0-0-5-28000",
                                                           "custom-::1-28000", "c"}));
  EXPECT_EQ((*merged->Realms)[0].Name, "EU");
  EXPECT_FALSE((*merged->Realms)[0].IsCustom);
  EXPECT_TRUE((*merged->Realms)[2].IsCustom);
  EXPECT_EQ((*merged->Realms)[4].Name, "First");
  EXPECT_EQ(merged->ExpectedGameVersion, "1.0");
  EXPECT_EQ(ids(remote->Realms), (std::vector<std::string>{"eu", "us"}));  // input untouched

  EXPECT_EQ(mergeCustomRealms(nullptr, custom), nullptr);
  EXPECT_EQ(*mergeCustomRealms(remote, std::nullopt), *remote);
  EXPECT_EQ(*mergeCustomRealms(remote, std::vector<Realm>{}), *remote);

  // A configuration without a realm list still shows the custom realms.
  auto bare = mergeCustomRealms(std::make_shared<RemoteConfig>(), custom);
  // Four of the five: eu no longer collides with a server realm and is shown, while the second c
  // is still left out.
  EXPECT_EQ(ids(bare->Realms).size(), 4u);
}

}  // namespace
}  // namespace zv
