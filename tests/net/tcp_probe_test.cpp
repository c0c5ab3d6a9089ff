// The connect probe for long lists, against loopback ports that accept, refuse or drop.
#include "net/tcp_probe.h"

#ifdef _WIN32
// Asio needs Winsock 2 before windows.h brings in the old one.
#include <winsock2.h>
// After winsock2.h.
#include <windows.h>
// After windows.h, which it needs.
#include <tlhelp32.h>
#else
#include <sys/resource.h>
#endif

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <thread>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <asio/ip/address.hpp>

#include "net/name_lookup.h"
#include "support/tcp_ports.h"

namespace zv::net {
namespace {

using namespace std::chrono_literals;

#ifdef _WIN32
size_t threadCount() {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  THREADENTRY32 entry{};
  entry.dwSize = sizeof entry;
  size_t count = 0;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    count += entry.th32OwnerProcessID == GetCurrentProcessId();
  }
  CloseHandle(snapshot);
  return count;
}
#else
size_t threadCount() {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator("/proc/self/task"),
                                           std::filesystem::directory_iterator()));
}
#endif

// The most threads the process had while `work` ran.
template <class Work>
size_t peakThreadsDuring(Work work) {
  std::atomic<bool> done{false};
  std::atomic<size_t> peak{threadCount()};
  std::thread sampler([&] {
    while (!done) {
      peak = std::max(peak.load(), threadCount());
      std::this_thread::sleep_for(1ms);
    }
  });
  work();
  done = true;
  sampler.join();
  return peak;
}

// Half the list answers (every tenth of those by name, unless `byName` is false), half is
// black-holed.
std::vector<ProbeTarget> mixedList(size_t count, uint16_t up, uint16_t hole, bool byName = true) {
  std::vector<ProbeTarget> targets;
  for (size_t i = 0; i < count; ++i) {
    if (i % 2 == 1) {
      targets.push_back({"127.0.0.1", hole});
    } else {
      targets.push_back({byName && i % 20 == 0 ? "localhost" : "127.0.0.1", up});
    }
  }
  return targets;
}

// Every target has one result, answering ones a time, black-holed ones -1.
void expectMixedResults(const std::vector<ProbeResult>& results, size_t count) {
  ASSERT_EQ(results.size(), count);
  std::vector<int> seen(count, 0);
  for (const auto& [index, millis] : results) {
    ASSERT_LT(index, count);
    ++seen[index];
    if (index % 2 == 1) {
      EXPECT_EQ(millis, -1) << index;
    } else {
      EXPECT_GE(millis, 0) << index;
    }
  }
  EXPECT_EQ(std::ranges::count(seen, 1), static_cast<long>(count));
}

TEST(ProbeConnectAll, TwoThousandTargetsCostAFixedNumberOfThreads) {
  test::AcceptingPort up;
  test::BlackHolePort hole;
  const auto targets = mixedList(2000, up.port(), hole.port());
  const size_t before = threadCount();
  std::vector<ProbeResult> results;
  const size_t peak = peakThreadsDuring([&] { results = probeConnectAll(targets, 500ms); });
  expectMixedResults(results, targets.size());
  // The sampler is one of them.
  EXPECT_LE(peak - before, 1u + 20u);
}

TEST(ProbeConnectAll, SeveralListsAtOnceKeepTheirOwnResults) {
  test::AcceptingPort up;
  test::BlackHolePort hole;
  constexpr size_t kLists = 4;
  const std::vector<size_t> sizes = {1, 50, 200, 7};
  std::vector<std::vector<ProbeResult>> results(kLists);
  std::vector<std::vector<ProbeTarget>> lists;
  for (size_t n : sizes) lists.push_back(mixedList(n, up.port(), hole.port()));
  std::vector<std::thread> callers;
  for (size_t l = 0; l < kLists; ++l) {
    callers.emplace_back([&, l] { results[l] = probeConnectAll(lists[l], 300ms); });
  }
  for (auto& c : callers) c.join();
  for (size_t l = 0; l < kLists; ++l) {
    SCOPED_TRACE(l);
    expectMixedResults(results[l], sizes[l]);
  }
}

#ifndef _WIN32  // the descriptor limit is a POSIX resource limit
// A list longer than the descriptors the process may open, black-holed realms holding theirs:
// the probes that find none wait for a socket of the list to close instead of reporting -1.
TEST(ProbeConnectAll, AListBeyondTheDescriptorLimitStillReachesEveryRealm) {
  test::AcceptingPort up;
  test::BlackHolePort hole;
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
  rlimit low = saved;
  low.rlim_cur = std::min<rlim_t>(saved.rlim_cur, 64);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  // Literals only: the system's name lookup needs descriptors of its own.
  const auto targets = mixedList(200, up.port(), hole.port(), /*byName=*/false);
  const auto results = probeConnectAll(targets, 300ms);
  setrlimit(RLIMIT_NOFILE, &saved);
  expectMixedResults(results, targets.size());
}
#endif

// Names held in the resolver until the test lets them go, as a resolver that does not answer
// holds the system's lookups; other names answer at once.
class StallingResolver {
 public:
  std::vector<asio::ip::address> operator()(const std::string& name) {
    if (name.starts_with("stall")) {
      std::unique_lock lock(mu_);
      wake_.wait(lock, [this] { return released_; });
      return {};
    }
    if (name == "up.test") return {asio::ip::make_address("127.0.0.1")};
    return {};
  }
  void release() {
    {
      std::lock_guard lock(mu_);
      released_ = true;
    }
    wake_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable wake_;
  bool released_ = false;
};

// Names whose lookups hang, asked for again at every round, must not keep a reachable realm's
// name from being looked up.
TEST(ProbeConnectAll, LookupsThatHangHoldUpNoOtherNameRoundAfterRound) {
  test::AcceptingPort up;
  auto resolver = std::make_shared<StallingResolver>();
  NameLookups lookups([resolver](const std::string& name) { return (*resolver)(name); });
  // Lets the stalled lookups end before `lookups` waits for them, also when a check fails.
  struct ReleaseAtEnd {
    std::shared_ptr<StallingResolver> resolver;
    ~ReleaseAtEnd() { resolver->release(); }
  } releaseAtEnd{resolver};
  std::vector<ProbeTarget> targets;
  for (int i = 0; i < 8; ++i) targets.push_back({fmt::format("stall-{}.test", i), up.port()});
  targets.push_back({"up.test", up.port()});
  const size_t reachable = targets.size() - 1;
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const auto results = probeConnectAll(targets, 500ms, lookups);
    ASSERT_EQ(results.size(), targets.size());
    for (const auto& [index, millis] : results) {
      if (index == reachable) {
        EXPECT_GE(millis, 0);
      } else {
        EXPECT_EQ(millis, -1) << index;
      }
    }
  }
}

TEST(ProbeConnect, TargetsWithoutAddressNeverTouchTheNetwork) {
  test::BlackHolePort hole;
  // A black hole would take the whole limit; these answer at once.
  const std::vector<ProbeTarget> targets = {
      {"", hole.port()}, {"127.0.0.1", 0}, {"127.0.0.1", -5}, {"127.0.0.1", 70000}};
  const auto started = std::chrono::steady_clock::now();
  const auto results = probeConnectAll(targets, 10s);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 5s);
  ASSERT_EQ(results.size(), targets.size());
  for (const auto& r : results) EXPECT_EQ(r.millis, -1) << r.index;
}

}  // namespace
}  // namespace zv::net
