// The real window, page, bridge and App under Xvfb, driven through WebKitWebDriver.
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "config/json_forms.h"
#include "config/settings_store.h"
#include "e2e/harness/install.h"
#include "e2e/harness/window.h"
#include "support/fault_server.h"

namespace zv::e2e {
namespace {

// Opens the window host with its settings file in the window's scratch folder, holding the
// defaults with a loopback configuration domain where nothing answers.
std::unique_ptr<Window> openHost(std::string* settingsPath = nullptr,
                                 UserSettings* initial = nullptr) {
  static test::TempDir settingsDir;
  const std::string path =
      settingsDir /
      (std::string(testing::UnitTest::GetInstance()->current_test_info()->name()) + ".json");
  if (settingsPath) *settingsPath = path;
  UserSettings settings = DefaultUserSettings();
  settings.ConfigDomain = silentDomain();
  EXPECT_TRUE(saveUserSettingsTo(path, settings));
  if (initial) *initial = settings;
  auto w = Window::open(ZV_WINDOW_HOST, {"--settings=" + path});
  if (!w) ADD_FAILURE() << w.error().message;
  return w ? std::move(*w) : nullptr;
}

// Calls a bound method from the page; the settled promise as {ok, value} or {ok, error}.
Result<Json> callFromPage(Window& w, const std::string& method, const Json& args) {
  return w.runAsync(R"(
    const [method, args, done] = arguments;
    window.zv.App[method](...args).then(
      (value) => done({ ok: true, value: value === undefined ? '<none>' : value }),
      (error) => done({ ok: false, error: String(error && error.message) }));
  )",
                    Json::array({method, args}));
}

TEST(WindowE2E, BoundCallRoundTripsRecordsBothWays) {
  std::string settingsPath;
  auto w = openHost(&settingsPath);
  ASSERT_TRUE(w);

  // Texts that JSON and script quoting get wrong: markup, quotes, a line separator, non-ASCII.
  const Json sent = {{"config_domain", "http://127.0.0.1:8088/<a>&\"b\""},
                     {"game_directory", "C:\\Games\\Zentrovane \u2028 \u00e9\u6f22"},
                     {"selected_realm", "custom-127-0-0-5-901"},
                     {"windowed", false},
                     {"resolution_x", 2560},
                     {"resolution_y", 1440},
                     {"language", "DE"},
                     {"custom_realms", Json::array({{{"id", "custom-127-0-0-5-901"},
                                                     {"name", "My Realm"},
                                                     {"host", "127.0.0.5"},
                                                     {"port", 901},
                                                     {"status", "online"},
                                                     {"region", "Custom"},
                                                     {"is_custom", true}}})}};
  // The page's start-up asks for the configuration of the domain it read, which stores that
  // domain again: once the page shows a configuration that has happened, and cannot land on
  // top of the save below.
  auto started = w->waitFor("performance.getEntriesByName('zv:painted').length > 0");
  ASSERT_TRUE(started) << started.error().message;
  auto saved = callFromPage(*w, "SaveSettings", Json::array({sent}));
  ASSERT_TRUE(saved) << saved.error().message;
  EXPECT_EQ((*saved)["value"], "Settings saved successfully");

  auto got = callFromPage(*w, "GetSettings", Json::array());
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ((*got)["value"], sent);
  EXPECT_EQ(Json::parse(json::encode(loadUserSettingsFrom(settingsPath))), sent);

  auto version = callFromPage(*w, "GetLauncherVersion", Json::array());
  ASSERT_TRUE(version) << version.error().message;
  EXPECT_EQ((*version)["value"], "0.1.11");

  auto none = callFromPage(*w, "ConsumePendingDeeplink", Json::array());
  ASSERT_TRUE(none) << none.error().message;
  EXPECT_TRUE((*none)["value"].is_null());
}

TEST(WindowE2E, UnreadableArgumentsRejectTheCallBeforeItRuns) {
  std::string settingsPath;
  UserSettings initial;
  auto w = openHost(&settingsPath, &initial);
  ASSERT_TRUE(w);
  const struct {
    const char* method;
    Json args;
    const char* error;
  } cases[] = {
      {"SaveSettings", Json::array({"not a record"}), "SaveSettings: argument 1: "},
      {"SaveSettings", Json::array({{{"windowed", "yes"}}}), "UserSettings.windowed"},
      {"ShowMessageDialog", Json::array({"error", 7, "message"}), "ShowMessageDialog: argument 2"},
      {"PingRealm", Json::array({"127.0.0.5", 1.5}), "PingRealm: argument 2"},
      {"GetRealmsPings", Json::array({Json::array({"realm"})}), "GetRealmsPings: argument 1"},
      {"GetSettings", Json::array({1}), "GetSettings takes 0 arguments, got 1"},
      {"ShowQuestionDialog", Json::array({"title"}), "takes 2 arguments, got 1"},
      {"NoSuchMethod", Json::array(), "no bound method"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.method) + " " + c.args.dump());
    Result<Json> answer;
    if (std::string(c.method) == "NoSuchMethod") {
      // Not in the table, so the bridge has no function for it: post the call by hand.
      answer = w->runAsync(R"(
        const done = arguments[arguments.length - 1];
        window.zv.__shell.__bind(['NoSuchMethod']);
        window.zv.App.NoSuchMethod().then(
          () => done({ ok: true }), (e) => done({ ok: false, error: String(e.message) }));
      )");
    } else {
      answer = callFromPage(*w, c.method, c.args);
    }
    ASSERT_TRUE(answer) << answer.error().message;
    EXPECT_FALSE((*answer)["ok"].get<bool>());
    EXPECT_NE((*answer)["error"].get<std::string>().find(c.error), std::string::npos)
        << (*answer)["error"];
  }
  // No refused SaveSettings touched the file or the live record. The page's own start-up may
  // have written the file when it fetched the configuration, with the settings unchanged.
  EXPECT_EQ(Json::parse(json::encode(loadUserSettingsFrom(settingsPath))), json::toJson(initial));
  auto got = callFromPage(*w, "GetSettings", Json::array());
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ((*got)["value"], json::toJson(initial));
}

TEST(WindowE2E, EventFromWorkerThreadReachesPageHandler) {
  auto w = openHost();
  ASSERT_TRUE(w);
  const Json realm = {{"id", "custom-127-0-0-5-901"},
                      {"name", "<b>Realm</b> & co"},
                      {"host", "127.0.0.5"},
                      {"port", 901},
                      {"status", "online"},
                      {"region", "Custom"},
                      {"is_custom", true}};
  // A failing handler does not keep the event from the next one; an unsubscribed one hears
  // nothing.
  auto got = w->runAsync(R"(
    const [realm, done] = arguments;
    const heard = [];
    window.zv.runtime.on('deeplink:received', () => { throw new Error('handler fails'); });
    const gone = window.zv.runtime.on('deeplink:received', () => heard.push('unsubscribed'));
    gone();
    const off = window.zv.runtime.on('deeplink:received', (payload) => {
      off();
      done({ payload, heard });
    });
    window.zv.App.EmitRealm(realm);
  )",
                         Json::array({realm}));
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ((*got)["payload"], realm);
  EXPECT_EQ((*got)["heard"], Json::array());
}

TEST(WindowE2E, EventFloodArrivesWholeAndInOrderWhileCallsStillAnswer) {
  auto w = openHost();
  ASSERT_TRUE(w);
  constexpr int kEvents = 20000;
  // The page starts a patch run of its own as it loads; its last event must not land in the
  // middle of the flood or after it.
  auto settled = w->waitFor(
      "['ready', 'error'].includes(document.querySelector('[data-testid=\"patch-status\"]')"
      ".textContent) && document.querySelector('[data-testid=\"patch-message\"]').textContent "
      "!== 'Your version is up to date.'");
  ASSERT_TRUE(settled) << settled.error().message;
  // One bound call goes out when the first event arrives; it must be answered while the flood
  // is being delivered, and every event must reach the handler once, in order.
  auto got = w->runAsync(R"(
    const [n, done] = arguments;
    const seen = [];
    let answeredAfter = -1;
    let callMs = -1;
    let finished = false;
    const finish = () => {
      if (finished || seen.length < n || answeredAfter < 0) return;
      finished = true;
      off();
      let inOrder = true;
      for (let i = 0; i < seen.length; i++) if (seen[i] !== i) { inOrder = false; break; }
      done({ count: seen.length, inOrder, answeredAfter, callMs });
    };
    const off = window.zv.runtime.on('patch_progress', (p) => {
      if (!p.message.startsWith('event ')) return;
      seen.push(p.files_completed);
      if (seen.length === 1) {
        const started = performance.now();
        window.zv.App.GetLauncherVersion().then(() => {
          callMs = performance.now() - started;
          answeredAfter = seen.length;
          finish();
        });
      }
      finish();
    });
    window.zv.App.EmitProgress(n);
  )",
                         Json::array({kEvents}));
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ((*got)["count"], kEvents);
  EXPECT_TRUE((*got)["inOrder"].get<bool>());
  // Observation only: how far the flood had got when the answer came, and how long it took.
  std::cout << "bound call answered after " << (*got)["answeredAfter"] << " of " << kEvents
            << " events, in " << (*got)["callMs"] << " ms\n";

  // The page's own progress view ends on the last event.
  auto shown = w->waitFor(
      "document.querySelector('[data-testid=\"patch-message\"]').textContent === 'event 19999'");
  EXPECT_TRUE(shown) << shown.error().message;
}

TEST(WindowE2E, PageFetchReachesHttpServer) {
  httplib::Server server;
  server.Get("/files/server/config.json", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Access-Control-Allow-Origin", "*");
    res.set_content(R"({"game_default_args":"-game -log","realms":[]})", "application/json");
  });
  const int port = server.bind_to_any_port("127.0.0.1");
  std::thread serving([&] { server.listen_after_bind(); });
  while (!server.is_running()) std::this_thread::yield();

  auto w = openHost();
  if (w) {
    auto got = w->runAsync(
        R"(
      const [url, done] = arguments;
      fetch(url).then((r) => r.json()).then(
        (body) => done({ ok: true, body }), (e) => done({ ok: false, error: String(e) }));
    )",
        Json::array({"http://127.0.0.1:" + std::to_string(port) + "/files/server/config.json"}));
    EXPECT_TRUE(got) << got.error().message;
    if (got) {
      EXPECT_TRUE((*got)["ok"].get<bool>()) << got->dump();
      EXPECT_EQ((*got)["body"]["game_default_args"], "-game -log");
    }
  }
  w.reset();  // the page's keep-alive connection ends with it
  server.stop();
  serving.join();
}

// The frameless window keeps its page (and with it the close button): links, scripts and new
// windows that lead elsewhere are refused, and web addresses open in the system browser.
TEST(WindowE2E, PageStaysOnItselfAndWebAddressesOpenOutside) {
  test::FaultServer server;
  server.serve("/away", "<title>away</title>");
  auto w = openHost();
  ASSERT_TRUE(w);
  // Links as the page could hold them, clicked as a player would.
  auto added = w->run(R"(
    const [base] = arguments;
    for (const [id, href, target] of [['file', 'file:///etc/hostname', ''],
                                       ['data', 'data:text/html,<b>new</b>', '_blank'],
                                       ['self', 'zv://app/index.html', '_blank'],
                                       ['web', base + '/popup', '_blank']]) {
      const a = document.createElement('a');
      Object.assign(a, { id, href, target, textContent: id });
      a.style = 'position:fixed;top:0;left:0;z-index:99999;display:block;padding:20px';
      document.body.prepend(a);
    }
  )",
                      Json::array({server.base()}));
  ASSERT_TRUE(added) << added.error().message;
  for (const char* id : {"#file", "#data", "#self", "#web"}) {
    auto clicked = w->click(id);
    EXPECT_TRUE(clicked) << id << ": " << clicked.error().message;
    (void)w->run("document.querySelector(arguments[0]).remove();", Json::array({id}));
  }
  // And scripts that would lead the window away.
  for (const std::string script :
       {"location.href = 'about:blank';", "location.assign(arguments[0] + '/away');"}) {
    auto ran = w->run(script, Json::array({server.base()}));
    EXPECT_TRUE(ran) << script << ": " << ran.error().message;
  }
  // The web addresses reach the stand-in browser; by then the others have been decided too.
  for (int i = 0; i < 100 && w->openedURLs().size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_EQ(w->openedURLs(), (std::vector<std::string>{server.url("/popup"), server.url("/away")}));
  auto where = w->run("return location.href;");
  ASSERT_TRUE(where) << where.error().message;
  EXPECT_EQ(*where, "zv://app/index.html");
  auto version = callFromPage(*w, "GetLauncherVersion", Json::array());
  ASSERT_TRUE(version) << version.error().message;
  EXPECT_TRUE((*version)["ok"].get<bool>()) << version->dump();
  EXPECT_EQ(server.hits("/away") + server.hits("/popup"), 0);
}

TEST(LauncherE2E, OpensOnTheEmbeddedPage) {
  // A port of its own: 48123 belongs to a launcher the player runs.
  test::TempDir folder;
  auto launcher = installLauncher(ZV_LAUNCHER, folder.path());
  ASSERT_TRUE(launcher) << launcher.error().message;
  auto w = Window::open(*launcher, {"--single-instance-port=" + std::to_string(freePort())});
  ASSERT_TRUE(w) << w.error().message;
  Window& win = **w;

  auto version = win.waitFor(
      "document.querySelector('[data-testid=\"launcher-version\"]').textContent === '0.1.11'");
  EXPECT_TRUE(version) << version.error().message;
  auto domain =
      win.waitFor("document.querySelector('[data-testid=\"settings-config-domain\"]').textContent");
  EXPECT_TRUE(domain) << domain.error().message;

  // Files come from the executable with their types; an unknown path is a 404.
  auto served = win.runAsync(R"(
    const done = arguments[arguments.length - 1];
    const css = [...document.querySelectorAll('link[rel=stylesheet]')].map((l) => l.href)[0];
    Promise.all([fetch(css), fetch('zv://app/no/such/file.png')]).then(
      ([a, b]) => done({ css: a.status, cssType: a.headers.get('content-type'), missing: b.status,
                         title: document.title, bound: Object.keys(window.zv.App).length }),
      (e) => done({ error: String(e) }));
  )");
  ASSERT_TRUE(served) << served.error().message;
  EXPECT_EQ((*served)["css"], 200) << served->dump();
  EXPECT_EQ((*served)["cssType"], "text/css");
  EXPECT_EQ((*served)["missing"], 404);
  EXPECT_EQ((*served)["bound"], 20);

  // The page draws with the fonts and the map picture it carries, and asks nobody but the
  // launcher and the configuration domain for anything.
  auto carried = win.runAsync(R"(
    const done = arguments[arguments.length - 1];
    const faces = ['500 20px Teko', '700 20px Teko', '600 16px Rajdhani', '400 14px Inter', '700 14px Inter'];
    const shown = document.querySelector('[data-testid="settings-config-domain"]').textContent.trim();
    const domain = new URL(/^https?:\/\//i.test(shown) ? shown : `http://${shown}`).origin;
    Promise.all(faces.map((face) => document.fonts.load(face)))
      .then((loaded) => fetch('map3.png').then((r) => r.blob()).then((b) => createImageBitmap(b))
        .then((map) => done({
          fonts: loaded.map((found) => found.length),
          map: [map.width, map.height],
          elsewhere: performance.getEntriesByType('resource').map((e) => e.name)
            .filter((url) => !url.startsWith(location.origin + '/') && !url.startsWith(domain + '/')),
        })))
      .catch((e) => done({ error: String(e) }));
  )");
  ASSERT_TRUE(carried) << carried.error().message;
  EXPECT_EQ((*carried)["fonts"], Json::array({1, 1, 1, 1, 1})) << carried->dump();
  EXPECT_EQ((*carried)["map"], Json::array({390, 480})) << carried->dump();
  EXPECT_EQ((*carried)["elsewhere"], Json::array()) << carried->dump();
}

}  // namespace
}  // namespace zv::e2e
