/*
 * Runs the HTTP client against local servers that answer, redirect, stall or cut a reply on
 * purpose. Results have two layers: the outer one fails when no usable response came, while `read`
 * inside it fails when a status arrived but the body did not come through whole. The HttpGet tests
 * collect a body up to a cap; the HttpStream tests pass a status callback, which may decline the
 * body, and a body callback, which may stop the transfer. Time limits come either as one bound on
 * the whole exchange or as a connect limit plus a longest silence.
 */
#include "net/http_client.h"

#include <future>
#include <optional>

#include <gtest/gtest.h>

#include "support/fault_server.h"
#include "support/raw_server.h"

namespace zv::net {
namespace {

using test::Fault;
using test::FaultServer;
using namespace std::chrono_literals;

const Limits kWhole = Limits::wholeExchange(5s);
// Scaled down from the launcher's 15 s so the stall cases stay quick.
const Limits kStall = Limits::connectAndStall(5s, 1s);

// Letters a to z repeated, so a lost or misplaced piece shows up when bodies are compared, which a
// body of one repeated byte would hide. bytes(30) is the alphabet followed by "abcd".
std::string bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>('a' + i % 26);
  return s;
}

TEST(HttpGet, ReturnsStatusAndKeepsBodiesOnlyForSuccess) {
  FaultServer server;
  server.serve("/ok", "hello");
  // The 500 carries a body although the case below expects an empty one: text sent with an error
  // status is dropped, and `read` still succeeds.
  server.fault("/boom", Fault{.kind = Fault::Kind::Status, .status = 500, .body = "oops"});
  struct Case {
    std::string path;
    long status;
    std::string body;
  };
  for (const Case& c :
       {Case{"/ok", 200, "hello"}, Case{"/missing", 404, ""}, Case{"/boom", 500, ""}}) {
    Client client;
    auto r = client.get(server.url(c.path), kWhole, 1024);
    // The text after << is evaluated only when the check fails, so error() is not called on a
    // successful result.
    ASSERT_TRUE(r) << c.path << ": " << r.error().message;
    EXPECT_EQ(r->status, c.status) << c.path;
    EXPECT_EQ(r->body, c.body) << c.path;
    EXPECT_TRUE(r->read) << c.path;
  }
}

TEST(HttpGet, NoResponseIsAnErrorNamingTheURL) {
  FaultServer server;
  // The inner server is destroyed when the lambda returns, which leaves a well-formed URL that
  // nothing answers any more.
  const std::string closed = [] {
    FaultServer gone;
    return gone.url("/x");
  }();
  // After the dead address come a path without scheme or host, a host without scheme, a scheme
  // other than HTTP and an empty host. Each has to come back as an error of the call, not as a
  // status.
  for (const std::string& url :
       {closed, std::string("/files/client/client_manifest.json"), std::string("127.0.0.1:1/x"),
        std::string("ftp://127.0.0.1/x"), std::string("http:///x")}) {
    Client client;
    auto r = client.get(url, kWhole, 1024);
    ASSERT_FALSE(r) << url;
    EXPECT_NE(r.error().message.find("GET "), std::string::npos) << r.error().message;
  }
}

TEST(HttpGet, FollowsRedirectsUpToTenRequestsOnHttpOnly) {
  FaultServer server;
  server.serve("/end", "arrived");
  // Nine redirects plus the final page make ten requests, the most allowed. The chain of ten would
  // need an eleventh, so it fails.
  server.redirectChain("/nine", 9, "/end");
  server.redirectChain("/ten", 10, "/end");
  server.fault("/loop", Fault{.kind = Fault::Kind::Redirect, .location = "/loop"});
  // Following this one would turn a server's reply into a read of a local file, so the redirect
  // must fail instead.
  server.fault("/file", Fault{.kind = Fault::Kind::Redirect, .location = "file:///etc/hostname"});

  Client client;
  auto nine = client.get(server.url("/nine"), kWhole, 1024);
  ASSERT_TRUE(nine) << nine.error().message;
  EXPECT_EQ(nine->body, "arrived");

  for (const char* path : {"/ten", "/loop", "/file"}) {
    auto r = client.get(server.url(path), kWhole, 1024);
    EXPECT_FALSE(r) << path;
  }
  EXPECT_EQ(server.hits("/loop"), kMaxRequests);
  // The one hit is from /nine; the chain of ten was given up before it asked for its last page.
  EXPECT_EQ(server.hits("/end"), 1);
}

TEST(HttpGet, BodyOverTheCapIsAReadError) {
  FaultServer server;
  server.serve("/big", bytes(100000));
  Client client;
  // The cap is inclusive: 100000 bytes fit a cap of 100000, and the same body fails at 99999.
  auto exact = client.get(server.url("/big"), kWhole, 100000);
  ASSERT_TRUE(exact);
  EXPECT_TRUE(exact->read);
  EXPECT_EQ(exact->body.size(), 100000u);

  auto over = client.get(server.url("/big"), kWhole, 99999);
  ASSERT_TRUE(over);
  EXPECT_EQ(over->status, 200);
  ASSERT_FALSE(over->read);
  EXPECT_EQ(over->read.error().message, "response body exceeds 99999 bytes");
  // The part that had arrived is discarded, so a caller cannot take a truncated body for a whole
  // one.
  EXPECT_TRUE(over->body.empty());
}

TEST(HttpGet, SendsTheOneHeaderAndEscapesBlanks) {
  FaultServer server;
  // The path is registered with a plain blank, which a request line cannot carry. The lookup
  // succeeds only if the client escapes it and the server decodes it again.
  server.serve("/files/client/Game Data/a.pak", "pak");
  Client client;
  client.setHeader("User-Agent: ZVTest/1.0");
  auto r = client.get(server.url("/files/client/Game Data/a.pak"), kWhole, 1024);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->body, "pak");
  EXPECT_EQ(server.lastHeader("/files/client/Game Data/a.pak", "User-Agent"), "ZVTest/1.0");
}

TEST(HttpGet, OneClientReusesItsConnection) {
  FaultServer server;
  server.serve("/a", "1");
  server.serve("/b", "2");
  Client client;
  ASSERT_TRUE(client.get(server.url("/a"), kWhole, 16));
  ASSERT_TRUE(client.get(server.url("/b"), kWhole, 16));
  // One port per request, seen from the server. Equal ports mean both requests came over the same
  // connection.
  const auto ports = server.clientPorts();
  ASSERT_EQ(ports.size(), 2u);
  EXPECT_EQ(ports[0], ports[1]);
}

// Faults while the body arrives: the status is known, the body is not whole.
TEST(HttpStream, BrokenBodiesAreReadErrors) {
  FaultServer server;
  const std::string body = bytes(200000);
  server.fault("/stall", Fault{.kind = Fault::Kind::Stall, .body = body, .head = 1000});
  server.fault("/cut", Fault{.kind = Fault::Kind::CutWithLength, .body = body, .head = 70000});
  server.fault("/chunked", Fault{.kind = Fault::Kind::CutChunked, .body = body, .head = 5000});
  struct Case {
    std::string path;
    Limits limits;
    // How much of the body is sent before the fault, the same number as the fault's `head`.
    size_t received;
  };
  // /stall runs twice because two different limits can end it: one second of silence, or one
  // second for the whole exchange.
  for (const Case& c :
       {Case{"/stall", kStall, 1000}, Case{"/cut", kStall, 70000}, Case{"/chunked", kStall, 5000},
        Case{"/stall", Limits::wholeExchange(1s), 1000}}) {
    Client client;
    std::string got;
    auto r = client.stream(
        server.url(c.path), c.limits, [](long) { return true; },
        [&](std::string_view piece) -> Status {
          got.append(piece);
          return {};
        });
    ASSERT_TRUE(r) << c.path << ": " << r.error().message;
    EXPECT_EQ(r->status, 200) << c.path;
    EXPECT_FALSE(r->read) << c.path;
    // What came before the fault has already gone to the callback, so a caller that writes pieces
    // out must be ready to discard them.
    EXPECT_EQ(got, body.substr(0, c.received)) << c.path;
  }
}

TEST(HttpStream, NoAnswerBeforeTheStallLimitIsNoResponse) {
  FaultServer server;
  server.fault("/silent", Fault{.kind = Fault::Kind::Silent});
  Client client;
  auto r = client.stream(
      server.url("/silent"), kStall, [](long) { return true; },
      [](std::string_view) -> Status { return {}; });
  // Not even a status arrived, so the outer result fails, unlike /stall above, where only `read`
  // does.
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("no data received for 1000 ms"), std::string::npos)
      << r.error().message;
}

// A redirect hands over to a new exchange; silence there, or inside the redirect's own
// body, fails within the limits as it does on the first request.
TEST(HttpStream, LimitsHoldAfterARedirect) {
  // Held in an optional so that the test can destroy the server early, while exchanges are still
  // running.
  std::optional<FaultServer> server(std::in_place);
  server->fault("/silent", Fault{.kind = Fault::Kind::Silent});
  server->fault("/to-silent", Fault{.kind = Fault::Kind::Redirect, .location = "/silent"});
  server->serve("/ok", "fine");
  server->fault("/stalled-redirect", Fault{.kind = Fault::Kind::Stall,
                                           .status = 302,
                                           .body = bytes(100),
                                           .head = 10,
                                           .location = "/ok"});
  struct Case {
    std::string path;
    Limits limits;
  };
  std::vector<std::future<Result<Streamed>>> runs;
  for (const Case& c :
       {Case{"/to-silent", kStall}, Case{"/to-silent", Limits::wholeExchange(1s)},
        Case{"/stalled-redirect", kStall}, Case{"/stalled-redirect", Limits::wholeExchange(1s)}}) {
    // The URL is built here and copied in, so no task touches `server`, which may be reset while
    // it runs. std::launch::async matters too: a deferred task would never report a timeout.
    runs.push_back(std::async(std::launch::async, [url = server->url(c.path), c] {
      Client client;
      return client.stream(
          url, c.limits, [](long) { return true; }, [](std::string_view) -> Status { return {}; });
    }));
  }
  // Only a guard against hanging for ever: the server's stop frees a stuck exchange.
  const auto deadline = std::chrono::steady_clock::now() + 20s;
  bool hung = false;
  // The deadline is shared, so the four waits together take at most 20 s. The |= still visits each
  // run after one has timed out.
  for (auto& run : runs) hung |= run.wait_until(deadline) == std::future_status::timeout;
  if (hung) server.reset();
  EXPECT_FALSE(hung) << "an exchange after a redirect ignored its limits";
  for (size_t i = 0; i < runs.size(); ++i) {
    auto r = runs[i].get();
    // Either layer may fail: silence after the redirect can leave no response at all, while a
    // stalled body can leave a status with a failed read.
    EXPECT_FALSE(r && r->read) << "case " << i << " succeeded";
  }
}

TEST(HttpStream, MovingBodyOutlastsTheStallLimitButNotTheWholeLimit) {
  FaultServer server;
  const std::string body = bytes(30);
  // 30 pieces 100 ms apart: ~3 s in all, never 1 s without a byte.
  server.fault("/slow",
               Fault{.kind = Fault::Kind::Trickle, .body = body, .piece = 1, .every = 100ms});
  std::string got;
  const BodyFn collect = [&](std::string_view piece) -> Status {
    got.append(piece);
    return {};
  };
  Client client;
  auto moving = client.stream(
      server.url("/slow"), kStall, [](long) { return true; }, collect);
  ASSERT_TRUE(moving) << moving.error().message;
  EXPECT_TRUE(moving->read) << moving->read.error().message;
  EXPECT_EQ(got, body);

  // `collect` appends to this same string, so the first run's bytes must go before the second.
  got.clear();
  auto limited = client.stream(
      server.url("/slow"), Limits::wholeExchange(1s), [](long) { return true; }, collect);
  ASSERT_TRUE(limited);
  EXPECT_FALSE(limited->read);
  // At one piece every 100 ms, about 10 of the 30 bytes can arrive within the second.
  EXPECT_LT(got.size(), body.size());
}

TEST(HttpStream, CallerStopsTheTransfer) {
  FaultServer server;
  // 2 << 20 is 2097152 bytes, which leaves plenty of body to come after the piece that is refused.
  server.serve("/f", bytes(2 << 20));
  server.fault("/gone", Fault{.kind = Fault::Kind::Status, .status = 404, .body = "nope"});
  Client client;

  size_t calls = 0;
  auto stopped = client.stream(
      server.url("/f"), kStall, [](long) { return true; },
      [&](std::string_view) -> Status {
        ++calls;
        return failf("disk full");
      });
  ASSERT_TRUE(stopped);
  EXPECT_EQ(calls, 1u);
  ASSERT_FALSE(stopped->read);
  // The callback's own error is handed back unchanged as the read error, so the caller can tell
  // its failure from one of the network.
  EXPECT_EQ(stopped->read.error().message, "disk full");

  bool bodySeen = false;
  // Declining the body by status is a choice, not a failure: the body callback is not called and
  // `read` still succeeds.
  auto skipped = client.stream(
      server.url("/gone"), kStall, [](long status) { return status == 200; },
      [&](std::string_view) -> Status {
        bodySeen = true;
        return {};
      });
  ASSERT_TRUE(skipped);
  EXPECT_EQ(skipped->status, 404);
  EXPECT_TRUE(skipped->read);
  EXPECT_FALSE(bodySeen);
}

TEST(HttpStream, BodyWithoutLengthEndsAtClose) {
  // Without a length the close is the end: HTTP cannot tell a cut-off body from a whole one.
  test::RawServer server([](const std::string&) {
    return std::string("HTTP/1.1 200 OK\r\nConnection: close\r\n\r\npartial");
  });
  Client client;
  auto r = client.get(server.url("/x"), kWhole, 1024);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_TRUE(r->read);
  EXPECT_EQ(r->body, "partial");
}

}  // namespace
}  // namespace zv::net
