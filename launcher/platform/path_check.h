#pragma once

#include <string>

#include "common/error.h"

namespace zv::platform {

// System calls read a path only up to its first NUL, so a path holding one would name
// another file than the one that was checked: refused before any call sees it.
inline Status checkPath(const std::string& path) {
  const size_t nul = path.find('\0');
  if (nul == std::string::npos) return {};
  return failf("refused path with a NUL character after \"{}\"", path.substr(0, nul));
}

}  // namespace zv::platform
