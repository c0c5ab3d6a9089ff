#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "shell/shell.h"

namespace zv::test {

// A shell whose dialogs answer from a script and which remembers what it was asked.
class ScriptedShell : public shell::Shell {
 public:
  Result<std::string> answer = std::string("OK");

  std::vector<shell::MessageDialog> dialogs;
  std::vector<std::string> openedURLs;
  std::vector<std::pair<std::string, std::string>> events;
  int minimised = 0;
  int quits = 0;
  // Window calls and events in the order they came: "unminimise", "show", "emit <name>".
  std::vector<std::string> calls;

  void emit(std::string_view name, std::string payload) override {
    std::lock_guard lock(mu_);
    events.emplace_back(name, std::move(payload));
    calls.push_back("emit " + std::string(name));
  }
  // A snapshot, for tests that watch while other threads call.
  std::vector<std::string> callsSoFar() {
    std::lock_guard lock(mu_);
    return calls;
  }
  Result<std::string> showMessageDialog(const shell::MessageDialog& dialog) override {
    std::lock_guard lock(mu_);
    dialogs.push_back(dialog);
    return answer;
  }
  // What the file and folder dialogs answer, and the titles and filters they were shown with.
  Result<std::string> fileAnswer = std::string();
  Result<std::string> folderAnswer = std::string();
  std::vector<std::string> pickers;

  Result<std::string> openFileDialog(const std::string& title,
                                     const std::vector<shell::FileFilter>& filters) override {
    std::lock_guard lock(mu_);
    std::string shown = "file: " + title;
    for (const auto& f : filters) {
      shown += " | " + f.name;
      for (const auto& p : f.patterns) shown += " " + p;
    }
    pickers.push_back(shown);
    return fileAnswer;
  }
  Result<std::string> openFolderDialog(const std::string& title) override {
    std::lock_guard lock(mu_);
    pickers.push_back("folder: " + title);
    return folderAnswer;
  }
  void minimise() override { ++minimised; }
  void unminimise() override {
    std::lock_guard lock(mu_);
    calls.emplace_back("unminimise");
  }
  void show() override {
    std::lock_guard lock(mu_);
    calls.emplace_back("show");
  }
  void quit() override { ++quits; }
  void openURL(std::string_view url) override { openedURLs.emplace_back(url); }

 private:
  std::mutex mu_;
};

}  // namespace zv::test
