#pragma once

#include <string_view>

#include "common/error.h"

namespace zv::shell {

// Whether `url` may be handed to the system browser: a parsable web address whose text holds
// nothing a shell or a terminal could read as more than a URL. The error says why not.
Status checkExternalURL(std::string_view url);

}  // namespace zv::shell
