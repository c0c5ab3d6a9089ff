// The remote configuration against a real server on 127.0.0.1.
#include "config/remote_config.h"

#include <gtest/gtest.h>

#include "config/json_forms.h"
#include "support/fault_server.h"
#include "version/version.h"

namespace zv {
namespace {

using test::Fault;
using test::FaultServer;

constexpr const char* kPath = "/files/server/config.json";

// Realms and News are both set, so a test may push into them through the optional, and each caller
// gets its own copy to change. "&" and "<2>" are characters a JSON writer may escape, so comparing
// a fetched record with this one also shows that they come back unchanged.
RemoteConfig sampleConfig() {
  RemoteConfig c;
  c.Launcher.Version = "0.2.0";
  c.ExpectedGameVersion = "0.28.01.98479";
  c.GameDefaultArgs = "-game";
  c.Realms = std::vector<Realm>{{"eu-1", "Iron & Ash", "eu.example", 28000, "online", "EU"}};
  c.News = std::vector<NewsItem>{{"n1", "Season <2>", "News", "May 1", "Text", ""}};
  return c;
}

TEST(FetchRemoteConfig, ReadsTheDocument) {
  FaultServer server;
  server.serve(kPath, json::encode(sampleConfig()));
  auto got = FetchRemoteConfig(server.base());
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, sampleConfig());
}

// An unknown key is ignored and null counts as a missing key: "realms": null leaves Realms as in a
// fresh RemoteConfig, while the string "eu" in the same place is an error in the Failures table.
TEST(FetchRemoteConfig, ADocumentWithNoKnownKeyIsAnEmptyRecord) {
  FaultServer server;
  server.serve(kPath, R"({"motd": "hello", "realms": null})");
  auto got = FetchRemoteConfig(server.base());
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(*got, RemoteConfig{});
}

// A community realm skips the player's confirmation, so its host is checked on arrival.
TEST(FetchRemoteConfig, RealmsWhoseHostIsNoAddressAreLeftOut) {
  RemoteConfig document = sampleConfig();
  document.Realms->push_back({"attack", "A", "1.2.3.4\" -ExecCmds=\"quit", 28000});
  document.Realms->push_back({"v6", "V6", "[::1]", 28000});
  FaultServer server;
  server.serve(kPath, json::encode(document));
  auto got = FetchRemoteConfig(server.base());
  ASSERT_TRUE(got) << got.error().message;
  // Of the three realms sent, "attack" is gone and "v6" follows "eu-1" without its brackets.
  RemoteConfig expected = sampleConfig();
  expected.Realms->push_back({"v6", "V6", "::1", 28000});
  EXPECT_EQ(*got, expected);
}

TEST(FetchRemoteConfig, KeepsATrailingSlashOfTheDomain) {
  FaultServer server;
  // The domain's slash and the one that starts kPath give "//files/server/config.json". The server
  // must be asked for exactly that, so the two parts are joined without tidying.
  server.serve(std::string("/") + kPath, json::encode(sampleConfig()));
  auto got = FetchRemoteConfig(server.base() + "/");
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(server.hits(std::string("/") + kPath), 1);
  EXPECT_EQ(server.hits(kPath), 0);
}

TEST(FetchRemoteConfig, Failures) {
  FaultServer server;
  const std::string valid = json::encode(sampleConfig());
  // A parser that recursed once per bracket could run out of stack at 100000 levels, so this
  // nesting must end as an ordinary JSON error.
  std::string deep;
  for (int i = 0; i < 100000; ++i) deep += "[";
  const struct {
    const char* name;
    Fault fault;
    std::string message;  // the error's text begins with this
  } cases[] = {
      {"204 with a document", {Fault::Kind::Status, 204, valid}, "server returned status code 204"},
      {"404 with a document", {Fault::Kind::Status, 404, valid}, "server returned status code 404"},
      {"500", {Fault::Kind::Status, 500, "oops"}, "server returned status code 500"},
      {"not JSON", {Fault::Kind::Status, 200, "<html>"}, "invalid json in remote config: "},
      {"wrong type",
       {Fault::Kind::Status, 200, R"({"realms": "eu"})"},
       "invalid json in remote config: "},
      {"a list, not an object",
       {Fault::Kind::Status, 200, "[]"},
       "invalid json in remote config: "},
      {"nested too deep",
       {Fault::Kind::Status, 200, R"({"news": )" + deep},
       "invalid json in remote config: "},
      {"cut off", {Fault::Kind::CutWithLength, 200, valid, valid.size() / 2}, ""},
  };
  // One server serves all rows, so each round replaces the fault on kPath before fetching. The 204
  // and 404 rows carry a valid document to show that the status alone decides. The "cut off" row
  // has an empty prefix, so any error text satisfies it.
  for (const auto& c : cases) {
    server.fault(kPath, c.fault);
    auto got = FetchRemoteConfig(server.base());
    ASSERT_FALSE(got) << c.name;
    EXPECT_EQ(got.error().message.rfind(c.message, 0), 0u) << c.name << ": " << got.error().message;
  }
}

TEST(FetchRemoteConfig, ABodyOverTheCapIsNotRead) {
  FaultServer server;
  server.serve(kPath, json::encode(sampleConfig()));
  // Only the cap differs from ReadsTheDocument: the same document is longer than 64 bytes, and the
  // message must name the configured number.
  RemoteConfigLimits limits;
  limits.maxBody = 64;
  auto got = FetchRemoteConfig(server.base(), limits);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message, "response body exceeds 64 bytes");
}

TEST(FetchRemoteConfig, NoServerNamesTheURL) {
  // Declared outside the block so that the address outlives the server, which is destroyed before
  // the fetch.
  std::string base;
  {
    FaultServer gone;
    base = gone.base();
  }
  auto got = FetchRemoteConfig(base);
  ASSERT_FALSE(got);
  const std::string prefix = "failed to fetch config from " + base + kPath + ": ";
  EXPECT_EQ(got.error().message.rfind(prefix, 0), 0u) << got.error().message;
  ASSERT_TRUE(got.error().cause);
}

TEST(FetchRemoteConfig, TheTimeLimitCoversTheWholeExchange) {
  FaultServer server;
  server.fault(kPath, {Fault::Kind::Silent});
  RemoteConfigLimits limits;
  // Without this short limit the test would wait on the silent server for as long as the defaults
  // allow.
  limits.exchange = net::Limits::wholeExchange(std::chrono::milliseconds(300));
  auto got = FetchRemoteConfig(server.base(), limits);
  ASSERT_FALSE(got);
  EXPECT_EQ(got.error().message.rfind("failed to fetch config from ", 0), 0u);
}

TEST(DefaultMockConfig, IsTheBuiltInConfiguration) {
  RemoteConfig mock = DefaultMockConfig();
  // Comparing the whole text fixes the key order and which empty fields are written: "version"
  // stays as an empty string, while the realm has no is_custom key. The launcher version is
  // spliced in from the record because it comes from ResolveLauncherVersion, and it is checked
  // separately below.
  EXPECT_EQ(
      json::encode(mock),
      R"({"launcher":{"latest_version":")" + mock.Launcher.LatestVersion +
          R"(","version":"","download_url":"","checksum_sha256":"","mandatory_update":false,)"
          R"("mandatory":false},"expected_game_version":"0.28.01.98479",)"
          R"("game_default_args":"-game -log -seekfreeloading -windowed -resX=1280 -resY=720",)"
          R"("realms":[{"id":"realm-mock","name":"Mock Server Name","host":"127.0.0.1",)"
          R"("port":28000,"status":"online","region":"EU","description":"Mock Zentrovane Realm"}],)"
          R"("news":[{"id":"1","title":"[MOCK] Welcome to the new ZV Emulator launcher!",)"
          R"("category":"Announcement","date":"July 30, 2026","summary":"The Zentrovane )"
          R"(Community Team has released a new launcher for the game!"}]})");
  EXPECT_EQ(mock.Launcher.LatestVersion, ResolveLauncherVersion());
  // A fresh record each time: a caller's change does not leak into the next one.
  mock.Realms->clear();
  EXPECT_EQ(DefaultMockConfig().Realms->size(), 1u);
}

}  // namespace
}  // namespace zv
