// Times the realm list probe behind GetRealmsPings for lists of 1, 100 and 2,000 realms (half
// answering, half black-holed; one realm: black-holed) and prints each as a ratio to the one
// black-holed realm, with the peak number of threads the process had during the probes.
//   zv-bench-pings [RUNS]
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "config/realm_pings.h"
#include "platform/process.h"

namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

size_t threadCount() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                           std::filesystem::directory_iterator()));
}

// Accepts and closes every connection, on a thread of its own.
struct AnsweringPort {
  asio::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  std::thread thread;
  AnsweringPort() {
    acceptor.listen(asio::socket_base::max_listen_connections);
    acceptNext();
    thread = std::thread([this] { io.run(); });
  }
  ~AnsweringPort() {
    io.stop();
    thread.join();
  }
  void acceptNext() {
    acceptor.async_accept([this](const asio::error_code& ec, tcp::socket peer) {
      if (ec == asio::error::operation_aborted) return;
      asio::error_code ignored;
      peer.close(ignored);
      acceptNext();
    });
  }
  uint16_t port() const { return acceptor.local_endpoint().port(); }
};

// A listener with a full queue of backlog 0: further handshakes are dropped, never answered.
struct BlackHolePort {
  asio::io_context io;
  tcp::acceptor acceptor{io, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)};
  tcp::socket filler{io};
  BlackHolePort() {
    acceptor.listen(0);
    filler.connect(acceptor.local_endpoint());
  }
  uint16_t port() const { return acceptor.local_endpoint().port(); }
};

struct Run {
  double seconds;
  int64_t slowestAnswer;  // the highest time an answering realm reported
};

Run probeOnce(const std::vector<zv::Realm>& realms, std::atomic<size_t>& peak) {
  std::atomic<bool> done{false};
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak.load(), threadCount());
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  });
  const auto start = Clock::now();
  const auto pings = zv::pingRealms(realms);
  const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
  done = true;
  sampler.join();
  int64_t slowest = -1;
  for (const auto& [id, ms] : pings) {
    if (id.starts_with("up-")) {
      if (ms < 0) {
        fmt::print(stderr, "pings bench: answering realm {} reported -1\n", id);
        std::exit(1);
      }
      slowest = std::max(slowest, ms);
    } else if (ms != -1) {
      fmt::print(stderr, "pings bench: black-holed realm {} reported {}\n", id, ms);
      std::exit(1);
    }
  }
  return {seconds, slowest};
}

}  // namespace

int main(int argc, char** argv) {
  const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 5;
  AnsweringPort up;
  BlackHolePort hole;

  const auto list = [&](size_t count) {
    std::vector<zv::Realm> realms;
    for (size_t i = 0; i < count; ++i) {
      zv::Realm r;
      const bool answers = count > 1 && i % 2 == 0;
      r.ID = fmt::format("{}-{}", answers ? "up" : "hole", i);
      // Every tenth answering realm by name, so the lookup pool takes part.
      r.Host = answers && i % 20 == 0 ? "localhost" : "127.0.0.1";
      r.Port = answers ? up.port() : hole.port();
      realms.push_back(std::move(r));
    }
    return realms;
  };

  const size_t before = threadCount();  // this thread and the answering port's
  std::atomic<size_t> peak{before};
  double base = 0;
  zv::platform::raiseOpenFileLimit();
  for (size_t count : {size_t{1}, size_t{100}, size_t{2000}, size_t{10000}}) {
    const auto realms = list(count);
    std::vector<Run> times;
    for (int i = 0; i < runs; ++i) times.push_back(probeOnce(realms, peak));
    std::ranges::sort(times, {}, &Run::seconds);
    const Run median = times[times.size() / 2];
    if (count == 1) base = median.seconds;
    fmt::print("pings: {:>4} realm{} {:.3f} s, ratio to one black-holed realm {:.3f}", count,
               count == 1 ? " " : "s", median.seconds, median.seconds / base);
    if (count > 1) fmt::print(" (slowest answering realm reported {} ms)", median.slowestAnswer);
    fmt::print("\n");
  }
  // The sampler thread is ours, not the probe's.
  fmt::print("pings: peak threads during the probes {} over the {} before (target <= 20)\n",
             peak - before - 1, before);
  fmt::print("pings: target for 2,000 and 10,000 realms <= 1.1\n");
  return 0;
}
