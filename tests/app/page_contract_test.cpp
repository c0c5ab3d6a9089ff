// The page calls the bound methods by name and reads their answers; the table of those methods,
// and the texts the ones that answer with an outcome really give, are kept beside the page's
// types, which a page test checks against them. A method added, renamed or retyped here, or a
// text reworded, shows up here first, so the two sides cannot drift apart unnoticed.
#include <gtest/gtest.h>

#include "app/app.h"
#include "app/scripted_shell.h"
#include "config/json_forms.h"
#include "config/settings_store.h"
#include "support/fault_server.h"
#include "support/page_sample.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

// The sample must read the same wherever it is written: the test's own folders and ports give
// way to fixed ones.
constexpr std::string_view kSettingsFolder = "/home/player/zv";
constexpr std::string_view kServer = "https://play.example";

std::string replaceAll(std::string text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

struct Launcher {
  test::TempDir dir;
  test::ScriptedShell shell;
  std::unique_ptr<App> app;

  explicit Launcher(const std::string& settingsFile = "user_settings.json") {
    UserSettings stored = DefaultUserSettings();
    stored.GameDirectory = dir / "game";
    test::writeAll(dir / "game/binaries/Zentrovane.exe", "#!/bin/sh\n");
    EXPECT_TRUE(saveUserSettingsTo(dir / "user_settings.json", stored));
    app = std::make_unique<App>(std::vector<std::string>{}, dir / settingsFile,
                                /*singleInstancePort=*/0);
    app->gameStarter.start = [](auto&&...) { return Status{}; };
    app->startup(shell);
  }
  void show(std::vector<Realm> realms) {
    RemoteConfig config;
    config.Realms = std::move(realms);
    std::lock_guard lock(app->mu);
    app->remoteConfig = std::make_shared<const RemoteConfig>(std::move(config));
  }
  std::string pinned(const std::string& answer) const {
    return replaceAll(answer, dir.str(), kSettingsFolder);
  }
};

Realm realm(std::string id, std::string host) {
  return {std::move(id), "Far Shore", std::move(host), 28000, "online", "EU", "", false};
}

json::Ordered methodTable() {
  json::Ordered out = json::Ordered::object();
  for (const auto& method : App::boundMethodShapes()) {
    out[method.name] = {{"arguments", method.arguments}, {"answer", method.answer}};
  }
  return out;
}

// Each method that answers with an outcome, once as it answers when its action was done and
// under each of the refusals the page tells apart.
json::Ordered outcomes() {
  json::Ordered out = json::Ordered::object();

  Launcher ok;
  ok.show({realm("far-shore", "far.example")});
  Launcher unwritable("missing-folder/user_settings.json");
  out["AddCustomRealm"] = {
      {"done", ok.app->AddCustomRealm(realm("", "10.0.0.5"))},
      {"hostWithPort", ok.app->AddCustomRealm(realm("", "10.0.0.5:28000"))},
      {"hostWithBlank", ok.app->AddCustomRealm(realm("", "my realm.example"))},
      {"communityId", ok.app->AddCustomRealm(realm("far-shore", "10.0.0.7"))},
      {"unwritable", unwritable.pinned(unwritable.app->AddCustomRealm(realm("", "10.0.0.5")))},
  };
  out["RemoveCustomRealm"] = {
      {"done", ok.app->RemoveCustomRealm("custom-10-0-0-5-28000")},
      {"unwritable", unwritable.pinned(unwritable.app->RemoveCustomRealm("custom-10-0-0-5-28000"))},
  };
  out["SaveSettings"] = {
      {"done", ok.app->SaveSettings(ok.app->GetSettings())},
      {"unwritable", unwritable.pinned(unwritable.app->SaveSettings(DefaultUserSettings()))},
  };
  out["LaunchGameClient"] = {
      {"done", ok.app->LaunchGameClient("far-shore")},
      {"unknownRealm", ok.app->LaunchGameClient("gone")},
  };

  test::FaultServer server;
  Launcher updating;
  updating.app->FetchConfig(server.base());
  const auto updateAnswer = [&](std::string manifest) {
    server.serve("/files/launcher/launcher_manifest.json", std::move(manifest));
    return replaceAll(updating.app->UpdateLauncher(), server.base(), kServer);
  };
  out["StartPatching"] = {{"done", updating.app->StartPatching()}};
  out["UpdateLauncher"] = {
      {"noDownload", updateAnswer(R"({"version": "9.0.0"})")},
      {"noChecksum", updateAnswer(R"({"version": "9.0.0", "download_url": "/zv.exe"})")},
  };
  return out;
}

TEST(PageContract, MatchesTheFileThePageChecksItsMethodsAgainst) {
  json::Ordered sample = json::Ordered::object();
  sample["methods"] = methodTable();
  sample["outcomes"] = outcomes();
  test::expectPageSample(ZV_METHOD_SAMPLES, json::write(sample, 2) + "\n");
}

}  // namespace
}  // namespace zv
