#include "deeplink/first_line.h"

#include <algorithm>

#include "common/text.h"

namespace zv::deeplink {

namespace {

std::string withoutCR(std::string_view text) {
  if (endsWith(text, "\r")) text.remove_suffix(1);
  return std::string(text);
}

}  // namespace

bool FirstLineReader::add(std::string_view bytes) {
  if (done_) return true;
  // Bytes past the limit can never be part of an accepted line.
  const size_t room = maxLine_ - received_.size();
  const size_t searchFrom = received_.size();
  received_.append(bytes.substr(0, std::min(room, bytes.size())));
  if (const size_t end = received_.find('\n', searchFrom); end != std::string::npos) {
    line_ = withoutCR(std::string_view(received_).substr(0, end));
    done_ = true;
  } else if (received_.size() >= maxLine_) {
    done_ = true;  // too long: not read
  }
  return done_;
}

void FirstLineReader::finish() {
  if (done_) return;
  if (!received_.empty()) line_ = withoutCR(received_);
  done_ = true;
}

}  // namespace zv::deeplink
