#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

// What the demo server reads of an HTTP/1.x request's head.
namespace zv::demo {

struct RequestHead {
  std::string method;
  std::string target;  // as sent
  std::string path;    // the target's path, percent-decoded
  bool keepAlive = true;
  uint64_t bodyLength = 0;  // Content-Length
  bool chunkedBody = false;
};

// Why a head was refused: the status to answer with.
struct HeadError {
  int status;
};

// The length of the head at the start of `received` (its empty line included), or none while
// the empty line has not come yet. Lines may end in CRLF or LF alone.
std::optional<size_t> headLength(std::string_view received);

// Reads a whole head as headLength measured it.
std::variant<RequestHead, HeadError> parseHead(std::string_view head);

// "%XY" turned into its byte; anything else, '+' and malformed escapes included, stays.
std::string percentDecoded(std::string_view text);

}  // namespace zv::demo
