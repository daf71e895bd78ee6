// Interface timers: a fixed pool serviced once per frame, posting message 16 once per elapsed slice.
#pragma once

#include <cstdint>

class InterfaceWindow;

class InterfaceTimer {
 public:
  ~InterfaceTimer();
  void Start();
  void Stop() { mRunning = 0; }
  void SetSlice(int32_t slice) { mSlice = slice; }
  void Unlink();
  // Gives a timer back to the pool; anything that is not a pool entry stops the program.
  static void OperatorDelete(void* memory);

  InterfaceWindow* mWindow = nullptr;
  uint32_t mLastTick = 0;
  int32_t mSlice = 1;
  int32_t mId = 0;
  int32_t mRunning = 0;
  int32_t mFree = 1;
  InterfaceTimer* mNext = nullptr;
  InterfaceTimer* mPrevious = nullptr;
};

extern InterfaceTimer* gUITimers;
extern int32_t gUITimerCount;
extern InterfaceTimer* gUITimerList;
extern int32_t gUITimersPaused;

void UI_InitTimerSystem(int32_t count);
InterfaceTimer* UI_AddTimer(InterfaceWindow* window, int32_t slice, int32_t id);
void UI_RemoveTimer(InterfaceWindow* window, int32_t id);
int32_t UI_RemoveTimerResult(InterfaceWindow* window, int32_t id);
void UI_ServiceAllTimers();
void UI_PauseTimerSystem();
void UI_UnPauseTimerSystem();
void UI_CloseTimerSystem();
