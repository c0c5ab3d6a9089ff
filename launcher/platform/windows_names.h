#pragma once

#include <string>
#include <string_view>

// Names a Windows disk cannot hold as themselves. Judged on every system: Windows is the first
// target, so a path from outside that would break there is refused everywhere.
namespace zv::platform {

// Why Windows cannot hold some component of `path` (separated by '/' or '\') as a file or
// folder of that name, or "" when it can hold every one. "." and ".." components pass; the
// caller resolves or refuses them.
std::string_view windowsNameProblem(std::string_view path);

// The form in which Windows compares names: each character upper-cased on its own, letters of
// every script included. Two paths with equal forms are one file on Windows. Bytes that are not
// UTF-8 stay as they are.
std::string windowsCaseFold(std::string_view path);

}  // namespace zv::platform
