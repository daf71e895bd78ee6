// One interface frame (ProcessUI) with the park screen open: the game view, the main panel with its
// cash refresh and counters, the aerial with ten tags pinned on it, the help strip showing a text
// and an open list panel of 1,000 rows; against the same frame with the bare interface.
// Usage: park_screen_bench [frames]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/bench_timing.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/UIInterface.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/panels/help_window.h"
#include "game/panels/main_panel.h"
#include "game/panels/ui_main.h"
#include "game/view/engine_files.h"
#include "host/arena.h"

namespace {

class BenchClock : public clockTickFunction {
 public:
  uint32_t tickyticky() override { return now; }
  uint32_t now = 100000;
};

uint64_t gBenchMicros = 1;
uint64_t BenchMicros() { return gBenchMicros; }

double Frames(BenchClock& clock, int frames, double* best) {
  double total = 0;
  *best = 1e9;
  for (int f = 0; f < frames; ++f) {
    clock.now += 17;
    gBenchMicros += 16700;
    const auto start = std::chrono::steady_clock::now();
    ProcessUI();
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    total += ms;
    *best = std::min(*best, ms);
  }
  return total / frames;
}

}  // namespace

int main(int argc, char** argv) {
  const int frames = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
  BenchClock clock;
  // The engine's allocator and files, which the game's start-up hands the engine before any screen is up.
  InstallEngineFileCallbacks();
  gUIAbsoluteClock = &BenchMicros;
  UI_SetRealScreenRez(1024, 768);
  gUIInterface.InitGeneral();
  UI_SetClockTickFunction(&clock);
  UI_DispatchMessages(4096);
  double bareBest = 0;
  const double bare = Frames(clock, frames, &bareBest);

  gUIInterface.InitGame();
  UI_EnableHelpText();
  SetHelpTextString(u"the help strip shows a line");
  for (int t = 0; t < 10; ++t) {
    auto* tag = new InterfaceWindow(nullptr, UIATTR_SHOWN, 9000 + t, 0, 0, 160, 60);
    UI_PostMessage(gAerialWindow, 1048577, static_cast<int32_t>(kvl::ArenaOffset(tag)), 0);
  }
  InterfaceWindow* panel = gUIRootWindow->CreateObject(1, UIATTR_SHOWN, 500, 400, 200, 1600, 1200);
  auto* list = static_cast<InterfaceListControl2*>(panel->CreateObject(7, UIATTR_SHOWN, 501, 420, 240, 1580, 1180));
  list->SetColumns(2);
  list->SetColumnPos(0, 420, 1000);
  list->SetColumnPos(1, 1000, 1580);
  list->SetColumnType(1, LCTYPE_NUMBER);
  for (int r = 0; r < 1000; ++r) {
    LCWord cells[2];
    cells[0].text = u"a row of the list";
    cells[1].number = r;
    list->AddItem(cells, r, -1, 0);
  }
  UIMain_SetPanel(panel);
  UI_DispatchMessages(4096);
  BenchCheck(list->GetCount() == 1000, "the list panel holds %d rows, not 1000", list->GetCount());
  double best = 0;
  const double full = Frames(clock, frames, &best);
  printf("ProcessUI, bare interface: mean %.4f ms, best %.4f ms\n", bare, bareBest);
  printf("ProcessUI, park screen (main panel, ten tags, help strip, 1000-row list): mean %.4f ms, best %.4f ms "
         "over %d frames (goal well under 1 ms of 16.7)\n",
         full, best, frames);
  gUIInterface.DeInitGame();
  UI_DispatchMessages(4096);
  gUIInterface.DeInitGeneral();
  BenchCheck(EngineFileCallbacksInstalled(), "the engine's allocator was taken away");
  return BenchStatus();
}
