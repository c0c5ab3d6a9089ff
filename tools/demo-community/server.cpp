// zv-demo-community: serves a demo community site from a folder, for demonstrations and for
// the launcher's end-to-end tests. --slow and --break-after make its downloads slow or cut;
// --faults makes it misbehave at random, one request in so many.
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <httplib.h>
#include <pthread.h>
#include <CLI/CLI.hpp>

#include "common/log.h"
#include "deadline_server.h"
#include "faults.h"
#include "site_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

struct Options {
  std::string root;
  std::string host = "127.0.0.1";
  int port = 8391;
  uint64_t bytesPerSecond = 0;  // 0: as fast as the connection goes
  uint64_t breakAfter = 0;      // 0: never cut
  std::vector<int> realmPorts;
  double requestDeadline = 10;  // seconds for a request to arrive whole
  std::optional<uint64_t> faultSeed;
  double faultRate = 0.1;
  std::vector<std::string> faultKinds;
  double stallSeconds = 20;        // past the launcher's 15 s without a byte
  uint64_t trickleRate = 1 << 16;  // bytes per second
};

// How one answer's body goes out.
struct Delivery {
  uint64_t bytesPerSecond = 0;      // 0: as fast as the connection goes
  std::optional<uint64_t> cutAt;    // close the connection here
  std::optional<uint64_t> stallAt;  // send nothing more from here, then close
  std::chrono::milliseconds stallFor{0};
};

// Workers per server: far more than the slow clients a single page or test opens, and each
// held only until its request's deadline.
constexpr size_t kWorkers = 64;

std::unique_ptr<httplib::Server> makeServer(const Options& options) {
  auto server = std::make_unique<zv::demo::DeadlineServer>(
      std::chrono::milliseconds(static_cast<int64_t>(options.requestDeadline * 1000)));
  server->new_task_queue = [] { return new httplib::ThreadPool(kWorkers); };
  return server;
}

// Streams one file; throttled to the rate, failed (the connection closed) at the cut, and held
// silent at the stall until its time is up or the client has gone.
httplib::ContentProvider fileProvider(const fs::path& file, const Delivery& delivery) {
  auto in = std::make_shared<std::ifstream>(file, std::ios::binary);
  const auto started = Clock::now();
  return [in, started, delivery](size_t offset, size_t length, httplib::DataSink& sink) {
    const uint64_t rate = delivery.bytesPerSecond;
    if (delivery.cutAt && offset >= *delivery.cutAt) return false;
    if (delivery.stallAt && offset >= *delivery.stallAt) {
      const auto until = Clock::now() + delivery.stallFor;
      while (Clock::now() < until && sink.is_writable()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
      }
      return false;
    }
    size_t chunk = 64 << 10;
    if (rate != 0) chunk = std::clamp<size_t>(rate / 20, 1024, chunk);
    chunk = std::min(chunk, length);
    for (const auto& end : {delivery.cutAt, delivery.stallAt}) {
      if (end) chunk = std::min<size_t>(chunk, *end - offset);
    }
    std::vector<char> buffer(chunk);
    in->seekg(static_cast<std::streamoff>(offset));
    if (!in->read(buffer.data(), static_cast<std::streamsize>(chunk))) return false;
    if (!sink.write(buffer.data(), chunk)) return false;
    if (rate != 0) {
      const auto due = std::chrono::duration<double>(static_cast<double>(offset + chunk) /
                                                     static_cast<double>(rate));
      std::this_thread::sleep_until(started + std::chrono::duration_cast<Clock::duration>(due));
    }
    return true;
  };
}

// The header that carries a fault's description from the handler to the log line.
constexpr const char* kFaultHeader = "X-Demo-Fault";

// Puts the fault into the answer. A status, a redirect or a spoilt delta is a whole answer of
// its own (true); the rest change how the file's body is delivered.
bool applyFault(const zv::demo::Fault& fault, const fs::path& file, uint64_t size,
                const httplib::Request& req, httplib::Response& res, const Options& options,
                Delivery& delivery) {
  using zv::demo::FaultKind;
  const auto point = static_cast<uint64_t>(fault.at * static_cast<double>(size));
  std::string note{zv::demo::faultName(fault.kind)};
  switch (fault.kind) {
    case FaultKind::Cut:
      delivery.cutAt = point;
      note += fmt::format(" after {} bytes", point);
      break;
    case FaultKind::Stall:
      delivery.stallAt = point;
      delivery.stallFor =
          std::chrono::milliseconds(static_cast<int64_t>(options.stallSeconds * 1000));
      note += fmt::format(" after {} bytes for {} s", point, options.stallSeconds);
      break;
    case FaultKind::Trickle:
      delivery.bytesPerSecond = options.trickleRate;
      note += fmt::format(" at {} bytes/s", options.trickleRate);
      break;
    case FaultKind::Status:
      res.status = fault.status;
      if (fault.status == 503) res.set_header("Retry-After", "1");
      res.set_content("fault\n", "text/plain");
      note += fmt::format(" {}", fault.status);
      break;
    case FaultKind::Redirect:
      res.status = 302;
      res.set_header("Location", req.target);
      break;
    case FaultKind::WrongDelta: {
      std::ifstream in(file, std::ios::binary);
      std::ostringstream body;
      body << in.rdbuf();
      res.set_content(zv::demo::spoiltDelta(body.str(), fault.salt),
                      zv::demo::contentTypeFor(file));
      break;
    }
  }
  res.set_header(kFaultHeader, note);
  return fault.kind == FaultKind::Status || fault.kind == FaultKind::Redirect ||
         fault.kind == FaultKind::WrongDelta;
}

std::string printable(std::string_view text);

void serveSite(httplib::Server& server, const fs::path& root, const Options& options,
               std::shared_ptr<zv::demo::FaultPlan> faults) {
  server.set_default_headers({{"Access-Control-Allow-Origin", "*"}});
  server.Options(R"([\s\S]*)", [](const httplib::Request&, httplib::Response& res) {
    res.status = 204;
    res.set_header("Access-Control-Allow-Methods", "GET, HEAD, OPTIONS");
    res.set_header("Access-Control-Allow-Headers", "*");
    res.set_header("Access-Control-Max-Age", "600");
  });
  server.Get(R"([\s\S]*)", [root, options, faults](const httplib::Request& req,
                                                   httplib::Response& res) {
    const auto file = zv::demo::siteFile(root, req.path);
    if (!file) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      return;
    }
    std::error_code error;
    const auto size = fs::file_size(*file, error);
    if (error) {
      res.status = 404;
      res.set_content("not found\n", "text/plain");
      return;
    }
    res.set_header("Cache-Control", "no-store");
    Delivery delivery;
    delivery.bytesPerSecond = options.bytesPerSecond;
    if (options.breakAfter != 0) delivery.cutAt = options.breakAfter;
    const auto fault = faults ? faults->next(file->extension() == ".bsdiff") : std::nullopt;
    if (fault && applyFault(*fault, *file, size, req, res, options, delivery)) return;
    res.set_content_provider(size, zv::demo::contentTypeFor(*file), fileProvider(*file, delivery));
  });
  server.set_logger(
      [cut = options.breakAfter](const httplib::Request& req, const httplib::Response& res) {
        const uint64_t size = res.has_header("Content-Length")
                                  ? std::stoull(res.get_header_value("Content-Length"))
                                  : res.body.size();
        const bool wasCut = cut != 0 && req.method == "GET" && res.status == 200 && size > cut;
        const std::string fault = res.get_header_value(kFaultHeader);
        zv::logf("{} {} {} {} {} bytes{}{}", req.remote_addr, req.method, printable(req.path),
                 res.status, size, wasCut ? fmt::format(", cut after {}", cut) : "",
                 fault.empty() ? "" : ", fault " + fault);
      });
}

// The request path as the log shows it: control characters escaped, so no request can forge a
// line of its own.
std::string printable(std::string_view text) {
  std::string shown;
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7f) {
      shown += fmt::format("\\x{:02x}", c);
    } else {
      shown += static_cast<char>(c);
    }
  }
  return shown;
}

// A stand-in game server: it only accepts connections, so the launcher measures real latency.
void serveRealm(httplib::Server& server) {
  server.Get("/", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("Zentrovane realm stand-in\n", "text/plain");
  });
}

// Binds `server` to the port, or any free port for 0; the port bound, or -1.
int bindServer(httplib::Server& server, const std::string& host, int port) {
  if (port == 0) return server.bind_to_any_port(host);
  return server.bind_to_port(host, port) ? port : -1;
}

}  // namespace

int main(int argc, char** argv) {  // NOLINT(bugprone-exception-escape)
  Options options;
  CLI::App cli("Serves a demo community site: configuration, news, client files, launcher.");
  cli.add_option("--root", options.root, "The site's folder")
      ->required()
      ->check(CLI::ExistingDirectory);
  cli.add_option("--port", options.port, "HTTP port (0: any free port)")->capture_default_str();
  cli.add_option("--host", options.host, "Address to listen on")->capture_default_str();
  cli.add_option("--slow", options.bytesPerSecond,
                 "Send every file at most this fast (bytes per second)");
  cli.add_option("--break-after", options.breakAfter, "Cut every download after this many bytes");
  cli.add_option("--request-deadline", options.requestDeadline,
                 "Close a connection whose request has not arrived whole within this many seconds")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  cli.add_option("--realm-port", options.realmPorts,
                 "Also accept connections on this port, as a realm would (repeatable)");
  auto* faults = cli.add_option(
      "--faults", options.faultSeed,
      "Misbehave at random, seeded by this number: each file request meets, with the fault rate's "
      "chance, one of the fault kinds (the same seed and order of requests give the same faults; "
      "each is named at the end of its log line)");
  cli.add_option("--fault-rate", options.faultRate, "Chance of a fault per file request, 0 to 1")
      ->check(CLI::Range(0.0, 1.0))
      ->needs(faults)
      ->capture_default_str();
  cli.add_option("--fault-kinds", options.faultKinds,
                 "The kinds to choose from, comma-separated; a kind named twice comes twice as "
                 "often. cut: close the connection after a random part of the body; stall: send "
                 "nothing more after a random part, for --stall seconds, then close; status: "
                 "answer 500 or 503; wrong-delta: a .bsdiff file with 16 bytes spoilt; redirect: "
                 "302 to the same file; trickle: send the file at --trickle bytes per second. "
                 "Default: all of them")
      ->delimiter(',')
      ->check(CLI::IsMember({"cut", "stall", "status", "wrong-delta", "redirect", "trickle"}))
      ->needs(faults);
  cli.add_option("--stall", options.stallSeconds, "How long a stall lasts, in seconds")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  cli.add_option("--trickle", options.trickleRate, "The rate of a trickle, in bytes per second")
      ->check(CLI::PositiveNumber)
      ->capture_default_str();
  CLI11_PARSE(cli, argc, argv);

  // Signals are taken by the main thread alone, so servers stop in order.
  sigset_t stopSignals;
  sigemptyset(&stopSignals);
  sigaddset(&stopSignals, SIGINT);
  sigaddset(&stopSignals, SIGTERM);
  pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

  std::error_code error;
  const fs::path root = fs::canonical(options.root, error);
  if (error) {
    fmt::print(stderr, "zv-demo-community: {}: {}\n", options.root, error.message());
    return 1;
  }
  std::vector<std::unique_ptr<httplib::Server>> servers;
  servers.push_back(makeServer(options));
  std::shared_ptr<zv::demo::FaultPlan> faultPlan;
  if (options.faultSeed) {
    std::vector<zv::demo::FaultKind> kinds;
    for (const auto& name : options.faultKinds) kinds.push_back(*zv::demo::faultNamed(name));
    if (kinds.empty()) kinds = zv::demo::allFaultKinds();
    faultPlan = std::make_shared<zv::demo::FaultPlan>(*options.faultSeed, options.faultRate, kinds);
  }
  serveSite(*servers.front(), root, options, faultPlan);
  std::vector<int> bound;
  for (size_t i = 0; i < options.realmPorts.size(); ++i) {
    servers.push_back(makeServer(options));
    serveRealm(*servers.back());
  }
  const std::vector<int> wanted = [&] {
    std::vector<int> all{options.port};
    all.insert(all.end(), options.realmPorts.begin(), options.realmPorts.end());
    return all;
  }();
  for (size_t i = 0; i < servers.size(); ++i) {
    const int port = bindServer(*servers[i], options.host, wanted[i]);
    if (port < 0) {
      fmt::print(stderr, "zv-demo-community: cannot listen on {}:{}\n", options.host, wanted[i]);
      return 1;
    }
    bound.push_back(port);
  }
  std::vector<std::thread> threads;
  threads.reserve(servers.size());
  for (auto& server : servers) threads.emplace_back([&s = *server] { s.listen_after_bind(); });

  zv::logf(
      "zv-demo-community: serving {} at http://{}:{}{}", root.string(), options.host, bound.front(),
      bound.size() > 1
          ? fmt::format(", realms on ports {}", fmt::join(bound.begin() + 1, bound.end(), ", "))
          : "");
  int signal = 0;
  sigwait(&stopSignals, &signal);
  for (auto& server : servers) server->stop();
  for (auto& t : threads) t.join();
  return 0;
}
