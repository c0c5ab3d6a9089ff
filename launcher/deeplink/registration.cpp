/*
 * Writes the current user's registry entries that make Windows start the launcher for its links,
 * stopping at the first failure with earlier values left in place.
 */
#include "deeplink/registration.h"

#include <fmt/format.h>

namespace zv::deeplink {

Status registerProtocolWindows(const std::string& exePath,
                               const platform::RegistryCreateFn& createKey) {
  auto scheme = createKey(std::string(kSchemeKey));
  if (!scheme)
    return fail(wrap(scheme.error(), "failed to create registry key {}: {}", kSchemeKey));
  if (auto ok = (*scheme)->setString("", "URL:Zentrovane Emulator Launcher Protocol"); !ok) {
    return ok;
  }
  // Windows takes the key for a URL scheme by this value's presence.
  if (auto ok = (*scheme)->setString("URL Protocol", ""); !ok) return ok;
  auto command = createKey(std::string(kSchemeKey) + R"(\shell\open\command)");
  if (!command) return fail(wrap(command.error(), "failed to create command registry key: {}"));
  // The quotes keep a path with blanks in one piece; Windows puts the link in place of %1.
  return (*command)->setString("", fmt::format("\"{}\" \"%1\"", exePath));
}

}  // namespace zv::deeplink
