#pragma once

#include <filesystem>
#include <string>

#include "common/error.h"

namespace zv::e2e {

// A configuration domain on loopback where nothing answers: the page falls back to the mock, and
// nothing is looked up or sent beyond this machine.
std::string silentDomain();

// A launcher of its own in `folder`: `binary` linked or copied there (its settings file lies
// beside it) with settings whose configuration domain is `domain`; the executable's path.
Result<std::string> installLauncher(const std::string& binary, const std::filesystem::path& folder,
                                    const std::string& domain = silentDomain());

}  // namespace zv::e2e
