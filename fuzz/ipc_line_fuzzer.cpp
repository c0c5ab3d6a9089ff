// The bytes a local peer sends to the single-instance channel, cut into chunks the way reads
// may return them: the line taken must not depend on the chunking, and what is kept stays
// within the line limit.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "deeplink/first_line.h"

using zv::deeplink::FirstLineReader;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzedDataProvider in(data, size);
  // Small limits, so the fuzzer's inputs reach them.
  const size_t maxLine = in.ConsumeIntegralInRange<size_t>(0, 300);
  const bool peerCloses = in.ConsumeBool();
  const std::string bytes = in.ConsumeRandomLengthString(size);

  FirstLineReader whole(maxLine);
  if (!whole.add(bytes) && peerCloses) whole.finish();

  FirstLineReader chunked(maxLine);
  for (size_t at = 0; at < bytes.size() && !chunked.done();) {
    // An input that ran out gives the minimum: chunks of none would never end.
    const size_t n = in.ConsumeIntegralInRange<size_t>(1, 80);
    chunked.add(std::string_view(bytes).substr(at, n));
    at += n;
    if (chunked.buffered() > maxLine) __builtin_trap();
  }
  if (!chunked.done() && peerCloses) chunked.finish();

  // Nothing at all may leave the chunked reader waiting where the whole one saw the limit of 0.
  if (whole.line() != chunked.line()) __builtin_trap();
  if (peerCloses && !(whole.done() && chunked.done())) __builtin_trap();
  if (whole.buffered() > maxLine) __builtin_trap();
  if (const auto& line = whole.line()) {
    if (line->size() >= maxLine || line->find('\n') != std::string::npos ||
        !bytes.starts_with(*line)) {
      __builtin_trap();
    }
  }
  return 0;
}
