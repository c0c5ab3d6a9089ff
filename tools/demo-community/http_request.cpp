/*
 * Finds where a request's head ends and breaks it into method, target, decoded path and the header
 * fields that decide how the connection and the body go on. headLength looks at the bytes received
 * so far and can be asked again as more arrive; once it gives a length, that many bytes go to
 * parseHead. Parsing works on views into the caller's buffer and copies only what RequestHead
 * keeps, so the buffer must stay unchanged until parseHead returns.
 */
#include "http_request.h"

#include <algorithm>
#include <charconv>
#include <vector>

#include "common/text.h"

namespace zv::demo {
namespace {

// Counted on the target as sent, before decoding: 8192 bytes pass, 8193 give 414.
constexpr size_t kMaxTarget = 8192;

bool isTokenCharacter(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
}

bool isToken(std::string_view text) {
  return !text.empty() && std::ranges::all_of(text, isTokenCharacter);
}

std::string_view trimBlanks(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// The views point into `head` and live no longer than its buffer. A final newline starts no extra
// line: "A\r\nB\r\n" gives just "A" and "B".
std::vector<std::string_view> headLines(std::string_view head) {
  std::vector<std::string_view> lines;
  while (!head.empty()) {
    const size_t end = head.find('\n');
    std::string_view line = head.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    head = end == std::string_view::npos ? std::string_view() : head.substr(end + 1);
  }
  return lines;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The path of an origin-form target ("/a/b?q") or of an absolute-form one ("http://h/a/b").
std::string_view pathOf(std::string_view target) {
  for (std::string_view scheme : {"http://", "https://"}) {
    if (target.size() >= scheme.size() && equalFold(target.substr(0, scheme.size()), scheme)) {
      const size_t slash = target.find('/', scheme.size());
      target = slash == std::string_view::npos ? "/" : target.substr(slash);
      break;
    }
  }
  return target.substr(0, target.find_first_of("?#"));
}

// Whether the comma-separated list of a Connection header names `option`.
bool namesOption(std::string_view list, std::string_view option) {
  while (!list.empty()) {
    const size_t comma = list.find(',');
    if (equalFold(trimBlanks(list.substr(0, comma)), option)) return true;
    list = comma == std::string_view::npos ? std::string_view() : list.substr(comma + 1);
  }
  return false;
}

}  // namespace

std::optional<size_t> headLength(std::string_view received) {
  // Blank lines before a request line are skipped, as HTTP allows.
  const size_t start = std::min(received.find_first_not_of("\r\n"), received.size());
  // `start` is not a line end, so `at` lies past it and at - 1 is valid; at - 2 needs its own
  // check. In "GET / HTTP/1.1\r\n\r\n" the newline at 15 ends the request line, the one at 17 ends
  // the empty line, and the length is 18.
  for (size_t at = received.find('\n', start); at != std::string_view::npos;
       at = received.find('\n', at + 1)) {
    const bool emptyLine = received[at - 1] == '\n' ||
                           (received[at - 1] == '\r' && at - 1 > start && received[at - 2] == '\n');
    if (emptyLine) return at + 1;
  }
  return std::nullopt;
}

std::variant<RequestHead, HeadError> parseHead(std::string_view head) {
  std::vector<std::string_view> lines = headLines(head);
  while (!lines.empty() && lines.front().empty()) lines.erase(lines.begin());
  if (lines.empty()) return HeadError{400};

  RequestHead request;
  const std::string_view requestLine = lines.front();
  const size_t first = requestLine.find(' ');
  // Exactly two spaces must split the line: "GET /a HTTP/1.1" has them at 3 and 6, which leaves
  // "/a" as the target. A doubled space counts as a third and gives 400.
  const size_t second = requestLine.find(' ', first == std::string_view::npos ? 0 : first + 1);
  if (first == std::string_view::npos || second == std::string_view::npos ||
      requestLine.find(' ', second + 1) != std::string_view::npos) {
    return HeadError{400};
  }
  const std::string_view method = requestLine.substr(0, first);
  const std::string_view target = requestLine.substr(first + 1, second - first - 1);
  const std::string_view version = requestLine.substr(second + 1);
  // A control character in the target could end a line of the answer that repeats it.
  const bool plainTarget = std::ranges::none_of(
      target, [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  if (!isToken(method) || target.empty() || !plainTarget) return HeadError{400};
  if (target.size() > kMaxTarget) return HeadError{414};
  if (version != "HTTP/1.1" && version != "HTTP/1.0") {
    return HeadError{version.starts_with("HTTP/") ? 505 : 400};
  }
  request.method = method;
  request.target = target;
  // The query is cut off before decoding, so an escaped question mark (%3F) stays part of the
  // path.
  request.path = percentDecoded(pathOf(target));
  // The version sets the default; a Connection header below can change it.
  request.keepAlive = version == "HTTP/1.1";

  std::optional<uint64_t> length;
  for (size_t i = 1; i < lines.size() && !lines[i].empty(); ++i) {
    const std::string_view line = lines[i];
    const size_t colon = line.find(':');
    // A line that starts with a blank would continue the one before, which HTTP/1.1 forbids.
    if (colon == std::string_view::npos || !isToken(line.substr(0, colon))) return HeadError{400};
    const std::string_view name = line.substr(0, colon);
    const std::string_view value = trimBlanks(line.substr(colon + 1));
    if (equalFold(name, "Connection")) {
      if (namesOption(value, "close")) request.keepAlive = false;
      if (namesOption(value, "keep-alive")) request.keepAlive = true;
    } else if (equalFold(name, "Content-Length")) {
      uint64_t parsed = 0;
      const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), parsed);
      // The whole value must be digits that fit 64 bits, so "12, 12", "+5" or an overflowing
      // number gives 400. A repeated header passes only with the same value.
      if (value.empty() || ec != std::errc() || end != value.data() + value.size() ||
          (length && *length != parsed)) {
        return HeadError{400};
      }
      length = parsed;
    } else if (equalFold(name, "Transfer-Encoding")) {
      request.chunkedBody = true;
    }
  }
  request.bodyLength = length.value_or(0);
  return request;
}

std::string percentDecoded(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // "%2F" gives 2 * 16 + 15 = 47, a slash, while a trailing "%4" is too short and stays. Decoded
    // bytes are not looked at again: "%2541" becomes "%41".
    if (text[i] == '%' && i + 2 < text.size()) {
      const int high = hexValue(text[i + 1]);
      const int low = hexValue(text[i + 2]);
      if (high >= 0 && low >= 0) {
        out += static_cast<char>(high * 16 + low);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

}  // namespace zv::demo
