// The studio's semaphore: every user of a shared host file runs on one thread on this host, so the
// lock has no state and excludes nothing.
#pragma once

#include <cstdint>

struct _QdSemaphore {};

class _QdSemaLock {
 public:
  explicit _QdSemaLock(_QdSemaphore* semaphore = nullptr) : m_semaphore(semaphore) {}
  ~_QdSemaLock() { Unlock(); }
  _QdSemaLock(const _QdSemaLock&) = delete;
  _QdSemaLock& operator=(const _QdSemaLock&) = delete;

  // Answers 1 at once.
  int32_t Lock(int32_t wait);
  void Unlock();

  _QdSemaphore* m_semaphore;
};
