// The visitors list at 5,000 visitors: the panel filled row by row with sorted insertion, a
// column-heading sort and the 2000 ms refresh of every row. Each is timed as the worst of a few
// frames, with the interface frame that follows it, against the 16.7 ms of one frame at 60 Hz.
// Usage: visitor_list_bench.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

#include "bench/bench_park.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/UIInterface.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/panels/panel_lists.h"
#include "game/panels/ui_all_kids.h"
#include "game/panels/ui_main.h"

namespace {

class BenchClock : public clockTickFunction {
 public:
  uint32_t tickyticky() override { return now; }
  uint32_t now = 100000;
};

uint64_t gListBenchMicros = 1;
uint64_t ListBenchMicros() { return gListBenchMicros; }

// The worst of `runs` frames of the work followed by one interface frame, in milliseconds.
template <typename F>
double WorstFrame(BenchClock& clock, int runs, F work) {
  double worst = 0;
  for (int i = 0; i < runs; ++i) {
    clock.now += 17;
    gListBenchMicros += 16700;
    const auto start = std::chrono::steady_clock::now();
    work(i);
    ProcessUI();
    worst = std::max(worst, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
  }
  return worst;
}

}  // namespace

int main() {
  auto world = MakeBenchPark();
  if (!world) return 1;
  LayBenchPathGrid(*world);
  for (int i = 0; i < 5000; ++i) {
    CPerson* visitor = MakeThing<CPerson>(CMap::IdOf(10 + i % 100, 20 + (i / 100) % 80));
    if (!visitor) return 1;
    // Arrival numbers out of order, so the sorted insertion has work to do.
    visitor->mArrivalIndex = static_cast<uint32_t>((i * 7919) % 5000 + 1);
    visitor->mCash = static_cast<uint32_t>((i * 31) % 997);
  }
  BenchClock clock;
  gUIAbsoluteClock = &ListBenchMicros;
  UI_SetRealScreenRez(1024, 768);
  gUIInterface.InitGeneral();
  UI_SetClockTickFunction(&clock);
  gUIInterface.InitGame();
  UI_DispatchMessages(4096);

  const double fill = WorstFrame(clock, 3, [](int) { CreateAllKidsPanel(nullptr); });
  InterfaceListControl2* list = gAllKidsMsgWindow ? UI_FindList(gAllKidsMsgWindow, kAllKidsListId) : nullptr;
  if (!list || list->GetCount() != 5000) {
    std::printf("the list holds %d rows, not 5000\n", list ? list->GetCount() : -1);
    return 1;
  }
  // Headings 17 (cash), 16 (number) and 17 again: each click sorts all rows.
  const double sort = WorstFrame(clock, 6, [list](int i) { UI_SendMessage(list, 256, i % 2 ? 16 : 17, 0); });
  const double refresh = WorstFrame(clock, 5, [](int) { UI_SendMessage(gAllKidsMsgWindow, 16, 524419, 0); });
  std::printf("visitors list, 5000 rows: fill %.3f ms, heading sort %.3f ms, refresh %.3f ms (worst frames; "
              "a frame is 16.7 ms)\n",
              fill, sort, refresh);
  UIMain_CheckPanel();
  UI_DispatchMessages(4096);
  gUIInterface.DeInitGame();
  UI_DispatchMessages(4096);
  gUIInterface.DeInitGeneral();
  return 0;
}
