#include "deeplink/registration.h"
#include "platform/process.h"

namespace zv::deeplink {

// On Windows the scheme is the registry's, under the current user's classes.
Status RegisterProtocolHandler() {
  auto exe = platform::executablePath();
  if (!exe) return fail(wrap(exe.error(), "failed to get executable path: {}"));
  return registerProtocolWindows(*exe);
}

}  // namespace zv::deeplink
