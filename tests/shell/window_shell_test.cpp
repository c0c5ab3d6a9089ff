// The backend-neutral shell over a backend whose "page" only records the scripts it is sent.
#include "shell/shell.h"

#include <condition_variable>
#include <deque>
#include <future>
#include <thread>

#include <gtest/gtest.h>

namespace zv::shell {
namespace {

using Json = nlohmann::json;

// A backend with no window: runLoopImpl() is the main loop, dispatchImpl() feeds its queue from
// any thread, and evalImpl() records a script in place of running it. `mu_` guards what these
// share, and the one condition variable wakes both the loop and the tests waiting for scripts.
class RecordingShell : public WindowShell {
 public:
  using WindowShell::Answer;
  using WindowShell::followNavigation;

  // Set before run(); called on the main loop.
  std::function<void(const MessageDialog&, Answer)> onDialog = [](const MessageDialog&, Answer a) {
    a("OK");
  };

  // The page posts a message (as the bridge would).
  void post(std::string text) {
    dispatchImpl([this, text] { onPageMessage(text); }, false);
  }
  // Blocks until the page has been sent `count` scripts that begin with `prefix`.
  std::vector<std::string> waitForScripts(const std::string& prefix, size_t count) {
    std::unique_lock lock(mu_);
    std::vector<std::string> found;
    changed_.wait(lock, [&] {
      // The predicate runs again at each wake-up and scans from the first script, so earlier
      // matches are dropped to avoid counting them twice. The result can hold more than `count`
      // scripts, and the wait has no time limit.
      found.clear();
      for (const auto& s : scripts_) {
        if (s.starts_with(prefix)) found.push_back(s);
      }
      return found.size() >= count;
    });
    return found;
  }
  std::vector<std::string> openedURLs() {
    std::lock_guard lock(mu_);
    return opened_;
  }
  int maxDeliveriesInFlight = 0;

 protected:
  Status createImpl() override { return {}; }
  void runLoopImpl() override {
    for (;;) {
      std::function<void()> fn;
      {
        std::unique_lock lock(mu_);
        changed_.wait(lock, [&] { return quit_ || !queue_.empty(); });
        // Quit wins over queued work: functions still in the queue when it is set are not run.
        if (quit_) return;
        // Taken out of the queue here and run after the lock is released, because the function may
        // itself call dispatchImpl() or evalImpl(), which lock the same non-recursive mutex.
        fn = std::move(queue_.front());
        queue_.pop_front();
      }
      fn();
    }
  }
  void destroyImpl() override {}
  void dispatchImpl(std::function<void()> fn, bool) override {
    std::lock_guard lock(mu_);
    queue_.push_back(std::move(fn));
    changed_.notify_all();
  }
  // The page runs a script on a later turn of the loop, as a real web view does.
  void evalImpl(std::string script, std::function<void()> done) override {
    const bool delivery = script.starts_with("window.zv.__shell.__deliver(");
    {
      std::lock_guard lock(mu_);
      scripts_.push_back(script);
      if (delivery) maxDeliveriesInFlight = std::max(maxDeliveriesInFlight, ++inFlight_);
      changed_.notify_all();
    }
    dispatchImpl(
        [this, delivery, done] {
          if (delivery) {
            std::lock_guard lock(mu_);
            // Lowered before done() is called, so that a delivery sent from within done() counts
            // as the next one and not as an overlap.
            --inFlight_;
          }
          done();
        },
        true);
  }
  void messageDialogImpl(const MessageDialog& d, Answer answer) override { onDialog(d, answer); }
  void fileDialogImpl(const std::string&, const std::vector<FileFilter>&, bool,
                      Answer answer) override {
    answer(std::string());
  }
  void moveDragImpl() override {}
  void minimiseImpl() override {}
  void unminimiseImpl() override {}
  void showImpl() override {}
  void quitImpl() override {
    std::lock_guard lock(mu_);
    quit_ = true;
    changed_.notify_all();
  }
  void openURLImpl(const std::string& url) override {
    std::lock_guard lock(mu_);
    opened_.push_back(url);
    changed_.notify_all();
  }

 private:
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> queue_;
  std::vector<std::string> scripts_;
  std::vector<std::string> opened_;
  int inFlight_ = 0;
  bool quit_ = false;
};

// Runs the shell with `options`; `body` runs as the start-up task and quits at its end.
void runWith(RecordingShell& shell, WindowOptions options, std::function<void()> body) {
  // The bodies block on scripts and answers that only the loop can produce, so they rely on the
  // start-up task running on a thread other than the loop's. Quitting at the end is what lets
  // run() return.
  options.onStartup = [&shell, body](Shell&) {
    body();
    shell.quit();
  };
  ASSERT_TRUE(shell.run(std::move(options)));
}

Json scriptArgument(const std::string& script, const std::string& prefix) {
  // The extra 1 drops the closing parenthesis: with prefix "f(" the script "f([1])" has 6
  // characters, so 6 - 2 - 1 = 3 are kept, "[1]".
  return Json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 1));
}

TEST(WindowShell, EventsFromWorkersArriveWholeInOrderOneDeliveryAtATime) {
  RecordingShell shell;
  constexpr int kEvents = 5000;
  const std::string prefix = "window.zv.__shell.__deliver(";
  std::vector<Json> delivered;
  runWith(shell, {}, [&] {
    std::thread worker([&] {
      for (int i = 0; i < kEvents; ++i) {
        // Two names alternate so that the check below covers order across names, not just within
        // one. The text holds HTML characters and U+2028, a line end in older JavaScript strings,
        // which must survive the trip through a script.
        shell.emit(i % 2 ? "patch_progress" : "deeplink:received",
                   Json{{"n", i}, {"text", "<&>\u2028"}}.dump());
      }
    });
    worker.join();
    // Wait until the page has seen every event, however the shell batched them.
    for (size_t batches = 1;; ++batches) {
      // Each pass gets every delivery so far and rebuilds the list from the beginning, asking for
      // one batch more than the last pass until 5000 events are in.
      delivered.clear();
      for (const auto& s : shell.waitForScripts(prefix, batches)) {
        for (auto& e : scriptArgument(s, prefix)) delivered.push_back(e);
      }
      if (delivered.size() >= kEvents) break;
    }
  });
  ASSERT_EQ(delivered.size(), static_cast<size_t>(kEvents));
  for (int i = 0; i < kEvents; ++i) {
    ASSERT_EQ(delivered[i][0], i % 2 ? "patch_progress" : "deeplink:received") << i;
    ASSERT_EQ(delivered[i][1]["n"], i);
  }
  EXPECT_EQ(delivered[0][1]["text"], "<&>\u2028");
  EXPECT_EQ(shell.maxDeliveriesInFlight, 1);
}

TEST(WindowShell, CallsAnswerThePromiseThatAskedThem) {
  RecordingShell shell;
  WindowOptions options;
  options.bindings = {
      {"Echo", [](const Json& args) -> Result<std::string> { return args.dump(); }},
      {"Fail", [](const Json&) -> Result<std::string> { return failf("it \"broke\""); }},
      {"Nothing", [](const Json&) -> Result<std::string> { return std::string(); }},
  };
  const std::string prefix = "window.zv.__shell.__settle(";
  std::vector<std::string> settled;
  runWith(shell, std::move(options), [&] {
    // This message and the next carry no numeric id, so there is no promise to settle: seven posts
    // give five scripts.
    shell.post("not json");
    shell.post(R"({"id":"1","method":"Echo","args":[]})");  // an id that is not a number
    shell.post(R"({"id":1,"method":"Echo","args":["<b>",2]})");
    shell.post(R"({"id":2,"method":"Fail","args":[]})");
    shell.post(R"({"id":3,"method":"Nothing","args":[]})");
    shell.post(R"({"id":4,"method":"Missing","args":[]})");
    // The lone byte E9 is not valid UTF-8; the expected answer holds EF BF BD, the encoding of
    // U+FFFD, in its place.
    shell.post("{\"id\":5,\"method\":\"Echo\",\"args\":[\"caf\xE9\"]}");  // Latin-1
    settled = shell.waitForScripts(prefix, 5);
  });
  // Sorting makes the comparison independent of the order in which the calls finish; the ids are
  // single digits, so text order is id order.
  std::sort(settled.begin(), settled.end());
  EXPECT_EQ(settled, (std::vector<std::string>{
                         R"(window.zv.__shell.__settle(1,true,["<b>",2]))",
                         R"(window.zv.__shell.__settle(2,false,"it \"broke\""))",
                         R"(window.zv.__shell.__settle(3,true))",
                         R"(window.zv.__shell.__settle(4,false,"no bound method \"Missing\""))",
                         "window.zv.__shell.__settle(5,true,[\"caf\xEF\xBF\xBD\"])",
                     }));
}

TEST(WindowShell, DialogsWaitForTheirAnswerAndFailOnceTheWindowIsGone) {
  RecordingShell shell;
  std::promise<void> leftOpen;
  shell.onDialog = [&](const MessageDialog& d, RecordingShell::Answer answer) {
    if (d.title == "answered") answer("Yes");
    // Any other dialog stays open until the window closes.
    if (d.title == "left open") leftOpen.set_value();
  };
  Result<std::string> answered, open;
  runWith(shell, {}, [&] {
    answered = shell.showMessageDialog({DialogKind::Question, "answered", "m", {"Yes", "No"}});
    std::thread closer([&] {
      // Quits only once the dialog is known to be open, so the call below is ended while it waits
      // and not refused beforehand. It takes another thread because the body's own is blocked in
      // that call.
      leftOpen.get_future().wait();
      shell.quit();
    });
    open = shell.showMessageDialog({DialogKind::Info, "left open", "m"});
    closer.join();
  });
  ASSERT_TRUE(answered);
  EXPECT_EQ(*answered, "Yes");
  ASSERT_FALSE(open);
  EXPECT_EQ(open.error().message, "the window is closed");
  // run() has returned, so no loop is left to show a dialog; the call has to fail and not wait for
  // an answer.
  const auto after = shell.showMessageDialog({DialogKind::Info, "after", "m"});
  ASSERT_FALSE(after);
  EXPECT_EQ(after.error().message, "the window is closed");
}

TEST(WindowShell, OpenURLHandsOnlyAcceptedAddressesToTheDesktop) {
  RecordingShell shell;
  runWith(shell, {}, [&] {
    shell.openURL("javascript:alert");
    shell.openURL("https://example.com/a b");
    shell.openURL("https://example.com/news?id=1");
    // The accepted address reaches the backend on the main loop.
    while (shell.openedURLs().empty()) std::this_thread::yield();
  });
  EXPECT_EQ(shell.openedURLs(), (std::vector<std::string>{"https://example.com/news?id=1"}));
}

// Each backend asks the neutral shell where its view may go: its own page loads, a web address
// goes to the browser (never into the view, nor into a window of its own), the rest nowhere.
TEST(WindowShell, NavigationStaysOnThePageAndWebAddressesGoOutside) {
  RecordingShell shell;
  std::vector<bool> followed;
  runWith(shell, {}, [&] {
    // A braced list is evaluated left to right, so the two web addresses are handed over in the
    // order the last check expects.
    followed = {
        shell.followNavigation("zv://app/index.html#news", "zv://app/", false),
        shell.followNavigation("https://example.com/news", "zv://app/", false),
        shell.followNavigation("https://example.com/popup", "zv://app/", true),
        shell.followNavigation("file:///etc/passwd", "zv://app/", false),
    };
    while (shell.openedURLs().size() < 2) std::this_thread::yield();
  });
  EXPECT_EQ(followed, (std::vector<bool>{true, false, false, false}));
  EXPECT_EQ(shell.openedURLs(),
            (std::vector<std::string>{"https://example.com/news", "https://example.com/popup"}));
}

}  // namespace
}  // namespace zv::shell
