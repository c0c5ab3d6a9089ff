// The table of methods the page may call, and how their arguments and answers cross as JSON.
#include <map>
#include <optional>
#include <stdexcept>
#include <tuple>
#include <type_traits>

#include "app/app.h"
#include "config/json_forms.h"

namespace zv {
namespace {

// True only for a Result<T>, which lets answer() and kindOf() look through the wrapper at the
// value inside.
template <class T>
struct IsResult : std::false_type {};
template <class T>
struct IsResult<Result<T>> : std::true_type {};

// Turns a method's return value into the JSON text for the page. A Result is opened first: its
// error becomes the call's error, and its value goes through this function again, so FetchConfig's
// Result<RemoteConfig> ends in json::encode of the RemoteConfig.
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
  // The handler holds `app` by reference, so it must not outlive the App.
  return [&app, name = std::string(name), method](const json::Value& args) -> Result<std::string> {
    constexpr size_t kCount = sizeof...(Args);
    // The count must match exactly. Arguments that are not an array are refused too and reported
    // as 0, even for a method that takes none.
    if (!args.is_array() || args.size() != kCount) {
      return failf("{} takes {} argument{}, got {}", name, kCount, kCount == 1 ? "" : "s",
                   args.is_array() ? args.size() : 0);
    }
    // Parameters such as const std::string& lose their reference here, so the tuple owns each
    // value until the call returns.
    std::tuple<std::remove_cvref_t<Args>...> values{};
    Status read;
    size_t index = 0;
    // The fold runs left to right and stops reading at the first failure, leaving `index` on the
    // argument that did not fit. If PingRealm's host reads but its port does not, `index` is 1 and
    // the message names argument 2. Without parameters the fold is empty and `read` stays a
    // success.
    std::apply(
        [&](auto&... value) {
          ((read = read ? json::readInto(args[index], value) : read, read ? void(++index) : void()),
           ...);
        },
        values);
    if (!read) return fail(wrap(read.error(), "{}: argument {}: {}", name, index + 1));
    if constexpr (std::is_void_v<R>) {
      std::apply([&](auto&... value) { (app.*method)(value...); }, values);
      // A method without a return value answers with empty text, unlike an empty optional, which
      // answers "null".
      return std::string();
    } else {
      return answer(std::apply([&](auto&... value) { return (app.*method)(value...); }, values));
    }
  };
}

// The type serves only as a lookup key and is never stored, which is why Named<void> is possible.
// std::get by type also refuses to compile if a type is listed twice.
template <class T>
struct Named {
  std::string_view name;
};

// How each kind of value crossing the door is named in the page's method table; a type missing
// here fails the build, so no method crosses unnamed.
constexpr std::tuple kKinds{
    Named<void>{"nothing"},
    Named<std::string>{"text"},
    Named<int64_t>{"integer"},
    Named<bool>{"boolean"},
    Named<Realm>{"Realm"},
    Named<UserSettings>{"UserSettings"},
    Named<RemoteConfig>{"RemoteConfig"},
    Named<GameVersionStatus>{"GameVersionStatus"},
    Named<UpdateCheckResult>{"UpdateCheckResult"},
    Named<std::vector<Realm>>{"list of Realm"},
    Named<std::optional<Realm>>{"Realm or none"},
    Named<std::map<std::string, int64_t>>{"map of integer"},
};

// A Result is named after its value, so the table does not show that a call such as FetchConfig
// can fail.
template <class T>
std::string kindOf() {
  if constexpr (IsResult<T>::value) {
    return kindOf<typename T::value_type>();
  } else {
    return std::string(std::get<Named<T>>(kKinds).name);
  }
}

// The method pointer is there only for its type to be deduced. PingRealm gives the arguments
// "text" and "integer" and the answer "integer".
template <class R, class... Args>
BoundMethodShape shapeOf(std::string_view name, R (App::*)(Args...), App::Answer answer) {
  BoundMethodShape shape{std::string(name), {kindOf<std::remove_cvref_t<Args>>()...}, kindOf<R>()};
  if (answer == App::Answer::Outcome) {
    // `answer` is a run-time value, so a wrong row in the table compiles and throws only when
    // boundMethodShapes() runs.
    if (!std::is_same_v<R, std::string>) throw std::logic_error("an outcome is a text");
    shape.answer = "outcome";
  }
  return shape;
}

}  // namespace

// Each bound method once: its name, when it may run, and whether its text says how an action
// ended ("Error…" for a refusal) rather than giving a value.
template <class Visit>
void App::eachBoundMethod(Visit&& visit) {
  constexpr auto value = Answer::Value;
  constexpr auto outcome = Answer::Outcome;
  visit("AddCustomRealm", &App::AddCustomRealm, Stage::SettingsLoaded, outcome);
  visit("CheckGameVersion", &App::CheckGameVersion, Stage::SettingsLoaded, value);
  visit("CheckUpdate", &App::CheckUpdate, Stage::SettingsLoaded, value);
  visit("CloseWindow", &App::CloseWindow, Stage::WindowKnown, value);
  // Startup keeps a command-line realm before it reaches this stage, so the page's first request
  // already finds it.
  visit("ConsumePendingDeeplink", &App::ConsumePendingDeeplink, Stage::SettingsLoaded, value);
  visit("FetchConfig", &App::FetchConfig, Stage::SettingsLoaded, value);
  visit("GetLauncherVersion", &App::GetLauncherVersion, Stage::WindowKnown, value);
  visit("GetRealmsPings", &App::GetRealmsPings, Stage::SettingsLoaded, value);
  visit("GetSettings", &App::GetSettings, Stage::SettingsLoaded, value);
  visit("LaunchGameClient", &App::LaunchGameClient, Stage::SettingsLoaded, outcome);
  visit("MinimizeWindow", &App::MinimizeWindow, Stage::WindowKnown, value);
  visit("OpenExternalURL", &App::OpenExternalURL, Stage::WindowKnown, value);
  visit("PingRealm", &App::PingRealm, Stage::SettingsLoaded, value);
  visit("RemoveCustomRealm", &App::RemoveCustomRealm, Stage::SettingsLoaded, outcome);
  visit("SaveSettings", &App::SaveSettings, Stage::SettingsLoaded, outcome);
  visit("SelectGameDirectory", &App::SelectGameDirectory, Stage::SettingsLoaded, value);
  visit("ShowMessageDialog", &App::ShowMessageDialog, Stage::WindowKnown, value);
  visit("ShowQuestionDialog", &App::ShowQuestionDialog, Stage::WindowKnown, value);
  // A run copies the folder and the domain from the settings, so they have to be loaded first.
  visit("StartPatching", &App::StartPatching, Stage::SettingsLoaded, outcome);
  visit("UpdateLauncher", &App::UpdateLauncher, Stage::SettingsLoaded, outcome);
}

shell::Bindings App::bindings() {
  shell::Bindings gated;
  // Each row has a different method type, so the visitor must be a generic lambda.
  eachBoundMethod([&](std::string_view name, auto method, Stage stage, Answer) {
    gated.push_back({std::string(name), [this, handler = bindMethod(*this, name, method),
                                         stage](const json::Value& args) {
                       // This blocks the calling thread until startup gets there, so startup must
                       // run on another thread. Stages compare by order: a call that needs
                       // WindowKnown also passes once SettingsLoaded is reached.
                       waitFor(stage);
                       return handler(args);
                     }});
  });
  return gated;
}

std::vector<BoundMethodShape> App::boundMethodShapes() {
  std::vector<BoundMethodShape> shapes;
  eachBoundMethod([&](std::string_view name, auto method, Stage, Answer answer) {
    shapes.push_back(shapeOf(name, method, answer));
  });
  return shapes;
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
  // The handlers and both callbacks refer to `app`, which must therefore outlive the shell that
  // uses these options.
  options.bindings = app.bindings();
  options.onStartup = [&app](shell::Shell& shell) { app.startup(shell); };
  options.onShutdown = [&app](shell::Shell& shell) { app.shutdown(shell); };
  options.automation = automation;
  return options;
}

}  // namespace zv
