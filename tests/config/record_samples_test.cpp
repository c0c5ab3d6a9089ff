// The page reads these records through their JSON forms; one fully filled sample of each is
// kept beside the page's types, which a page test checks against them. A change to a form
// shows up here first, so the two cannot drift apart unnoticed.
#include <string>

#include <gtest/gtest.h>

#include "config/json_forms.h"
#include "config/records.h"
#include "support/page_sample.h"

namespace zv {
namespace {

Realm sampleRealm(const std::string& id) {
  return {id, "Far Shore", "127.0.0.1", 28000, "online", "EU", "Long nights", true};
}

json::Ordered samples() {
  const LauncherUpdateInfo update{
      "1.2.0",        "1.2.0", "https://play.example/zv.exe", std::string(64, 'a'), true, false,
      "c2lnbmF0dXJl", 7340032};
  const NewsItem news{"n1",         "Patch day",    "promo",
                      "2026-12-01", "What changed", "https://play.example/news/1"};
  json::Ordered out = json::Ordered::object();
  out["Realm"] = json::toJson(sampleRealm("far-shore"));
  out["UserSettings"] =
      json::toJson(UserSettings{"http://127.0.0.1:8088", "/games/zv", "far-shore", true, 1920, 1080,
                                "en", std::vector{sampleRealm("custom-1")}});
  out["LauncherUpdateInfo"] = json::toJson(update);
  out["NewsItem"] = json::toJson(news);
  out["RemoteConfig"] =
      json::toJson(RemoteConfig{update, "1.0.7", "-nosplash", std::vector{sampleRealm("far-shore")},
                                std::vector{news}, "https://play.example/files/client"});
  out["LauncherManifest"] = json::toJson(
      LauncherManifest{"1.2.0", "1.2.0", "https://play.example/zv.exe", std::string(64, 'b'), false,
                       true, "Fixes", "c2lnbmF0dXJl", 7340032});
  const ManifestFile file{"binaries/zvrender.dll",       std::string(32, 'c'), 4096,
                          "patches/zvrender.dll.bsdiff", std::string(32, 'd'), 512};
  out["ManifestFile"] = json::toJson(file);
  out["GameManifest"] = json::toJson(GameManifest{"1.0.7", std::vector{file}});
  out["PatchProgress"] = json::toJson(
      PatchProgress{"patching", "Downloading", "data/a.pak", 3, 10, 1048576, 4194304, 42.5, 1.25});
  out["GameVersionStatus"] =
      json::toJson(GameVersionStatus{"1.0.6", "1.0.7", false, "Game version mismatch"});
  out["UpdateCheckResult"] = json::toJson(
      UpdateCheckResult{true, "1.1.0", "1.2.0", "https://play.example/zv.exe", true, "Update"});
  return out;
}

TEST(RecordSamples, MatchTheFileThePageChecksItsTypesAgainst) {
  test::expectPageSample(ZV_RECORD_SAMPLES, json::write(samples(), 2) + "\n");
}

}  // namespace
}  // namespace zv
