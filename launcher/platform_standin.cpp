/*
 * Reads a list of files through once on a worker thread, discarding the data, and keeps the
 * start-up flag and hooks for callers to fetch. The worker reports only through atomics, while the
 * thread handle itself has no lock, so starting, waiting and finishing must not overlap between
 * threads. StartPreload ends the previous run before it resets the shared state.
 */
#include "launcher/platform_standin.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>

#include "launcher/log.h"

namespace kvl {

char PlainKeyCharacter(int) { return 0; }
void StartupStamp(const char* what) { LogLine("startup: ", what); }
void OnStartupProgress() {}
void SetGameWindowMadeHook(void (*)(SDL_Window*)) {}

uint8_t (*gPortKeyTogether)(int) = nullptr;
void (*gPortStrayKeyUp)(int) = nullptr;

namespace {

std::thread gPreload;
std::atomic<bool> gCancel{false};
// True from the outset, so that FinishPreload does not wait when nothing was started.
std::atomic<bool> gDone{true};
std::atomic<uint64_t> gBytes{0};
bool gBegun = false;
void (*gPump)(float) = nullptr;
void (*gShown)(uint64_t) = nullptr;

void ReadAhead(PreloadPlan plan) {
  char buffer[1 << 16];
  for (const std::string& path : plan) {
    FILE* file = fopen(path.c_str(), "rb");
    if (!file) continue;
    size_t got = 0;
    while (!gCancel && (got = fread(buffer, 1, sizeof buffer, file)) > 0) gBytes += got;
    fclose(file);
    if (gCancel) break;
  }
  // Set after a cancel too: it means the worker is through, not that each file was read.
  gDone = true;
}

}  // namespace

void StartPreload(PreloadPlan plan) {
  CancelPreload();
  WaitPreload();
  // Reset only after the join: an old worker still running would miss its cancel and later mark
  // the new run done.
  gCancel = false;
  gDone = false;
  gBytes = 0;
  gPreload = std::thread(ReadAhead, std::move(plan));
}

void CancelPreload() { gCancel = true; }

void WaitPreload() {
  if (gPreload.joinable()) gPreload.join();
}

void FinishPreload() {
  const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
  while (!gDone && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  CancelPreload();
  WaitPreload();
}

// Stays true after the last file is read, until a wait joins the thread.
bool PreloadRunning() { return gPreload.joinable(); }
uint64_t PreloadedBytes() { return gBytes; }

void StartupBegin(uint64_t) { gBegun = true; }
bool StartupBegun() { return gBegun; }
void SetStartupPump(void (*pump)(float)) { gPump = pump; }
void SetGameWindowShownHook(void (*hook)(uint64_t)) { gShown = hook; }
void (*GameWindowShownHook())(uint64_t) { return gShown; }
void (*StartupPump())(float) { return gPump; }

}  // namespace kvl
