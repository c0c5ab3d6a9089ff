#pragma once

#include <string>

namespace zv::platform {

// True when `path` names a folder (a link to one included); false for anything else and when
// the system cannot tell.
bool isFolder(const std::string& path);

}  // namespace zv::platform
