#pragma once

#include <string>

#include "common/error.h"
#include "config/records.h"
#include "platform/files.h"

namespace zv {

// The built-in configuration domain, set at build time.
std::string_view DefaultConfigDomain();

inline constexpr std::string_view kSettingsFileName = "user_settings.json";

// "user_settings.json" beside the executable (or in the working folder when the executable's
// folder is unknown). The error is always empty.
Result<std::string> GetSettingsPath();

UserSettings DefaultUserSettings();

// Never fails: an unreadable or damaged file gives the defaults.
UserSettings LoadUserSettings();
Status SaveUserSettings(const UserSettings& settings);

// The same, at a given path.
UserSettings loadUserSettingsFrom(const std::string& path);
Status saveUserSettingsTo(const std::string& path, const UserSettings& settings,
                          const platform::RenameFn& rename = platform::renameFile);

// The file's exact text: two-blank indent, no line end after the closing brace.
std::string formatUserSettings(const UserSettings& settings);

}  // namespace zv
