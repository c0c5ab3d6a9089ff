#pragma once

#include <string>

#include "common/error.h"
#include "config/records.h"
#include "platform/files.h"

namespace zv {

// The built-in configuration domain, set at build time.
std::string_view DefaultConfigDomain();

inline constexpr std::string_view kSettingsFileName = "user_settings.json";
// A larger settings file is not ours: it is treated as unreadable, never read into memory.
inline constexpr size_t kSettingsFileCeiling = size_t{4} << 20;
// Beside the settings file: the last one that could not be read, kept when a save replaced it.
inline constexpr std::string_view kUnreadableSettingsSuffix = ".bad";

// "user_settings.json" beside the executable (or in the working folder when the executable's
// folder is unknown); for an installed launcher, in the user's configuration folder instead
// (see settingsFolderFor). The error is always empty.
Result<std::string> GetSettingsPath();

// The settings' folder for a launcher in `exeDir`: that folder itself (a portable copy), unless
// it lies in the system's own folders (/usr, /bin, /sbin) or cannot be written; then
// "zv-emu-launcher" in `configHome`. Without a `configHome`, `exeDir` stays.
std::string settingsFolderFor(const std::string& exeDir, bool exeDirWritable,
                              const std::string& configHome);

UserSettings DefaultUserSettings();

// The settings in the file at `path`. Never fails: an unreadable or damaged file gives the
// defaults.
UserSettings loadUserSettingsFrom(const std::string& path);
// A file at `path` that cannot be loaded is first moved to "<path>.bad" (replacing an older one,
// logged); when that fails, nothing is written.
Status saveUserSettingsTo(const std::string& path, const UserSettings& settings,
                          const platform::RenameFn& rename = platform::renameFile);

// The file's exact text: two-blank indent, no line end after the closing brace.
std::string formatUserSettings(const UserSettings& settings);

}  // namespace zv
