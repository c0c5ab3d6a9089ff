#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

// The single-instance channel reads one line per connection; the peer is any local process, so
// what it keeps of the bytes is bounded by the line limit whatever their chunking.
namespace zv::deeplink {

class FirstLineReader {
 public:
  // `maxLine` counts the line end too.
  explicit FirstLineReader(size_t maxLine) : maxLine_(maxLine) {}

  // Takes bytes as they arrived; true once no more are wanted.
  bool add(std::string_view bytes);
  // The peer closed its end: a last line without a line feed counts too.
  void finish();

  bool done() const { return done_; }
  // The line without its line end (a CR before the LF goes too), once done; none when the
  // peer sent nothing or a line over the limit.
  const std::optional<std::string>& line() const { return line_; }
  size_t buffered() const { return received_.size(); }

 private:
  size_t maxLine_;
  std::string received_;
  std::optional<std::string> line_;
  bool done_ = false;
};

}  // namespace zv::deeplink
