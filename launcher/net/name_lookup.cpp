/*
 * Resolves host names on a bounded set of threads and hands the addresses to callbacks. find()
 * files each request under its name and queues that name once; work() takes names in order,
 * resolves them with the lock released, then calls the answers gathered meanwhile. One mutex
 * guards the map, the queue and the idle count, so they change together.
 */
#include "net/name_lookup.h"

#include <algorithm>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

namespace zv::net {
namespace {

std::vector<asio::ip::address> resolveWithSystem(const std::string& name) {
  asio::io_context home;
  asio::ip::tcp::resolver resolver(home);
  asio::error_code ec;
  const auto found = resolver.resolve(name, "", ec);
  std::vector<asio::ip::address> addresses;
  if (ec) return addresses;
  for (const auto& entry : found) {
    const asio::ip::address address = entry.endpoint().address();
    if (std::ranges::find(addresses, address) == addresses.end()) addresses.push_back(address);
  }
  return addresses;
}

}  // namespace

// The bound is at least 1: with 0, find() would queue names that no thread ever takes.
NameLookups::NameLookups(ResolveName resolve, size_t maxThreads)
    : resolve_(std::move(resolve)), maxThreads_(std::max<size_t>(maxThreads, 1)) {}

NameLookups::~NameLookups() {
  {
    std::lock_guard lock(mu_);
    stopping_ = true;
  }
  wake_.notify_all();
  for (std::thread& thread : threads_) thread.join();
}

void NameLookups::find(const std::string& name, Clock::time_point deadline, Answer answer) {
  std::lock_guard lock(mu_);
  auto [entry, first] = pending_.try_emplace(name);
  entry->second.answers.push_back(std::move(answer));
  entry->second.deadline = std::max(entry->second.deadline, deadline);
  if (!first) return;  // shares the lookup already asked for
  waiting_.push_back(name);
  // A notified thread counts as idle until it wakes, so the queue length is what idle_ is compared
  // with: with one idle thread and two quick asks, the second sees 2 > 1 and starts another
  // thread.
  if (waiting_.size() > idle_ && threads_.size() < maxThreads_) {
    threads_.emplace_back([this] { work(); });
  } else {
    wake_.notify_one();
  }
}

void NameLookups::work() {
  std::unique_lock lock(mu_);
  while (true) {
    ++idle_;
    wake_.wait(lock, [this] { return stopping_ || !waiting_.empty(); });
    --idle_;
    if (stopping_) return;
    const std::string name = std::move(waiting_.front());
    waiting_.pop_front();
    if (Clock::now() >= pending_.at(name).deadline) {
      pending_.erase(name);  // everyone who asked has given up already
      continue;
    }
    lock.unlock();
    const std::vector<asio::ip::address> addresses = resolve_(name);
    lock.lock();
    // Who asks from here on starts a lookup of their own.
    const std::vector<Answer> answers = std::move(pending_.extract(name).mapped().answers);
    // Answers run unlocked, so one may call find() without deadlocking on mu_.
    lock.unlock();
    for (const Answer& answer : answers) answer(addresses);
    lock.lock();
  }
}

NameLookups& systemNameLookups() {
  static auto* lookups = new NameLookups(resolveWithSystem);
  return *lookups;
}

}  // namespace zv::net
