#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <asio/ip/address.hpp>

// Name lookups for the connect probe, which cannot be cancelled once the system's resolver
// has them: a name whose lookup hangs must not keep other names from theirs.
namespace zv::net {

// A name's addresses, in the resolver's order; none when it has none. May block.
using ResolveName = std::function<std::vector<asio::ip::address>(const std::string& name)>;

// As many lookups as the process runs at once; more names wait for a thread to be free.
inline constexpr size_t kMaxLookupThreads = 16;

// A lookup under way is shared by everyone who asks for the same name, so a name that hangs
// holds one thread however many probes ask again; other names get threads of their own, up to
// the bound. Threads are started when every one is busy and kept for later lookups.
class NameLookups {
 public:
  using Clock = std::chrono::steady_clock;
  using Answer = std::function<void(const std::vector<asio::ip::address>&)>;

  explicit NameLookups(ResolveName resolve, size_t maxThreads = kMaxLookupThreads);
  // Waits for the lookups under way; lookups still waiting for a thread are dropped.
  ~NameLookups();
  NameLookups(const NameLookups&) = delete;
  NameLookups& operator=(const NameLookups&) = delete;

  // `answer` runs on a lookup thread with the name's addresses; it never runs when `deadline`
  // passed before a thread was free for the lookup.
  void find(const std::string& name, Clock::time_point deadline, Answer answer);

 private:
  struct Pending {
    std::vector<Answer> answers;
    Clock::time_point deadline;  // the latest of those asking
  };
  void work();

  const ResolveName resolve_;
  const size_t maxThreads_;
  std::mutex mu_;
  std::condition_variable wake_;
  std::map<std::string, Pending> pending_;  // by name, from the first ask to the answer
  std::deque<std::string> waiting_;         // names no thread has taken yet
  std::vector<std::thread> threads_;
  size_t idle_ = 0;
  bool stopping_ = false;
};

// Lookups through the system's resolver. Never destroyed: a lookup stuck in the resolver must
// not hold up the exit.
NameLookups& systemNameLookups();

}  // namespace zv::net
