#pragma once

#include <string>

namespace zv::deeplink {

// Hands a link to a launcher that is already running; true when one took it.
bool SendDeeplinkToRunningInstance(const std::string& url);

}  // namespace zv::deeplink
