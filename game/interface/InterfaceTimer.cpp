/*
 * Hands out timers from one fixed array and keeps the ones in use on a doubly linked list in the
 * order they were added. UI_InitTimerSystem must run before UI_AddTimer, and an added timer posts
 * nothing until its Start is called. UI_ServiceAllTimers walks the list, compares the tick count
 * with each timer's mLastTick and posts message 16 to the timer's window for the slices that have
 * passed. Removing a timer unlinks its entry and marks it free for reuse.
 */
#include "game/interface/InterfaceTimer.h"

#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/UI_Base.h"
#include "host/msl.h"

InterfaceTimer* gUITimers = nullptr;
int32_t gUITimerCount = 0;
InterfaceTimer* gUITimerList = nullptr;
int32_t gUITimersPaused = 0;

InterfaceTimer::~InterfaceTimer() { Unlink(); }

void InterfaceTimer::Start() {
  mRunning = 1;
  mLastTick = IveGotTicks();
}

// Unlinking an entry that is on no list is harmless, so the destructor can call this for free
// entries too. The links are cleared so that a reused entry starts detached.
void InterfaceTimer::Unlink() {
  if (mPrevious) mPrevious->mNext = mNext;
  if (mNext) mNext->mPrevious = mPrevious;
  if (gUITimerList == this) gUITimerList = mNext;
  mNext = mPrevious = nullptr;
}

void InterfaceTimer::OperatorDelete(void* memory) {
  auto* p = static_cast<InterfaceTimer*>(memory);
  if (!(p && gUITimers && p >= gUITimers && p < gUITimers + gUITimerCount)) {
    msl_assertion_failed(
        "p_mem && pUITimerFreeList && (p_mem >= pUITimerFreeList) && (p_mem < pUITimerFreeList+UITimerFreeListSize)",
        "ui_timers", __LINE__);
  }
  p->Unlink();
  p->mFree = 1;
  p->mRunning = 0;
  p->mWindow = nullptr;
}

void UI_InitTimerSystem(int32_t count) {
  if (gUITimers || count <= 0) return;
  gUITimers = new InterfaceTimer[count];
  gUITimerCount = count;
  const uint32_t now = IveGotTicks();
  for (int32_t i = 0; i < count; ++i) gUITimers[i].mLastTick = now;
  gUITimerList = nullptr;
  gUITimersPaused = 0;
}

// Takes the first free entry and appends it at the tail; returns null when the pool is full.
InterfaceTimer* UI_AddTimer(InterfaceWindow* window, int32_t slice, int32_t id) {
  // Taking a timer before the pool exists is a programming error.
  if (!gUITimers) msl_assertion_failed("pUITimerFreeList", "ui_timers", __LINE__);
  for (int32_t i = 0; i < gUITimerCount; ++i) {
    InterfaceTimer& t = gUITimers[i];
    if (!t.mFree) continue;
    t.mFree = 0;
    t.mWindow = window;
    t.mSlice = slice;
    t.mId = id;
    t.mRunning = 0;
    t.mLastTick = IveGotTicks();
    t.mNext = nullptr;
    t.mPrevious = nullptr;
    if (!gUITimerList) {
      gUITimerList = &t;
    } else {
      InterfaceTimer* last = gUITimerList;
      while (last->mNext) last = last->mNext;
      last->mNext = &t;
      t.mPrevious = last;
    }
    return &t;
  }
  return nullptr;
}

// The walk does not stop at the first match, so of several timers with the same window and id the
// one added last goes.
int32_t UI_RemoveTimerResult(InterfaceWindow* window, int32_t id) {
  InterfaceTimer* found = nullptr;
  for (InterfaceTimer* t = gUITimerList; t; t = t->mNext) {
    if (t->mWindow == window && t->mId == id) found = t;
  }
  if (!found) return 0;
  found->Unlink();
  found->mFree = 1;
  found->mRunning = 0;
  found->mWindow = nullptr;
  return 1;
}

void UI_RemoveTimer(InterfaceWindow* window, int32_t id) { UI_RemoveTimerResult(window, id); }

void UI_ServiceAllTimers() {
  if (gUITimersPaused) return;
  for (InterfaceTimer* t = gUITimerList; t; t = t->mNext) {
    int32_t elapsed = static_cast<int32_t>(IveGotTicks() - t->mLastTick);
    if (elapsed < t->mSlice) continue;
    // The remainder is taken off again below, so no time is lost between calls: with a slice of 50
    // and 120 ticks elapsed, two messages go out, numbered 0 and 1, and mLastTick ends 20 ticks in
    // the past.
    t->mLastTick = IveGotTicks();
    int32_t k = 0;
    while (elapsed >= t->mSlice) {
      elapsed -= t->mSlice;
      // A stopped timer uses up its whole slices without posting, so Start does not release a
      // backlog.
      if (!t->mRunning) {
        while (elapsed >= t->mSlice) elapsed -= t->mSlice;
        break;
      }
      if (t->mWindow && gUIActive) UI_PostMessage(t->mWindow, 16, t->mId, k++);
    }
    t->mLastTick -= static_cast<uint32_t>(elapsed);
  }
}

void UI_PauseTimerSystem() { gUITimersPaused = 1; }

void UI_UnPauseTimerSystem() {
  if (!gUITimersPaused) return;
  gUITimersPaused = 0;
  const uint32_t now = IveGotTicks();
  // Restarting each slice from now keeps the paused time from being posted as a burst.
  for (InterfaceTimer* t = gUITimerList; t; t = t->mNext) t->mLastTick = now;
}

void UI_CloseTimerSystem() {
  delete[] gUITimers;
  gUITimers = nullptr;
  gUITimerCount = 0;
  gUITimerList = nullptr;
}
