#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "common/error.h"
#include "digest/digest.h"
#include "net/http_client.h"
#include "platform/temp_file.h"

// A download is a request, a sink that keeps the body and validators that see every byte
// as it passes:
//
//   auto file = platform::TempFile::createBeside(target, platform::FileMode::likeReplaced());
//   if (!file) return fail(file.error());
//   net::FileSink sink(std::move(*file));
//   net::DigestCheck sha(digest::Digest::Kind::SHA256, expectedHex);
//   net::SizeCap cap(maxBytes);
//   auto got = net::download(client, {url, limits}, sink, {&cap, &sha}, onBytes);
//   if (!got) ...                    // no response at all
//   if (!got->ok()) ...              // status, transfer, sink or validator: see DownloadResult
//   return sink.file().commit();
namespace zv::net {

// Where the body goes, piece by piece.
class Sink {
 public:
  virtual ~Sink() = default;
  // An error stops the download; it becomes the result's `body` error.
  virtual Status write(std::string_view bytes) = 0;
};

// Keeps the body in memory (give it a SizeCap when the sender is not trusted).
class MemorySink final : public Sink {
 public:
  Status write(std::string_view bytes) override;
  const std::string& bytes() const { return bytes_; }
  std::string take() { return std::move(bytes_); }

 private:
  std::string bytes_;
};

// Writes the body to a temporary file; the caller commits it once the download is accepted.
// Dropped uncommitted, it leaves nothing behind.
class FileSink final : public Sink {
 public:
  explicit FileSink(platform::TempFile file) : file_(std::move(file)) {}
  Status write(std::string_view bytes) override { return file_.write(bytes); }
  platform::TempFile& file() { return file_; }

 private:
  platform::TempFile file_;
};

// Sees every piece of the body before the sink does, and may refuse it.
class Validator {
 public:
  virtual ~Validator() = default;
  // An error refuses the body at this piece; the sink never sees it.
  virtual Status update(std::string_view bytes) = 0;
  // Called once the whole body has arrived, on every validator; an error refuses it.
  virtual Status finish() { return {}; }
};

// Refuses a body longer than `maxBytes` before any byte past the limit reaches the sink.
class SizeCap final : public Validator {
 public:
  // `refusal` is the reason given; empty means "response body exceeds N bytes".
  explicit SizeCap(int64_t maxBytes, std::string refusal = {});
  Status update(std::string_view bytes) override;
  int64_t maxBytes() const { return max_; }

 private:
  int64_t max_;
  int64_t seen_ = 0;
  std::string refusal_;
};

// Digests the body as it passes. With an expected digest (hexadecimal, either case) a body
// whose digest differs is refused: "<name> mismatch (got <hex>, expected <expected>)". With
// none, it only computes.
class DigestCheck final : public Validator {
 public:
  DigestCheck(digest::Digest::Kind kind, std::string expectedHex);
  Status update(std::string_view bytes) override;
  Status finish() override;
  // The body's digest in lower-case hexadecimal, once `finish` ran.
  const std::string& got() const { return got_; }
  const std::string& expected() const { return expected_; }

 private:
  digest::Digest digest_;
  std::string expected_;
  std::string got_;
};

struct Request {
  std::string url;
  Limits limits;
  // Statuses whose body is wanted; the exchange ends at once on any other.
  StatusFn accept = [](long status) { return status == 200; };
};

struct DownloadResult {
  long status = 0;
  // The status was one the request accepts, so a body was received.
  bool accepted = false;
  // Why the body is not whole and accepted: cut off, stalled, over a time limit, a sink
  // write that failed, or a validator's refusal (then `refusedBy` is set).
  Status body;
  const Validator* refusedBy = nullptr;

  bool ok() const { return accepted && body.has_value(); }
};

// Told the size of each piece once it has passed the validators and reached the sink.
using BytesFn = std::function<void(size_t count)>;

// The error side means no response arrived at all (see Client::stream).
Result<DownloadResult> download(Client& client, const Request& request, Sink& sink,
                                const std::vector<Validator*>& validators = {},
                                const BytesFn& onBytes = nullptr);

}  // namespace zv::net
