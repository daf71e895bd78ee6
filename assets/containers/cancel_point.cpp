/*
 * Answers whether work should stop, after running an optional hook that an atomic flag lets
 * callers skip without taking the mutex.
 */
#include "assets/containers/cancel_point.h"

#include <mutex>

namespace kvl::assets {
namespace {

std::atomic<bool> gHooked{false};
std::mutex gHookMutex;
std::function<void()>& Hook() {
  static std::function<void()> hook;
  return hook;
}

}  // namespace

bool CancelRequested(const std::atomic<bool>* cancel) {
  if (gHooked.load(std::memory_order_acquire)) {
    // The hook is copied under the lock and run outside it, so it may itself call
    // SetCancelPointHook.
    std::function<void()> hook;
    {
      std::lock_guard<std::mutex> hold(gHookMutex);
      hook = Hook();
    }
    if (hook) hook();
  }
  return cancel != nullptr && cancel->load();
}

void SetCancelPointHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> hold(gHookMutex);
  gHooked.store(static_cast<bool>(hook), std::memory_order_release);
  Hook() = std::move(hook);
}

}  // namespace kvl::assets
