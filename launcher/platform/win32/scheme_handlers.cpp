/*
 * Names the registry as the store for scheme handlers on Windows.
 */
#include "platform/scheme_handlers.h"

namespace zv::platform {

SchemeHandlerStore schemeHandlerStore() { return SchemeHandlerStore::Registry; }

}  // namespace zv::platform
