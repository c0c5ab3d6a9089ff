#include "platform/stack_trace.h"

namespace zv::platform {

// Symbol lookup needs dbghelp, which the Windows build does not carry.
std::string currentStackTrace() { return {}; }

}  // namespace zv::platform
