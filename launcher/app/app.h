#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <vector>

#include "common/error.h"
#include "config/records.h"
#include "deeplink/registration.h"
#include "deeplink/single_instance.h"
#include "game/launch.h"
#include "patcher/patch_queue.h"
#include "shell/shell.h"

namespace zv {

inline constexpr std::string_view kLauncherTitle = "ZV Emulator Launcher by Kindred";

// One bound method as the page sees it: its name, and how its arguments and its answer cross.
struct BoundMethodShape {
  std::string name;
  std::vector<std::string> arguments;
  std::string answer;
  bool operator==(const BoundMethodShape&) const = default;
};

// The application object: the state the page's calls and the launcher's tasks share, and the
// methods bound to the page. Bound methods are thin: copy under `mu`, work without it, store
// under it. `mu` is never held across a dialog, an event, a network request or a patch run.
class App {
 public:
  // `args`: the command line without the program's name. `settingsPath`: the settings file.
  // `singleInstancePort`: where the listener for forwarded links opens (tests move it).
  App(std::vector<std::string> args, std::string settingsPath,
      uint16_t singleInstancePort = deeplink::kSingleInstancePort);
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  std::mutex mu;
  shell::Shell* ctx = nullptr;  // set once, by startup
  UserSettings settings;
  std::shared_ptr<const RemoteConfig> remoteConfig;
  // A link of the launcher's scheme kept for the page until it listens for links.
  std::optional<Realm> pendingDeeplink;
  // How long startup tries a taken single-instance port again before running without it: a
  // launcher that has just replaced itself may find its predecessor still on the port.
  std::chrono::milliseconds singleInstanceRetry{3000};

  // How the game client is started; tests replace it.
  ProcessStarter gameStarter;
  // What startup calls to register the URL scheme: the launcher's entry point sets
  // deeplink::RegisterProtocolHandler; left empty, nothing is registered (tests, tools).
  std::function<Status()> registerScheme;

  // Called once by the shell, on a thread of its own, once the window exists.
  void startup(shell::Shell& shell);
  // Called once by the shell after its loop has ended.
  void shutdown(shell::Shell& shell);

  // The methods the page may call, by name. The page's first calls may arrive while startup
  // still runs: a call that acts on the window waits until startup has taken the shell, and
  // every other call until startup has loaded the settings (and kept a command-line realm), so
  // none sees, or overwrites, the empty record of a launcher still starting.
  shell::Bindings bindings();
  // The same table as the page sees it, in the same order.
  static std::vector<BoundMethodShape> boundMethodShapes();
  // A text answer either gives a value or says how an action ended ("Error…" when refused).
  enum class Answer { Value, Outcome };

  // Bound methods.
  std::string AddCustomRealm(const Realm& realm);
  GameVersionStatus CheckGameVersion();
  UpdateCheckResult CheckUpdate();
  void CloseWindow();
  std::optional<Realm> ConsumePendingDeeplink();
  Result<RemoteConfig> FetchConfig(const std::string& configDomain);
  std::string GetLauncherVersion();
  std::map<std::string, int64_t> GetRealmsPings(const std::vector<Realm>& realms);
  UserSettings GetSettings();
  std::string LaunchGameClient(const std::string& realmID);
  void MinimizeWindow();
  void OpenExternalURL(const std::string& url);
  int64_t PingRealm(const std::string& host, int64_t port);
  std::string RemoveCustomRealm(const std::string& realmID);
  std::string SaveSettings(const UserSettings& newSettings);
  std::string SelectGameDirectory();
  void ShowMessageDialog(const std::string& kind, const std::string& title,
                         const std::string& message);
  bool ShowQuestionDialog(const std::string& title, const std::string& message);
  std::string StartPatching();
  std::string UpdateLauncher();

 private:
  enum class Stage { Created, WindowKnown, SettingsLoaded };
  template <class Visit>
  static void eachBoundMethod(Visit&& visit);
  shell::Shell* shell();
  void reach(Stage stage);
  void waitFor(Stage stage);
  // Events go to the shell only while it lives: shutdown closes the gate, so a patch run
  // that outlives the window never reaches a destroyed shell.
  void emit(std::string_view name, std::string payloadJson);
  // A "zv-emu-launcher:" link as the first argument, parsed; none when absent or bad.
  std::optional<Realm> commandLineRealm() const;
  void openSingleInstanceChannel();
  void showForwardedRealm(const Realm& realm);
  // Every link reaches the page this one way: kept in `pendingDeeplink` until the page takes it
  // (which it does once it listens), sent as "deeplink:received" from then on. True when kept;
  // false when the caller is to send it.
  bool keepForPage(const Realm& realm);
  // The client build the loaded realms require, "" when none does. Call with `mu` held.
  std::string requiredGameVersion() const;

  const std::vector<std::string> args_;
  const std::string settingsPath_;
  Stage stage_ = Stage::Created;  // guarded by mu
  // `remoteConfig` is the built-in mock: its realm is made up, so its build binds nothing.
  bool remoteConfigIsMock_ = false;  // guarded by mu
  bool pageTakesLinks_ = false;      // guarded by mu
  std::condition_variable stageReached_;
  std::shared_mutex eventGate_;
  shell::Shell* eventShell_ = nullptr;  // guarded by eventGate_
  patcher::PatchRunQueue patchRuns_;
  const uint16_t singleInstancePort_;
  // Last, so it stops before the rest of App goes.
  std::shared_ptr<deeplink::Listener> singleInstance_;
};

// The window the launcher asks of its shell.
shell::WindowOptions launcherWindowOptions(App& app, std::span<const shell::PageAsset> page,
                                           bool automation);

}  // namespace zv
