// The online code's thread wrappers: a detached thread, a re-entrant mutex and a one-shot
// auto-reset signal. They add no locking of their own beyond the primitive each wraps.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>

// Starts fn(argument) on a detached thread; its id, or 0 when no thread could be made.
uint32_t bthread_create(void* (*fn)(void*), void* argument);

// Re-entrant: the holder may lock again and must unlock as often.
class bthread_mutex {
 public:
  bthread_mutex* Construct() { return this; }
  void lock() { mLock.lock(); }
  void unlock() { mLock.unlock(); }
  // Frees the wrapper itself when release is above 0; else its owner keeps the memory.
  void Destroy(int32_t release);

 private:
  std::recursive_mutex mLock;
};

// An auto-reset event, unsignalled at first: one signal releases exactly one wait.
class bthread_cond {
 public:
  // Waits that many milliseconds, or without limit when negative; true only when signalled.
  bool wait(int32_t milliseconds);
  int32_t signal();
  void Destroy(int32_t release);

 private:
  std::mutex mLock;
  std::condition_variable mChanged;
  bool mSignalled = false;
};
