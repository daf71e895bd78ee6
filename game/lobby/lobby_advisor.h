// The lobby advisor: a screen component that queues the advisor's lines and hands them over one at
// a time whenever the advisor is silent, and queues a reminder after a set idle time.
#pragma once

#include <cstdint>

#include "game/lobby/lobby_screens.h"

using AdvisorResponse = int32_t;

class CLBScreenComponentAdvisor : public CLBScreenComponent {
 public:
  ~CLBScreenComponentAdvisor() override;
  void Init() override;
  void Tick() override;
  void Render() override {}
  void Close() override;
  void WindowMessagesFn(int, int, int) override {}
  int ProcessCancel() override { return 0; }
  void Show() override;
  void Hide() override;

  // With clear set the advisor is silenced and the queue emptied first.
  void Add(AdvisorResponse response, int clear);
  void ClearAll();
  void SetTimeoutResponse(AdvisorResponse response, uint32_t interval);

  XnPtrList<AdvisorResponse> mQueue;
  int32_t mTimeoutOn = 0;
  uint32_t mTimeoutInterval = 0;
  uint32_t mTimeoutStart = 0;
  AdvisorResponse mTimeoutResponse = 0;
  int32_t mBusy = 0;

 private:
  void EmptyQueue();
};

// The lobby's advisor lines.
inline constexpr AdvisorResponse kAdvisorBackToOffline = 600;
