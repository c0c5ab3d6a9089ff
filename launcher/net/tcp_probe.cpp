#include "net/tcp_probe.h"

#include <algorithm>
#include <cerrno>
#include <deque>
#include <memory>
#include <mutex>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/ip/address.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/post.hpp>
#include <asio/steady_timer.hpp>

#include "net/name_lookup.h"

namespace zv::net {
namespace {

using asio::ip::tcp;
using Clock = std::chrono::steady_clock;

// Probes started between two looks at the sockets: starting thousands in one go would hold up
// noticing the connections already made, and inflate their times.
constexpr size_t kStartBatch = 16;

// Where lookups deliver their answers. The list probe detaches it when it ends, so a lookup
// that outlives its probe delivers nowhere.
struct Mailbox {
  std::mutex mu;
  asio::io_context* io = nullptr;
};

struct Probe {
  explicit Probe(asio::io_context& io) : socket(io), deadline(io) {}
  tcp::socket socket;
  asio::steady_timer deadline;
  Clock::time_point start;
  std::vector<tcp::endpoint> endpoints;
  size_t next = 0;          // the address tried now
  bool connecting = false;  // holds a socket
  bool finished = false;
};

// The process has no descriptor left for another socket.
bool outOfDescriptors(const asio::error_code& ec) {
  return ec == asio::error::no_descriptors ||
         ec == asio::error_code(ENFILE, asio::error::get_system_category());
}

int64_t elapsedMillis(Clock::time_point start, Clock::time_point end) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(end - start).count() / 1'000'000;
}

// One list probe; everything but the lookups runs on the thread that calls run().
class ListProbe {
 public:
  ListProbe(std::span<const ProbeTarget> targets, std::chrono::milliseconds limit,
            NameLookups& lookups)
      : targets_(targets), limit_(limit), lookups_(lookups) {
    probes_.reserve(targets.size());
    for (size_t i = 0; i < targets.size(); ++i) probes_.push_back(std::make_unique<Probe>(io_));
    results_.reserve(targets.size());
    mailbox_->io = &io_;
  }

  std::vector<ProbeResult> run() {
    if (targets_.empty()) return {};
    asio::post(io_, [this] { startFrom(0); });
    io_.run();
    std::lock_guard lock(mailbox_->mu);
    mailbox_->io = nullptr;
    return std::move(results_);
  }

 private:
  void startFrom(size_t first) {
    const size_t end = std::min(first + kStartBatch, targets_.size());
    for (size_t i = first; i < end; ++i) start(i);
    if (end < targets_.size()) asio::post(io_, [this, end] { startFrom(end); });
  }

  void start(size_t i) {
    const ProbeTarget& target = targets_[i];
    Probe& probe = *probes_[i];
    if (target.host.empty() || target.port <= 0 || target.port > 65535) return finish(i, -1);
    armDeadline(i);
    const auto port = static_cast<unsigned short>(target.port);
    asio::error_code notLiteral;
    const auto address = asio::ip::make_address(target.host, notLiteral);
    if (!notLiteral) return connect(i, {tcp::endpoint(address, port)});
    lookUp(i, target.host, port, probe.start + limit_);
  }

  // The probe's limit counts from now.
  void armDeadline(size_t i) {
    Probe& probe = *probes_[i];
    probe.start = Clock::now();
    probe.deadline.expires_at(probe.start + limit_);
    probe.deadline.async_wait([this, i](const asio::error_code& ec) {
      if (!ec) finish(i, -1);
    });
  }

  // `this` only travels with the answer: it is used when the answer is delivered, which
  // happens only while run() runs.
  void lookUp(size_t i, const std::string& host, unsigned short port, Clock::time_point deadline) {
    lookups_.find(host, deadline,
                  [this, mailbox = mailbox_, i, port](const std::vector<asio::ip::address>& found) {
                    std::vector<tcp::endpoint> endpoints;
                    endpoints.reserve(found.size());
                    for (const auto& address : found) endpoints.emplace_back(address, port);
                    std::lock_guard lock(mailbox->mu);
                    if (!mailbox->io) return;
                    asio::post(*mailbox->io, [this, i, endpoints = std::move(endpoints)]() mutable {
                      connect(i, std::move(endpoints));
                    });
                  });
  }

  void connect(size_t i, std::vector<tcp::endpoint> endpoints) {
    Probe& probe = *probes_[i];
    if (probe.finished) return;
    if (endpoints.empty()) return finish(i, -1);
    probe.endpoints = std::move(endpoints);
    dial(i);
  }

  // Tries the probe's addresses in the order they came, one socket at a time.
  void dial(size_t i) {
    Probe& probe = *probes_[i];
    const tcp::endpoint endpoint = probe.endpoints[probe.next];
    asio::error_code opened;
    (void)probe.socket.open(endpoint.protocol(), opened);
    if (opened) {
      // A list longer than the process's descriptor limit: the probe waits for one of this
      // list's sockets instead of reporting a reachable realm as unreachable.
      if (outOfDescriptors(opened) && connecting_ > 0) return park(i);
      return finish(i, -1);
    }
    probe.connecting = true;
    ++connecting_;
    probe.socket.async_connect(endpoint, [this, i](const asio::error_code& ec) {
      Probe& p = *probes_[i];
      if (p.finished) return;
      asio::error_code ignored;
      (void)p.socket.close(ignored);  // on success, the close is part of the measured time
      if (!ec) return finish(i, elapsedMillis(p.start, Clock::now()));
      p.connecting = false;
      --connecting_;
      if (++p.next < p.endpoints.size()) return dial(i);
      finish(i, -1);
      resumeParked();
    });
  }

  void park(size_t i) {
    probes_[i]->deadline.cancel();
    parked_.push_back(i);
  }

  void resumeParked() {
    while (!parked_.empty()) {
      const size_t i = parked_.front();
      parked_.pop_front();
      if (probes_[i]->finished) continue;
      armDeadline(i);
      return dial(i);
    }
  }

  void finish(size_t i, int64_t millis) {
    Probe& probe = *probes_[i];
    if (probe.finished) return;
    probe.finished = true;
    probe.deadline.cancel();
    asio::error_code ignored;
    (void)probe.socket.close(ignored);
    results_.push_back({i, millis});
    if (probe.connecting) {
      probe.connecting = false;
      --connecting_;
      resumeParked();
    }
    if (results_.size() == targets_.size()) work_.reset();
  }

  std::span<const ProbeTarget> targets_;
  std::chrono::milliseconds limit_;
  NameLookups& lookups_;
  asio::io_context io_;
  // Keeps run() going while probes wait for their lookups.
  asio::executor_work_guard<asio::io_context::executor_type> work_ = asio::make_work_guard(io_);
  std::vector<std::unique_ptr<Probe>> probes_;
  std::vector<ProbeResult> results_;
  size_t connecting_ = 0;      // probes holding a socket
  std::deque<size_t> parked_;  // probes waiting for a descriptor
  std::shared_ptr<Mailbox> mailbox_ = std::make_shared<Mailbox>();
};

}  // namespace

std::vector<ProbeResult> probeConnectAll(std::span<const ProbeTarget> targets,
                                         std::chrono::milliseconds limit) {
  return probeConnectAll(targets, limit, systemNameLookups());
}

std::vector<ProbeResult> probeConnectAll(std::span<const ProbeTarget> targets,
                                         std::chrono::milliseconds limit, NameLookups& lookups) {
  return ListProbe(targets, limit, lookups).run();
}

int64_t probeConnect(const std::string& host, int64_t port, std::chrono::milliseconds limit) {
  const ProbeTarget target{host, port};
  const auto results = probeConnectAll({&target, 1}, limit);
  return results.empty() ? -1 : results.front().millis;
}

}  // namespace zv::net
