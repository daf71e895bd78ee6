// Challenges: timed tasks the park offers one at a time, each with a prize. The headquarters holds
// the level's challenges, offers them, counts progress while one runs and decides it won or lost;
// a won challenge may offer a follow-up as double or nothing.
#pragma once

#include <cstdint>

#include "game/shell/balance.h"
#include "game/world/thing.h"
#include "studio/XnTimeStamp.h"

using ChallengeType = int32_t;

struct CChallenge {
  // The text rows of the offer, progress, won and lost messages; 383 for a kind outside 1..33.
  int GetOfferId() const;
  int GetActiveId() const;
  int GetWinId() const;
  int GetLoseId() const;
  // Whether the challenge is met; value may be refreshed from the park (the measured kinds).
  bool DidThisWinIt(int32_t& value, bool atEnd);

  ChallengeType mType = 0;
  int32_t mTargetTime = 0;
  int32_t mTargetVal = 0;
  ObjectId mTargetObj = 0;
  ObjectId mTargetObj2 = 0;
  int32_t mTargetStaffType = 0;
  int32_t mPrize = 0;
  ChallengeType mDoubleOrNothingFollowup = 0;
  bool mCheckAtEndOnly = false;
  bool mIndependent = false;
  int32_t mChallengeOffered = 0;
  int32_t mChallengeLost = 0;
  int32_t mChallengeDeclined = 0;
  bool mHaveWon = false;
  ThingId mThingIdForFollowup = 0;
};

// "data:challenges.sam": Challenges[0..59] with Type, FollowupType, TargetTime, TargetVal, TargetObj,
// TargetObj2, TargetStaffType, Prize, CheckAtEndOnly, Independent.
inline constexpr int kChallengeRows = 60;
inline constexpr int kChallengeFields = 10;
extern const BalanceDescription gChallengeBalanceDescription[kChallengeFields + 3];

class CChallengeBalance : public CBalanceTableOf<kChallengeRows * kChallengeFields + 2> {
 public:
  enum Field { TYPE, FOLLOWUP, TIME, VALUE, OBJ, OBJ2, STAFF, PRIZE, AT_END, INDEPENDENT };
  CChallengeBalance() : CBalanceTableOf(gChallengeBalanceDescription) {}
  int32_t Row(int row, Field field) const;
};

class CChallengeHQ : public CThing {
 public:
  static constexpr int kChallenges = 20;

  CChallengeHQ();
  explicit CChallengeHQ(const CSerialise* s) : CThing(s) {}
  void Init();
  void UpdateTurn();
  void ReceiveMessage(CMsg* msg);
  void AddToCounter(ChallengeType kind, int32_t amount, ObjectId type, ThingId thing);
  void AddChallenge(const CChallenge& challenge);
  CChallenge* GetCurrentChallenge();
  bool IsSystemOn();
  void OfferNextChallenge(bool firstOffer);
  bool OfferFollowup(ChallengeType kind);
  bool TellPlayerChallengeOffered(CChallenge* challenge, bool firstOffer);
  void ChallengeAccepted();
  void ChallengeDeclined();
  void WonCurrentChallenge();
  void LostCurrentChallenge();
  void EndCurrentChallenge();
  void ClearInvalidFollowups();
  void FinalDestroy() { CThing::FinalDestroy(); }
  // 0 on success, 1 at the first field that failed.
  int Serialise(void* stream, int saving, int loadKind, int flags);

  CChallenge mChallenges[kChallenges];
  int32_t mCurrentChallenge = -1;
  XnTimeStamp mNextChallengeEventTime;
  bool mSystemSwitchedOn = false;
  bool mChallengeOn = false;
  bool mWaitingForReply = false;
  int32_t mValue = 0;
  ThingId mActualThing = 0;

 private:
  void Subscribe();
  void CheckSystemStart();
  void Post(const CChallenge& c, int row, int advisor, bool offer, int32_t daysLeft);
  int32_t DaysLeft() const;
  void NextOfferIn(int32_t days);
};

// The world's challenges, or null.
CChallengeHQ* ChallengeHQ();
// The progress hook of attractions and visitors: nothing when there is no headquarters.
void CChallengeHQ_AddToCounter(int kind, int32_t amount, ObjectId type, ThingId thing);
