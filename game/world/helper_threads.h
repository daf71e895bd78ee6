#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

// A few threads made once and shared by the game's work that splits well (a ride's height map, a
// coaster's collision pass). Whoever posts work also does it itself: a task a helper has not started
// is taken by the caller, so the caller never waits on a thread that has no processor.
class CHelperThreads {
 public:
  static CHelperThreads& Shared();
  // How many helper threads there are (0 on one core, or when none could be made).
  int Count() const;
  // Queues a task; `worker` is the helper's number, below Count().
  void Post(std::function<void(int worker)> task);
  ~CHelperThreads();

 private:
  CHelperThreads();
  struct State;
  State* state_;
};

// Calls work(i, lane) for every i below count, on the calling thread (lane 0) and on up to `helpers`
// helper threads (lanes 1 to helpers), each i once, and returns when all are done. The caller takes
// every i no helper has started, so with no helpers (or none free) it does them all itself.
void RunOnHelpers(uint32_t count, int helpers, const std::function<void(uint32_t i, int lane)>& work);

// Looks whether done() holds, over and over for up to `patience`, giving the processor to whatever
// else waits for it every few rounds; true once it holds. Work comes in bursts a short while apart
// and waking a sleeping thread takes about as long as a batch, so a thread about to sleep looks first.
bool LookBriefly(const std::function<bool()>& done, std::chrono::steady_clock::duration patience);
