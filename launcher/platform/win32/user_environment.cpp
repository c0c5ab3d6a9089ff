/*
 * Returns a value built from empty braces, with nothing queried here.
 */
#include "platform/user_environment.h"

namespace zv::platform {

UserEnvironment userEnvironment() { return {}; }

}  // namespace zv::platform
