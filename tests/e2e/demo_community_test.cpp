// The whole launcher against the demo community: the real executable with its embedded page
// and back end, a player's folder beside it, and zv-demo-community serving the site, driven
// through the page the way a player uses it.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <regex>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "config/settings_store.h"
#include "e2e/harness/process.h"
#include "e2e/harness/window.h"
#include "support/demo_server.h"
#include "support/temp_dir.h"

namespace zv::e2e {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Every file below `folder` by its path relative to it, with its content.
std::map<std::string, std::string> filesBelow(const fs::path& folder) {
  std::map<std::string, std::string> files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    if (entry.is_regular_file()) {
      files[fs::relative(entry.path(), folder).string()] = test::readAll(entry.path().string());
    }
  }
  return files;
}

// Keeps a picture of the page for whoever reads the test's results.
void keepScreenshot(Window& w, const std::string& name) {
  fs::create_directories(ZV_E2E_ARTIFACTS);
  const std::string path = std::string(ZV_E2E_ARTIFACTS) + "/" + name + ".png";
  if (auto ok = w.screenshot(path); !ok) ADD_FAILURE() << ok.error().message;
}

// The progress line once a patch run has ended, with its status: "ready: ..." or "error: ...".
// The page starts out "ready" too, before any run, so a ready line counts only with a run's
// closing words.
Result<Json> patchEnd(Window& w) {
  return w.waitFor(R"((() => {
    const status = document.querySelector('[data-testid="patch-status"]')?.textContent;
    const message = document.querySelector('[data-testid="patch-message"]')?.textContent ?? '';
    const ended = status === 'error' ||
      (status === 'ready' && (/^Game (is ready|patched)/.test(message) ||
                              message === 'Your game is up to date!'));
    return ended && `${status}: ${message}`;
  })())",
                   60000);
}

// The realm selector's entries once every realm has been measured.
Result<Json> measuredRealms(Window& w, size_t count) {
  return w.waitFor(R"((() => {
    const entries = [...document.querySelectorAll('section[aria-label="Game State"] select option')]
      .map((o) => o.textContent).filter((t) => / \d+ms$| \| Off$/.test(t));
    return entries.length === )" +
                   std::to_string(count) + R"( && entries;
  })())");
}

// Sets a form field the way typing does, so React sees the change.
constexpr char kFillScript[] = R"(
  const [fields] = arguments;
  for (const [selector, value] of Object.entries(fields)) {
    const field = document.querySelector(selector);
    const proto = field instanceof HTMLSelectElement ? HTMLSelectElement.prototype
                                                     : HTMLInputElement.prototype;
    Object.getOwnPropertyDescriptor(proto, 'value').set.call(field, value);
    field.dispatchEvent(new Event('input', { bubbles: true }));
    field.dispatchEvent(new Event('change', { bubbles: true }));
  }
)";

// The demo community every test shares: its server, builds and site, written once.
struct Community {
  Community() {
    fs::create_directories(dir.path() / "site");
    auto started = test::DemoServer::start({ZV_DEMO_SERVER, dir / "site", 2, {}});
    if (!started) {
      error = started.error().message;
      return;
    }
    server = std::move(*started);
    const std::string command = fmt::format(
        "'{}' --out '{}' --cli '{}' --port {} --realm-port {} --realm-port {}", ZV_MAKE_DEMO_SITE,
        dir.str(), ZV_CLI, server->port(), server->realmPorts()[0], server->realmPorts()[1]);
    if (std::system(command.c_str()) != 0) error = "make-demo-site failed: " + command;
  }
  std::string site() const { return dir / "site"; }
  fs::path newBuild() const { return dir.path() / "builds/new"; }

  test::TempDir dir;
  std::unique_ptr<test::DemoServer> server;
  std::string error;
};

// A player's launcher folder: the executable, its settings file and a copy of the demo game.
struct Player {
  Player(const Community& community, const std::string& domain) {
    // The settings file lies beside the executable, so each player has a launcher of its own.
    std::error_code linked;
    fs::create_hard_link(ZV_LAUNCHER, launcher(), linked);
    if (linked) fs::copy_file(ZV_LAUNCHER, launcher());
    fs::copy(community.dir.path() / "game", game(), fs::copy_options::recursive);
    UserSettings settings = DefaultUserSettings();
    settings.ConfigDomain = domain;
    settings.GameDirectory = game();
    settings.SelectedRealm = "demo-ashgate";
    EXPECT_TRUE(saveUserSettingsTo(settingsPath(), settings));
  }
  std::string launcher() const { return dir / "zv-launcher"; }
  std::string settingsPath() const { return dir / "user_settings.json"; }
  std::string game() const { return dir / "game"; }
  std::string channelFlag() const { return "--single-instance-port=" + std::to_string(channel); }

  std::unique_ptr<Window> open() const {
    auto w = Window::open(launcher(), {channelFlag()});
    if (!w) ADD_FAILURE() << w.error().message;
    return w ? std::move(*w) : nullptr;
  }

  test::TempDir dir;
  int channel = freePort();
};

class DemoCommunityE2E : public testing::Test {
 protected:
  static void SetUpTestSuite() { community_ = new Community(); }
  static void TearDownTestSuite() {
    delete community_;
    community_ = nullptr;
  }
  void SetUp() override { ASSERT_EQ(community_->error, ""); }

  static Community* community_;
};
Community* DemoCommunityE2E::community_ = nullptr;

// The demo reaches nothing beyond this machine: every realm it lists, the unreachable one too,
// is on loopback.
TEST_F(DemoCommunityE2E, EveryRealmOfTheSiteLiesOnLoopback) {
  const Json config = Json::parse(test::readAll(community_->dir / "site/files/server/config.json"));
  ASSERT_EQ(config["realms"].size(), 4u);
  for (const auto& realm : config["realms"]) {
    EXPECT_TRUE(realm["host"].get<std::string>().starts_with("127.")) << realm.dump();
  }
}

TEST_F(DemoCommunityE2E, FirstStartShowsTheCommunityRepairsTheGameAndPlays) {
  const Community& c = *community_;
  Player player(c, c.server->origin());
  {
    auto w = player.open();
    ASSERT_TRUE(w);
    auto ended = patchEnd(*w);
    ASSERT_TRUE(ended) << ended.error().message;
    EXPECT_EQ(*ended, "ready: Game patched successfully! Ready to play.");

    auto shown = w->run(R"(return {
      version: document.querySelector('[data-testid="launcher-version"]').textContent,
      text: document.body.innerText };)");
    ASSERT_TRUE(shown) << shown.error().message;
    EXPECT_EQ((*shown)["version"], "0.1.11");
    for (const char* title :
         {"Welcome to the demo community", "Double renown weekend", "Client build 0.28.01.98479"}) {
      EXPECT_NE((*shown)["text"].get<std::string>().find(title), std::string::npos) << title;
    }

    // Reachable realms show milliseconds; the one nobody can reach shows as off.
    auto realms = measuredRealms(*w, 4);
    ASSERT_TRUE(realms) << realms.error().message;
    const std::regex measured(R"((Ashgate \(EU\)|Lowmarsh \(NA\)|Kestrel Reach \(ASIA\)) \d+ms)");
    for (size_t i = 0; i < 3; ++i) {
      EXPECT_TRUE(std::regex_match((*realms)[i].get<std::string>(), measured)) << (*realms)[i];
    }
    EXPECT_EQ((*realms)[3], "Sunken Vault (EU) | Off");
    keepScreenshot(*w, "first-start-patched");

    // PLAY starts the client with the chosen realm's address and port and the player's display.
    auto chosen =
        w->run(kFillScript,
               Json::array({{{"section[aria-label=\"Game State\"] select", "demo-lowmarsh"}}}));
    ASSERT_TRUE(chosen) << chosen.error().message;
    ASSERT_TRUE(w->run("document.querySelector('[data-testid=\"play-button\"]').click();"));
    auto launched = w->waitFor(
        "document.querySelector('[data-testid=\"patch-message\"]').textContent === "
        "'Game launched successfully!'");
    EXPECT_TRUE(launched) << launched.error().message;
    const std::string record = player.game() + "/binaries/launch_command_line.txt";
    for (int i = 0; i < 100 && !fs::exists(record); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_EQ(test::readAll(record),
              fmt::format("-game -log -OVERRIDEYAKAADDRESS -YAKAADDRESS=127.0.0.1 -YAKAPORT={} "
                          "-seekfreeloading -nosplash -nomoviestartup -windowed -resX=1280 "
                          "-resY=720\n",
                          c.server->realmPorts()[0]));
    keepScreenshot(*w, "game-launched");
  }

  // Every file of the new build is in the game folder, byte for byte.
  for (const auto& [path, content] : filesBelow(c.newBuild())) {
    EXPECT_EQ(test::readAll(player.game() + "/" + path), content) << path;
  }

  // A second start finds nothing to repair.
  auto w = player.open();
  ASSERT_TRUE(w);
  auto again = patchEnd(*w);
  ASSERT_TRUE(again) << again.error().message;
  EXPECT_EQ(*again, "ready: Your game is up to date!");
  keepScreenshot(*w, "second-start-up-to-date");
}

TEST_F(DemoCommunityE2E, DownloadCutByTheServerLeavesTheFileAsItWasAndTheNextRunRepairsIt) {
  const Community& c = *community_;
  auto cutting =
      test::DemoServer::start({ZV_DEMO_SERVER, c.site(), 0, {"--break-after", "100000"}});
  ASSERT_TRUE(cutting) << cutting.error().message;
  Player player(c, (*cutting)->origin());
  const auto before = filesBelow(player.game());

  auto w = player.open();
  ASSERT_TRUE(w);
  auto ended = patchEnd(*w);
  ASSERT_TRUE(ended) << ended.error().message;
  EXPECT_TRUE(ended->get<std::string>().starts_with("error: ")) << *ended;
  keepScreenshot(*w, "download-cut");

  // The damaged library's delta no longer fits, so its whole download was the one cut.
  const auto after = filesBelow(player.game());
  EXPECT_EQ(after.at("binaries/zvrender.dll"), before.at("binaries/zvrender.dll"));
  for (const auto& [path, content] : after) {
    EXPECT_FALSE(path.ends_with(".tmp")) << path;
    EXPECT_TRUE(before.contains(path) || path.ends_with(".bak")) << "left behind: " << path;
  }

  // The next run, against a server that sends whole files, repairs it.
  auto rerun = w->runAsync(R"(
    const [domain, done] = arguments;
    (async () => {
      const settings = await window.zv.App.GetSettings();
      await window.zv.App.SaveSettings({ ...settings, config_domain: domain });
      return window.zv.App.StartPatching();
    })().then(done, (e) => done(String(e)));
  )",
                           Json::array({c.server->origin()}));
  ASSERT_TRUE(rerun) << rerun.error().message;
  auto repaired = w->waitFor(
      "document.querySelector('[data-testid=\"patch-message\"]').textContent === "
      "'Game patched successfully! Ready to play.'",
      60000);
  ASSERT_TRUE(repaired) << repaired.error().message;
  for (const auto& [path, content] : filesBelow(c.newBuild())) {
    EXPECT_EQ(test::readAll(player.game() + "/" + path), content) << path;
  }
}

TEST_F(DemoCommunityE2E, SavingAnotherDomainInTheSettingsReloadsNewsAndRealmsFromIt) {
  const Community& c = *community_;
  test::TempDir otherSite;
  fs::create_directories(otherSite.path() / "files/server");
  auto other = test::DemoServer::start({ZV_DEMO_SERVER, otherSite.str(), 0, {}});
  ASSERT_TRUE(other) << other.error().message;
  test::writeAll(otherSite / "files/server/config.json", fmt::format(R"({{
    "launcher": {{}},
    "realms": [{{"id": "far-shore", "name": "Far Shore", "host": "127.0.0.1", "port": {},
                "status": "online", "region": "NA"}}],
    "news": [{{"id": "n1", "title": "News from the second community", "category": "Update",
              "date": "December 1, 2026", "summary": "Served by another community."}}]
  }})",
                                                                     (*other)->port()));

  Player player(c, c.server->origin());
  auto w = player.open();
  ASSERT_TRUE(w);
  ASSERT_TRUE(patchEnd(*w));

  auto opened = w->run("document.querySelector('[data-testid=\"options-button\"]').click();");
  ASSERT_TRUE(opened) << opened.error().message;
  ASSERT_TRUE(w->waitFor("!!document.querySelector('#config-domain')"));
  auto filled = w->run(kFillScript, Json::array({{{"#config-domain", (*other)->origin()}}}));
  ASSERT_TRUE(filled) << filled.error().message;
  auto saved = w->run(
      "document.querySelector('[data-testid=\"settings-dialog\"] button[type=submit]').click();");
  ASSERT_TRUE(saved) << saved.error().message;

  auto reloaded = w->waitFor(
      "document.body.innerText.includes('News from the second community') && "
      "!document.body.innerText.includes('Welcome to the demo community') && "
      "[...document.querySelectorAll('section[aria-label=\"Game State\"] option')]"
      ".map((o) => o.textContent).join('|')");
  ASSERT_TRUE(reloaded) << reloaded.error().message;
  EXPECT_NE(reloaded->get<std::string>().find("Far Shore (NA)"), std::string::npos) << *reloaded;
  EXPECT_EQ(loadUserSettingsFrom(player.settingsPath()).ConfigDomain, (*other)->origin());
  // The realm selected on the first community is not on this one: the list names the realm
  // the strip shows, not a blank entry.
  auto shown = w->waitFor(R"((() => {
    const list = document.querySelector('section[aria-label="Game State"] select');
    const strip = document.querySelector('[data-testid="realm-strip"] .realm-strip-name');
    const chosen = list?.selectedOptions[0]?.textContent ?? '';
    return chosen.startsWith(strip?.textContent + ' (') && `${list.value}|${chosen}`;
  })())");
  ASSERT_TRUE(shown) << shown.error().message;
  EXPECT_TRUE(shown->get<std::string>().starts_with("far-shore|Far Shore (NA)")) << *shown;
  keepScreenshot(*w, "settings-other-domain");
}

// With the community unreachable the launcher shows its built-in realm in place of the
// player's; a save then keeps the player's realm, which is selected again once the community
// answers.
TEST_F(DemoCommunityE2E, ASaveWhileTheCommunityIsUnreachableKeepsThePlayersRealm) {
  const Community& c = *community_;
  const int port = freePort();
  Player player(c, fmt::format("http://127.0.0.1:{}", port));
  auto w = player.open();
  ASSERT_TRUE(w);
  constexpr char kSelected[] = R"((() => {
    const list = document.querySelector('section[aria-label="Game State"] select');
    return list && `${list.value}|${list.selectedOptions[0]?.textContent}`;
  })())";
  auto builtIn = w->waitFor(std::string(kSelected) + "?.startsWith('realm-mock|')");
  ASSERT_TRUE(builtIn) << builtIn.error().message;

  ASSERT_TRUE(w->run("document.querySelector('[data-testid=\"options-button\"]').click();"));
  ASSERT_TRUE(w->waitFor("!!document.querySelector('[data-testid=\"settings-dialog\"]')"));
  ASSERT_TRUE(w->run(
      "document.querySelector('[data-testid=\"settings-dialog\"] input[type=checkbox]').click();"
      "document.querySelector('[data-testid=\"settings-dialog\"] button[type=submit]').click();"));
  UserSettings stored = loadUserSettingsFrom(player.settingsPath());
  for (int i = 0; i < 100 && stored.Windowed; ++i) {
    std::this_thread::sleep_for(50ms);
    stored = loadUserSettingsFrom(player.settingsPath());
  }
  EXPECT_FALSE(stored.Windowed);
  EXPECT_EQ(stored.SelectedRealm, "demo-ashgate");
  keepScreenshot(*w, "saved-while-unreachable");

  auto back = test::DemoServer::start({ZV_DEMO_SERVER, c.site(), 0, {}, port});
  ASSERT_TRUE(back) << back.error().message;
  ASSERT_TRUE(w->click("button[aria-label^=\"Refresh Config & Realms\"]"));
  auto selected = w->waitFor(std::string(kSelected) + "?.startsWith('demo-ashgate|Ashgate (EU)')");
  EXPECT_TRUE(selected) << selected.error().message;
  EXPECT_EQ(loadUserSettingsFrom(player.settingsPath()).SelectedRealm, "demo-ashgate");
  keepScreenshot(*w, "community-back");
}

TEST_F(DemoCommunityE2E, CustomRealmStaysAfterARestartAndALinkFromASecondStartFillsTheDialog) {
  const Community& c = *community_;
  Player player(c, c.server->origin());
  const std::string realmPort = std::to_string(c.server->realmPorts()[0]);
  {
    auto w = player.open();
    ASSERT_TRUE(w);
    ASSERT_TRUE(patchEnd(*w));
    ASSERT_TRUE(w->run("document.querySelector('[data-testid=\"add-realm\"]').click();"));
    ASSERT_TRUE(w->waitFor("!!document.querySelector('#realm-host')"));
    auto filled = w->run(kFillScript, Json::array({{{"#realm-name", "Basement Realm"},
                                                    {"#realm-host", "127.0.0.1"},
                                                    {"#realm-port", realmPort},
                                                    {"#realm-region", "EU"}}}));
    ASSERT_TRUE(filled) << filled.error().message;
    ASSERT_TRUE(w->run(
        "document.querySelector('[data-testid=\"realm-dialog\"] button[type=submit]').click();"));
    auto selected = w->waitFor(
        "(() => { const s = document.querySelector('section[aria-label=\"Game State\"] select');"
        " return s && s.selectedOptions[0]?.textContent.startsWith('[--] Basement Realm (EU)')"
        " && s.value; })()");
    ASSERT_TRUE(selected) << selected.error().message;
    EXPECT_EQ(*selected, "custom-127-0-0-1-" + realmPort);
    keepScreenshot(*w, "custom-realm-added");
  }

  auto w = player.open();
  ASSERT_TRUE(w);
  auto kept = w->waitFor(
      "[...document.querySelectorAll('section[aria-label=\"Game State\"] option')]"
      ".some((o) => o.textContent.startsWith('[--] Basement Realm (EU)'))");
  EXPECT_TRUE(kept) << kept.error().message;

  // A second start with a link hands it to the running launcher and ends.
  Spawn linked;
  // The link comes first, or it is no link.
  linked.argv = {player.launcher(), "zv-emu-launcher://127.3.0.7:27015?name=Linked%20Realm",
                 player.channelFlag()};
  auto second = Process::start(linked);
  ASSERT_TRUE(second) << second.error().message;
  for (int i = 0; i < 200 && second->running(); ++i) std::this_thread::sleep_for(50ms);
  EXPECT_FALSE(second->running());
  auto dialog = w->waitFor(R"((() => {
    const value = (id) => document.querySelector(id)?.value;
    return document.querySelector('[data-testid="realm-dialog"]') && value('#realm-host') &&
      [value('#realm-name'), value('#realm-host'), value('#realm-port')];
  })())");
  ASSERT_TRUE(dialog) << dialog.error().message;
  EXPECT_EQ(*dialog, Json::array({"Linked Realm", "127.3.0.7", "27015"}));
  keepScreenshot(*w, "deeplink-dialog");
}

}  // namespace
}  // namespace zv::e2e
