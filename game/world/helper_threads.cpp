#include "game/world/helper_threads.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

namespace {
constexpr int kMostHelperThreads = 3;
constexpr std::chrono::microseconds kLookForWork{200};
}  // namespace

struct CHelperThreads::State {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<std::function<void(int)>> tasks;
  std::atomic<size_t> queued{0};  // tasks.size(), read without the lock
  bool stopping = false;
  std::vector<std::thread> threads;

  // Work comes in bursts a short while apart (one ride's batches after another's): a helper that has
  // just finished a task looks for the next for a moment before it sleeps, as waking a sleeping thread
  // takes longer than a batch.
  void AwaitBriefly() {
    LookBriefly([this] { return queued.load(std::memory_order_relaxed) != 0; }, kLookForWork);
  }

  void Loop(int worker) {
    for (;;) {
      std::function<void(int)> task;
      {
        std::unique_lock<std::mutex> hold(lock);
        wake.wait(hold, [this] { return stopping || !tasks.empty(); });
        if (tasks.empty()) return;
        task = std::move(tasks.front());
        tasks.pop_front();
        queued.store(tasks.size(), std::memory_order_relaxed);
      }
      task(worker);
      AwaitBriefly();
    }
  }
};

CHelperThreads& CHelperThreads::Shared() {
  static CHelperThreads helpers;
  return helpers;
}

CHelperThreads::CHelperThreads() : state_(new State) {
  const unsigned cores = std::thread::hardware_concurrency();
  const int count = cores > 1 ? std::min(kMostHelperThreads, static_cast<int>(cores) - 1) : 0;
  try {
    for (int i = 0; i < count; ++i) state_->threads.emplace_back([this, i] { state_->Loop(i); });
  } catch (const std::system_error&) {
    // Fewer threads than asked for: the callers do the rest of the work themselves.
  }
}

CHelperThreads::~CHelperThreads() {
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->stopping = true;
  }
  state_->wake.notify_all();
  for (std::thread& thread : state_->threads) thread.join();
  delete state_;
}

int CHelperThreads::Count() const { return static_cast<int>(state_->threads.size()); }

void CHelperThreads::Post(std::function<void(int)> task) {
  {
    std::lock_guard<std::mutex> hold(state_->lock);
    state_->tasks.push_back(std::move(task));
    state_->queued.store(state_->tasks.size(), std::memory_order_relaxed);
  }
  state_->wake.notify_one();
}

namespace {

// One RunOnHelpers call. Helpers that start after the caller has finished find it closed and leave
// without touching the work, which by then may be gone.
struct HelperJob {
  std::atomic<uint32_t> next{0};
  uint32_t count = 0;
  const std::function<void(uint32_t, int)>* work = nullptr;
  std::mutex lock;
  std::condition_variable idle;
  int inside = 0;
  bool closed = false;

  void Drain(int lane) {
    for (uint32_t i = next.fetch_add(1, std::memory_order_relaxed); i < count; i = next.fetch_add(1, std::memory_order_relaxed))
      (*work)(i, lane);
  }
};

}  // namespace

void RunOnHelpers(uint32_t count, int helpers, const std::function<void(uint32_t, int)>& work) {
  helpers = std::min(helpers, CHelperThreads::Shared().Count());
  if (count == 0) return;
  if (helpers <= 0 || count == 1) {
    for (uint32_t i = 0; i < count; ++i) work(i, 0);
    return;
  }
  auto job = std::make_shared<HelperJob>();
  job->count = count;
  job->work = &work;
  for (int lane = 1; lane <= helpers && static_cast<uint32_t>(lane) < count; ++lane) {
    CHelperThreads::Shared().Post([job, lane](int) {
      {
        std::lock_guard<std::mutex> hold(job->lock);
        if (job->closed) return;
        ++job->inside;
      }
      job->Drain(lane);
      std::lock_guard<std::mutex> hold(job->lock);
      if (--job->inside == 0) job->idle.notify_all();
    });
  }
  job->Drain(0);
  // Every i is taken; wait only for the helpers still working on theirs.
  std::unique_lock<std::mutex> hold(job->lock);
  job->closed = true;
  job->idle.wait(hold, [&] { return job->inside == 0; });
}

bool LookBriefly(const std::function<bool()>& done, std::chrono::steady_clock::duration patience) {
  const auto until = std::chrono::steady_clock::now() + patience;
  for (int round = 1;; ++round) {
    if (done()) return true;
    if (round % 16 == 0) {
      if (std::chrono::steady_clock::now() >= until) return false;
      std::this_thread::yield();
    }
#if defined(__SSE2__)
    _mm_pause();
#endif
  }
}
