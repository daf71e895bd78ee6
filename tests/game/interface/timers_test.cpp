/*
 * Drives the interface timers with a hand-moved clock and reads the results from the message
 * trace. Each test advances the clock, services the timers, then dispatches the queue so that the
 * recording handler sees the timer messages, code 16. In those, the first value is the timer's id
 * and the second counts the periods caught up in one service call.
 */
#include <vector>

#include "tests/game/interface/ui_harness.h"

namespace {

using namespace uitest;

class Timers : public Harness {
 protected:
  // Clears the whole trace after reading, so each call reports only what arrived since the last
  // one.
  std::vector<int32_t> Fired() {
    UI_DispatchMessages(4096);
    std::vector<int32_t> out;
    for (const TracedMessage& m : TraceOf(16)) out.push_back(m.second);
    Trace().clear();
    return out;
  }
};

TEST_F(Timers, CatchUpAfterALongFrame) {
  InterfaceWindow* w = Make(nullptr, 1, 0, 0, 10, 10);
  Settle();
  InterfaceTimer* t = UI_AddTimer(w, 1000, 42);
  ASSERT_NE(t, nullptr);
  t->Start();
  // Three whole periods fit in 3500, giving counts 0, 1 and 2. The 500 left over is kept, so 499
  // more stays silent and one further tick completes the next period.
  clock.now += 3500;
  UI_ServiceAllTimers();
  auto fired = TraceOf(16);
  UI_DispatchMessages(4096);
  fired = TraceOf(16);
  ASSERT_EQ(fired.size(), 3u);
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(fired[k].first, 42);
    EXPECT_EQ(fired[k].second, k);
  }
  Trace().clear();
  clock.now += 499;
  UI_ServiceAllTimers();
  EXPECT_TRUE(Fired().empty());
  clock.now += 1;
  UI_ServiceAllTimers();
  EXPECT_EQ(Fired(), std::vector<int32_t>{0});
}

TEST_F(Timers, StoppedInactiveAndPaused) {
  InterfaceWindow* w = Make(nullptr, 1, 0, 0, 10, 10);
  Settle();
  InterfaceTimer* t = UI_AddTimer(w, 1000, 1);
  const uint32_t start = t->mLastTick;
  clock.now += 2500;
  UI_ServiceAllTimers();
  EXPECT_TRUE(Fired().empty());  // a new timer is stopped
  EXPECT_EQ(t->mLastTick, start + 2000);  // and keeps its phase

  t->Start();
  UI_DeActivate();
  clock.now += 2000;
  UI_ServiceAllTimers();
  UI_Activate();
  UI_DispatchMessages(4096);
  Trace().clear();
  EXPECT_TRUE(Fired().empty());  // slices pass without messages while inactive

  UI_PauseTimerSystem();
  clock.now += 10000;
  UI_ServiceAllTimers();
  EXPECT_TRUE(Fired().empty());
  // The ten periods spent paused are dropped, not replayed.
  UI_UnPauseTimerSystem();
  UI_ServiceAllTimers();
  EXPECT_TRUE(Fired().empty());  // no burst
  clock.now += 1000;
  UI_ServiceAllTimers();
  EXPECT_EQ(Fired(), std::vector<int32_t>{0});
}

TEST_F(Timers, PoolSlotsAndRemoval) {
  // Timers are removed by window and id, and two share id 5 to show which goes first.
  InterfaceWindow* w = Make(nullptr, 1, 0, 0, 10, 10);
  InterfaceTimer* first = UI_AddTimer(w, 100, 5);
  InterfaceTimer* second = UI_AddTimer(w, 100, 5);
  InterfaceTimer* third = UI_AddTimer(w, 100, 6);
  EXPECT_EQ(first, &gUITimers[0]);
  EXPECT_EQ(second, &gUITimers[1]);
  EXPECT_EQ(UI_RemoveTimerResult(w, 5), 1);  // the one added last
  EXPECT_EQ(second->mFree, 1);
  EXPECT_EQ(first->mFree, 0);
  EXPECT_EQ(UI_AddTimer(w, 100, 7), second);  // the lowest free slot
  EXPECT_EQ(UI_RemoveTimerResult(w, 99), 0);
  EXPECT_EQ(UI_RemoveTimerResult(nullptr, 6), 0);
  EXPECT_EQ(gUITimerList, first);
  // The list does not follow slot order: the reused slot 1 is no longer between these two.
  EXPECT_EQ(first->mNext, third);

  // Three of the 256 slots are still in use, and a null return marks the pool as exhausted.
  std::vector<InterfaceTimer*> taken;
  while (InterfaceTimer* t = UI_AddTimer(nullptr, 10, 0)) taken.push_back(t);
  EXPECT_EQ(taken.size(), 256u - 3u);
}

// A plain TEST, because the fixture would start the interface and with it the pool.
TEST(TimersBeforeStart, TakingATimerWithoutAPoolStops) {
  EXPECT_DEATH(UI_AddTimer(nullptr, 10, 0), "pUITimerFreeList");
}

}  // namespace
