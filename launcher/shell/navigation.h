#pragma once

#include <string_view>

namespace zv::shell {

enum class NavigationVerdict {
  Load,         // the launcher's own page: the view follows it
  OpenOutside,  // a web address: the system browser gets it, the view stays
  Refuse,       // anything else: nothing happens
};

// What becomes of the view's navigation to `uri` (or of a new window for it): the frameless
// window must keep showing the page at `pageOrigin` ("zv://app/"), whose title bar closes it.
NavigationVerdict judgeNavigation(std::string_view uri, std::string_view pageOrigin,
                                  bool newWindow);

}  // namespace zv::shell
