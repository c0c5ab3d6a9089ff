#pragma once

// How a failed system call reads in an error on POSIX systems.

#include <cerrno>
#include <cstring>
#include <string_view>

#include "common/error.h"

namespace zv::platform::posix {

// "OP PATH: reason" for the errno value `code`; without a path, "OP: reason".
inline Error systemError(std::string_view op, std::string_view path, int code) {
  if (path.empty()) return errorf("{}: {}", op, std::strerror(code));
  return errorf("{} {}: {}", op, path, std::strerror(code));
}

}  // namespace zv::platform::posix
