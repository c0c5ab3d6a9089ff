/*
 * Serialises patch runs with two flags under one mutex. A request either starts a detached worker
 * or, if one is working, leaves a mark that the worker reads after its run. Both sides share the
 * state through a shared_ptr, so it can outlive the queue.
 */
#include "patcher/patch_queue.h"

#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

#include "common/log.h"
#include "patcher/run.h"

namespace zv::patcher {

struct PatchRunQueue::State {
  SnapshotFn snapshot;
  RunFn run;
  std::mutex mutex;
  std::condition_variable idle;
  bool working = false;
  bool followUp = false;
};

namespace {

void work(const std::shared_ptr<PatchRunQueue::State>& s);

}  // namespace

PatchRunQueue::PatchRunQueue(SnapshotFn snapshot, RunFn run) : state_(std::make_shared<State>()) {
  state_->snapshot = std::move(snapshot);
  state_->run = std::move(run);
}

void PatchRunQueue::request() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->working) {
      state_->followUp = true;
      return;
    }
    // Set under the lock before the thread exists, so a second request cannot start another
    // worker.
    state_->working = true;
  }
  std::thread([s = state_] { work(s); }).detach();
}

bool PatchRunQueue::waitIdle(std::chrono::milliseconds timeout) {
  std::unique_lock lock(state_->mutex);
  // `working` stays true between a run and its follow-up, so pending work counts as busy. A false
  // result means the timeout passed first.
  return state_->idle.wait_for(lock, timeout, [&] { return !state_->working; });
}

namespace {

void work(const std::shared_ptr<PatchRunQueue::State>& s) {
  for (;;) {
    // The snapshot may take its owner's lock: never call it under ours. A run reports its
    // own failures; one that throws anyway must not leave the queue marked busy for ever.
    try {
      s->run(s->snapshot());
    } catch (const std::exception& e) {
      logf("patch run ended by an exception: {}", e.what());
    } catch (...) {
      logf("patch run ended by an exception");
    }
    // Reading `followUp` and clearing `working` share one lock: a request comes either before, and
    // is served by this loop, or after, and starts a new worker.
    std::lock_guard lock(s->mutex);
    if (!s->followUp) {
      s->working = false;
      s->idle.notify_all();
      return;
    }
    s->followUp = false;
  }
}

}  // namespace

PatchRunQueue::RunFn patchRunner(ProgressFn progress, RunSettings settings) {
  return [progress = std::move(progress), settings](const PatchTarget& target) {
    (void)RunGamePatcher(target.gameDirectory, "", target.configDomain, progress, settings);
  };
}

}  // namespace zv::patcher
