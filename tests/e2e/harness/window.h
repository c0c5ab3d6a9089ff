#pragma once

#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "common/error.h"
#include "e2e/harness/process.h"
#include "support/temp_dir.h"

// Drives a real launcher window: its own Xvfb, its own WebKitWebDriver on a free port, and a
// WebDriver session whose browser is the launcher executable started with --automation.
namespace zv::e2e {

using Json = nlohmann::json;

class Window {
 public:
  // Starts `binary` with "--automation" and `args`, and waits until its page has loaded.
  static Result<std::unique_ptr<Window>> open(const std::string& binary,
                                              const std::vector<std::string>& args = {});
  ~Window();

  // Runs `script` as a WebDriver asynchronous script: its last argument is the callback that
  // ends it, and the value passed to it is the result.
  Result<Json> runAsync(const std::string& script, const Json& args = Json::array());
  // Runs `script` as a function body; its return value is the result.
  Result<Json> run(const std::string& script, const Json& args = Json::array());
  // Polls `expression` in the page until it is truthy; its last value.
  Result<Json> waitFor(const std::string& expression, int timeoutMs = 20000);

  // Clicks the first element that matches the CSS `selector` as a user would (a user gesture).
  Status click(const std::string& selector);

  // Addresses handed to the desktop's web browser so far, in order (a stand-in notes them).
  std::vector<std::string> openedURLs() const;

  // Writes the page as the window shows it to `path`, a PNG file.
  Status screenshot(const std::string& path);

  // The X display the window lives on (":7").
  const std::string& display() const { return display_; }
  // Scratch folder of this window: caches and anything the test wants to put there.
  const test::TempDir& dir() const { return dir_; }

 private:
  Window() = default;
  Result<Json> request(const std::string& method, const std::string& path, const Json& body);
  Status startDisplay();
  Status startDriver();
  Status startSession(const std::string& binary, const std::vector<std::string>& args);

  test::TempDir dir_;
  Process xvfb_;
  Process driver_;
  std::string display_;
  int port_ = 0;
  std::string session_;
};

}  // namespace zv::e2e
