#pragma once

#include <string>

namespace zv::platform {

// The calling thread's stack, one frame a line, as far as the system can tell it.
std::string currentStackTrace();

}  // namespace zv::platform
