#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "common/error.h"

// GET over libcurl. One Client is one connection cache: a patch run makes one and sends all
// its requests through it, one at a time, from one thread.
namespace zv::net {

using std::chrono::milliseconds;

// How long an exchange may take.
//  - WholeExchange: connecting, redirects and the whole body within `whole`.
//  - ConnectAndStall: `connect` to set up each connection, then the exchange fails only when
//    no byte arrives for `stall`; a body that keeps moving may take as long as it needs, unless
//    a non-zero `whole` also bounds the exchange (withDeadline).
struct Limits {
  enum class Mode { WholeExchange, ConnectAndStall };
  Mode mode = Mode::WholeExchange;
  milliseconds whole{15000};
  milliseconds connect{15000};
  milliseconds stall{15000};

  static Limits wholeExchange(milliseconds whole) { return {Mode::WholeExchange, whole}; }
  static Limits connectAndStall(milliseconds connect, milliseconds stall) {
    return {Mode::ConnectAndStall, {}, connect, stall};
  }
  Limits withDeadline(milliseconds deadline) const {
    Limits out = *this;
    out.whole = deadline;
    return out;
  }
};

// Redirects are followed on http and https only, with at most this many requests in all.
inline constexpr int kMaxRequests = 10;

struct Response {
  long status = 0;
  // The whole body, kept only for a 2xx status.
  std::string body;
  // Set when the status arrived but the body could not be received whole (cut off, stalled,
  // time limit, over the size cap).
  Status read;
};

struct Streamed {
  long status = 0;
  // As Response::read; also carries an error returned by the body callback.
  Status read;
};

// Told the final status before any body byte; false skips the body (the exchange then ends
// without error).
using StatusFn = std::function<bool(long status)>;
// Receives the body in order, in pieces as they arrive; an error stops the transfer and
// becomes the read error.
using BodyFn = std::function<Status(std::string_view piece)>;
// Told the URL and the connected peer's address of every request just before it is sent, the
// first one and each redirect; an error stops the exchange and becomes its transport error.
using HopFn = std::function<Status(std::string_view url, std::string_view peerAddress)>;

class Client {
 public:
  Client();
  ~Client();
  Client(Client&&) noexcept;
  Client& operator=(Client&&) noexcept;

  // The one request header of our own, e.g. "User-Agent: x"; empty sends none.
  void setHeader(std::string line);
  // Checks every request before it goes out (see HopFn); none by default.
  void setHopCheck(HopFn check);
  // A PEM file of the only certificate authorities HTTPS peers are checked against; empty
  // means the system's.
  void setCertificateAuthorities(std::string pemFile);

  // The error side means no response arrived (bad URL, connection, TLS, name resolution,
  // time limit before the status, a redirect chain that is too long or leaves http/https).
  Result<Response> get(const std::string& url, const Limits& limits, size_t maxBody);
  Result<Streamed> stream(const std::string& url, const Limits& limits, const StatusFn& wantBody,
                          const BodyFn& onBody);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Bytes a URL may not carry as they are (blank, controls, non-ASCII) percent-encoded; the
// rest, '%' included, left alone.
std::string escapeUrl(std::string_view url);

// Whether `url` starts with "http://" or "https://", in any letter case.
bool isHttpUrl(std::string_view url);

}  // namespace zv::net
