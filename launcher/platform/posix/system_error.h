#pragma once

// How a failed system call reads in an error on POSIX systems.

#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "common/error.h"

namespace zv::platform::posix {

inline ErrorKind errorKind(int code) {
  return code == EACCES || code == EPERM ? ErrorKind::AccessDenied : ErrorKind::Unspecified;
}

// "OP PATH: reason" for the errno value `code`; without a path, "OP: reason".
inline Error systemError(std::string_view op, std::string_view path, int code) {
  const std::string reason = std::strerror(code);
  if (path.empty()) return makeError(fmt::format("{}: {}", op, reason), errorKind(code));
  return makeError(fmt::format("{} {}: {}", op, path, reason), errorKind(code));
}

}  // namespace zv::platform::posix
