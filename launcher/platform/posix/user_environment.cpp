/*
 * Builds the user's environment settings from this process's variables, read through getenv.
 */
#include <cstdlib>

#include "platform/user_environment.h"

namespace zv::platform {

UserEnvironment userEnvironment() {
  return userEnvironmentFrom([](const char* name) { return std::getenv(name); });
}

}  // namespace zv::platform
