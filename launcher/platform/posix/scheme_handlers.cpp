/*
 * Tells callers that URL scheme handlers are kept in desktop entries here.
 */
#include "platform/scheme_handlers.h"

namespace zv::platform {

SchemeHandlerStore schemeHandlerStore() { return SchemeHandlerStore::DesktopEntries; }

}  // namespace zv::platform
