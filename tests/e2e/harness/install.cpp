/*
 * Gives a test its own launcher by placing the executable and a settings file in one folder, with
 * default settings apart from the configuration domain.
 */
#include "e2e/harness/install.h"

#include "config/settings_store.h"
#include "e2e/harness/process.h"

namespace zv::e2e {

namespace fs = std::filesystem;

std::string silentDomain() { return "http://127.0.0.1:" + std::to_string(freePort()); }

Result<std::string> installLauncher(const std::string& binary, const fs::path& folder,
                                    const std::string& domain) {
  const fs::path launcher = folder / fs::path(binary).filename();
  std::error_code error;
  fs::create_hard_link(binary, launcher, error);
  // A hard link cannot cross file systems, so a failed link falls back to a copy, which sets
  // `error` afresh.
  if (error) fs::copy_file(binary, launcher, error);
  if (error) return failf("cannot put {} into {}: {}", binary, folder.string(), error.message());
  UserSettings settings = DefaultUserSettings();
  settings.ConfigDomain = domain;
  if (auto saved = saveUserSettingsTo(folder / "user_settings.json", settings); !saved) {
    return fail(saved.error());
  }
  return launcher.string();
}

}  // namespace zv::e2e
