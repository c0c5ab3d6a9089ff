#include "platform/user_environment.h"

#include <map>
#include <string>

#include <gtest/gtest.h>

namespace zv::platform {
namespace {

using Variables = std::map<std::string, std::string>;

UserEnvironment from(const Variables& variables) {
  return userEnvironmentFrom([&](const char* name) -> const char* {
    auto found = variables.find(name);
    return found == variables.end() ? nullptr : found->second.c_str();
  });
}

#ifndef _WIN32  // the base-directory rules are the POSIX side's; Windows joins with backslashes
TEST(UserEnvironmentTest, FoldersFollowTheBaseDirectoryRules) {
  struct Case {
    const char* name;
    Variables variables;
    UserEnvironment expected;
  };
  const Case cases[] = {
      {"home only",
       {{"HOME", "/home/ada"}},
       {"/home/ada", "/home/ada/.config", "/home/ada/.local/share", "/home/ada/.wine", "wine"}},
      {"every variable set",
       {{"HOME", "/home/ada"},
        {"XDG_CONFIG_HOME", "/cfg"},
        {"XDG_DATA_HOME", "/data"},
        {"WINEPREFIX", "/prefixes/game"},
        {"ZV_WINE", "/opt/wine/bin/wine64"}},
       {"/home/ada", "/cfg", "/data", "/prefixes/game", "/opt/wine/bin/wine64"}},
      {"relative base folders are ignored",
       {{"HOME", "/home/ada"}, {"XDG_CONFIG_HOME", "cfg"}, {"XDG_DATA_HOME", "./data"}},
       {"/home/ada", "/home/ada/.config", "/home/ada/.local/share", "/home/ada/.wine", "wine"}},
      {"empty values fall back",
       {{"HOME", "/home/ada"}, {"XDG_DATA_HOME", ""}, {"WINEPREFIX", ""}, {"ZV_WINE", ""}},
       {"/home/ada", "/home/ada/.config", "/home/ada/.local/share", "/home/ada/.wine", "wine"}},
      {"no home", {}, {"", "", "", "", "wine"}},
      {"relative home is no home", {{"HOME", "ada"}}, {"", "", "", "", "wine"}},
      {"absolute base folders without a home",
       {{"XDG_CONFIG_HOME", "/cfg"}, {"XDG_DATA_HOME", "/data"}, {"WINEPREFIX", "/p"}},
       {"", "/cfg", "/data", "/p", "wine"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const UserEnvironment env = from(c.variables);
    EXPECT_EQ(env.home, c.expected.home);
    EXPECT_EQ(env.configHome, c.expected.configHome);
    EXPECT_EQ(env.dataHome, c.expected.dataHome);
    EXPECT_EQ(env.winePrefix, c.expected.winePrefix);
    EXPECT_EQ(env.wineProgram, c.expected.wineProgram);
  }
}
#endif

}  // namespace
}  // namespace zv::platform
