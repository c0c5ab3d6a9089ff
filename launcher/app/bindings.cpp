// The table of methods the page may call, and how their arguments and answers cross as JSON.
#include <tuple>
#include <type_traits>

#include "app/app.h"
#include "config/json_forms.h"

namespace zv {
namespace {

template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};

template <class T>
Result<std::string> answer(const T& value) {
  if constexpr (IsResult<T>::value) {
    if (!value) return fail(value.error());
    return answer(std::move(*value));
  } else if constexpr (std::is_same_v<T, std::optional<Realm>>) {
    return value ? json::encode(*value) : std::string("null");
  } else if constexpr (std::is_same_v<T, std::map<std::string, int64_t>>) {
    return json::write(json::Ordered(value));
  } else {
    return json::encode(value);
  }
}

// A handler that reads the page's arguments into the method's parameter types (the records'
// reading rules) and refuses the call, before the method runs, when they do not fit.
template <class R, class... Args>
shell::Handler bindMethod(App& app, std::string_view name, R (App::*method)(Args...)) {
  return [&app, name = std::string(name), method](const json::Value& args) -> Result<std::string> {
    constexpr size_t kCount = sizeof...(Args);
    if (!args.is_array() || args.size() != kCount) {
      return failf("{} takes {} argument{}, got {}", name, kCount, kCount == 1 ? "" : "s",
                   args.is_array() ? args.size() : 0);
    }
    std::tuple<std::remove_cvref_t<Args>...> values{};
    Status read;
    size_t index = 0;
    std::apply(
        [&](auto&... value) {
          ((read = read ? json::readInto(args[index], value) : read, read ? void(++index) : void()),
           ...);
        },
        values);
    if (!read) return fail(wrap(read.error(), "{}: argument {}: {}", name, index + 1));
    if constexpr (std::is_void_v<R>) {
      std::apply([&](auto&... value) { (app.*method)(value...); }, values);
      return std::string();
    } else {
      return answer(std::apply([&](auto&... value) { return (app.*method)(value...); }, values));
    }
  };
}

}  // namespace

shell::Bindings App::bindings() {
  struct Row {
    const char* name;
    shell::Handler handler;
    Stage waitsFor;
  };
  const auto row = [this](const char* name, auto method, Stage waitsFor) {
    return Row{name, bindMethod(*this, name, method), waitsFor};
  };
  const Row table[] = {
      row("AddCustomRealm", &App::AddCustomRealm, Stage::SettingsLoaded),
      row("CheckGameVersion", &App::CheckGameVersion, Stage::SettingsLoaded),
      row("CheckUpdate", &App::CheckUpdate, Stage::SettingsLoaded),
      row("CloseWindow", &App::CloseWindow, Stage::WindowKnown),
      row("ConsumePendingDeeplink", &App::ConsumePendingDeeplink, Stage::SettingsLoaded),
      row("FetchConfig", &App::FetchConfig, Stage::SettingsLoaded),
      row("GetLauncherVersion", &App::GetLauncherVersion, Stage::WindowKnown),
      row("GetRealmsPings", &App::GetRealmsPings, Stage::SettingsLoaded),
      row("GetSettings", &App::GetSettings, Stage::SettingsLoaded),
      row("LaunchGameClient", &App::LaunchGameClient, Stage::SettingsLoaded),
      row("MinimizeWindow", &App::MinimizeWindow, Stage::WindowKnown),
      row("OpenExternalURL", &App::OpenExternalURL, Stage::WindowKnown),
      row("PingRealm", &App::PingRealm, Stage::SettingsLoaded),
      row("RemoveCustomRealm", &App::RemoveCustomRealm, Stage::SettingsLoaded),
      row("SaveSettings", &App::SaveSettings, Stage::SettingsLoaded),
      row("SelectGameDirectory", &App::SelectGameDirectory, Stage::SettingsLoaded),
      row("ShowMessageDialog", &App::ShowMessageDialog, Stage::WindowKnown),
      row("ShowQuestionDialog", &App::ShowQuestionDialog, Stage::WindowKnown),
      row("StartPatching", &App::StartPatching, Stage::SettingsLoaded),
      row("UpdateLauncher", &App::UpdateLauncher, Stage::SettingsLoaded),
  };
  shell::Bindings gated;
  for (const auto& [name, handler, stage] : table) {
    gated.push_back({name, [this, handler, stage](const json::Value& args) {
                       waitFor(stage);
                       return handler(args);
                     }});
  }
  return gated;
}

shell::WindowOptions launcherWindowOptions(App& app, std::span<const shell::PageAsset> page,
                                           bool automation) {
  shell::WindowOptions options;
  options.title = std::string(kLauncherTitle);
  options.width = 1024;
  options.height = 720;
  options.minWidth = 960;
  options.minHeight = 640;
  options.resizable = true;
  options.frameless = true;
  options.background = {20, 22, 26, 255};
  options.assets = page;
  options.bindings = app.bindings();
  options.onStartup = [&app](shell::Shell& shell) { app.startup(shell); };
  options.onShutdown = [&app](shell::Shell& shell) { app.shutdown(shell); };
  options.automation = automation;
  return options;
}

}  // namespace zv
