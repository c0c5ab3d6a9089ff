#include "config/realm_host.h"

#include <algorithm>

#include <fmt/format.h>

#include "common/log.h"

namespace zv {
namespace {

constexpr size_t kMaxNameLength = 253;
constexpr size_t kMaxLabelLength = 63;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHexDigit(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool isLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  while (true) {
    const size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// Four decimal numbers up to 255, without leading zeros (which some readers take as octal).
bool isIPv4(std::string_view text) {
  const auto parts = split(text, '.');
  return parts.size() == 4 && std::ranges::all_of(parts, [](std::string_view part) {
           if (part.empty() || part.size() > 3 || !std::ranges::all_of(part, isDigit)) return false;
           if (part.size() > 1 && part.front() == '0') return false;
           int value = 0;
           for (char c : part) value = value * 10 + (c - '0');
           return value <= 255;
         });
}

// Groups of one to four hex digits, "::" once for a run of zero groups, an IPv4 address as
// the last two groups. No zone: it names an interface of this machine only.
bool isIPv6(std::string_view text) {
  size_t groups = 0;
  bool gap = false;
  std::string_view rest = text;
  if (rest.starts_with("::")) {
    gap = true;
    rest.remove_prefix(2);
    if (rest.empty()) return true;
  }
  while (true) {
    const size_t colon = rest.find(':');
    const std::string_view group = rest.substr(0, colon);
    if (colon == std::string_view::npos && group.find('.') != std::string_view::npos) {
      if (!isIPv4(group)) return false;
      groups += 2;
      break;
    }
    if (group.empty() || group.size() > 4 || !std::ranges::all_of(group, isHexDigit)) {
      return false;
    }
    ++groups;
    if (colon == std::string_view::npos) break;
    rest.remove_prefix(colon + 1);
    if (rest.starts_with(":")) {
      if (gap) return false;
      gap = true;
      rest.remove_prefix(1);
      if (rest.empty()) break;
    } else if (rest.empty()) {
      return false;  // a single trailing colon
    }
  }
  return gap ? groups < 8 : groups == 8;
}

// Letters, digits, '-' and '_' in dot-separated labels that neither begin nor end with '-'; a
// final dot is allowed. A name whose last label is a number must be an IPv4 address.
bool isHostName(std::string_view text) {
  if (text.ends_with('.')) text.remove_suffix(1);
  if (text.empty() || text.size() > kMaxNameLength) return false;
  const auto labels = split(text, '.');
  const bool labelsValid = std::ranges::all_of(labels, [](std::string_view label) {
    return !label.empty() && label.size() <= kMaxLabelLength && label.front() != '-' &&
           label.back() != '-' && std::ranges::all_of(label, [](char c) {
             return isLetter(c) || isDigit(c) || c == '-' || c == '_';
           });
  });
  if (!labelsValid) return false;
  return !std::ranges::all_of(labels.back(), isDigit) || isIPv4(text);
}

}  // namespace

Result<std::string> checkRealmHost(std::string_view host) {
  if (host.empty()) return std::string();
  if (host.starts_with('[') && host.ends_with(']')) {
    const std::string_view inside = host.substr(1, host.size() - 2);
    if (isIPv6(inside)) return std::string(inside);
  } else if (isIPv6(host) || isHostName(host)) {
    return std::string(host);
  }
  return failf("the host {:?} is not a host name or an IP address", host);
}

void dropRealmsWithBadHosts(std::vector<Realm>& realms) {
  std::erase_if(realms, [](Realm& realm) {
    auto host = checkRealmHost(realm.Host);
    if (host) {
      realm.Host = std::move(*host);
      return false;
    }
    logf("[App] Realm {:?} left out: {}", realm.ID, host.error().message);
    return true;
  });
}

}  // namespace zv
