// The operator commands link, config and ping, and how every command reads --domain, run as
// a program against real servers.

#include <cstdio>

#include <gtest/gtest.h>

#include "config/json_forms.h"
#include "config/remote_config.h"
#include "support/fault_server.h"
#include "support/run_program.h"
#include "support/tcp_ports.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using test::FaultServer;

using CliRun = test::ProgramRun;

CliRun cli(const std::vector<std::string>& args) { return test::runProgram(ZV_CLI_PATH, args); }

TEST(CliLink, PrintsTheRealmOrTheParserError) {
  const struct {
    const char* link;
    int status;
    const char* out;
    const char* err;
  } cases[] = {
      {"zv-emu-launcher://add-realm?host=10.0.0.5&port=901&name=A%26B%3C%3E", 0,
       R"({"id":"custom-10-0-0-5-901","name":"A\u0026B\u003c\u003e","host":"10.0.0.5",)"
       R"("port":901,"status":"online","region":"Custom","is_custom":true})"
       "\n",
       ""},
      {"zv-emu-launcher://realm?title=X&host=%20", 1, "", "host address missing in deeplink URL\n"},
      {"https://example.com", 1, "", "invalid scheme, expected zv-emu-launcher:\n"},
  };
  for (const auto& c : cases) {
    const CliRun r = cli({"link", c.link});
    EXPECT_EQ(r.status, c.status) << c.link;
    EXPECT_EQ(r.out, c.out) << c.link;
    EXPECT_EQ(r.err, c.err) << c.link;
  }
}

TEST(CliConfig, PrintsTheConfigurationOrTheMockWithTheReason) {
  FaultServer server;
  RemoteConfig remote;
  remote.ExpectedGameVersion = "7";
  remote.Realms = std::vector<Realm>{{"eu", "EU", "eu.example", 28000, "online", "EU"}};
  server.serve("/files/server/config.json", json::encode(remote));
  const std::string hostPort = server.base().substr(std::string("http://").size());

  // The domain as the page sends it: trimmed, and "http://" when it names no scheme.
  for (const std::string& typed : {server.base(), "  " + hostPort + " ", "HTTP://" + hostPort}) {
    const CliRun r = cli({"config", "--domain", typed});
    EXPECT_EQ(r.status, 0) << typed;
    EXPECT_EQ(r.out, json::encode(remote) + "\n") << typed;
    EXPECT_EQ(r.err, "") << typed;
  }

  // From here the same path answers 404. The command still ends with status 0 and prints the mock,
  // so only stderr tells a caller that this is not the server's configuration.
  server.fault("/files/server/config.json", {test::Fault::Kind::Status, 404, "gone"});
  const CliRun missing = cli({"config", "--domain", hostPort});
  EXPECT_EQ(missing.status, 0);
  EXPECT_EQ(missing.out, json::encode(DefaultMockConfig()) + "\n");
  EXPECT_EQ(missing.err, "server returned status code 404\n");
}

TEST(CliPing, ProbesEveryRealmOfTheConfiguration) {
  test::AcceptingPort up;
  const int64_t down = test::closedPort();
  FaultServer server;
  RemoteConfig remote;
  remote.Realms = std::vector<Realm>{{"up", "Up", "127.0.0.1", up.port()},
                                     {"down", "Down", "127.0.0.1", down},
                                     {"v6", "V6", "::1", down}};
  server.serve("/files/server/config.json", json::encode(remote));

  const CliRun asJson = cli({"ping", "--json", "--domain", server.base()});
  EXPECT_EQ(asJson.status, 0);
  auto pings = json::Value::parse(asJson.out);
  // The object is keyed by realm id: 0 or more for a port that accepted, -1 for one that did not.
  // An unreachable realm leaves the exit status at 0.
  ASSERT_EQ(pings.size(), 3u) << asJson.out;
  EXPECT_GE(pings["up"].get<int64_t>(), 0);
  EXPECT_EQ(pings["down"], -1);
  EXPECT_EQ(pings["v6"], -1);

  const CliRun table = cli({"ping", "--domain", server.base()});
  EXPECT_EQ(table.status, 0);
  // The id column is as wide as the longest id plus two spaces: "down" takes four, so "up" is
  // followed by four spaces. What follows the address varies from run to run, so the check stops
  // there.
  EXPECT_NE(table.out.find("up    127.0.0.1:" + std::to_string(up.port()) + "  "),
            std::string::npos)
      << table.out;
  EXPECT_NE(table.out.find("down  127.0.0.1:" + std::to_string(down) + "  offline\n"),
            std::string::npos)
      << table.out;
  // An IPv6 host is printed in brackets, which keeps its colons apart from the one before the
  // port.
  EXPECT_NE(table.out.find("[::1]:" + std::to_string(down)), std::string::npos) << table.out;
}

// The table is for a terminal: what the server names its realms must not steer it.
TEST(CliPing, TheTableEscapesControlCharactersFromTheServer) {
  const int64_t down = test::closedPort();
  FaultServer server;
  RemoteConfig remote;
  // The id holds a set-title sequence (ESC ]0; up to BEL) and a clear-screen one (ESC [2J). The
  // raw bytes must not come out, yet the id must still be readable in escaped form.
  remote.Realms = std::vector<Realm>{{"\x1b]0;owned\x07\x1b[2J", "Title", "127.0.0.1", down}};
  server.serve("/files/server/config.json", json::encode(remote));
  const CliRun table = cli({"ping", "--domain", server.base()});
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.out.find('\x1b'), std::string::npos) << table.out;
  EXPECT_EQ(table.out.find('\x07'), std::string::npos) << table.out;
  EXPECT_NE(table.out.find("\\x1b]0;owned\\x07\\x1b[2J  127.0.0.1:"), std::string::npos)
      << table.out;
}

TEST(CliGameVersion, PrintsTheVersionFileWithControlCharactersEscaped) {
  test::TempDir game;
  // No version can be read from this executable, so the output comes from build_version.dat. That
  // file's own line end does not show up as an escape; the output ends with one plain newline.
  test::writeAll(game / "Zentrovane.exe", "not a PE file");
  test::writeAll(game / "build_version.dat", "1.2\x1b[2J\x1b]0;owned\x07.3\n");
  const CliRun r = cli({"game-version", "--game-dir", game.str()});
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.out, "1.2\\x1b[2J\\x1b]0;owned\\x07.3\n");
}

TEST(CliPatch, NoManifestEndsWithStatusTwo) {
  FaultServer server;
  test::TempDir game;
  std::string gone;
  {
    // The address is copied out before stopped is destroyed at the end of the block, so gone names
    // a server that no longer runs. The loop thus covers both a server without the file and no
    // server at all.
    FaultServer stopped;
    gone = stopped.base();
  }
  for (const std::string& domain : {server.base(), gone}) {
    const CliRun r = cli({"patch", "--json", "--game-dir", game.str(), "--domain", domain});
    EXPECT_EQ(r.status, 2) << domain;
    EXPECT_NE(r.err.find(domain + "/files/client/client_manifest.json"), std::string::npos)
        << r.err;
  }
}

}  // namespace
}  // namespace zv
