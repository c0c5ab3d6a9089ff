// The loopback channel between launcher processes, on ephemeral ports.
#include "deeplink/single_instance.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#ifndef _WIN32
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>
#include <asio/connect.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/write.hpp>

#include "platform/local_sockets.h"
#include "support/tcp_ports.h"

namespace zv::deeplink {
namespace {

using asio::ip::tcp;
using namespace std::chrono_literals;

// Collects the realms a listener hands on.
struct Received {
  std::mutex mu;
  std::condition_variable arrived;
  std::vector<std::string> hosts;

  RealmHandler handler() {
    return [this](const Realm& r) {
      std::lock_guard lock(mu);
      hosts.push_back(r.Host);
      arrived.notify_all();
    };
  }
  // Waits until `n` realms arrived (or a while has passed); what arrived.
  std::vector<std::string> waitFor(size_t n, std::chrono::milliseconds most = 5s) {
    std::unique_lock lock(mu);
    arrived.wait_for(lock, most, [&] { return hosts.size() >= n; });
    return hosts;
  }
};

// Waits until nothing listens on `port` any more (or a while has passed); whether it closed.
bool waitUntilClosed(uint16_t port, std::chrono::milliseconds most = 5s) {
  asio::io_context io;
  for (const auto until = std::chrono::steady_clock::now() + most;
       std::chrono::steady_clock::now() < until; std::this_thread::sleep_for(10ms)) {
    tcp::socket probe(io);
    asio::error_code ec;
    probe.connect({asio::ip::address_v4::loopback(), port}, ec);
    if (ec == asio::error::connection_refused) return true;
  }
  return false;
}

struct Channel {
  Received received;
  std::shared_ptr<Listener> listener;
  explicit Channel(const ChannelLimits& limits = {}) {
    auto started = StartSingleInstanceIPC(received.handler(), 0, limits);
    if (!started) throw std::runtime_error(started.error().message);
    listener = *started;
  }
  uint16_t port() const { return listeningPort(*listener); }
};

// What the launcher's sender puts before its link: the listener's secret where the system
// proves senders by it.
std::string secretPrefix(uint16_t port) {
  const std::string secret = platform::channelSecret(port);
  return secret.empty() ? "" : secret + " ";
}

// Connects, writes `bytes` (after the secret, unless `bare`), ends its sending side (unless
// `holdOpen`) and keeps the connection open until the peer closes it, as the launcher's sender
// does; whether the peer closed it.
bool sendRaw(uint16_t port, const std::string& bytes, bool holdOpen = false, bool bare = false) {
  asio::io_context io;
  tcp::socket socket(io);
  socket.connect({asio::ip::address_v4::loopback(), port});
  asio::error_code ec;
  asio::write(socket, asio::buffer((bare ? "" : secretPrefix(port)) + bytes), ec);
  if (!holdOpen) socket.shutdown(tcp::socket::shutdown_send, ec);
  char byte;
  asio::read(socket, asio::buffer(&byte, 1), ec);
  return ec == asio::error::eof || ec == asio::error::connection_reset;
}

TEST(SingleInstance, ForwardedLinkReachesTheListener) {
  Channel channel;
  EXPECT_TRUE(
      SendDeeplinkToRunningInstance("zv-emu-launcher://realm?host=forwarded", channel.port()));
  EXPECT_EQ(channel.received.waitFor(1), std::vector<std::string>{"forwarded"});
}

TEST(SingleInstance, WithNoListenerForwardingFails) {
  EXPECT_FALSE(SendDeeplinkToRunningInstance("zv-emu-launcher://h", test::closedPort()));
  // A listener that never answers the handshake: the sender gives up after its limit.
  test::BlackHolePort hole;
  EXPECT_FALSE(SendDeeplinkToRunningInstance("zv-emu-launcher://h", hole.port()));
}

TEST(SingleInstance, OnlyTheFirstLineOfAConnectionCounts) {
  Channel channel;
  const struct {
    const char* name;
    std::string bytes;
  } sends[] = {
      {"two lines", "zv-emu-launcher://realm?host=first\r\nzv-emu-launcher://realm?host=second\n"},
      {"no line feed", "  zv-emu-launcher://realm?host=unterminated  "},
      {"blank line", "   \r\nzv-emu-launcher://realm?host=after-blank\n"},
      {"not a link", "hello\n"},
      {"too long", "zv-emu-launcher://realm?host=long&name=" + std::string(70000, 'x') + "\n"},
      {"last", "zv-emu-launcher://realm?host=last\n"},
  };
  for (const auto& s : sends) sendRaw(channel.port(), s.bytes);
  auto hosts = channel.received.waitFor(3);
  std::ranges::sort(hosts);  // connections are served side by side
  EXPECT_EQ(hosts, (std::vector<std::string>{"first", "last", "unterminated"}));
}

TEST(SingleInstance, ASilentClientIsClosedAfterTheReadLimit) {
  ChannelLimits limits;
  limits.read = 300ms;
  Channel channel(limits);
  EXPECT_TRUE(sendRaw(channel.port(), "zv-emu-launcher://realm?host=never-ends", true));
  EXPECT_TRUE(channel.received.waitFor(1, 200ms).empty());
}

TEST(SingleInstance, AFloodOfConnectionsIsServedAFewAtATime) {
  ChannelLimits limits;
  limits.read = 200ms;
  limits.maxConnections = 4;
  Channel channel(limits);
  asio::io_context io;
  // Silent connections beyond the bound push older ones out; each also ends at its deadline.
  std::vector<tcp::socket> silent;
  for (int i = 0; i < 32; ++i) {
    silent.emplace_back(io).connect({asio::ip::address_v4::loopback(), channel.port()});
  }
  EXPECT_TRUE(
      SendDeeplinkToRunningInstance("zv-emu-launcher://realm?host=after-flood", channel.port()));
  EXPECT_EQ(channel.received.waitFor(1, 20s), std::vector<std::string>{"after-flood"});
}

// Connections that never send hold no slot for long: beyond the bound the one heard from longest
// ago is closed, so a link gets through at once however many wait, and only the oldest go.
TEST(SingleInstance, IdleConnectionsDoNotHoldBackALink) {
  ChannelLimits limits;
  limits.read = std::chrono::hours(1);  // only the bound can free a slot
  limits.maxConnections = 4;
  Channel channel(limits);
  asio::io_context io;
  std::vector<tcp::socket> idle;
  for (int i = 0; i < 40; ++i) {
    idle.emplace_back(io).connect({asio::ip::address_v4::loopback(), channel.port()});
  }
  EXPECT_TRUE(
      SendDeeplinkToRunningInstance("zv-emu-launcher://realm?host=after-idle", channel.port()));
  ASSERT_EQ(channel.received.waitFor(1), std::vector<std::string>{"after-idle"});

  char byte;
  asio::error_code ec;
  asio::read(idle.front(), asio::buffer(&byte, 1), ec);
  EXPECT_TRUE(ec == asio::error::eof || ec == asio::error::connection_reset) << ec.message();
  idle.back().non_blocking(true);
  idle.back().read_some(asio::buffer(&byte, 1), ec);
  EXPECT_EQ(ec, asio::error::would_block) << ec.message();
}

// A failure on the listener's thread is logged with its stack and ends only the listening.
TEST(SingleInstance, AFailureOnTheListenersThreadIsLoggedAndContained) {
  std::atomic<int> handled{0};
  auto listener = StartSingleInstanceIPC(
      [&](const Realm&) {
        ++handled;
        throw std::runtime_error("handler failed");
      },
      0);
  ASSERT_TRUE(listener);
  const uint16_t port = listeningPort(**listener);
  testing::internal::CaptureStderr();
  ASSERT_TRUE(SendDeeplinkToRunningInstance("zv-emu-launcher://realm?host=h", port));
  // The listener logs before it closes its port.
  const bool closed = waitUntilClosed(port);
  const std::string logged = testing::internal::GetCapturedStderr();
  ASSERT_TRUE(closed);
  EXPECT_NE(logged.find("[IPC] Listener stopped by an unexpected failure: handler failed\n"),
            std::string::npos)
      << logged;
  // No further link is taken, and the process goes on.
  EXPECT_FALSE(SendDeeplinkToRunningInstance("zv-emu-launcher://realm?host=h", port));
  EXPECT_EQ(handled, 1);
}

// Where the line must begin with the listener's secret, a line without it, or with another,
// is refused and logged; the secret itself never reaches the log.
TEST(SingleInstance, ALineWithoutTheSecretIsRefused) {
  Channel channel;
  const std::string secret = platform::channelSecret(channel.port());
  if (secret.empty()) GTEST_SKIP() << "this system checks the peer's user instead";
  std::string other = secret;
  other[0] = other[0] == 'a' ? 'b' : 'a';
  testing::internal::CaptureStderr();
  for (const std::string& line : {std::string("zv-emu-launcher://realm?host=bare\n"),
                                  other + " zv-emu-launcher://realm?host=guessed\n",
                                  secret + "zv-emu-launcher://realm?host=glued\n"}) {
    EXPECT_TRUE(sendRaw(channel.port(), line, false, true)) << line;
  }
  ASSERT_TRUE(SendDeeplinkToRunningInstance("zv-emu-launcher://realm?host=mine", channel.port()));
  EXPECT_EQ(channel.received.waitFor(1), std::vector<std::string>{"mine"});
  const std::string logged = testing::internal::GetCapturedStderr();
  size_t refused = 0;
  for (size_t at = 0;
       (at = logged.find("[IPC] Refused a connection: it did not carry", at)) != std::string::npos;
       ++at) {
    ++refused;
  }
  EXPECT_EQ(refused, 3u) << logged;
  EXPECT_EQ(logged.find(secret), std::string::npos);
}

TEST(SingleInstance, ASecondListenerOnThePortFailsWithTheBindError) {
  Channel first;
  auto second = StartSingleInstanceIPC([](const Realm&) {}, first.port());
  ASSERT_FALSE(second);
  EXPECT_NE(second.error().message.find("127.0.0.1:" + std::to_string(first.port())),
            std::string::npos);
  EXPECT_NE(second.error().message.find("in use"), std::string::npos) << second.error().message;
}

// The listener closes each connection first, so the connection lingers on its port after it
// stopped; a launcher started at once (a self-update's restart) must still get the port.
TEST(SingleInstance, ARestartTakesThePortWhileClosedConnectionsLinger) {
  uint16_t port = 0;
  {
    Channel first;
    port = first.port();
    ASSERT_TRUE(sendRaw(port, "zv-emu-launcher://realm?host=before-restart\n"));
    ASSERT_EQ(first.received.waitFor(1), std::vector<std::string>{"before-restart"});
  }
  auto again = StartSingleInstanceIPC([](const Realm&) {}, port);
  EXPECT_TRUE(again) << again.error().message;
}

#ifndef _WIN32
// Another user and a descriptor limit are made with fork, setuid and rlimits, which Windows
// lacks (and Wine runs every process as the one user).

// In a child process running as `uid`: connects to the port, sends `bytes` and waits until the
// listener closes the connection. Only system calls between fork and exit.
void sendAsUser(uid_t uid, uint16_t port, const std::string& bytes) {
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    alarm(20);
    if (setgid(uid) != 0 || setuid(uid) != 0) _exit(2);
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(port);
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) != 0) _exit(3);
    if (write(fd, bytes.data(), bytes.size()) != static_cast<ssize_t>(bytes.size())) _exit(4);
    char byte;
    while (read(fd, &byte, 1) > 0) {
    }
    _exit(0);
  }
  int status = -1;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  ASSERT_EQ(WEXITSTATUS(status), 0);
}

TEST(SingleInstance, LinksFromAnotherUserAreRefusedAndLogged) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to connect as another user";
  Channel channel;
  testing::internal::CaptureStderr();
  sendAsUser(65534, channel.port(), "zv-emu-launcher://realm?host=from-another-user\n");
  const std::string logged = testing::internal::GetCapturedStderr();
  EXPECT_NE(logged.find("[IPC] Refused a connection: the peer runs as user 65534"),
            std::string::npos)
      << logged;
  // The same user's link still goes through.
  ASSERT_TRUE(SendDeeplinkToRunningInstance("zv-emu-launcher://realm?host=mine", channel.port()));
  EXPECT_EQ(channel.received.waitFor(1), std::vector<std::string>{"mine"});
}

// With no descriptor left for the next accepted connection, accepting fails; the port closes,
// so queued and later senders fail instead of handing links to nobody.
TEST(SingleInstance, AfterAcceptingFailsTheListenerNoLongerTakesConnections) {
#ifdef __SANITIZE_ADDRESS__
  // With no descriptor left, the sanitizer's own runtime fails before the listener does.
  GTEST_SKIP() << "needs every descriptor of the process to be the channel's";
#endif
  Channel channel;
  asio::io_context io;
  tcp::socket queued(io);
  queued.open(tcp::v4());
  const timeval bound{20, 0};  // a safety net: without a fix the read below never ends
  ASSERT_EQ(setsockopt(queued.native_handle(), SOL_SOCKET, SO_RCVTIMEO, &bound, sizeof bound), 0);

  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  const int lowestFree = open("/dev/null", O_RDONLY);
  ASSERT_GE(lowestFree, 0);
  close(lowestFree);
  rlimit none = saved;
  none.rlim_cur = static_cast<rlim_t>(lowestFree);
  testing::internal::CaptureStderr();
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
  queued.connect({asio::ip::address_v4::loopback(), channel.port()});
  char byte;
  const ssize_t got = recv(queued.native_handle(), &byte, 1, 0);
  const int readError = errno;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);
  const std::string logged = testing::internal::GetCapturedStderr();

  EXPECT_EQ(got, -1);
  EXPECT_EQ(readError, ECONNRESET) << std::strerror(readError);
  EXPECT_NE(logged.find("[IPC] Listener stopped: accepting failed: "), std::string::npos) << logged;
  EXPECT_FALSE(SendDeeplinkToRunningInstance("zv-emu-launcher://realm?host=h", channel.port()));
}
#endif

}  // namespace
}  // namespace zv::deeplink
