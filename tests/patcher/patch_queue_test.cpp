#include "patcher/patch_queue.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <new>
#include <utility>

#include <gtest/gtest.h>

namespace zv::patcher {
namespace {

using namespace std::chrono_literals;

// Runs that block until the test lets them finish, recording what they worked on.
struct Gate {
  std::mutex mutex;
  std::condition_variable cv;
  int released = 0;
  int started = 0;
  int active = 0;
  int maxActive = 0;
  std::vector<PatchTarget> targets;

  void run(const PatchTarget& t) {
    std::unique_lock lock(mutex);
    targets.push_back(t);
    ++started;
    maxActive = std::max(maxActive, ++active);
    cv.notify_all();
    cv.wait(lock, [&] { return released >= started; });
    --active;
    cv.notify_all();
  }
  void waitStarted(int n) {
    std::unique_lock lock(mutex);
    ASSERT_TRUE(cv.wait_for(lock, 10s, [&] { return started >= n; }));
  }
  void release() {
    std::lock_guard lock(mutex);
    ++released;
    cv.notify_all();
  }
};

TEST(PatchRunQueue, RequestsDuringARunCollapseIntoOneFollowUpWithTheLatestSettings) {
  Gate gate;
  std::atomic<int> version{0};
  PatchRunQueue queue(
      [&] {
        return PatchTarget{"dir" + std::to_string(version.load()), "domain"};
      },
      [&](const PatchTarget& t) { gate.run(t); });

  queue.request();
  gate.waitStarted(1);
  for (int i = 1; i <= 5; ++i) {
    version = i;
    queue.request();
  }
  gate.release();
  gate.waitStarted(2);
  version = 6;  // a change after the follow-up started belongs to the next request
  gate.release();
  ASSERT_TRUE(queue.waitIdle(10s));

  EXPECT_EQ(gate.started, 2);
  EXPECT_EQ(gate.maxActive, 1);
  ASSERT_EQ(gate.targets.size(), 2u);
  EXPECT_EQ(gate.targets[0].gameDirectory, "dir0");
  EXPECT_EQ(gate.targets[1].gameDirectory, "dir5");

  // Idle again: the next request starts a fresh run at once.
  queue.request();
  gate.waitStarted(3);
  gate.release();
  ASSERT_TRUE(queue.waitIdle(10s));
  EXPECT_EQ(gate.targets.back().gameDirectory, "dir6");
}

TEST(PatchRunQueue, DestroyingTheQueueDoesNotWaitForTheRun) {
  auto gate = std::make_shared<Gate>();
  {
    PatchRunQueue queue([] { return PatchTarget{}; },
                        [gate](const PatchTarget& t) { gate->run(t); });
    queue.request();
    gate->waitStarted(1);
  }
  // The run still works after its queue is gone, and can finish.
  gate->release();
  std::unique_lock lock(gate->mutex);
  EXPECT_TRUE(gate->cv.wait_for(lock, 10s, [&] { return gate->active == 0; }));
}

// A step that throws (memory running out on a large file, say) ends its run with an
// "error" event, and the queue goes on serving requests.
TEST(PatchRunQueue, AThrowingStepEndsItsRunWithAnErrorAndTheQueueServesTheNext) {
  std::mutex mutex;
  std::vector<std::pair<std::string, std::string>> events;
  bool throwNext = true;
  auto progress = [&](const PatchProgress& p) {
    std::lock_guard lock(mutex);
    events.emplace_back(p.Status, p.Message);
    if (p.Message == "Fetching game manifest..." && std::exchange(throwNext, false)) {
      throw std::bad_alloc();
    }
  };
  // No domain: the run ends at once without a manifest, touching no network.
  PatchRunQueue queue([] { return PatchTarget{}; }, patchRunner(progress));
  queue.request();
  ASSERT_TRUE(queue.waitIdle(10s));
  queue.request();
  ASSERT_TRUE(queue.waitIdle(10s));

  using Event = std::pair<std::string, std::string>;
  EXPECT_EQ(events, (std::vector<Event>{
                        {"checking", "Fetching game manifest..."},
                        {"error", "Patching stopped by an unexpected error: std::bad_alloc"},
                        {"checking", "Fetching game manifest..."},
                        {"ready", "Game is ready to play (No remote manifest found)."},
                    }));
}

}  // namespace
}  // namespace zv::patcher
