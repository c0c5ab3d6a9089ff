#include "platform/web_view_environment.h"

namespace zv::platform {

// WebKitGTK takes its settings from the view itself, not from the environment.
void prepareWebViewEnvironment() {}

}  // namespace zv::platform
