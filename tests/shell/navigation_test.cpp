#include "shell/navigation.h"

#include <gtest/gtest.h>

namespace zv::shell {
namespace {

TEST(Navigation, OnlyThePageItselfLoadsAndWebAddressesGoOutside) {
  constexpr std::string_view kOrigin = "zv://app/";
  struct Case {
    std::string_view uri;
    bool newWindow;
    NavigationVerdict verdict;
  };
  for (const Case& c : {
           Case{"zv://app/index.html", false, NavigationVerdict::Load},
           Case{"zv://app/index.html#news", false, NavigationVerdict::Load},
           Case{"zv://app/index.html", true, NavigationVerdict::Refuse},
           Case{"zv://other/index.html", false, NavigationVerdict::Refuse},
           Case{"zv://app.example/", false, NavigationVerdict::Refuse},
           Case{"https://zentrovane.example/news", false, NavigationVerdict::OpenOutside},
           Case{"HTTP://zentrovane.example/", true, NavigationVerdict::OpenOutside},
           Case{"about:blank", false, NavigationVerdict::Refuse},
           Case{"file:///etc/passwd", false, NavigationVerdict::Refuse},
           Case{"data:text/html,<b>x</b>", true, NavigationVerdict::Refuse},
           Case{"javascript:alert(1)", false, NavigationVerdict::Refuse},
           Case{"http", false, NavigationVerdict::Refuse},
           Case{"", false, NavigationVerdict::Refuse},
       }) {
    EXPECT_EQ(judgeNavigation(c.uri, kOrigin, c.newWindow), c.verdict) << c.uri << c.newWindow;
  }
}

}  // namespace
}  // namespace zv::shell
