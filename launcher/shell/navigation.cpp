/*
 * Sorts a navigation by its address text: origin prefix first, then scheme.
 */
#include "shell/navigation.h"

#include "common/text.h"

namespace zv::shell {

NavigationVerdict judgeNavigation(std::string_view uri, std::string_view pageOrigin,
                                  bool newWindow) {
  if (!newWindow && uri.starts_with(pageOrigin)) return NavigationVerdict::Load;
  const auto scheme = uri.substr(0, uri.find(':'));
  // Without a ':' the scheme is the whole uri, so the size test fails.
  if (scheme.size() < uri.size() && (equalFold(scheme, "http") || equalFold(scheme, "https"))) {
    return NavigationVerdict::OpenOutside;
  }
  return NavigationVerdict::Refuse;
}

}  // namespace zv::shell
