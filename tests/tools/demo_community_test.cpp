// zv-demo-community as a community operator and the launcher's fault tests use it.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include <gtest/gtest.h>
#include <httplib.h>

#include "support/demo_server.h"
#include "support/tcp_ports.h"
#include "support/temp_dir.h"

namespace zv::test {
namespace {

namespace fs = std::filesystem;

// A site in "site/" with a secret beside it, and links that lead in and out.
struct Site {
  Site() {
    writeAll(dir / "site/files/server/config.json", R"({"realms":[]})");
    writeAll(dir / "site/files/client/big.bin", std::string(200000, 'b'));
    writeAll(dir / "secret.txt", "secret");
    fs::create_symlink(dir / "secret.txt", dir / "site/outside-link");
    fs::create_symlink("files/server/config.json", dir / "site/inside-link");
  }
  std::string root() const { return dir / "site"; }
  TempDir dir;
};

std::unique_ptr<DemoServer> startServer(const Site& site, std::vector<std::string> args = {},
                                        int realmPorts = 0) {
  auto server = DemoServer::start({ZV_DEMO_SERVER, site.root(), realmPorts, std::move(args)});
  if (!server) ADD_FAILURE() << server.error().message;
  return server ? std::move(*server) : nullptr;
}

TEST(DemoCommunity, AnswersOnlyBelowItsRoot) {
  Site site;
  auto server = startServer(site);
  ASSERT_TRUE(server);
  httplib::Client client("127.0.0.1", server->port());
  const struct {
    const char* path;
    int status;
  } cases[] = {
      {"/files/server/config.json", 200},
      {"//files/./server//config.json", 200},
      {"/inside-link", 200},
      {"/files/server/", 404},
      {"/files/missing.json", 404},
      {"/../secret.txt", 404},
      {"/files/../../secret.txt", 404},
      {"/%2e%2e/secret.txt", 404},
      {"/files/%2e%2e%2f%2e%2e%2fsecret.txt", 404},
      {"/..%5csecret.txt", 404},
      {"/files/server/config.json%00.png", 404},
      {"/outside-link", 404},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    auto res = client.Get(c.path);
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, c.status);
    EXPECT_EQ(res->body.find("secret"), std::string::npos);
    // The page fetches from its own origin, so every answer allows it.
    EXPECT_EQ(res->get_header_value("Access-Control-Allow-Origin"), "*");
  }
  auto res = client.Get("/files/server/config.json");
  ASSERT_TRUE(res);
  EXPECT_EQ(res->body, R"({"realms":[]})");
  EXPECT_EQ(res->get_header_value("Content-Type"), "application/json");

  auto preflight = client.Options("/files/server/config.json");
  ASSERT_TRUE(preflight);
  EXPECT_EQ(preflight->status, 204);
  EXPECT_NE(preflight->get_header_value("Access-Control-Allow-Methods").find("GET"),
            std::string::npos);
}

TEST(DemoCommunity, LogsOneLinePerRequestWithControlCharactersEscaped) {
  Site site;
  auto server = startServer(site);
  ASSERT_TRUE(server);
  httplib::Client client("127.0.0.1", server->port());
  ASSERT_TRUE(client.Get("/files/server/config.json"));
  ASSERT_TRUE(client.Get("/forged%0a2026/12/15%2000:00:00%20GET%20/x%20200"));
  std::vector<std::string> lines;
  for (int i = 0; i < 100 && lines.size() < 3; ++i) {
    lines = server->log();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  // Each line is written when its answer has gone out, so the two may come in either order.
  ASSERT_EQ(lines.size(), 3u);
  std::sort(lines.begin() + 1, lines.end());
  EXPECT_EQ(lines[1], "127.0.0.1 GET /files/server/config.json 200 13 bytes");
  EXPECT_EQ(lines[2], "127.0.0.1 GET /forged\\x0a2026/12/15 00:00:00 GET /x 200 404 10 bytes");
}

TEST(DemoCommunity, BreakAfterCutsEveryLongerDownloadAndNothingShorter) {
  Site site;
  auto server = startServer(site, {"--break-after", "65536", "--slow", "4000000"});
  ASSERT_TRUE(server);
  httplib::Client client("127.0.0.1", server->port());
  auto cut = client.Get("/files/client/big.bin");
  // The connection closes before the announced length arrives.
  EXPECT_FALSE(cut && cut->body.size() == 200000);
  auto whole = client.Get("/files/server/config.json");
  ASSERT_TRUE(whole) << httplib::to_string(whole.error());
  EXPECT_EQ(whole->body, R"({"realms":[]})");
  bool logged = false;
  for (int i = 0; i < 100 && !logged; ++i) {
    for (const auto& line : server->log()) {
      logged |= line == "127.0.0.1 GET /files/client/big.bin 200 200000 bytes, cut after 65536";
    }
    if (!logged) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_TRUE(logged);
}

// The log lines after the first (the one that names the ports), once there are `count`.
std::vector<std::string> requestLines(const DemoServer& server, size_t count) {
  std::vector<std::string> lines;
  for (int i = 0; i < 250 && lines.size() < count + 1; ++i) {
    lines = server.log();
    if (lines.size() < count + 1) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  if (!lines.empty()) lines.erase(lines.begin());
  return lines;
}

// What each of a run of requests for one delta met, as the client saw it, in order; and the
// fault kinds the log names.
struct FaultRun {
  std::vector<std::string> seen;
  std::set<std::string> loggedKinds;
};

FaultRun requestDeltaRepeatedly(const Site& site, const std::string& seed, int requests) {
  FaultRun run;
  auto server = startServer(
      site, {"--faults", seed, "--fault-rate", "1", "--stall", "0.2", "--trickle", "4000000"});
  if (!server) return run;
  const std::string path = "/files/client/game.dll.bsdiff";
  const std::string delta = readAll(site.root() + path);
  httplib::Client client("127.0.0.1", server->port());
  for (int i = 0; i < requests; ++i) {
    auto res = client.Get(path);
    if (!res) {
      run.seen.push_back("no whole answer");
      continue;
    }
    const std::string fault = res->get_header_value("X-Demo-Fault");
    const std::string kind = fault.substr(0, fault.find(' '));
    run.seen.push_back(fault);
    SCOPED_TRACE(fault);
    // Each fault that lets an answer through shows in it.
    if (kind == "status") {
      EXPECT_TRUE(res->status == 500 || res->status == 503);
    } else if (kind == "redirect") {
      EXPECT_EQ(res->status, 302);
      EXPECT_EQ(res->get_header_value("Location"), path);
    } else if (kind == "wrong-delta") {
      EXPECT_EQ(res->status, 200);
      EXPECT_EQ(res->body.size(), delta.size());
      EXPECT_NE(res->body, delta);
    } else {
      EXPECT_EQ(kind, "trickle");
      EXPECT_EQ(res->body, delta);
    }
  }
  const auto lines = requestLines(*server, static_cast<size_t>(requests));
  EXPECT_EQ(lines.size(), static_cast<size_t>(requests));
  for (const auto& line : lines) {
    const auto at = line.find(", fault ");
    if (at == std::string::npos) {
      ADD_FAILURE() << "no fault in " << line;
      continue;
    }
    const std::string kind = line.substr(at + 8, line.find(' ', at + 8) - at - 8);
    run.loggedKinds.insert(kind);
    // Cuts and stalls promise the whole delta and end the connection before it is sent.
    if (kind == "cut" || kind == "stall") {
      EXPECT_NE(line.find(" 200 " + std::to_string(delta.size()) + " bytes, fault " + kind),
                std::string::npos)
          << line;
    }
  }
  return run;
}

TEST(DemoCommunity, FaultsReachEveryKindAndRepeatWithTheirSeed) {
  Site site;
  writeAll(site.dir / "site/files/client/game.dll.bsdiff", "BSDIFF40" + std::string(30000, 'd'));
  const int requests = 40;
  const FaultRun first = requestDeltaRepeatedly(site, "7", requests);
  EXPECT_EQ(first.loggedKinds, (std::set<std::string>{"cut", "stall", "status", "wrong-delta",
                                                      "redirect", "trickle"}));
  const auto broken = std::count(first.seen.begin(), first.seen.end(), "no whole answer");
  EXPECT_GT(broken, 0);
  EXPECT_LT(broken, requests);
  EXPECT_EQ(requestDeltaRepeatedly(site, "7", requests).seen, first.seen);
  EXPECT_NE(requestDeltaRepeatedly(site, "8", requests).seen, first.seen);
}

// A wrong body is only for deltas, and a rate of 0 leaves every answer alone.
TEST(DemoCommunity, FaultsKeepToTheirKindsAndRate) {
  Site site;
  writeAll(site.dir / "site/files/client/game.dll.bsdiff", "BSDIFF40" + std::string(300, 'd'));
  const struct {
    const char* rate;
    const char* path;
    bool spoilt;
  } cases[] = {
      {"1", "/files/client/game.dll.bsdiff", true},
      {"1", "/files/server/config.json", false},
      {"0", "/files/client/game.dll.bsdiff", false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.rate) + " " + c.path);
    auto server = startServer(
        site, {"--faults", "1", "--fault-rate", c.rate, "--fault-kinds", "wrong-delta"});
    ASSERT_TRUE(server);
    httplib::Client client("127.0.0.1", server->port());
    auto res = client.Get(c.path);
    ASSERT_TRUE(res) << httplib::to_string(res.error());
    EXPECT_EQ(res->status, 200);
    EXPECT_EQ(res->body != readAll(site.root() + c.path), c.spoilt);
    EXPECT_EQ(res->has_header("X-Demo-Fault"), c.spoilt);
  }
}

TEST(DemoCommunity, RealmPortsAcceptConnections) {
  Site site;
  auto server = startServer(site, {}, 2);
  ASSERT_TRUE(server);
  ASSERT_EQ(server->realmPorts().size(), 2u);
  for (int port : server->realmPorts()) {
    httplib::Client client("127.0.0.1", port);
    auto res = client.Get("/");
    ASSERT_TRUE(res) << port;
    EXPECT_EQ(res->status, 200);
  }
}

int connectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// A client that sends its request one header byte at a time, for as long as it is let.
struct SlowClient {
  bool connectTo(int port) {
    fd = connectLoopback(port);
    const std::string start = "GET /files/server/config.json HTTP/1.1\r\nX-Slow: ";
    return fd >= 0 && send(fd, start.data(), start.size(), MSG_NOSIGNAL) == ssize_t(start.size());
  }
  // Trickles until a bound, or until the server closes the connection; whether it did.
  bool trickle() {
    for (int i = 0; i < 400; ++i) {
      char answer[1024];
      if (recv(fd, answer, sizeof answer, MSG_DONTWAIT) == 0 ||
          send(fd, "a", 1, MSG_NOSIGNAL) != 1) {
        return true;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
  }
  ~SlowClient() {
    if (fd >= 0) close(fd);
  }
  int fd = -1;
};

// Sends `requests` in one go and reads the answers until the server closes the connection; the
// status of each answer in order, and how many carried the configuration.
struct Exchange {
  std::vector<int> statuses;
  int bodies = 0;
  std::string answers;
};

Exchange exchange(int port, const std::string& requests) {
  Exchange seen;
  const int fd = connectLoopback(port);
  if (fd < 0) return seen;
  if (send(fd, requests.data(), requests.size(), MSG_NOSIGNAL) == ssize_t(requests.size())) {
    char buffer[4096];
    for (ssize_t got; (got = recv(fd, buffer, sizeof buffer, 0)) > 0;) {
      seen.answers.append(buffer, static_cast<size_t>(got));
    }
  }
  close(fd);
  for (size_t at = 0; (at = seen.answers.find("HTTP/1.1 ", at)) != std::string::npos; ++at) {
    seen.statuses.push_back(std::stoi(seen.answers.substr(at + 9, 3)));
  }
  for (size_t at = 0; (at = seen.answers.find(R"({"realms":[]})", at)) != std::string::npos; ++at) {
    ++seen.bodies;
  }
  return seen;
}

// Requests as clients write them: several in one go, a HEAD, HTTP/1.0, a body to read past,
// bare line feeds; and what the server refuses, closing the connection after.
TEST(DemoCommunity, ReadsRequestsAsHttpSays) {
  Site site;
  auto server = startServer(site);
  ASSERT_TRUE(server);
  const std::string get = "GET /files/server/config.json HTTP/1.1\r\n";
  const std::string last = get + "Connection: close\r\n\r\n";
  const struct {
    const char* name;
    std::string requests;
    std::vector<int> statuses;
    int bodies;
  } cases[] = {
      {"one after another", get + "\r\nGET /missing HTTP/1.1\r\n\r\n" + last, {200, 404, 200}, 2},
      {"head", "HEAD /files/server/config.json HTTP/1.1\r\nConnection: close\r\n\r\n", {200}, 0},
      {"http/1.0", "GET /files/server/config.json HTTP/1.0\r\n\r\n", {200}, 1},
      {"a body", get + "Content-Length: 5\r\n\r\nhello" + last, {200, 200}, 2},
      {"line feeds", "GET /files/server/config.json HTTP/1.1\nConnection: close\n\n", {200}, 1},
      {"no request line", "GARBAGE\r\n\r\n" + last, {400}, 0},
      {"a control character",
       "GET /files/server/config.json\x01 HTTP/1.1\r\n\r\n" + last,
       {400},
       0},
      {"a chunked body", get + "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + last, {501}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const Exchange seen = exchange(server->port(), c.requests);
    EXPECT_EQ(seen.statuses, c.statuses) << seen.answers;
    EXPECT_EQ(seen.bodies, c.bodies) << seen.answers;
  }
  EXPECT_NE(exchange(server->port(), "HEAD /files/server/config.json HTTP/1.0\r\n\r\n")
                .answers.find("Content-Length: 13\r\n"),
            std::string::npos);
}

// A normal request is answered while slow clients trickle, and each of them is cut off once its
// deadline passes.
TEST(DemoCommunity, SlowClientsNeitherStallItNorHoldOnPastTheirDeadline) {
  Site site;
  auto server = startServer(site, {"--request-deadline", "3"});
  ASSERT_TRUE(server);
  const unsigned count = std::max(8U, std::thread::hardware_concurrency() - 1);
  std::vector<SlowClient> clients(count);
  for (auto& c : clients) ASSERT_TRUE(c.connectTo(server->port()));
  std::atomic<unsigned> trickling{count};
  std::vector<int> cut(count, 0);
  std::vector<std::thread> threads;
  for (unsigned i = 0; i < count; ++i) {
    threads.emplace_back([&, i] {
      cut[i] = clients[i].trickle();
      --trickling;
    });
  }

  httplib::Client client("127.0.0.1", server->port());
  client.set_read_timeout(120, 0);
  auto res = client.Get("/files/server/config.json");
  const unsigned stillTrickling = trickling;
  for (auto& t : threads) t.join();
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(stillTrickling, count);
  EXPECT_EQ(std::count(cut.begin(), cut.end(), 1), count);
}

// Hundreds of clients trickle their headers, each with a long deadline: a normal request is
// still answered, long before any of them is cut off.
TEST(DemoCommunity, AnswersWhileHundredsOfClientsTrickle) {
  Site site;
  auto server = startServer(site, {"--request-deadline", "300"});
  ASSERT_TRUE(server);
  std::vector<SlowClient> clients(300);
  for (auto& c : clients) ASSERT_TRUE(c.connectTo(server->port()));
  std::atomic<bool> answered{false};
  std::thread trickler([&] {
    while (!answered) {
      for (auto& c : clients) send(c.fd, "a", 1, MSG_NOSIGNAL);
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
  });

  httplib::Client client("127.0.0.1", server->port());
  client.set_read_timeout(60, 0);
  auto res = client.Get("/files/server/config.json");
  answered = true;
  trickler.join();
  ASSERT_TRUE(res) << httplib::to_string(res.error());
  EXPECT_EQ(res->status, 200);
  EXPECT_EQ(res->body, R"({"realms":[]})");
}

TEST(DemoCommunity, RefusesARootThatIsNoFolderAndAPortInUse) {
  Site site;
  auto missing = DemoServer::start({ZV_DEMO_SERVER, site.dir / "nowhere", 0, {}});
  EXPECT_FALSE(missing);
  AcceptingPort taken;
  auto busy = DemoServer::start(
      {ZV_DEMO_SERVER, site.root(), 0, {"--realm-port", std::to_string(taken.port())}});
  EXPECT_FALSE(busy);
}

}  // namespace
}  // namespace zv::test
