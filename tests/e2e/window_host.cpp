// The launcher window for end-to-end tests: the real App, shell and embedded page, plus two
// bound methods that emit events from worker threads the way the launcher's tasks do.
//   window_host --automation --settings=<path>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "app/app.h"
#include "config/json_forms.h"
#include "shell/page_assets.h"
#include "shell/shell.h"

int main(int argc, char** argv) {
  std::string settingsPath = "user_settings.json";
  bool automation = false;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--automation") automation = true;
    if (arg.starts_with("--settings=")) settingsPath = arg.substr(11);
  }

  zv::App app({}, settingsPath, /*singleInstancePort=*/0);  // leaves 48123 to real launchers
  auto shell = zv::shell::makeWindowShell();
  std::vector<std::thread> workers;
  std::mutex workersMu;
  auto spawn = [&](auto task) {
    std::lock_guard lock(workersMu);
    workers.emplace_back(std::move(task));
  };

  auto options = zv::launcherWindowOptions(app, zv::shell::embeddedPage(), automation);
  // EmitProgress(count): "patch_progress" events 0..count-1 from one worker, as fast as it can.
  options.bindings.push_back(
      {"EmitProgress", [&](const nlohmann::json& args) -> zv::Result<std::string> {
         int64_t count = 0;
         if (auto ok = zv::json::readInto(args.at(0), count); !ok) return zv::fail(ok.error());
         spawn([&shell, count] {
           for (int64_t i = 0; i < count; ++i) {
             zv::PatchProgress p;
             p.Status = "patching";
             p.Message = fmt::format("event {}", i);
             p.FilesCompleted = i;
             p.TotalFiles = count;
             p.Progress = 100.0 * static_cast<double>(i + 1) / static_cast<double>(count);
             shell->emit("patch_progress", zv::json::encode(p));
           }
         });
         return std::string();
       }});
  // EmitRealm(realm): one "deeplink:received" event from a worker.
  options.bindings.push_back(
      {"EmitRealm", [&](const nlohmann::json& args) -> zv::Result<std::string> {
         zv::Realm realm;
         if (auto ok = zv::json::readInto(args.at(0), realm); !ok) return zv::fail(ok.error());
         spawn([&shell, realm] { shell->emit("deeplink:received", zv::json::encode(realm)); });
         return std::string();
       }});

  auto ran = shell->run(std::move(options));
  for (auto& w : workers) w.join();
  if (!ran) {
    fmt::print(stderr, "Error: {}\n", ran.error().message);
    return 1;
  }
  return 0;
}
