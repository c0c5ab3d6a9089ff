/*
 * Derives the user's folders and the Wine program from variables that a lookup function supplies.
 * HOME is read first because the fallbacks of the other folders are built on it.
 */
#include "platform/user_environment.h"

#include "platform/paths.h"

namespace zv::platform {
namespace {

bool isAbsolute(const char* value) { return value != nullptr && value[0] == '/'; }

}  // namespace

UserEnvironment userEnvironmentFrom(const EnvironmentLookup& lookup) {
  UserEnvironment env;
  if (const char* home = lookup("HOME"); isAbsolute(home)) env.home = home;
  // The base-directory rule: a relative value is invalid and ignored.
  const auto baseFolder = [&](const char* variable, std::string_view fallback) -> std::string {
    if (const char* set = lookup(variable); isAbsolute(set)) return set;
    // With HOME=/home/u, a relative XDG_DATA_HOME=share gives /home/u/.local/share; without a home
    // the result is empty.
    return env.home.empty() ? std::string() : paths::join({env.home, fallback});
  };
  env.configHome = baseFolder("XDG_CONFIG_HOME", ".config");
  env.dataHome = baseFolder("XDG_DATA_HOME", ".local/share");
  // Unlike the base folders, a relative prefix is taken as given; only an empty one counts as
  // unset.
  if (const char* prefix = lookup("WINEPREFIX"); prefix != nullptr && *prefix != '\0') {
    env.winePrefix = prefix;
  } else if (!env.home.empty()) {
    env.winePrefix = paths::join({env.home, ".wine"});
  }
  const char* wine = lookup("ZV_WINE");
  env.wineProgram = wine != nullptr && *wine != '\0' ? wine : "wine";
  return env;
}

}  // namespace zv::platform
