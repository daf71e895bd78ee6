/*
 * Starts detached threads and builds the event on one flag guarded by its mutex: signal raises the
 * flag and wakes a waiter, and the waiter that takes it lowers it again.
 */
#include "game/visits/bthread.h"

#include <atomic>
#include <chrono>
#include <thread>

uint32_t bthread_create(void* (*fn)(void*), void* argument) {
  static std::atomic<uint32_t> gNextId{1};
  if (!fn) return 0;
  try {
    std::thread([fn, argument] { fn(argument); }).detach();
  } catch (const std::system_error&) {
    return 0;
  }
  uint32_t id = gNextId.fetch_add(1);
  // Skips 0 when the counter wraps, as 0 reports failure.
  if (id == 0) id = gNextId.fetch_add(1);
  return id;
}

void bthread_mutex::Destroy(int32_t release) {
  if (release > 0) delete this;
}

bool bthread_cond::wait(int32_t milliseconds) {
  std::unique_lock<std::mutex> hold(mLock);
  if (milliseconds < 0) {
    // The flag ends the wait, so an earlier signal counts and a spurious wake-up does not.
    mChanged.wait(hold, [this] { return mSignalled; });
  } else if (!mChanged.wait_for(hold, std::chrono::milliseconds(milliseconds), [this] { return mSignalled; })) {
    return false;
  }
  mSignalled = false;  // auto-reset: this wait took the signal
  return true;
}

int32_t bthread_cond::signal() {
  {
    std::lock_guard<std::mutex> hold(mLock);
    mSignalled = true;
  }
  mChanged.notify_one();
  return 0;
}

void bthread_cond::Destroy(int32_t release) {
  if (release > 0) delete this;
}
