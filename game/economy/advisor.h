// The park's advisor: one thing that turns park events and the scorers' best message of each turn
// into requests, keeps eight of them queued, says the best one whenever it is silent, and keeps a
// history per message (last said, last response, said at all, times the player cut it short).
#pragma once

#include <cstdint>
#include <vector>

#include "game/economy/advisor_request.h"
#include "game/world/thing.h"

class CMsg;

struct AdvisorMessageState {
  uint32_t mLastSaidTurn = 0;
  int32_t mLastResponse = -1;
  bool mSaid = false;
  int32_t mTimesKilled = 0;
};

class CAdvisor : public CThing {
 public:
  static constexpr int kQueueSlots = 8;

  CAdvisor();
  explicit CAdvisor(const CSerialise* s) : CThing(s) {}
  int Init();
  int QueueRequest(const CAdvisorRequest& request);
  bool CanIQueueThis(AdvisorMessage m, bool overrideOnlyOnce) const;
  void ReceiveMessage(const CMsg& msg);
  void UpdateTurn();
  bool CancelMessage(AdvisorMessage m);
  int PlayLastTutorialMessage();
  bool IsPlaying() const;
  AdvisorMessage GetTypePlaying() const { return IsPlaying() ? mMessagePlaying : kNoAdvisorMessage; }
  void SetPlayingFor(uint32_t ms);
  int FindFirstInvalidSlotInQueue() const;
  int FindLowestScoringSlotInQueue() const;
  int FindHighestScoringSlotInQueue() const;
  // 0 on success, 1 at the first field that failed.
  int Serialise(void* stream, int saving, int saveKind, uint32_t spare);
  void FinalDestroy() { CThing::FinalDestroy(); }

  int32_t mTimeSig = 0;
  int32_t mSoundId = 0;
  CAdvisorRequest mQueue[kQueueSlots];
  int32_t mNextAvailableQueuePos = 0;
  uint32_t mLastActionStarted = 0;
  uint32_t mLastActionDuration = 0;
  AdvisorMessageState mHistory[kAdvisorMessages];
  CAdvisorRequest mLastTutorialRequest;
  bool mRequestedLastTutorial = false;
  AdvisorMessage mMessagePlaying = kNoAdvisorMessage;

 private:
  // The queueing steps after the tutorial copy: rules, then a free or the lowest slot.
  int Offer(const CAdvisorRequest& request);
  void OfferOwn(AdvisorMessage m, ThingId thing, uint32_t secondary);
};

// The world's advisor, or null.
CAdvisor* Advisor();
// The flat entry points of the tools, panels, attractions and staff: nothing without an advisor.
// Each call is noted in gAdvisorCalls (the latest ones, for tests and debugging).
int CAdvisor_QueueRequest(const CAdvisorRequest& request);
int CAdvisor_QueueRequest(int32_t message);
bool CAdvisor_CancelMessage(int32_t message);
int CAdvisor_PlayLastTutorialMessage();

struct AdvisorCall {
  bool cancel;
  int32_t message;
  ThingId thing;
  uint32_t secondary;
};
extern std::vector<AdvisorCall> gAdvisorCalls;

// Puts the module's globals into their start state before a game starts.
void __sinit_Advisor_cpp();
