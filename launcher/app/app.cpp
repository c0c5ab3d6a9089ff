#include "app/app.h"

#include <thread>

#include "common/log.h"
#include "common/text.h"
#include "config/json_forms.h"
#include "config/settings_store.h"
#include "game/find_executable.h"
#include "updater/self_update.h"
#include "version/version.h"

namespace zv {

App::App(std::vector<std::string> args, std::string settingsPath, uint16_t singleInstancePort)
    : args_(std::move(args)),
      settingsPath_(std::move(settingsPath)),
      // Each run copies the folder and the domain when it starts, so a follow-up run that
      // was asked for during a run patches the settings as they are by then.
      patchRuns_(
          [this] {
            std::lock_guard lock(mu);
            return patcher::PatchTarget{settings.GameDirectory, settings.ConfigDomain};
          },
          patcher::patchRunner([this](const PatchProgress& progress) {
            emit("patch_progress", json::encode(progress));
          })),
      singleInstancePort_(singleInstancePort) {}

void App::emit(std::string_view name, std::string payloadJson) {
  std::shared_lock gate(eventGate_);
  if (eventShell_) eventShell_->emit(name, std::move(payloadJson));
}

shell::Shell* App::shell() {
  std::lock_guard lock(mu);
  return ctx;
}

void App::reach(Stage stage) {
  {
    std::lock_guard lock(mu);
    stage_ = stage;
  }
  stageReached_.notify_all();
}

void App::waitFor(Stage stage) {
  std::unique_lock lock(mu);
  stageReached_.wait(lock, [&] { return stage_ >= stage; });
}

// ---- Lifecycle ----

void App::startup(shell::Shell& shell) {
  {
    std::lock_guard lock(mu);
    ctx = &shell;
  }
  {
    std::unique_lock gate(eventGate_);
    eventShell_ = &shell;
  }
  reach(Stage::WindowKnown);

  UserSettings loaded = loadUserSettingsFrom(settingsPath_);
  {
    std::lock_guard lock(mu);
    settings = std::move(loaded);
  }
  if (std::optional<Realm> linked = commandLineRealm(); linked && !keepForPage(*linked)) {
    emit("deeplink:received", json::encode(*linked));
  }

  bool detect = false;
  {
    std::lock_guard lock(mu);
    detect = settings.GameDirectory.empty();
  }
  if (detect) {
    // Detection reads the disk and the registry, so it runs without the lock.
    if (std::string found = DetectGameDirectory(); !found.empty()) {
      std::lock_guard lock(mu);
      if (settings.GameDirectory.empty()) {
        settings.GameDirectory = std::move(found);
        (void)saveUserSettingsTo(settingsPath_, settings);
      }
    }
  }

  reach(Stage::SettingsLoaded);

  // What an earlier self-update left behind goes on a task of its own.
  std::thread([] { updater::cleanupLegacyUpdateFiles(); }).detach();
  if (registerScheme) {
    if (auto registered = registerScheme(); !registered) {
      logf("[App] Protocol registration notice: {}", registered.error());
    }
  }
  openSingleInstanceChannel();
}

// Closing the event gate keeps a patch run that is still working from emitting into a shell
// that is about to be destroyed.
void App::shutdown(shell::Shell& /*shell*/) {
  std::unique_lock gate(eventGate_);
  eventShell_ = nullptr;
}

// ---- Window and dialogs ----

std::string App::GetLauncherVersion() { return ResolveLauncherVersion(); }

// The page asks once it listens for links, so from here on they are sent to it as they come.
std::optional<Realm> App::ConsumePendingDeeplink() {
  std::lock_guard lock(mu);
  pageTakesLinks_ = true;
  return std::exchange(pendingDeeplink, std::nullopt);
}

void App::OpenExternalURL(const std::string& url) {
  if (auto* s = shell()) s->openURL(url);
}

void App::MinimizeWindow() {
  if (auto* s = shell()) s->minimise();
}

void App::CloseWindow() {
  if (auto* s = shell()) s->quit();
}

void App::ShowMessageDialog(const std::string& kind, const std::string& title,
                            const std::string& message) {
  static constexpr std::pair<std::string_view, shell::DialogKind> kKinds[] = {
      {"error", shell::DialogKind::Error}, {"warning", shell::DialogKind::Warning}};
  shell::MessageDialog dialog;
  dialog.kind = shell::DialogKind::Info;
  for (const auto& [text, k] : kKinds) {
    if (kind == text) dialog.kind = k;
  }
  dialog.title = title.empty() ? std::string(kLauncherTitle) : title;
  dialog.message = message;
  dialog.defaultButton = "OK";
  if (auto* s = shell()) (void)s->showMessageDialog(dialog);
}

bool App::ShowQuestionDialog(const std::string& title, const std::string& message) {
  shell::MessageDialog dialog;
  dialog.kind = shell::DialogKind::Question;
  dialog.title = title.empty() ? std::string(kLauncherTitle) : title;
  dialog.message = message;
  dialog.buttons = {"Yes", "No"};
  dialog.defaultButton = "Yes";
  dialog.cancelButton = "No";
  auto* s = shell();
  if (!s) return false;
  const auto answer = s->showMessageDialog(dialog);
  return answer && equalFold(*answer, "Yes");
}

// ---- Settings ----

UserSettings App::GetSettings() {
  std::lock_guard lock(mu);
  return settings;
}

std::string App::SaveSettings(const UserSettings& newSettings) {
  std::lock_guard lock(mu);
  settings = newSettings;
  if (auto ok = saveUserSettingsTo(settingsPath_, settings); !ok) {
    return fmt::format("Error saving settings: {}", ok.error().message);
  }
  return "Settings saved successfully";
}

// A run already working on the folder is never joined by a second one: the request is
// remembered and served by one more run when the current one ends.
std::string App::StartPatching() {
  patchRuns_.request();
  return "Patch check started";
}

}  // namespace zv
