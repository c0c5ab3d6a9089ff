// The launcher's own updates: the page's check and the self-update it asks for.
#include "app/app.h"
#include "updater/launcher_manifest.h"
#include "updater/self_update.h"

namespace zv {

UpdateCheckResult App::CheckUpdate() {
  std::string domain;
  {
    std::lock_guard lock(mu);
    domain = settings.ConfigDomain;
  }
  return updater::checkInstallableUpdate(domain, updater::SelfUpdateOptions::launcher());
}

std::string App::UpdateLauncher() {
  std::string domain;
  {
    std::lock_guard lock(mu);
    domain = settings.ConfigDomain;
  }
  return updater::updateLauncherFrom(domain, updater::SelfUpdateOptions::launcher());
}

}  // namespace zv
