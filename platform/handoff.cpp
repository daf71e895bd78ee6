/*
 * Reads a list of files ahead on a thread of its own, throwing the bytes away so that later reads
 * can come from the system's file cache, and measures how far startup has come. StartupBegin has
 * to run on the main thread first: it records that thread and hooks the host layer's file reads.
 * Those reads and the preload's bytes together give the fraction passed to the pump callback, also
 * while the main thread waits for the preload. OnGameWindowShown ends the counting; from then on
 * main-thread reads only keep SDL's events moving.
 */
#include "platform/handoff.h"

#include <SDL3/SDL.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "base/log.h"
#include "host/host_hooks.h"
#include "host/host_linux.h"

namespace kvl {

namespace {

using Clock = std::chrono::steady_clock;

// The stop flag is looked at between blocks, so a cancelled preload still finishes the block it is
// reading.
constexpr size_t kBlock = 1 << 20;
constexpr double kFinishLimitMs = 1500;
constexpr double kWaitingLogMs = 500;
// Shorter than kPumpGapMs, so a wait for the preload does not hold up a draw that is due for long.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);
constexpr double kPumpGapMs = 40;
constexpr double kShownPumpGapMs = 100;

double MsBetween(Clock::time_point a, Clock::time_point b) {
  return std::chrono::duration<double, std::milli>(b - a).count();
}

// Shared by the main thread and the reader. done is guarded by mutex, and the atomics may be read
// at any time. paths is filled before the thread starts; threadMs, filesRead and cutShort are
// written by the thread and may be read only after it is joined.
struct Preload {
  std::mutex mutex;
  std::condition_variable wake;
  std::thread thread;
  bool started = false;
  bool done = false;
  std::atomic<bool> stop{false};
  bool waitingLogged = false;
  std::atomic<uint64_t> bytesRead{0};
  std::atomic<uint64_t> bytesTotal{0};
  std::vector<std::filesystem::path> paths;
  double threadMs = 0;
  int filesRead = 0;
  bool cutShort = false;
};

// A started thread must be joined through WaitPreload or FinishPreload before the program ends,
// since destroying a std::thread that is still joinable terminates the process.
Preload& ThePreload() {
  static Preload preload;
  return preload;
}

// begun, shown and gameBytes are atomic because file reads on other threads use them. The clocks
// and the counters are touched by the main thread alone.
struct Startup {
  std::atomic<bool> begun{false};
  std::atomic<bool> shown{false};
  std::thread::id mainThread;
  Clock::time_point start;
  std::atomic<uint64_t> gameBytes{0};
  Clock::time_point lastPump;
  int pumps = 0;
  uint64_t expected = 0;
  void (*pump)(float) = nullptr;
  void (*shownHook)(uint64_t) = nullptr;
  Clock::time_point lastCallback;
  Clock::time_point lastProgress;
  double longestStretch = 0;
  double longestEnd = 0;
  int draws = 0;
};

Startup& TheStartup() {
  static Startup startup;
  return startup;
}

void (*gMadeHook)(SDL_Window*) = nullptr;

// False on every thread until StartupBegin has run, as a default thread id matches no running
// thread.
bool OnMainThread() { return std::this_thread::get_id() == TheStartup().mainThread; }

void ReadAhead(Preload& p) {
  pthread_set_qos_class_self_np(25, 0);
  const Clock::time_point start = Clock::now();
  std::unique_ptr<char[]> block(new char[kBlock]);
  for (const std::filesystem::path& path : p.paths) {
    if (p.stop.load()) break;
    FILE* file = fopen(path.c_str(), "rb");
    // A file that cannot be opened is passed over; the preload is only a help and nothing depends
    // on it.
    if (!file) continue;
    // Without stdio's own buffer the data goes straight into the block.
    setvbuf(file, nullptr, _IONBF, 0);
    while (!p.stop.load()) {
      const size_t got = fread(block.get(), 1, kBlock, file);
      // The end of the file and a read error both end up here.
      if (got == 0) break;
      p.bytesRead += got;
    }
    fclose(file);
    p.filesRead++;
  }
  p.threadMs = MsBetween(start, Clock::now());
  // Unread bytes leave the total, or the bar could not fill. With 30 of 60 game bytes and 40 of
  // 100 preload bytes it stands at 70 / 160 = 44%; once cut short, at 70 / 100 = 70%.
  if (p.stop.load() && p.bytesRead.load() < p.bytesTotal.load()) {
    p.cutShort = true;
    p.bytesTotal = p.bytesRead.load();
  }
  // Setting done under the mutex keeps the wake-up from falling between a waiter's test and its
  // sleep.
  std::lock_guard<std::mutex> hold(p.mutex);
  p.done = true;
  p.wake.notify_all();
}

// Whether the thread finished; a limit of 0 waits for good. Keeps the launcher's window drawn.
bool WaitForPreload(Clock::time_point start, double limitMs) {
  Preload& p = ThePreload();
  for (;;) {
    {
      // The lock is held only in this inner block, so the thread can report that it is done while
      // the progress is being drawn.
      std::unique_lock<std::mutex> hold(p.mutex);
      if (p.wake.wait_until(hold, Clock::now() + kWaitSlice, [&] { return p.done; })) return true;
    }
    OnStartupProgress();
    const double elapsed = MsBetween(start, Clock::now());
    // Logged once for the whole run, even when there are several waits.
    if (!p.waitingLogged && elapsed >= kWaitingLogMs) {
      p.waitingLogged = true;
      Log("startup: still waiting for the preload after %.0f ms (it has read %llu of %llu bytes)", elapsed,
          static_cast<unsigned long long>(p.bytesRead.load()), static_cast<unsigned long long>(p.bytesTotal.load()));
    }
    if (limitMs > 0 && elapsed >= limitMs) return false;
  }
}

void JoinAndReport(Clock::time_point start) {
  Preload& p = ThePreload();
  // Joining comes first: it ends the thread's writes to the plain fields logged below.
  p.thread.join();
  Log("preload: %s; %d files %.0f ms, %llu bytes; waited %.0f ms for it", p.cutShort ? "cancelled" : "done",
      p.filesRead, p.threadMs, static_cast<unsigned long long>(p.bytesRead.load()), MsBetween(start, Clock::now()));
}

}  // namespace

uint64_t PreloadPlanBytes(const PreloadPlan& plan) {
  uint64_t total = 0;
  for (const std::filesystem::path& path : plan.paths) {
    std::error_code ec;
    const uintmax_t size = std::filesystem::file_size(path, ec);
    // On an error file_size returns the largest value there is, which would wreck the sum; such a
    // file counts as 0.
    if (!ec) total += size;
  }
  return total;
}

// Only the first call has an effect, even after that preload has ended.
void StartPreload(const PreloadPlan& plan) {
  Preload& p = ThePreload();
  if (p.started) return;
  p.started = true;
  p.paths = plan.paths;
  // Set before the thread starts, because the thread lowers it when it is cut short.
  p.bytesTotal = PreloadPlanBytes(plan);
  Log("preload: %zu files, %llu bytes, on a thread of its own", p.paths.size(),
      static_cast<unsigned long long>(p.bytesTotal.load()));
  // std::thread copies its arguments and a Preload cannot be copied, hence the reference.
  p.thread = std::thread(ReadAhead, std::ref(p));
}

// Asks the thread to stop without waiting for it, and returns whether it had been asked before.
// The flag is never cleared, so a preload started afterwards reads nothing.
bool CancelPreload() { return ThePreload().stop.exchange(true); }

// Waits without a limit. After the join the thread is no longer joinable, so another call returns
// at once.
void WaitPreload() {
  Preload& p = ThePreload();
  if (!p.started || !p.thread.joinable()) return;
  const Clock::time_point start = Clock::now();
  WaitForPreload(start, 0);
  JoinAndReport(start);
}

// Gives the preload kFinishLimitMs, then stops it. The second wait has no limit, but normally
// lasts only until the current block is read.
void FinishPreload() {
  Preload& p = ThePreload();
  if (!p.started || !p.thread.joinable()) return;
  const Clock::time_point start = Clock::now();
  if (!WaitForPreload(start, kFinishLimitMs)) {
    p.stop = true;
    Log("startup: preload slow (%llu bytes after %.0f ms), leaving the rest",
        static_cast<unsigned long long>(p.bytesRead.load()), MsBetween(start, Clock::now()));
    WaitForPreload(start, 0);
  }
  JoinAndReport(start);
}

uint64_t PreloadBytesDone() { return ThePreload().bytesRead.load(); }
uint64_t PreloadBytesTotal() { return ThePreload().bytesTotal.load(); }

void StartupBegin(uint64_t expected) {
  Startup& s = TheStartup();
  s.mainThread = std::this_thread::get_id();
  s.start = s.lastProgress = Clock::now();
  // Put a second back so that the first progress call draws at once and does not wait out
  // kPumpGapMs.
  s.lastCallback = s.start - std::chrono::seconds(1);
  s.gameBytes = 0;
  s.expected = expected;
  s.longestStretch = 0;
  // Set after the fields above, since the progress functions do nothing until they see it.
  s.begun = true;
  // The host layer's file reads count towards the progress from here on.
  host_hooks::gStartupRead = CountStartupRead;
}

bool StartupBegun() { return TheStartup().begun.load(); }
uint64_t StartupGameBytes() { return TheStartup().gameBytes.load(); }

// Before the window is shown, a read on any thread adds its bytes and one on the main thread may
// draw. Afterwards n is ignored, and reads on the main thread pump SDL's events, at most once
// every kShownPumpGapMs.
void CountStartupRead(uint64_t n) {
  Startup& s = TheStartup();
  if (s.shown.load()) {
    if (!OnMainThread()) return;
    const Clock::time_point now = Clock::now();
    if (MsBetween(s.lastPump, now) < kShownPumpGapMs) return;
    s.lastPump = now;
    // The desktop takes a window that takes no events for a hung one.
    if (SDL_WasInit(SDL_INIT_VIDEO)) {
      SDL_PumpEvents();
      s.pumps++;
    }
    return;
  }
  if (!s.begun.load()) return;
  s.gameBytes += n;
  if (OnMainThread()) OnStartupProgress();
}

// Does nothing off the main thread, before StartupBegin or once the window is shown, so callers
// need not check. It also records the longest gap between two calls, which is a time when the bar
// could not move.
void OnStartupProgress() {
  Startup& s = TheStartup();
  if (!s.begun.load() || s.shown.load() || !OnMainThread()) return;
  const Clock::time_point now = Clock::now();
  const double gap = MsBetween(s.lastProgress, now);
  s.lastProgress = now;
  if (gap > s.longestStretch) {
    s.longestStretch = gap;
    s.longestEnd = MsBetween(s.start, now);
  }
  if (s.pump && MsBetween(s.lastCallback, now) >= kPumpGapMs) {
    s.draws++;
    // Noted before the pump runs, so a file read made inside it comes back here too early to draw
    // again.
    s.lastCallback = now;
    s.pump(StartupProgress());
  }
}

// -1 means that there is no total to measure against. 150 of 200 gives 0.75, and 250 of 200 gives
// 0.99: the bar is full only once the window is shown, however far the estimate was off.
float StartupFraction(uint64_t done, uint64_t expected, bool shown) {
  if (shown) return 1.0f;
  if (expected == 0) return -1.0f;
  return std::min(static_cast<float>(static_cast<double>(done) / static_cast<double>(expected)), 0.99f);
}

float StartupProgress() {
  const Startup& s = TheStartup();
  // Without an expected size for the game's own reads the preload alone gives no fraction, even
  // when its total is known.
  if (s.expected == 0) return s.shown.load() ? 1.0f : -1.0f;
  return StartupFraction(s.gameBytes.load() + PreloadBytesDone(), s.expected + PreloadBytesTotal(), s.shown.load());
}

void StartupStamp(const char* label) {
  const Startup& s = TheStartup();
  // A stamp made before StartupBegin has no start to count from and logs 0.
  const double ms = s.begun.load() ? MsBetween(s.start, Clock::now()) : 0;
  const float fraction = StartupProgress();
  char bar[32] = "no total";
  if (fraction >= 0) snprintf(bar, sizeof bar, "%.1f%%", fraction * 100);
  Log("startup: %s +%.0fms (game read %llu bytes, preload %llu of %llu, bar %s)", label, ms,
      static_cast<unsigned long long>(s.gameBytes.load()), static_cast<unsigned long long>(PreloadBytesDone()),
      static_cast<unsigned long long>(PreloadBytesTotal()), bar);
}

void SetStartupPump(void (*pump)(float)) { TheStartup().pump = pump; }
void SetGameWindowShownHook(void (*shown)(uint64_t)) { TheStartup().shownHook = shown; }
void SetGameWindowMadeHook(void (*made)(SDL_Window*)) { gMadeHook = made; }

void OnGameWindowMade(SDL_Window* window) {
  if (gMadeHook) gMadeHook(window);
}

// Only the first call after StartupBegin counts; later ones, and ones before it, do nothing.
void OnGameWindowShown() {
  Startup& s = TheStartup();
  if (!s.begun.load() || s.shown.load()) return;
  // Has to come before shown is set, after which it would return at once; this way the last
  // stretch is still measured.
  OnStartupProgress();
  // Set before the stamp, so that the stamp logs the bar at 100%.
  s.shown = true;
  StartupStamp("ShowWindow");
  Log("startup: the launcher's window was drawn %d times; the longest stretch without a file read or a wait was %.0f "
      "ms (ending +%.0fms)",
      s.draws, s.longestStretch, s.longestEnd);
  if (s.shownHook) s.shownHook(s.gameBytes.load());
}

}  // namespace kvl
