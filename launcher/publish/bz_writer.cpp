/*
 * Pushes input through one libbz2 stream and gathers the compressed bytes in a string. `write` may
 * run many times before the single `finish`; both set the input fields and leave the output side
 * to `pump`.
 */
#include "publish/bz_writer.h"

namespace zv::publish {
namespace {

// Largest blocks, as the classic bsdiff writes them: the smallest patches.
constexpr int kBlockSize100k = 9;
constexpr size_t kOutStep = size_t{1} << 16;

}  // namespace

BzWriter::BzWriter() { open_ = BZ2_bzCompressInit(&stream_, kBlockSize100k, 0, 0) == BZ_OK; }

BzWriter::~BzWriter() {
  if (open_) BZ2_bzCompressEnd(&stream_);
}

Status BzWriter::pump(int action) {
  for (;;) {
    const size_t used = out_.size();
    out_.resize(used + kOutStep);
    // Set anew each turn, since the resize may have moved the buffer.
    stream_.next_out = out_.data() + used;
    stream_.avail_out = kOutStep;
    const int rc = BZ2_bzCompress(&stream_, action);
    out_.resize(used + (kOutStep - stream_.avail_out));
    if (rc < 0) return failf("bzip2 compression failed (code {})", rc);
    // Bytes taken in may still sit inside libbz2, so only a finishing call waits for
    // BZ_STREAM_END.
    if (action == BZ_RUN && stream_.avail_in == 0) return {};
    if (action == BZ_FINISH && rc == BZ_STREAM_END) return {};
  }
}

Status BzWriter::write(std::string_view bytes) {
  if (!open_) return failf("bzip2 compressor could not be set up");
  // avail_in is 32 bits wide, so big pieces go in slices.
  constexpr size_t kSlice = size_t{1} << 30;
  // An empty piece skips libbz2, which reports BZ_RUN without progress as an error.
  while (!bytes.empty()) {
    const size_t n = std::min(bytes.size(), kSlice);
    stream_.next_in = const_cast<char*>(bytes.data());  // NOLINT: libbz2 does not write input
    stream_.avail_in = static_cast<unsigned>(n);
    if (auto ok = pump(BZ_RUN); !ok) return ok;
    bytes.remove_prefix(n);
  }
  return {};
}

Result<std::string> BzWriter::finish() {
  if (!open_) return failf("bzip2 compressor could not be set up");
  stream_.next_in = nullptr;
  stream_.avail_in = 0;
  if (auto ok = pump(BZ_FINISH); !ok) return fail(ok.error());
  BZ2_bzCompressEnd(&stream_);
  // Keeps the destructor from ending the stream twice and makes later calls fail.
  open_ = false;
  return std::move(out_);
}

}  // namespace zv::publish
