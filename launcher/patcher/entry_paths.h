#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

// The forms of a manifest entry's `path`, which may separate with '/' or '\'.
namespace zv::patcher {

// The entry's path below the game folder as Windows reads it: '\' between components, cleaned,
// no leading separator. An error says why the entry cannot be written safely: it names the
// folder itself or climbs above it, or holds a name that Windows cannot hold (a drive's colon
// and control characters among them: a NUL would end the path early for the system). The same
// entries are refused on every system.
Result<std::string> windowsRelativePath(std::string_view entryPath);

// The entry's file below `gameDir` (native separators, cleaned), or why it cannot be written
// safely (as windowsRelativePath). A leading separator stays below the folder.
Result<std::string> localPath(std::string_view gameDir, std::string_view entryPath);

// '\' made '/', one leading '/' removed; not percent-encoded.
std::string urlPath(std::string_view entryPath);

// The last component, for messages.
std::string_view displayName(std::string_view entryPath);

}  // namespace zv::patcher
