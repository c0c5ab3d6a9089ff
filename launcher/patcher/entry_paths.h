#pragma once

#include <optional>
#include <string>
#include <string_view>

// The forms of a manifest entry's `path`, which may separate with '/' or '\'.
namespace zv::patcher {

// The entry's file below `gameDir` (native separators, cleaned), or none when the entry
// would name the folder itself, climb above it, start with a drive letter, or holds a
// control character (a NUL would end the path early for the system). A leading separator
// stays below the folder. The same entries are refused on every system.
std::optional<std::string> localPath(std::string_view gameDir, std::string_view entryPath);

// '\' made '/', one leading '/' removed; not percent-encoded.
std::string urlPath(std::string_view entryPath);

// The last component, for messages.
std::string_view displayName(std::string_view entryPath);

}  // namespace zv::patcher
