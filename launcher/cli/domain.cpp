/*
 * Turns a domain as typed into the base address that the commands fetch from.
 */
#include "cli/domain.h"

#include "common/text.h"
#include "config/settings_store.h"

namespace zv::cli {

std::string normaliseDomain(std::string_view typed) {
  const std::string_view domain = trimSpace(typed);
  if (domain.empty()) return std::string(DefaultConfigDomain());
  const std::string lower = toLowerAscii(domain.substr(0, 8));
  if (startsWith(lower, "http://") || startsWith(lower, "https://")) return std::string(domain);
  return "http://" + std::string(domain);
}

}  // namespace zv::cli
