// The version text is the executable's own: the one the build configured, unless the
// executable links another copy of this file (a test's newer launcher).
#include "version/version.h"

#ifndef ZV_CURRENT_LAUNCHER_VERSION
#define ZV_CURRENT_LAUNCHER_VERSION ""
#endif

namespace zv {

std::string_view CurrentLauncherVersion() { return ZV_CURRENT_LAUNCHER_VERSION; }

}  // namespace zv
