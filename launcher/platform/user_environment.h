#pragma once

#include <functional>
#include <string>

// Where the user's own files go, and the Wine that runs Windows programs away from Windows, as
// the environment tells them.
namespace zv::platform {

struct UserEnvironment {
  // The home folder; "" unless the environment names an absolute one.
  std::string home;
  // $XDG_CONFIG_HOME, else ~/.config; "" when neither is known.
  std::string configHome;
  // $XDG_DATA_HOME, else ~/.local/share; "" when neither is known.
  std::string dataHome;
  // $WINEPREFIX, else ~/.wine; "" when neither is known.
  std::string winePrefix;
  // $ZV_WINE, else "wine" (looked up on PATH by whoever starts it).
  std::string wineProgram;
};

// A variable's value, or null when it is not set.
using EnvironmentLookup = std::function<const char*(const char* name)>;

// The rules above applied to the variables `lookup` gives.
UserEnvironment userEnvironmentFrom(const EnvironmentLookup& lookup);

// This process's environment. Windows keeps the launcher's files beside it and runs Windows
// programs itself: every field is empty there.
UserEnvironment userEnvironment();

}  // namespace zv::platform
