#include "net/download.h"

#include <condition_variable>
#include <deque>
#include <exception>
#include <limits>
#include <mutex>
#include <new>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>

#include "common/text.h"

namespace zv::net {

Status MemorySink::write(std::string_view bytes) {
  bytes_.append(bytes);
  return {};
}

SizeCap::SizeCap(int64_t maxBytes, std::string refusal)
    : max_(maxBytes), refusal_(std::move(refusal)) {
  if (refusal_.empty()) refusal_ = fmt::format("response body exceeds {} bytes", max_);
}

Status SizeCap::update(std::string_view bytes) {
  if (static_cast<int64_t>(bytes.size()) > max_ - seen_) return fail(makeError(refusal_));
  seen_ += static_cast<int64_t>(bytes.size());
  return {};
}

DigestCheck::DigestCheck(digest::Digest::Kind kind, std::string expectedHex)
    : digest_(kind), expected_(std::move(expectedHex)) {}

Status DigestCheck::update(std::string_view bytes) {
  digest_.update(bytes);
  return {};
}

Status DigestCheck::finish() {
  got_ = digest_.finishHex();
  if (expected_.empty() || equalFold(got_, expected_)) return {};
  return failf("{} mismatch (got {}, expected {})", digest_.name(), got_, expected_);
}

namespace {

// Runs the validators, the sink and the byte count on a second thread, so digesting and
// writing one piece overlaps receiving the next. Pieces wait in a bounded queue, in order;
// once one fails, nothing after it is handled.
class BodyPipeline {
 public:
  BodyPipeline(Sink& sink, const std::vector<Validator*>& validators, const BytesFn& onBytes)
      : sink_(sink), validators_(validators), onBytes_(onBytes) {
    try {
      worker_ = std::thread([this] { work(); });
    } catch (const std::system_error&) {
      // No second thread to be had: pieces are handled as they arrive.
    }
  }
  BodyPipeline(const BodyPipeline&) = delete;
  BodyPipeline& operator=(const BodyPipeline&) = delete;
  ~BodyPipeline() {
    try {
      (void)finish();
    } catch (...) {
      // Only reached when the transfer itself failed first; its error is the one told.
    }
  }

  Status push(std::string_view piece) {
    if (!worker_.joinable()) return handle(piece);
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return failure_ || queuedBytes_ < kMaxQueued; });
    if (failure_) return fail(*failure_);
    try {
      // Small pieces join the last one still waiting, and buffers are reused: one allocation
      // and one wake-up per piece cost more than the digest of it.
      if (!queue_.empty() && queue_.back().size() + piece.size() <= kChunk) {
        queue_.back().append(piece);
      } else {
        std::string buffer;
        if (!spare_.empty()) {
          buffer = std::move(spare_.back());
          spare_.pop_back();
        }
        buffer.assign(piece);
        queue_.push_back(std::move(buffer));
      }
    } catch (const std::bad_alloc&) {
      return failf("no memory for a piece of {} bytes", piece.size());
    }
    queuedBytes_ += piece.size();
    changed_.notify_all();
    return {};
  }

  // Waits until every queued piece is handled; the first failure, if any.
  Status finish() {
    if (worker_.joinable()) {
      {
        std::lock_guard lock(mutex_);
        closed_ = true;
        changed_.notify_all();
      }
      worker_.join();
    }
    if (thrown_) std::rethrow_exception(std::exchange(thrown_, nullptr));
    if (failure_) return fail(*failure_);
    return {};
  }

  const Validator* refusedBy() const { return refusedBy_; }

 private:
  static constexpr size_t kMaxQueued = size_t{8} << 20;
  static constexpr size_t kChunk = size_t{1} << 20;
  static constexpr size_t kSpares = 4;

  Status handle(std::string_view piece) {
    for (Validator* validator : validators_) {
      if (auto ok = validator->update(piece); !ok) {
        refusedBy_ = validator;
        failure_ = ok.error();
        return ok;
      }
    }
    if (auto ok = sink_.write(piece); !ok) {
      failure_ = ok.error();
      return ok;
    }
    if (onBytes_) onBytes_(piece.size());
    return {};
  }

  void work() {
    for (;;) {
      std::string piece;
      {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, [&] { return closed_ || !queue_.empty(); });
        if (queue_.empty()) return;
        piece = std::move(queue_.front());
        queue_.pop_front();
      }
      // Handled outside the lock; `failure_` is only read by others under it or after join.
      std::optional<Error> failed;
      try {
        for (Validator* validator : validators_) {
          if (auto ok = validator->update(piece); !ok) {
            refusedBy_ = validator;
            failed = ok.error();
            break;
          }
        }
        if (!failed) {
          if (auto ok = sink_.write(piece); !ok) failed = ok.error();
        }
        if (!failed && onBytes_) onBytes_(piece.size());
      } catch (...) {
        // Thrown again on the caller's thread once the transfer has stopped.
        thrown_ = std::current_exception();
        failed = makeError("download stopped by an exception");
      }
      std::lock_guard lock(mutex_);
      queuedBytes_ -= piece.size();
      if (spare_.size() < kSpares) {
        piece.clear();
        spare_.push_back(std::move(piece));
      }
      if (failed) {
        failure_ = std::move(failed);
        queue_.clear();
        changed_.notify_all();
        return;
      }
      changed_.notify_all();
    }
  }

  Sink& sink_;
  const std::vector<Validator*>& validators_;
  const BytesFn& onBytes_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> queue_;
  std::vector<std::string> spare_;  // handled pieces' buffers, kept for the next ones
  size_t queuedBytes_ = 0;
  bool closed_ = false;
  std::optional<Error> failure_;
  const Validator* refusedBy_ = nullptr;
  std::exception_ptr thrown_;
  std::thread worker_;  // last: started once everything it uses is in place
};

}  // namespace

Result<DownloadResult> download(Client& client, const Request& request, Sink& sink,
                                const std::vector<Validator*>& validators, const BytesFn& onBytes) {
  BodyPipeline pipeline(sink, validators, onBytes);
  const BodyFn onBody = [&](std::string_view piece) { return pipeline.push(piece); };
  auto streamed = client.stream(request.url, request.limits, request.accept, onBody);
  // Whatever was received is handled before the outcome is judged.
  const Status handled = pipeline.finish();
  if (!streamed) return fail(streamed.error());

  DownloadResult result;
  result.status = streamed->status;
  result.accepted = request.accept(streamed->status);
  result.body = std::move(streamed->read);
  if (!handled) result.body = handled;
  result.refusedBy = pipeline.refusedBy();
  if (!result.accepted || !result.body) return result;
  // Every validator finishes, so each digest is known; the first refusal is the one told.
  for (Validator* validator : validators) {
    if (auto ok = validator->finish(); !ok && result.body) {
      result.body = std::move(ok);
      result.refusedBy = validator;
    }
  }
  return result;
}

}  // namespace zv::net
