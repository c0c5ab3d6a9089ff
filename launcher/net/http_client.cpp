/*
 * Performs HTTP GET requests over one reusable libcurl handle, following redirects and handing the
 * body to a callback piece by piece. Each request keeps its state in an Exchange on the stack,
 * which the libcurl callbacks fill in while the transfer runs. Header blocks settle the final
 * status, body pieces go to the caller, and the hop check runs before each request goes out.
 * Callbacks can only stop a transfer with a bare code, so they record the reason in the Exchange,
 * and perform reads it afterwards to choose the error. A failure before a final status fails the
 * call, while a later one is reported beside the status.
 */
#include "net/http_client.h"

#include <mutex>
#include <optional>

#include <curl/curl.h>

#include "common/text.h"

namespace zv::net {
namespace {

using Clock = std::chrono::steady_clock;

// libcurl's 16 KiB default receive buffer is slow on fast links.
constexpr long kReceiveBuffer = 512L * 1024;

// libcurl's global set-up must come before any handle is made. call_once makes clients created on
// several threads at once wait for the same single run.
void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// State of one request, seen by the callbacks.
struct Exchange {
  CURL* curl = nullptr;
  const Limits* limits = nullptr;
  const StatusFn* wantBody = nullptr;
  const BodyFn* onBody = nullptr;
  const HopFn* onHop = nullptr;
  std::optional<Error> hopError;

  // Headers of the current response block.
  bool sawLocation = false;
  // Empty until the answer's own header block has ended. perform uses this to tell "no response"
  // from a response whose body failed.
  std::optional<long> finalStatus;
  bool skipBody = false;
  std::optional<Error> bodyError;

  bool connected = false;
  Clock::time_point lastByte = Clock::now();
  bool stalled = false;

  void touch() { lastByte = Clock::now(); }
};

// Called once per header line, with the blank line that ends a block included. Returning anything
// but the size given makes libcurl abort the transfer.
size_t onHeader(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const size_t n = size * count;
  x.touch();
  const std::string_view line(data, n);
  if (line.size() >= 9 && equalFold(line.substr(0, 9), "location:")) x.sawLocation = true;
  if (line != "\r\n" && line != "\n") return n;

  // End of a header block: informational and followed-redirect blocks are not the answer.
  long code = 0;
  curl_easy_getinfo(x.curl, CURLINFO_RESPONSE_CODE, &code);
  const bool redirect = code >= 300 && code < 400 && x.sawLocation;
  // Cleared for the next block, or a redirect's Location would still count against the response
  // that follows it.
  x.sawLocation = false;
  // A redirect's own body still arrives on this connection, under the stall limit.
  if (code < 200 || redirect) return n;
  // Recorded before the body is turned down, so that perform still reports the status of a
  // transfer ended here on purpose.
  x.finalStatus = code;
  if (!(*x.wantBody)(code)) {
    x.skipBody = true;
    return 0;  // ends the transfer here
  }
  return n;
}

size_t onWrite(char* data, size_t size, size_t count, void* user) {
  auto& x = *static_cast<Exchange*>(user);
  const size_t n = size * count;
  x.touch();
  if (!x.finalStatus) {
    // A body without a header block we could see (should not happen over HTTP/1.1+).
    long code = 0;
    curl_easy_getinfo(x.curl, CURLINFO_RESPONSE_CODE, &code);
    x.finalStatus = code;
    if (!(*x.wantBody)(code)) {
      x.skipBody = true;
      return 0;
    }
  }
  // The caller's error is kept because libcurl would only report a general write failure for the 0
  // returned here.
  if (auto ok = (*x.onBody)(std::string_view(data, n)); !ok) {
    x.bodyError = ok.error();
    return 0;
  }
  return n;
}

// Runs when a connection is ready but before the request is sent on it, again for each redirect. A
// refused hop therefore never receives the request. This also starts the stall clock.
int onPrereq(void* user, char* peerAddress, char*, int, int) {
  auto& x = *static_cast<Exchange*>(user);
  x.connected = true;
  x.touch();
  if (x.onHop && *x.onHop) {
    char* url = nullptr;
    curl_easy_getinfo(x.curl, CURLINFO_EFFECTIVE_URL, &url);
    if (auto ok = (*x.onHop)(url ? url : "", peerAddress ? peerAddress : ""); !ok) {
      x.hopError = ok.error();
      return CURL_PREREQFUNC_ABORT;
    }
  }
  return CURL_PREREQFUNC_OK;
}

// A new connection begins (a name lookup, or a socket for the first or a later hop): until its
// request goes out, the connect limit is the one that counts.
int onResolverStart(void*, void*, void* user) {
  static_cast<Exchange*>(user)->connected = false;
  return 0;
}

// Covers a hop that opens a socket without a new name lookup, which onResolverStart alone would
// miss.
int onSocket(void* user, curl_socket_t, curlsocktype) {
  static_cast<Exchange*>(user)->connected = false;
  return CURL_SOCKOPT_OK;
}

// libcurl calls this regularly even when no data moves, which is what lets a silent connection be
// noticed. A non-zero return aborts the transfer.
int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto& x = *static_cast<Exchange*>(user);
  // Until the connection stands, the connect limit is the one that counts.
  if (!x.connected) {
    // Keeps the clock fresh while connecting, so a slow connect is not counted as part of a stall.
    x.touch();
    return 0;
  }
  if (Clock::now() - x.lastByte > x.limits->stall) {
    x.stalled = true;
    return 1;
  }
  return 0;
}

}  // namespace

// Owns the libcurl handle and the settings that outlast a request. The handle and error buffer are
// shared by all requests of a client, so two must not run at once.
struct Client::Impl {
  CURL* curl = nullptr;
  std::string header;
  HopFn onHop;
  std::string caFile;
  char errorText[CURL_ERROR_SIZE] = {};

  Impl() {
    globalInit();
    curl = curl_easy_init();
  }
  ~Impl() {
    if (curl) curl_easy_cleanup(curl);
  }

  Result<Streamed> perform(const std::string& rawUrl, const Limits& limits,
                           const StatusFn& wantBody, const BodyFn& onBody) {
    // Escaped first, so the request and the error messages show the same printable address.
    const std::string url = escapeUrl(rawUrl);
    if (!curl) return failf("GET {}: could not create an HTTP handle", url);
    if (!isHttpUrl(url)) return failf("GET {}: unsupported protocol scheme", url);

    // The Exchange holds pointers to the arguments, and libcurl holds pointers to the Exchange.
    // Both stay valid because curl_easy_perform returns only when the transfer is over.
    Exchange x;
    x.curl = curl;
    x.limits = &limits;
    x.wantBody = &wantBody;
    x.onBody = &onBody;
    x.onHop = &onHop;

    // Resetting also drops every option, including pointers into the previous request's Exchange,
    // so all of them are set again below.
    curl_easy_reset(curl);  // keeps the connection cache
    errorText[0] = '\0';
    curl_slist* headers = nullptr;
    if (!header.empty()) headers = curl_slist_append(headers, header.c_str());

    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPGET, 1L);
    // Keeps libcurl from using signals for timeouts, which would be unsafe in a program with
    // several threads.
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    // The limit counts requests, the first included, while libcurl counts redirects, hence one
    // less.
    curl_easy_setopt(curl, CURLOPT_MAXREDIRS, static_cast<long>(kMaxRequests - 1));
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    curl_easy_setopt(curl, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    if (!caFile.empty()) curl_easy_setopt(curl, CURLOPT_CAINFO, caFile.c_str());
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_HEADERFUNCTION, onHeader);
    curl_easy_setopt(curl, CURLOPT_HEADERDATA, &x);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onWrite);
    curl_easy_setopt(curl, CURLOPT_WRITEDATA, &x);
    curl_easy_setopt(curl, CURLOPT_PREREQFUNCTION, onPrereq);
    curl_easy_setopt(curl, CURLOPT_PREREQDATA, &x);
    // In this mode one timeout spans everything from lookup to last byte, and the stall limit is
    // not applied. The other mode limits connecting and silence separately, with a total limit
    // only when it is above zero.
    if (limits.mode == Limits::Mode::WholeExchange) {
      curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.whole.count()));
    } else {
      curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(limits.connect.count()));
      if (limits.whole.count() > 0) {
        curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(limits.whole.count()));
      }
      curl_easy_setopt(curl, CURLOPT_RESOLVER_START_FUNCTION, onResolverStart);
      curl_easy_setopt(curl, CURLOPT_RESOLVER_START_DATA, &x);
      curl_easy_setopt(curl, CURLOPT_SOCKOPTFUNCTION, onSocket);
      curl_easy_setopt(curl, CURLOPT_SOCKOPTDATA, &x);
      curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
      curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
      curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &x);
    }

    const CURLcode rc = curl_easy_perform(curl);
    curl_slist_free_all(headers);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, nullptr);

    const auto describe = [&]() -> std::string {
      if (x.stalled) {
        return fmt::format("no data received for {} ms", limits.stall.count());
      }
      return errorText[0] ? std::string(errorText) : std::string(curl_easy_strerror(rc));
    };

    // Checked first: libcurl reports a refused hop merely as an aborted transfer, and the check's
    // own error says why.
    if (x.hopError) return fail(*x.hopError);
    if (!x.finalStatus) {
      if (rc != CURLE_OK) return failf("GET {}: {}", url, describe());
      long code = 0;
      curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &code);
      if (code == 0) return failf("GET {}: no response", url);
      x.finalStatus = code;
    }
    Streamed out{*x.finalStatus, {}};
    if (x.bodyError) {
      // The status is already known, so a broken body becomes the read error and the call itself
      // succeeds. An unwanted body also ends with a libcurl error, but skipBody marks that as
      // intended and read stays good.
      out.read = fail(*x.bodyError);
    } else if (rc != CURLE_OK && !x.skipBody) {
      out.read = failf("{}", describe());
    }
    return out;
  }
};

Client::Client() : impl_(std::make_unique<Impl>()) {}
Client::~Client() = default;
Client::Client(Client&&) noexcept = default;
Client& Client::operator=(Client&&) noexcept = default;

// These three settings are stored, not applied at once: perform puts them on the handle for each
// request, so a change takes effect from the next one.
void Client::setHeader(std::string line) { impl_->header = std::move(line); }
void Client::setHopCheck(HopFn check) { impl_->onHop = std::move(check); }
void Client::setCertificateAuthorities(std::string pemFile) { impl_->caFile = std::move(pemFile); }

// Only 2xx bodies are collected. Any other final status comes back with an empty body and no read
// error.
Result<Response> Client::get(const std::string& url, const Limits& limits, size_t maxBody) {
  Response response;
  const StatusFn wantBody = [](long status) { return status >= 200 && status < 300; };
  const BodyFn collect = [&](std::string_view piece) -> Status {
    // Subtracting can't wrap, as the stored size never exceeds maxBody. With a limit of 10 and 8
    // bytes held, a piece of 3 is refused because only 2 are left.
    if (piece.size() > maxBody - response.body.size()) {
      return failf("response body exceeds {} bytes", maxBody);
    }
    response.body.append(piece);
    return {};
  };
  auto streamed = ZV_TRY(impl_->perform(url, limits, wantBody, collect));
  response.status = streamed.status;
  response.read = std::move(streamed.read);
  // A partial body is dropped, so callers never see a truncated one.
  if (!response.read) response.body.clear();
  return response;
}

Result<Streamed> Client::stream(const std::string& url, const Limits& limits,
                                const StatusFn& wantBody, const BodyFn& onBody) {
  return impl_->perform(url, limits, wantBody, onBody);
}

// Escapes spaces, control bytes and everything from 0x7f up, one byte at a time: a space becomes
// "%20" and byte 0xC3 becomes "%C3". A '%' is left alone, so an address that is already escaped
// passes unchanged.
std::string escapeUrl(std::string_view url) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(url.size());
  for (const char c : url) {
    // char may be signed; without the cast, bytes above 0x7f could compare as negative and index
    // kHex out of range.
    const auto u = static_cast<unsigned char>(c);
    if (u <= 0x20 || u >= 0x7f) {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 0xf];
    } else {
      out += c;
    }
  }
  return out;
}

bool isHttpUrl(std::string_view url) {
  const auto prefixed = [&](std::string_view p) {
    return url.size() >= p.size() && equalFold(url.substr(0, p.size()), p);
  };
  return prefixed("http://") || prefixed("https://");
}

}  // namespace zv::net
