/*
 * Opens a launcher window on a private X display and drives its page over WebDriver. The steps of
 * opening depend on each other: the display gives the number for the driver's environment, the
 * driver gives the port that requests go to, and the session gives the id that page calls put into
 * their paths. Scripts, clicks and screenshots pass through one HTTP helper, which unwraps the
 * answer's `value` or turns a failure into an error.
 */
#include "e2e/harness/window.h"

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <httplib.h>
#include <openssl/evp.h>
#include <poll.h>
#include <unistd.h>

namespace zv::e2e {
namespace {

using namespace std::chrono_literals;

// Reads Xvfb's display number from the descriptor it writes it to.
Result<std::string> readDisplayNumber(int fd) {
  std::string text;
  const auto deadline = std::chrono::steady_clock::now() + 15s;
  while (std::chrono::steady_clock::now() < deadline) {
    pollfd p{fd, POLLIN, 0};
    // Waiting in slices of 200 ms lets the loop notice the deadline even when nothing is ever
    // written.
    if (poll(&p, 1, 200) <= 0) continue;
    char buf[64];
    const ssize_t n = read(fd, buf, sizeof buf);
    // End of file means that Xvfb ended without naming a display.
    if (n <= 0) break;
    text.append(buf, static_cast<size_t>(n));
    // The newline marks the number as complete; a read may deliver only part of it.
    if (text.find('\n') != std::string::npos) return text.substr(0, text.find('\n'));
  }
  return failf("Xvfb did not report a display");
}

// The desktop's web browser, as GIO finds it, is a script that only notes each address it is
// handed, so nothing a test opens reaches a real browser.
void installStandInBrowser(const test::TempDir& dir) {
  namespace fs = std::filesystem;
  fs::create_directories(dir / "data/applications");
  fs::create_directories(dir / "config");
  const std::string script = dir / "browser";
  // The script finds its folder through $0, so the list lands in the window's scratch folder
  // whatever the working directory is, and openedURLs() reads it there.
  test::writeAll(script, "#!/bin/sh\nprintf '%s\\n' \"$1\" >> \"$(dirname \"$0\")/opened-urls\"\n");
  fs::permissions(script, fs::perms::owner_all);
  test::writeAll(dir / "data/applications/zv-test-browser.desktop",
                 "[Desktop Entry]\nType=Application\nName=Test browser\nExec=" + script +
                     " %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n");
  test::writeAll(dir / "config/mimeapps.list",
                 "[Default Applications]\nx-scheme-handler/http=zv-test-browser.desktop\n"
                 "x-scheme-handler/https=zv-test-browser.desktop\n");
}

}  // namespace

// When a step fails, the early return destroys the half-built window, and its destructor stops
// whatever had been started. The last step waits for `window.zv.App` as well as the document, so
// tests can call into it at once.
Result<std::unique_ptr<Window>> Window::open(const std::string& binary,
                                             const std::vector<std::string>& args) {
  std::unique_ptr<Window> w(new Window());
  if (auto ok = w->startDisplay(); !ok) return fail(ok.error());
  if (auto ok = w->startDriver(); !ok) return fail(ok.error());
  if (auto ok = w->startSession(binary, args); !ok) return fail(ok.error());
  if (auto ok = w->waitFor("document.readyState === 'complete' && !!window.zv && !!window.zv.App");
      !ok) {
    return fail(wrap(ok.error(), "the page did not load: {}"));
  }
  return w;
}

Window::~Window() {
  // The session is ended while the driver can still answer, and the display goes last because the
  // window draws on it. The id is empty if no session was opened.
  if (!session_.empty()) (void)request("DELETE", "/session/" + session_, nullptr);
  driver_.stop();
  xvfb_.stop();
}

Status Window::startDisplay() {
  int fds[2];
  if (pipe(fds) != 0) return failf("pipe failed");
  auto xvfb = Process::start(
      {{"Xvfb", "-displayfd", "3", "-screen", "0", "1280x800x24", "-nolisten", "tcp", "-noreset"},
       {},
       fds[1]});
  // The child has its own copy of the write end. Were this one left open, the reader would see no
  // end of file when Xvfb dies and would wait out its 15 seconds.
  close(fds[1]);
  if (!xvfb) {
    close(fds[0]);
    return fail(xvfb.error());
  }
  xvfb_ = std::move(*xvfb);
  auto number = readDisplayNumber(fds[0]);
  close(fds[0]);
  if (!number) return fail(number.error());
  display_ = ":" + *number;
  return {};
}

Status Window::click(const std::string& selector) {
  // A click takes two requests: the first turns the selector into an element reference, the second
  // clicks that reference.
  auto found = request("POST", "/session/" + session_ + "/element",
                       {{"using", "css selector"}, {"value", selector}});
  if (!found) return fail(found.error());
  // The W3C name of an element reference.
  const std::string element = found->value("element-6066-11e4-a52e-4f735466cecf", "");
  if (element.empty()) return failf("no element for {:?}: {}", selector, found->dump());
  auto clicked =
      request("POST", "/session/" + session_ + "/element/" + element + "/click", Json::object());
  if (!clicked) return fail(clicked.error());
  return {};
}

std::vector<std::string> Window::openedURLs() const {
  std::vector<std::string> urls;
  std::istringstream lines(test::readAll(dir_ / "opened-urls"));
  for (std::string line; std::getline(lines, line);) urls.push_back(line);
  return urls;
}

Status Window::startDriver() {
  // The browser entry has to exist before the driver starts, since the launcher it opens looks up
  // its desktop settings in these folders.
  installStandInBrowser(dir_);
  const std::vector<std::pair<std::string, std::string>> env = {
      {"DISPLAY", display_},
      {"GDK_BACKEND", "x11"},
      {"NO_AT_BRIDGE", "1"},
      {"XDG_CACHE_HOME", dir_ / "cache"},
      {"XDG_DATA_HOME", dir_ / "data"},
      {"XDG_CONFIG_HOME", dir_ / "config"},
      {"XDG_RUNTIME_DIR", dir_.str()},
  };
  // Another test may take the port between the probe and the driver's bind; try a few.
  for (int attempt = 0; attempt < 5; ++attempt) {
    port_ = freePort();
    auto driver = Process::start(
        {{"WebKitWebDriver", "--port=" + std::to_string(port_), "--host=local"}, env});
    // A driver that cannot be started at all is not a port clash, so this is not tried again.
    if (!driver) return fail(driver.error());
    driver_ = std::move(*driver);
    httplib::Client client("127.0.0.1", port_);
    // Each attempt gets about 5 seconds (100 times 50 ms), but ends early when the driver exits,
    // as it does if it cannot bind its port.
    for (int i = 0; i < 100 && driver_.running(); ++i) {
      if (auto res = client.Get("/status"); res && res->status == 200) return {};
      std::this_thread::sleep_for(50ms);
    }
    driver_.stop();
  }
  return failf("WebKitWebDriver did not start");
}

Status Window::startSession(const std::string& binary, const std::vector<std::string>& args) {
  Json browserArgs = Json::array({"--automation"});
  for (const auto& a : args) browserArgs.push_back(a);
  const Json caps = {
      {"capabilities",
       {{"alwaysMatch",
         {{"webkitgtk:browserOptions", {{"binary", binary}, {"args", browserArgs}}}}}}}};
  auto created = request("POST", "/session", caps);
  if (!created) return fail(wrap(created.error(), "cannot open a WebDriver session: {}"));
  // From here on the destructor has a session to delete, even if setting the timeouts below fails.
  session_ = created->value("sessionId", "");
  if (session_.empty()) return failf("the WebDriver session has no id: {}", created->dump());
  // In milliseconds: 120 s for a script, which must stay above the timeouts given to waitFor() and
  // below the 180 s that request() waits for an answer.
  const Json timeouts = {{"script", 120000}};
  if (auto ok = request("POST", "/session/" + session_ + "/timeouts", timeouts); !ok) {
    return fail(ok.error());
  }
  return {};
}

Result<Json> Window::request(const std::string& method, const std::string& path, const Json& body) {
  httplib::Client client("127.0.0.1", port_);
  client.set_read_timeout(180, 0);
  client.set_write_timeout(30, 0);
  httplib::Result res = method == "DELETE" ? client.Delete(path)
                        : method == "GET"  ? client.Get(path)
                                           : client.Post(path, body.dump(), "application/json");
  if (!res) return failf("{} {}: {}", method, path, httplib::to_string(res.error()));
  // With exceptions off, a body that is not JSON gives a discarded value, reported below together
  // with the raw text.
  const Json answer = Json::parse(res->body, nullptr, false);
  if (answer.is_discarded() || !answer.contains("value")) {
    return failf("{} {}: HTTP {} with {:?}", method, path, res->status, res->body);
  }
  const Json& value = answer["value"];
  // On failure WebDriver puts an object with `error` and `message` where the result would be.
  if (res->status != 200) {
    return failf("{} {}: {}: {}", method, path, value.value("error", "error"),
                 value.value("message", ""));
  }
  return value;
}

Result<Json> Window::runAsync(const std::string& script, const Json& args) {
  return request("POST", "/session/" + session_ + "/execute/async",
                 {{"script", script}, {"args", args}});
}

Result<Json> Window::run(const std::string& script, const Json& args) {
  return request("POST", "/session/" + session_ + "/execute/sync",
                 {{"script", script}, {"args", args}});
}

Status Window::screenshot(const std::string& path) {
  auto shot = request("GET", "/session/" + session_ + "/screenshot", nullptr);
  if (!shot) return fail(shot.error());
  const std::string text = shot->get<std::string>();
  // Four base64 characters hold three bytes: 8 characters ending in "==" decode to 6 bytes, of
  // which 4 remain once the padding is cut off.
  std::string png(text.size() / 4 * 3, '\0');
  const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(png.data()),
                                reinterpret_cast<const unsigned char*>(text.data()),
                                static_cast<int>(text.size()));
  if (n < 0) return failf("the screenshot is not base64");
  // The decoder counts the padding as zero bytes.
  png.resize(static_cast<size_t>(n) - (text.ends_with("==") ? 2 : text.ends_with('=') ? 1 : 0));
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << png;
  if (!out.flush()) return failf("cannot write {}", path);
  return {};
}

Result<Json> Window::waitFor(const std::string& expression, int timeoutMs) {
  // The polling runs inside the page, so one request covers the whole wait. The expression is
  // evaluated at least once, even with a timeout of 0. One that throws counts as not yet true, so
  // it may reach into objects that do not exist yet.
  const std::string script = R"(
    const [timeoutMs, done] = [arguments[0], arguments[arguments.length - 1]];
    const started = Date.now();
    const poll = () => {
      let value;
      try { value = ()" + expression +
                             R"(); } catch (e) { value = undefined; }
      if (value) return done({ ok: true, value });
      if (Date.now() - started > timeoutMs) return done({ ok: false, value: value ?? null });
      setTimeout(poll, 25);
    };
    poll();
  )";
  auto r = runAsync(script, Json::array({timeoutMs}));
  if (!r) return r;
  // Running out of time is a normal answer of the script with `ok` false, unlike a failed request,
  // which was returned above.
  if (!r->value("ok", false)) return failf("timed out waiting for {}", expression);
  return (*r)["value"];
}

}  // namespace zv::e2e
