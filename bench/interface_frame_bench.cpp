// One frame's interface toolkit work on a 700-window tree: timers, 1024 queued messages, the
// on-frame message to every window and the draw queue. Prints the mean and best frame time.
// Usage: interface_frame_bench [frames]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "bench/bench_timing.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTimer.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"

namespace {

// Measures the toolkit's work per frame on a fixed window tree with a hand-driven clock. Setup
// installs the clock, builds the windows, gives them one shared handler and starts the timers.
// Each pass then queues messages, steps the clock, times the service and dispatch calls, and
// drains the leftovers untimed. The handler's global count is compared at the end with the number
// posted, so lost messages show up in the result.
class BenchClock : public clockTickFunction {
 public:
  uint32_t tickyticky() override { return now; }
  uint32_t now = 100000;
};

long gPostedSeen = 0;

int32_t Handler(InterfaceWindow* w, int32_t message, int32_t first, int32_t second) {
  // Counts only the benchmark's own message 256; the others pass straight on to the default
  // handler.
  if (message == 256) ++gPostedSeen;
  return w->CallDefaultWindowHandler(message, first, second);
}

}  // namespace

int main(int argc, char** argv) {
  // Text that is not a number gives 0, which is raised to 1, so the mean never divides by zero.
  const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
  BenchClock clock;
  UI_SetClockTickFunction(&clock);
  UI_InitSystem(128, 2048, 0);

  // 19 panels of 5 groups of 6 windows each with their panels and groups (684), and 16 more.
  std::vector<InterfaceWindow*> windows;
  for (int p = 0; p < 19; ++p) {
    InterfaceWindow* panel = gUIRootWindow->CreateObject(1, UIATTR_SHOWN, p, 0, 0, 400, 300);
    windows.push_back(panel);
    for (int g = 0; g < 5; ++g) {
      InterfaceWindow* group = panel->CreateObject(1, UIATTR_SHOWN, g, 10, 10 + g * 50, 390, 55 + g * 50);
      windows.push_back(group);
      for (int c = 0; c < 6; ++c) {
        windows.push_back(group->CreateObject(1, UIATTR_SHOWN, c, 20 + c * 60, 10 + g * 50, 70 + c * 60, 50 + g * 50));
      }
    }
  }
  while (windows.size() < 700) windows.push_back(gUIRootWindow->CreateObject(1, UIATTR_SHOWN, 999, 0, 0, 5, 5));
  for (InterfaceWindow* w : windows) w->SetCallbackFunction(Handler);
  for (int i = 0; i < 64; ++i) UI_AddTimer(windows[i * 10], 16, i)->Start();
  UI_DispatchMessages(4096);

  double total = 0, best = 1e9;
  for (int f = 0; f < frames; ++f) {
    // With 700 windows, the index wraps: windows 0 to 323 get two messages and the rest get one.
    for (int i = 0; i < 1024; ++i) UI_PostMessage(windows[i % windows.size()], 256, i, 0);
    for (int i = 0; i < 64; ++i) UI_PostMessage(windows[i * 7], 3, 0, 0);
    // A step of 17 exceeds the timers' 16, so their interval passes in every frame.
    clock.now += 17;
    // Taken after the posts above, so filling the queue is not timed.
    const auto start = std::chrono::steady_clock::now();
    UI_ServiceAllTimers();
    UI_DispatchMessages(1024);
    UI_DispatchDeferredMessages();
    UI_PostMessage(gUIRootWindow, 2, 0, 0);
    UI_SendOnFrameMessages();
    UI_DispatchDrawMessages(4096);
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    total += ms;
    best = std::min(best, ms);
    UI_DispatchMessages(4096);  // what the limit left over, outside the timed frame
  }
  printf("interface frame, %zu windows: mean %.4f ms, best %.4f ms over %d frames (goal well under 1 ms)\n",
         windows.size(), total / frames, best, frames);
  UI_CloseSystem();
  BenchCheck(gPostedSeen == 1024L * frames, "%ld of the %ld posted messages reached their windows", gPostedSeen,
             1024L * frames);
  return BenchStatus();
}
