#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "common/error.h"
#include "http_request.h"

// An HTTP/1.1 server on Asio's event loop: every connection is a coroutine on the loop's one
// thread, so clients that send their headers or read their answers slowly hold no thread, and
// any number of them leave normal requests answered at once.
namespace zv::demo {

// A request as the service sees it: its head, and who sent it.
struct Request : RequestHead {
  std::string remoteAddress;
};

// How a file's body goes out.
struct Delivery {
  uint64_t bytesPerSecond = 0;      // 0: as fast as the connection goes
  std::optional<uint64_t> cutAt;    // close the connection here
  std::optional<uint64_t> stallAt;  // send nothing more from here, then close
  std::chrono::milliseconds stallFor{0};
};

struct FileBody {
  std::filesystem::path path;
  uint64_t size = 0;
  Delivery delivery;
  std::chrono::steady_clock::time_point started;  // when the rate's clock starts
};

struct Answer {
  int status = 200;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string body;
  std::optional<FileBody> file;  // sent in place of `body`

  uint64_t contentLength() const { return file ? file->size : body.size(); }
  std::string header(std::string_view name) const;
};

struct Service {
  std::function<Answer(const Request&)> answer;
  // Called once an answer has gone out, whole or not; may be empty.
  std::function<void(const Request&, const Answer&)> log;
  std::vector<std::pair<std::string, std::string>> headersOnEveryAnswer;
  std::chrono::milliseconds requestDeadline{10'000};  // for a request to arrive whole
  std::chrono::milliseconds idleTimeout{5'000};       // for the next request on a connection
  std::chrono::milliseconds writeTimeout{5'000};      // for the client to take the next part
};

// A socket listening on host:port (0: any free port).
Result<asio::ip::tcp::acceptor> listenOn(asio::io_context& io, const std::string& host, int port);

// Serves every connection `acceptor` takes, on the acceptor's io_context, until it stops.
void serve(asio::ip::tcp::acceptor acceptor, Service service);

}  // namespace zv::demo
