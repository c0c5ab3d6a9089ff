#include "deeplink/single_instance.h"

namespace zv::deeplink {

// The loopback channel between launcher processes is not part of this build yet, so no
// running launcher can take the link and this process opens its own window.
bool SendDeeplinkToRunningInstance(const std::string& /*url*/) { return false; }

}  // namespace zv::deeplink
