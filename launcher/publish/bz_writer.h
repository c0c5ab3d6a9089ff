#pragma once

#include <bzlib.h>

#include <string>
#include <string_view>

#include "common/error.h"

namespace zv::publish {

// One bzip2 stream built up in memory, fed piece by piece.
class BzWriter {
 public:
  BzWriter();
  ~BzWriter();
  BzWriter(const BzWriter&) = delete;
  BzWriter& operator=(const BzWriter&) = delete;

  Status write(std::string_view bytes);
  // Ends the stream and hands over the compressed bytes; the writer is spent afterwards.
  Result<std::string> finish();

 private:
  Status pump(int action);

  bz_stream stream_{};
  bool open_ = false;
  std::string out_;
};

}  // namespace zv::publish
