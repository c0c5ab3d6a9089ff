/*
 * Drives a real `App` against a scripted shell and a temporary settings file, so no window opens
 * and a test can read back what the app asked the shell for. Some tests call the app's methods
 * directly; others go through the bindings table, where arguments and answers are JSON. A call
 * made through that table before `startup` has to wait for it, which the last test checks from
 * other threads.
 */
#include "app/app.h"

#include <atomic>
#include <future>
#include <thread>

#include <gtest/gtest.h>

#include "app/scripted_shell.h"
#include "config/json_forms.h"
#include "config/settings_store.h"
#include "support/temp_dir.h"

namespace zv {
namespace {

using shell::DialogKind;

// Member order matters: `app` takes its settings path from `dir`, and being last it is destroyed
// first, while the shell and the folder it uses still exist.
struct Started {
  test::TempDir dir;
  test::ScriptedShell shell;
  App app{{}, dir / "user_settings.json", /*singleInstancePort=*/0};
  Started() { app.startup(shell); }
};

// The result refers into `table`, so callers keep the table in a variable for as long as they use
// the handler.
const shell::Handler& handler(const shell::Bindings& table, std::string_view name) {
  for (const auto& b : table) {
    if (b.name == name) return b.handler;
  }
  throw std::runtime_error("no binding " + std::string(name));
}

// Kinds match exactly and an unknown one is shown as Info; an empty title becomes the launcher's
// name. The message keeps its blanks and line breaks.
TEST(AppDialogs, MessageDialogKindAndTitle) {
  const struct {
    const char* kind;
    const char* title;
    DialogKind shownKind;
    const char* shownTitle;
  } cases[] = {
      {"error", "Oops", DialogKind::Error, "Oops"},
      {"warning", "Careful", DialogKind::Warning, "Careful"},
      {"info", "Note", DialogKind::Info, "Note"},
      {"ERROR", "Oops", DialogKind::Info, "Oops"},  // letter case counts
      {"Warning", "", DialogKind::Info, "ZV Emulator Launcher by Kindred"},
      {"question", "Q", DialogKind::Info, "Q"},
      {"", "", DialogKind::Info, "ZV Emulator Launcher by Kindred"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string("kind ") + c.kind);
    // A fresh app and shell for each case, so that exactly one recorded dialog belongs to it.
    Started s;
    s.shell.answer = failf("the shell failed");  // ignored either way
    s.app.ShowMessageDialog(c.kind, c.title, "  line one\nline two  ");
    ASSERT_EQ(s.shell.dialogs.size(), 1u);
    const auto& d = s.shell.dialogs[0];
    EXPECT_EQ(d.kind, c.shownKind);
    EXPECT_EQ(d.title, c.shownTitle);
    EXPECT_EQ(d.message, "  line one\nline two  ");
    EXPECT_TRUE(d.buttons.empty());
    EXPECT_EQ(d.defaultButton, "OK");
  }
}

// Letter case is ignored but blanks are not, so "Yes " is a no. A dialog that fails also counts as
// no, so an error never agrees to anything.
TEST(AppDialogs, QuestionDialogIsTrueOnlyForYes) {
  const struct {
    Result<std::string> answer;
    bool expected;
  } cases[] = {
      {std::string("Yes"), true}, {std::string("yes"), true},
      {std::string("YES"), true}, {std::string("No"), false},
      {std::string(""), false},   {std::string("Yes "), false},
      {std::string("OK"), false}, {fail(makeError("dialog closed")), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.answer ? *c.answer : c.answer.error().message);
    Started s;
    s.shell.answer = c.answer;
    EXPECT_EQ(s.app.ShowQuestionDialog("", "Install the update?"), c.expected);
    ASSERT_EQ(s.shell.dialogs.size(), 1u);
    const auto& d = s.shell.dialogs[0];
    EXPECT_EQ(d.kind, DialogKind::Question);
    EXPECT_EQ(d.title, "ZV Emulator Launcher by Kindred");
    EXPECT_EQ(d.message, "Install the update?");
    EXPECT_EQ(d.buttons, (std::vector<std::string>{"Yes", "No"}));
    EXPECT_EQ(d.defaultButton, "Yes");
    EXPECT_EQ(d.cancelButton, "No");
  }
}

TEST(AppDeeplink, PendingRealmIsHandedOutOnce) {
  Started s;
  EXPECT_EQ(s.app.ConsumePendingDeeplink(), std::nullopt);  // none on the command line

  Realm realm{"custom-10-0-0-5-901", "My Realm", "10.0.0.5", 901, "online", "Custom", "", true};
  s.app.pendingDeeplink = realm;
  EXPECT_EQ(s.app.ConsumePendingDeeplink(), realm);
  EXPECT_EQ(s.app.ConsumePendingDeeplink(), std::nullopt);

  // Calls that race still hand it out once.
  s.app.pendingDeeplink = realm;
  std::atomic<int> taken = 0;
  std::vector<std::thread> callers;
  for (int i = 0; i < 8; ++i) {
    callers.emplace_back([&] {
      if (s.app.ConsumePendingDeeplink()) ++taken;
    });
  }
  for (auto& t : callers) t.join();
  // If reading and clearing the field were two unguarded steps, two callers could both get the
  // realm and this would be 2.
  EXPECT_EQ(taken, 1);
}

TEST(AppDeeplink, BoundAnswerIsRealmThenNull) {
  Started s;
  s.app.pendingDeeplink = Realm{"custom-h-1", "R", "h", 1, "online", "Custom", "", true};
  const auto table = s.app.bindings();
  const auto& consume = handler(table, "ConsumePendingDeeplink");
  // The realm's empty seventh field is left out of the JSON, and once the realm is taken the
  // answer is a JSON null rather than an error.
  EXPECT_EQ(
      consume(json::Value::array()),
      R"({"id":"custom-h-1","name":"R","host":"h","port":1,"status":"online","region":"Custom","is_custom":true})");
  EXPECT_EQ(consume(json::Value::array()), "null");
}

TEST(AppWindow, WindowMethodsReachTheShell) {
  Started s;
  s.app.MinimizeWindow();
  s.app.CloseWindow();
  s.app.OpenExternalURL("https://example.com/a?b=c");
  EXPECT_EQ(s.shell.minimised, 1);
  EXPECT_EQ(s.shell.quits, 1);
  EXPECT_EQ(s.shell.openedURLs, (std::vector<std::string>{"https://example.com/a?b=c"}));
}

TEST(AppSettings, SaveSettingsStoresTheWholeRecordAndReportsFailure) {
  Started s;
  UserSettings mine = DefaultUserSettings();
  mine.GameDirectory = "/games/zv";
  mine.CustomRealms = std::vector<Realm>{{"custom-a-1", "A", "a", 1, "online", "Custom", "", true}};
  EXPECT_EQ(s.app.SaveSettings(mine), "Settings saved successfully");
  // Read back from disk, since `GetSettings` would show only the record in memory.
  EXPECT_EQ(loadUserSettingsFrom(s.dir / "user_settings.json"), mine);

  // A record without custom realms removes them.
  UserSettings plain = DefaultUserSettings();
  EXPECT_EQ(s.app.SaveSettings(plain), "Settings saved successfully");
  EXPECT_EQ(s.app.GetSettings(), plain);

  // A settings file that cannot be written: the live record keeps the change anyway.
  App broken({}, s.dir / "missing-folder/user_settings.json");
  // The folder does not exist and saving does not create it, which is what makes the write fail.
  broken.startup(s.shell);
  const std::string answer = broken.SaveSettings(mine);
  EXPECT_TRUE(answer.starts_with("Error saving settings: ")) << answer;
  // A reason must follow the prefix; its wording is left open because it depends on the cause.
  EXPECT_GT(answer.size(), std::string("Error saving settings: ").size());
  EXPECT_EQ(broken.GetSettings(), mine);
}

TEST(AppBindings, TableHoldsTheTwentyMethods) {
  Started s;
  std::vector<std::string> names;
  for (const auto& b : s.app.bindings()) names.push_back(b.name);
  // The whole list is compared in alphabetical order, so adding, renaming or moving a binding
  // fails here until the list is changed too.
  EXPECT_EQ(names, (std::vector<std::string>{
                       "AddCustomRealm",      "CheckGameVersion",       "CheckUpdate",
                       "CloseWindow",         "ConsumePendingDeeplink", "FetchConfig",
                       "GetLauncherVersion",  "GetRealmsPings",         "GetSettings",
                       "LaunchGameClient",    "MinimizeWindow",         "OpenExternalURL",
                       "PingRealm",           "RemoveCustomRealm",      "SaveSettings",
                       "SelectGameDirectory", "ShowMessageDialog",      "ShowQuestionDialog",
                       "StartPatching",       "UpdateLauncher"}));
}

// Errors name the method, count arguments from 1 and, inside a record, name the field. The cases
// cover a wrong type, a wrong number of arguments and a wrong type within a record.
TEST(AppBindings, UnreadableArgumentsFailBeforeTheMethodRuns) {
  Started s;
  const auto table = s.app.bindings();
  const struct {
    const char* method;
    json::Value args;
    const char* error;
  } cases[] = {
      {"ShowMessageDialog", json::Value::parse(R"(["error", "title", 3])"),
       "ShowMessageDialog: argument 3: expected a string, got number"},
      {"ShowMessageDialog", json::Value::parse(R"(["error", "title"])"),
       "ShowMessageDialog takes 3 arguments, got 2"},
      {"ShowQuestionDialog", json::Value::parse(R"([{}, "m"])"),
       "ShowQuestionDialog: argument 1: expected a string, got object"},
      {"SaveSettings", json::Value::parse(R"([{"resolution_x": "wide"}])"),
       "SaveSettings: argument 1: UserSettings.resolution_x: expected an integer, got string"},
      {"SaveSettings", json::Value::parse(R"([[]])"),
       "SaveSettings: argument 1: expected an object, got array"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.method);
    const auto answer = handler(table, c.method)(c.args);
    ASSERT_FALSE(answer);
    EXPECT_EQ(answer.error().message, c.error);
  }
  EXPECT_TRUE(s.shell.dialogs.empty());
  // Startup wrote no file either, so its absence shows that the refused saves never reached the
  // disk.
  EXPECT_FALSE(std::filesystem::exists(s.dir / "user_settings.json"));
}

TEST(AppBindings, EarlyCallWaitsForTheLoadedSettings) {
  test::TempDir dir;
  UserSettings stored = DefaultUserSettings();
  // Differs from the default, so the answer below can only come from the loaded file.
  stored.GameDirectory = "/games/zv";
  ASSERT_TRUE(saveUserSettingsTo(dir / "user_settings.json", stored));
  test::ScriptedShell shell;
  App app({}, dir / "user_settings.json", /*singleInstancePort=*/0);
  const auto table = app.bindings();

  // The page's first calls arrive before startup has run.
  auto early = std::async(std::launch::async,
                          [&] { return handler(table, "GetSettings")(json::Value::array()); });
  // This one needs the shell, which the app is given only in `startup`.
  auto close = std::async(std::launch::async,
                          [&] { return handler(table, "CloseWindow")(json::Value::array()); });
  // EXPECT rather than ASSERT: returning here would run the destructors of the `std::async`
  // futures, which could wait for ever for calls that only `startup` releases.
  EXPECT_EQ(early.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
  app.startup(shell);
  const auto answer = early.get();
  ASSERT_TRUE(answer);
  EXPECT_EQ(*answer, json::encode(stored));
  ASSERT_TRUE(close.get());
  EXPECT_EQ(shell.quits, 1);  // not lost for want of a window
}

}  // namespace
}  // namespace zv
