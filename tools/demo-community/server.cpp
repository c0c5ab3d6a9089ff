// zv-demo-community: serves a demo community site from a folder, for demonstrations and for
// the launcher's end-to-end tests. --slow and --break-after make its downloads slow or cut;
// --faults makes it misbehave at random, one request in so many.
#include <sys/resource.h>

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
#include <vector>

#include <fmt/format.h>
#include <fmt/ranges.h>
#include <CLI/CLI.hpp>
#include <asio/io_context.hpp>
#include <asio/signal_set.hpp>

#include "common/log.h"
#include "event_server.h"
#include "faults.h"
#include "site_files.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Filled from the command line in main, then copied into the site's answer function, so later
// changes to the original reach no request. Without `faultSeed` there is no fault plan, and the
// other fault settings have no effect.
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

using zv::demo::Answer;
using zv::demo::Request;

// The header that carries a fault's description from the answer to the log line.
constexpr const char* kFaultHeader = "X-Demo-Fault";

// Leaves `file` unset. Assigning the result over a file's answer therefore drops the file and its
// headers, which the Status fault relies on.
Answer textAnswer(int status, std::string body) {
  Answer answer;
  answer.status = status;
  answer.headers = {{"Content-Type", "text/plain"}};
  answer.body = std::move(body);
  return answer;
}

// Puts the fault into the answer: a status, a redirect or a spoilt delta is a whole answer of
// its own; the rest change how the file's body is delivered.
void applyFault(const zv::demo::Fault& fault, const Request& request, const Options& options,
                Answer& answer) {
  using zv::demo::FaultKind;
  // The answer must hold a file on entry. This reference is no longer valid once a case below
  // resets or replaces the answer's file, so whatever is needed from it has to be read first.
  zv::demo::FileBody& file = *answer.file;
  // Rounded down to a whole byte: 0.25 of a 1000-byte file gives 250.
  const auto point = static_cast<uint64_t>(fault.at * static_cast<double>(file.size));
  std::string note{zv::demo::faultName(fault.kind)};
  switch (fault.kind) {
    case FaultKind::Cut:
      file.delivery.cutAt = point;
      note += fmt::format(" after {} bytes", point);
      break;
    case FaultKind::Stall:
      file.delivery.stallAt = point;
      // Converted by way of milliseconds to keep fractions of a second: 1.5 s becomes 1500 ms.
      file.delivery.stallFor =
          std::chrono::milliseconds(static_cast<int64_t>(options.stallSeconds * 1000));
      note += fmt::format(" after {} bytes for {} s", point, options.stallSeconds);
      break;
    case FaultKind::Trickle:
      file.delivery.bytesPerSecond = options.trickleRate;
      note += fmt::format(" at {} bytes/s", options.trickleRate);
      break;
    case FaultKind::Status:
      answer = textAnswer(fault.status, "fault\n");
      if (fault.status == 503) answer.headers.emplace_back("Retry-After", "1");
      note += fmt::format(" {}", fault.status);
      break;
    case FaultKind::Redirect:
      answer.status = 302;
      // The target as sent, not the decoded path, so escapes and the query survive. A client that
      // follows it asks for the same file again, and that request gets a draw of its own.
      answer.headers = {{"Location", request.target}};
      answer.file.reset();
      break;
    case FaultKind::WrongDelta: {
      // The whole delta is read into memory, as its bytes have to change. The file's delivery
      // settings go when the file is reset.
      std::ifstream in(file.path, std::ios::binary);
      std::ostringstream body;
      body << in.rdbuf();
      answer.body = zv::demo::spoiltDelta(body.str(), fault.salt);
      answer.file.reset();
      break;
    }
  }
  // Added after the switch, because the status and redirect cases replace the whole header list.
  // logAnswer reads the note back from here.
  answer.headers.emplace_back(kFaultHeader, note);
}

// The site's files, each request's fault drawn in the order the requests come.
Answer siteAnswer(const Request& request, const fs::path& root, const Options& options,
                  zv::demo::FaultPlan* faults) {
  // Answered for whatever path was asked, before the file lookup.
  if (request.method == "OPTIONS") {
    Answer answer;
    answer.status = 204;
    answer.headers = {{"Access-Control-Allow-Methods", "GET, HEAD, OPTIONS"},
                      {"Access-Control-Allow-Headers", "*"},
                      {"Access-Control-Max-Age", "600"}};
    return answer;
  }
  if (request.method != "GET" && request.method != "HEAD") {
    Answer answer = textAnswer(405, "method not allowed\n");
    answer.headers.emplace_back("Allow", "GET, HEAD, OPTIONS");
    return answer;
  }
  const auto file = zv::demo::siteFile(root, request.path);
  std::error_code error;
  // The size can fail to be read even though siteFile found the file, for instance when it is
  // deleted in between; that gives 404 too.
  const uint64_t size = file ? fs::file_size(*file, error) : 0;
  if (!file || error) return textAnswer(404, "not found\n");

  Answer answer;
  answer.headers = {{"Content-Type", zv::demo::contentTypeFor(*file)},
                    {"Cache-Control", "no-store"}};
  answer.file = zv::demo::FileBody{*file, size, {}, Clock::now()};
  // The command line's rate and cut go in before the fault, so a fault can override them: a
  // trickle replaces the --slow rate, and a random cut replaces the --break-after point.
  answer.file->delivery.bytesPerSecond = options.bytesPerSecond;
  if (options.breakAfter != 0) answer.file->delivery.cutAt = options.breakAfter;
  // `faults` is null without --faults. The draw comes only once the file is known to exist, so
  // OPTIONS, 405 and 404 answers do not shift the sequence a seed gives, while HEAD requests do
  // take a draw. The extension is that of the resolved file, so a link is judged by what it leads
  // to.
  if (const auto fault = faults ? faults->next(file->extension() == ".bsdiff") : std::nullopt) {
    applyFault(*fault, request, options, answer);
  }
  return answer;
}

// One line per answer: who asked for what, the status, the size announced, and how the body
// was spoilt on purpose.
void logAnswer(const Request& request, const Answer& answer, uint64_t breakAfter) {
  const uint64_t size = answer.contentLength();
  // A cut is noted only for a GET answered with a file longer than the limit. With a limit of
  // 1000, a file of 1000 bytes gets no note and one of 1001 does.
  const bool wasCut = breakAfter != 0 && request.method == "GET" && answer.status == 200 &&
                      answer.file && size > breakAfter;
  const std::string fault = answer.header(kFaultHeader);
  zv::logf("{} {} {} {} {} bytes{}{}", request.remoteAddress, request.method, request.path,
           answer.status, size, wasCut ? fmt::format(", cut after {}", breakAfter) : "",
           fault.empty() ? "" : ", fault " + fault);
}

zv::demo::Service siteService(const fs::path& root, const Options& options,
                              std::shared_ptr<zv::demo::FaultPlan> faults) {
  zv::demo::Service service;
  // Holds its own copies of the root and the options and a share in the plan, so it does not
  // depend on the caller's variables. All requests draw from that one plan, which keeps them in a
  // single sequence.
  service.answer = [root, options, faults](const Request& request) {
    return siteAnswer(request, root, options, faults.get());
  };
  service.log = [cut = options.breakAfter](const Request& request, const Answer& answer) {
    logAnswer(request, answer, cut);
  };
  // The page fetches from its own origin.
  service.headersOnEveryAnswer = {{"Access-Control-Allow-Origin", "*"}};
  return service;
}

// A stand-in game server: it only accepts connections, so the launcher measures real latency.
zv::demo::Service realmService() {
  zv::demo::Service service;
  // Touches neither the site's files nor the fault plan, so requests to a realm port take no draw.
  service.answer = [](const Request& request) {
    if (request.path == "/" && (request.method == "GET" || request.method == "HEAD")) {
      return textAnswer(200, "Zentrovane realm stand-in\n");
    }
    return textAnswer(404, "not found\n");
  };
  return service;
}

// Enough descriptors for as many connections as the system lets this process hold.
void raiseDescriptorLimit() {
  // Raises the soft limit to the hard one, which needs no special rights. If that fails, the old
  // limit stays and the server runs on with it.
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) == 0 && limit.rlim_cur < limit.rlim_max) {
    limit.rlim_cur = limit.rlim_max;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
}

}  // namespace

// Settles the options, the root and the fault plan first, then opens the ports, then runs the
// event loop until a signal stops it. A root that cannot be resolved or a port that cannot be
// opened ends it with 1.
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
  // Kept so that --fault-rate and --fault-kinds can demand it: giving either without --faults is a
  // parse error.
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

  std::error_code error;
  // siteFile compares resolved files with the root component by component, so the root has to be
  // resolved as well; a relative root or one reached through a link would match nothing.
  const fs::path root = fs::canonical(options.root, error);
  if (error) {
    fmt::print(stderr, "zv-demo-community: {}: {}\n", options.root, error.message());
    return 1;
  }
  std::shared_ptr<zv::demo::FaultPlan> faultPlan;
  if (options.faultSeed) {
    std::vector<zv::demo::FaultKind> kinds;
    // The dereference relies on the check at --fault-kinds letting through only names that
    // faultNamed knows. A kind that is added or renamed must change in both places.
    for (const auto& name : options.faultKinds) kinds.push_back(*zv::demo::faultNamed(name));
    // Repeated names are kept, as they are the weights: cut,cut,stall gives cut two entries out of
    // three.
    if (kinds.empty()) kinds = zv::demo::allFaultKinds();
    faultPlan = std::make_shared<zv::demo::FaultPlan>(*options.faultSeed, options.faultRate, kinds);
  }
  // The site comes first and the realms after it. `wanted` below must keep the same order, since
  // services[i] listens on wanted[i].
  std::vector<zv::demo::Service> services{siteService(root, options, faultPlan)};
  for (size_t i = 0; i < options.realmPorts.size(); ++i) services.push_back(realmService());
  const auto deadline =
      std::chrono::milliseconds(static_cast<int64_t>(options.requestDeadline * 1000));
  for (auto& service : services) service.requestDeadline = deadline;

  raiseDescriptorLimit();
  asio::io_context io;
  std::vector<int> wanted{options.port};
  wanted.insert(wanted.end(), options.realmPorts.begin(), options.realmPorts.end());
  std::vector<int> bound;
  for (size_t i = 0; i < services.size(); ++i) {
    auto acceptor = zv::demo::listenOn(io, options.host, wanted[i]);
    if (!acceptor) {
      fmt::print(stderr, "zv-demo-community: {}\n", acceptor.error().message);
      return 1;
    }
    // With port 0 the system picks the port, so the real number is read back from the socket for
    // the log line.
    bound.push_back(acceptor->local_endpoint().port());
    zv::demo::serve(std::move(*acceptor), std::move(services[i]));
  }

  zv::logf(
      "zv-demo-community: serving {} at http://{}:{}{}", root.string(), options.host, bound.front(),
      bound.size() > 1
          ? fmt::format(", realms on ports {}", fmt::join(bound.begin() + 1, bound.end(), ", "))
          : "");
  // Has to stay in scope until run returns, as destroying the set would cancel the wait. stop()
  // makes run return without waiting for transfers still under way.
  asio::signal_set stopSignals(io, SIGINT, SIGTERM);
  stopSignals.async_wait([&io](const asio::error_code&, int) { io.stop(); });
  io.run();
  return 0;
}
