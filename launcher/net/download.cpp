#include "net/download.h"

#include <limits>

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

DigestCheck::DigestCheck(Digest::Kind kind, std::string expectedHex)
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

Result<DownloadResult> download(Client& client, const Request& request, Sink& sink,
                                const std::vector<Validator*>& validators, const BytesFn& onBytes) {
  const Validator* refusedBy = nullptr;
  const BodyFn onBody = [&](std::string_view piece) -> Status {
    for (Validator* validator : validators) {
      if (auto ok = validator->update(piece); !ok) {
        refusedBy = validator;
        return ok;
      }
    }
    if (auto ok = sink.write(piece); !ok) return ok;
    if (onBytes) onBytes(piece.size());
    return {};
  };
  auto streamed = client.stream(request.url, request.limits, request.accept, onBody);
  if (!streamed) return fail(streamed.error());

  DownloadResult result;
  result.status = streamed->status;
  result.accepted = request.accept(streamed->status);
  result.body = std::move(streamed->read);
  result.refusedBy = refusedBy;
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
