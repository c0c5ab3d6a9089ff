// The realm list's bound methods on a started App, against real servers on 127.0.0.1.
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include <csignal>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "app/app.h"
#include "app/scripted_shell.h"
#include "config/json_forms.h"
#include "config/remote_config.h"
#include "config/settings_store.h"
#include "support/fault_server.h"
#include "support/tcp_ports.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using test::FaultServer;

// The members stand in the order they depend on each other: the folder gives the settings path,
// the path and the shell serve the app. C++ destroys them the other way round, so the app goes
// first, while the shell it was started with and its settings folder still exist.
struct Started {
  test::TempDir dir;
  std::string settingsPath = dir / "user_settings.json";
  test::ScriptedShell shell;
  App app{{}, settingsPath, /*singleInstancePort=*/0};
  Started() { app.startup(shell); }
  // Reads the file again instead of asking the app, so that an expectation on it proves what
  // reached the disk and not what the app holds in memory.
  UserSettings saved() const { return loadUserSettingsFrom(settingsPath); }
};

// The server lives only inside this call, so the address handed back is well formed but has nobody
// behind it any more. Tests use it to take the path where the fetch fails.
std::string unreachableBase() {
  FaultServer gone;
  return gone.base();
}

// IsCustom keeps its default here. Tests that compare a whole stored realm set it themselves,
// because the app marks what it adds.
Realm realm(std::string id, std::string host, int64_t port, std::string name = "") {
  Realm r;
  r.ID = std::move(id);
  r.Host = std::move(host);
  r.Port = port;
  r.Name = std::move(name);
  return r;
}

// The order is kept, so comparisons also check how lists were merged. An absent list and an empty
// one both give no ids; where that difference matters, the tests look at has_value() or at the
// text of the file.
std::vector<std::string> ids(const OptionalList<Realm>& list) {
  std::vector<std::string> out;
  for (const Realm& r : list.value_or(std::vector<Realm>{})) out.push_back(r.ID);
  return out;
}

TEST(FetchConfig, ServesTheDocumentWithCustomRealmsAndSavesTheDomain) {
  FaultServer server;
  RemoteConfig remote;
  remote.Realms = std::vector<Realm>{realm("eu", "eu.example", 28000)};
  server.serve("/files/server/config.json", json::encode(remote));
  Started s;
  ASSERT_EQ(s.app.AddCustomRealm(realm("", "10.0.0.5", 28000)), "Custom realm saved successfully");

  // The blanks and the line break around the address must be trimmed both for the request and for
  // the domain that is saved.
  auto got = s.app.FetchConfig("  " + server.base() + " \n");
  ASSERT_TRUE(got);
  EXPECT_EQ(ids(got->Realms), (std::vector<std::string>{"eu", "custom-10-0-0-5-28000"}));
  EXPECT_EQ(s.saved().ConfigDomain, server.base());
  // remoteConfig is shared with the app's other threads and is read under mu. The values are
  // compared, not the pointers: what the page was given and what the app keeps must be the same
  // configuration.
  std::lock_guard lock(s.app.mu);
  ASSERT_TRUE(s.app.remoteConfig);
  EXPECT_EQ(*s.app.remoteConfig, *got);
}

// The domain is saved even though nothing answered there, so a later fetch without a domain tries
// it again. The custom realm is appended to the mock just as it would be to a real document, now
// with IsCustom set although it was added without it.
TEST(FetchConfig, AnUnreachableServerGivesTheMockAndTheDomainStaysSaved) {
  Started s;
  s.app.AddCustomRealm(realm("mine", "10.0.0.5", 1));
  const std::string base = unreachableBase();
  auto got = s.app.FetchConfig(base);
  ASSERT_TRUE(got);  // the error is always empty
  RemoteConfig expected = DefaultMockConfig();
  Realm mine = realm("mine", "10.0.0.5", 1);
  mine.IsCustom = true;
  expected.Realms->push_back(mine);
  EXPECT_EQ(*got, expected);
  EXPECT_EQ(s.saved().ConfigDomain, base);
}

TEST(FetchConfig, ABlankDomainUsesTheSavedOneOrTheBuiltInWithoutSaving) {
  FaultServer server;
  server.serve("/files/server/config.json", R"({"expected_game_version": "7"})");
  Started s;
  UserSettings settings = s.app.GetSettings();
  settings.ConfigDomain = server.base();
  s.app.SaveSettings(settings);
  auto got = s.app.FetchConfig(" ");
  ASSERT_TRUE(got);
  EXPECT_EQ(got->ExpectedGameVersion, "7");

  // An empty domain in the settings means the built-in one. No contents are expected of this
  // answer, since they depend on whether the built-in server can be reached.
  settings.ConfigDomain = "";
  s.app.SaveSettings(settings);
  got = s.app.FetchConfig("");
  ASSERT_TRUE(got);
  EXPECT_EQ(s.app.GetSettings().ConfigDomain, DefaultConfigDomain());
  // GetSettings has just reported the default, so it cannot tell whether the default was stored.
  // Only the raw text shows that the built-in domain was not written to the file.
  EXPECT_EQ(test::readAll(s.settingsPath).find(std::string(DefaultConfigDomain())),
            std::string::npos);
}

TEST(CustomRealmMethods, AddReplaceAndRemoveReachFileAndConfiguration) {
  Started s;
  ASSERT_TRUE(s.app.FetchConfig(unreachableBase()));  // the mock: one realm, "realm-mock"

  EXPECT_EQ(s.app.AddCustomRealm(realm("", "10.0.0.5", 28000, "A")),
            "Custom realm saved successfully");
  // The same host and port give the same id, so the second add takes the place of the first: one
  // entry remains, and its name is "B".
  EXPECT_EQ(s.app.AddCustomRealm(realm("", "10.0.0.5", 28000, "B")),
            "Custom realm saved successfully");
  UserSettings saved = s.saved();
  ASSERT_EQ(ids(saved.CustomRealms), std::vector<std::string>{"custom-10-0-0-5-28000"});
  EXPECT_EQ((*saved.CustomRealms)[0].Name, "B");
  EXPECT_TRUE((*saved.CustomRealms)[0].IsCustom);
  // Adding a realm also selects it.
  EXPECT_EQ(saved.SelectedRealm, "custom-10-0-0-5-28000");

  // A realm with a remote realm's id would be hidden behind it, with no way to remove it.
  const std::string clash = s.app.AddCustomRealm(realm("realm-mock", "h", 1));
  // The refusal must come before any change. The checks below find the configuration, the stored
  // list and the selection as they were after the second add.
  EXPECT_TRUE(clash.starts_with("Error saving custom realm: ")) << clash;
  EXPECT_NE(clash.find("realm-mock"), std::string::npos) << clash;
  {
    // The block gives mu back before the app is called again.
    std::lock_guard lock(s.app.mu);
    EXPECT_EQ(ids(s.app.remoteConfig->Realms),
              (std::vector<std::string>{"realm-mock", "custom-10-0-0-5-28000"}));
    EXPECT_FALSE((*s.app.remoteConfig->Realms)[0].IsCustom);
  }
  EXPECT_EQ(ids(s.saved().CustomRealms), (std::vector<std::string>{"custom-10-0-0-5-28000"}));
  EXPECT_EQ(s.saved().SelectedRealm, "custom-10-0-0-5-28000");
  // Selects the remote realm through a whole save, so that the removal below has a selection to
  // clear.
  s.app.SaveSettings([&] {
    UserSettings selected = s.app.GetSettings();
    selected.SelectedRealm = "realm-mock";
    return selected;
  }());

  // Removing an id no custom realm has still answers success, and a remote realm goes too.
  EXPECT_EQ(s.app.RemoveCustomRealm("realm-mock"), "Custom realm removed successfully");
  EXPECT_EQ(s.saved().SelectedRealm, "");
  EXPECT_EQ(s.app.RemoveCustomRealm("custom-10-0-0-5-28000"), "Custom realm removed successfully");
  // Once the last custom realm is gone the key is left out of the file, rather than written as an
  // empty list.
  EXPECT_EQ(test::readAll(s.settingsPath).find("custom_realms"), std::string::npos);
  std::lock_guard lock(s.app.mu);
  EXPECT_EQ(ids(s.app.remoteConfig->Realms), std::vector<std::string>{});
}

// The host becomes the game client's address option: only an address is stored.
TEST(CustomRealmMethods, AHostThatIsNoAddressIsRefused) {
  // The four hosts try a closing quote followed by another option, a leading blank, a leading dash
  // that would read as an option, and a terminal escape character. Each must be turned down before
  // anything is stored, so the list is still absent afterwards.
  Started s;
  ASSERT_TRUE(s.app.FetchConfig(unreachableBase()));
  for (const char* host : {"1.2.3.4\" -ExecCmds=\"quit", " 10.0.0.5", "-h", "h\x1b[2J"}) {
    const std::string answer = s.app.AddCustomRealm(realm("", host, 28000));
    EXPECT_TRUE(answer.starts_with("Error saving custom realm: the host ")) << answer;
  }
  EXPECT_FALSE(s.saved().CustomRealms.has_value());

  // The brackets of an IPv6 literal are taken off before storing, and the colons become dashes in
  // the id: "::1" turns into "--1", which gives "custom---1-28000".
  ASSERT_EQ(s.app.AddCustomRealm(realm("", "[::1]", 28000)), "Custom realm saved successfully");
  EXPECT_EQ(s.saved().CustomRealms, (std::vector<Realm>{[] {
              Realm stored = realm("custom---1-28000", "::1", 28000);
              stored.IsCustom = true;
              return stored;
            }()}));
}

// Realms saved whole by the page may carry no id; the one the configuration shows removes them
// for good, not only until the next refresh.
TEST(CustomRealmMethods, ARealmStoredWithoutIdIsRemovedByTheIdShown) {
  Started s;
  UserSettings settings = s.app.GetSettings();
  settings.CustomRealms = std::vector<Realm>{realm("", "::1", 28000, "No id")};
  ASSERT_EQ(s.app.SaveSettings(settings), "Settings saved successfully");
  const std::string base = unreachableBase();
  auto shown = s.app.FetchConfig(base);
  ASSERT_TRUE(shown);
  // The id is made up while the configuration is merged, and this one keeps the colons of the
  // host, unlike the id AddCustomRealm gives. Removal therefore has to match a stored realm
  // without id by the id shown here.
  ASSERT_EQ(ids(shown->Realms), (std::vector<std::string>{"realm-mock", "custom-::1-28000"}));

  EXPECT_EQ(s.app.RemoveCustomRealm("custom-::1-28000"), "Custom realm removed successfully");
  EXPECT_FALSE(s.saved().CustomRealms.has_value());
  // This fetch merges the stored realms anew, so the realm would come back here if it had only
  // been dropped from the configuration in memory.
  shown = s.app.FetchConfig(base);
  ASSERT_TRUE(shown);
  EXPECT_EQ(ids(shown->Realms), std::vector<std::string>{"realm-mock"});
}

// The folder "gone" does not exist and the app must not create it, so each save fails. The
// settings in memory still take the change, while the merged configuration is left alone.
TEST(CustomRealmMethods, AFailedSaveAnswersTheErrorAndKeepsTheChangeInMemory) {
  test::TempDir dir;
  test::ScriptedShell shell;
  App app{{}, dir / "gone/user_settings.json", /*singleInstancePort=*/0};
  app.startup(shell);
  ASSERT_TRUE(app.FetchConfig(""));
  const auto before = [&] {
    std::lock_guard lock(app.mu);
    return app.remoteConfig;
  }();

  const std::string added = app.AddCustomRealm(realm("", "10.0.0.5", 1));
  EXPECT_EQ(added.rfind("Error saving custom realm: ", 0), 0u) << added;
  // The answer must go on after the prefix, so that the page has a reason to show.
  EXPECT_GT(added.size(), std::string("Error saving custom realm: ").size());
  EXPECT_EQ(app.GetSettings().SelectedRealm, "custom-10-0-0-5-1");
  const std::string removed = app.RemoveCustomRealm("realm-mock");
  EXPECT_EQ(removed.rfind("Error removing custom realm: ", 0), 0u) << removed;
  std::lock_guard lock(app.mu);
  // These are shared pointers, so equality means the very same object: no new configuration was
  // put in its place, not even one with equal contents.
  EXPECT_EQ(app.remoteConfig, before);  // neither re-merged nor filtered
  EXPECT_FALSE(std::filesystem::exists(dir / "gone"));
}

#ifndef _WIN32  // a file size limit is a POSIX resource limit
// A write that fails half-way (a file-size limit stands in for a full disk) leaves the file
// that was there, byte for byte, and nothing beside it.
TEST(CustomRealmMethods, AFailedSaveLeavesTheFileAsItWas) {
  Started s;
  ASSERT_EQ(s.app.AddCustomRealm(realm("", "10.0.0.1", 1, "Kept")),
            "Custom realm saved successfully");
  const std::string before = test::readAll(s.settingsPath);

  // By default SIGXFSZ ends the process when a write passes the limit. Ignored, it lets the write
  // fail with an error the app can answer with.
  auto* const previousHandler = std::signal(SIGXFSZ, SIG_IGN);
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
  rlimit tiny = saved;
  // Only the soft limit goes down. The hard limit stays, so the process may raise the soft one
  // again afterwards. Sixteen bytes are too few for the settings, so the write breaks off
  // part-way.
  tiny.rlim_cur = 16;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &tiny), 0);
  const std::string added = s.app.AddCustomRealm(realm("", "10.0.0.2", 2, "Lost"));
  const std::string removed = s.app.RemoveCustomRealm("custom-10-0-0-1-1");
  // The limit holds for the whole process, so it is lifted before the expectations, whose own
  // output may go to a file.
  setrlimit(RLIMIT_FSIZE, &saved);
  std::signal(SIGXFSZ, previousHandler);

  EXPECT_TRUE(added.starts_with("Error saving custom realm: ")) << added;
  EXPECT_TRUE(removed.starts_with("Error removing custom realm: ")) << removed;
  EXPECT_EQ(test::readAll(s.settingsPath), before);
  const auto entries = std::distance(std::filesystem::directory_iterator(s.dir.path()),
                                     std::filesystem::directory_iterator());
  EXPECT_EQ(entries, 1);
}
#endif

// Each add reads the settings, changes them and writes them back. If two could overlap, the later
// write would drop the earlier realm. The sixteen hosts differ, so no add replaces another and the
// file must hold all sixteen.
TEST(CustomRealmMethods, AddsAtTheSameMomentAllSurvive) {
  Started s;
  constexpr int kAdds = 16;
  std::vector<std::thread> threads;
  for (int i = 0; i < kAdds; ++i) {
    threads.emplace_back(
        [&s, i] { s.app.AddCustomRealm(realm("", "10.0.0." + std::to_string(i), 1)); });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(s.saved().CustomRealms->size(), size_t{kAdds});
}

TEST(RealmPings, OneMapEntryPerIdWhenAllProbesHaveEnded) {
  test::AcceptingPort up;
  test::AcceptingPort upV6("::1");
  test::BlackHolePort hole;
  const int64_t closed = test::closedPort();
  const std::string upName = "localhost:" + std::to_string(up.port());
  // Each entry is a different way to succeed or fail. 65536 + up.port() would become the open port
  // again if it were cut to 16 bits, so it shows that the range is checked first.
  const std::vector<Realm> realms = {
      realm("up", "127.0.0.1", up.port()),
      realm("v6", "::1", upV6.port()),
      realm("by-name", "localhost", up.port()),
      realm("closed", "127.0.0.1", closed),
      realm("hole", "127.0.0.1", hole.port()),
      realm("no-host", "", up.port()),
      realm("port-0", "127.0.0.1", 0),
      realm("port-negative", "127.0.0.1", -1),
      realm("port-too-big", "127.0.0.1", 65536 + up.port()),
      realm("name-with-port", upName, up.port()),  // bracketed like an IPv6 literal: no such host
      // The probe that ends last decides: the black hole, though listed first.
      realm("twice", "127.0.0.1", hole.port()),
      realm("twice", "127.0.0.1", up.port()),
  };
  Started s;
  const auto pings = s.app.GetRealmsPings(realms);
  const std::map<std::string, bool> reachable = {
      {"up", true},
      {"v6", true},
      {"by-name", true},
      {"closed", false},
      {"hole", false},
      {"no-host", false},
      {"port-0", false},
      {"port-negative", false},
      {"port-too-big", false},
      {"name-with-port", false},
      {"twice", false},
  };
  // Twelve realms give eleven entries, because "twice" is listed two times under one id.
  ASSERT_EQ(pings.size(), reachable.size());
  for (const auto& [id, yes] : reachable) {
    ASSERT_TRUE(pings.contains(id)) << id;
    // A reachable realm may answer in less than the smallest unit, so 0 counts as reachable and
    // only -1 means failure.
    if (yes) {
      EXPECT_GE(pings.at(id), 0) << id;
    } else {
      EXPECT_EQ(pings.at(id), -1) << id;
    }
  }
  EXPECT_GE(up.accepted() + upV6.accepted(), 1);
}

TEST(RealmPings, SingleProbesAndTheEmptyList) {
  test::AcceptingPort up;
  Started s;
  EXPECT_GE(s.app.PingRealm("127.0.0.1", up.port()), 0);
  EXPECT_EQ(s.app.PingRealm("", up.port()), -1);
  EXPECT_EQ(s.app.PingRealm(" 127.0.0.1", 0), -1);
  EXPECT_EQ(s.app.PingRealm("127.0.0.1", test::closedPort()), -1);
  for (const auto& b : s.app.bindings()) {
    if (b.name == "GetRealmsPings") {
      // The outer array holds the arguments and the inner one is the empty realm list. The page
      // must get an empty object for it, not null.
      auto answer = b.handler(json::Value::parse("[[]]"));
      ASSERT_TRUE(answer);
      EXPECT_EQ(*answer, "{}");
    }
  }
}

}  // namespace
}  // namespace zv
