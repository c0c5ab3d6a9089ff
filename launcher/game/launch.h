#pragma once

#include <functional>
#include <string>
#include <vector>

#include "common/error.h"
#include "config/records.h"
#include "platform/process.h"

namespace zv {

// How the client is started; the system's calls by default, a recorder in tests.
struct ProcessStarter {
  std::function<Status(const std::string& program, const std::vector<std::string>& args,
                       const std::string& workDir, const platform::EnvironmentOverrides& env)>
      start = platform::startProcess;
  std::function<Status(const std::string& program, const std::string& parameters,
                       const std::string& workDir)>
      startElevated = platform::startElevated;
};

// The realm used when the page names none that the configuration knows.
Realm localRealm();

// The client's command line after its name: the realm's address and port, the window mode
// and the resolution.
std::vector<std::string> gameArguments(const Realm& realm, const UserSettings& settings);

// Starts the client found in `gameDir` (detected when empty) in its own folder, and returns
// once it runs. A start that Windows refuses for want of elevation is retried elevated.
Status LaunchGame(const std::string& gameDir, const Realm& realm, const UserSettings& settings,
                  const ProcessStarter& starter = {});

// The elevated start ("runas"); each argument quoted as for a normal start.
Status launchElevated(const std::string& exePath, const std::vector<std::string>& args,
                      const std::string& workDir, const ProcessStarter& starter = {});

}  // namespace zv
