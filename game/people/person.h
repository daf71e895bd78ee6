// The park visitor: a walker with needs, money and preferences that lives through one 22-state life
// cycle from the arrival vehicle to the vehicle home. Creation, upkeep, thinking, balloons and the
// saved record are here; the state machine, the choices and the use of attractions have files of
// their own (person_states.cpp, person_decide.cpp, person_ride.cpp).
#pragma once

#include <cstdint>

#include "game/people/peep.h"

class CObject;
class CMsg;

class CPerson : public CPeep {
 public:
  enum PersonState : int32_t {
    GettingOffBus = 0,
    WaitingToCrossRoadIntoPark = 1,
    WalkingToTicketBooths = 2,
    WaitingForParkToOpen = 3,
    PayingAtBooth = 4,
    EnteringPark = 5,
    Idle = 6,
    Wandering = 7,
    DoingSpotAnim = 8,
    WalksToLitterBin = 9,
    WalksToMajor = 10,
    StandingInQueue = 11,
    MovingUpQueue = 12,
    BeingLoaded = 13,
    WaitingForScriptToAdmitMe = 14,
    BeingUnloaded = 15,
    OnRide = 16,
    BeingEjected = 17,
    LeavingPark = 18,
    WaitingToCrossRoadOutOfPark = 19,
    WalkingToBusStop = 20,
    WaitingForBusOuttaHere = 21,
    kStateCount = 22,
  };
  enum Amount : int32_t { Small = 0, Medium = 1, Big = 2 };
  static constexpr uint32_t kUmbrellaLife = 256;
  static constexpr uint32_t kBalloonLifeMax = 255, kBalloonLifeMin = 25;

  explicit CPerson(MapId cell);
  explicit CPerson(const CSerialise* s) : CPeep(s) {}

  // The turn: upkeep, then the state's work. Both are called by the world in that order.
  void UpdateTurn();
  void ModelState();
  void ReceiveMessage(const CMsg& msg);
  void FinalDestroy();
  // 0 on success, 1 at the first field that did not move or a loaded value this game cannot use.
  int Serialise(void* stream, int saving, int pass, int flags);
  // After a whole world has loaded: ids that do not name a live thing of the right model become 0.
  void CheckLinksAfterLoad();

  void RaiseHappiness(Amount amount);
  void LowerHappiness(Amount amount);
  static int32_t GetHappinessAmount(Amount amount);
  void DoSomeThinking();
  uint32_t GetTimeInPark() const;
  void AddRideToRecentHistory(ThingId id);
  void AddRideToRecentTemporaryHistory(ThingId id);
  void UpdateTemporaryHistory();
  void DrawBalloon(float x, float y, float z, int32_t n);
  void MakeBalloonPop();
  void GiveBalloon(int32_t quality);
  uint32_t GetHeadSpriteID();

  // Life cycle.
  void SetState(PersonState state);
  void SetSpotAnim(CDelayedScript::ScriptIdx index);
  void EndSpotAnim();
  bool InQueueingState() const;
  bool IsCatchable() const;
  void GetBagged();
  void GetDebagged(MapId cell);
  int FeelingAboutEntryFee();
  void ProcessStateIdle();

  // Decisions.
  uint32_t CalculateOptionScore(CObject* object);
  // The same score, for a caller weighing many attractions in one go: `preferred` holds the
  // visitor's preferred excitement once it has been read (below 0 until then).
  uint32_t CalculateOptionScore(CObject* object, int32_t* preferred);
  void MakeMajorDecision();
  void LookForMinorDest();
  int32_t ScoreOnCloserInspection(CObject* object);
  int32_t GetPreferredExcitement() const;
  ThingId FindNearestReachableLitterBin(int radius);
  ThingId FindNearestEntertainer() const;
  ThingId FindNearestFireworks() const;

  // At attractions.
  bool ReadyForAdmitting() const { return mState == StandingInQueue && mQueuePos == 0; }
  void OnAdmittance() { mBeenAdmitted = 1; }
  int ForceRideAdmittance();
  int ExitRide();
  void EvaluateQueueEdit();
  void DismissFromQueue();
  int FindQueueDestination();
  void LeaveQueue();
  bool TooPricey(CObject* object) const;
  void UseObject(CObject* object);
  void EveryTimeMods(CObject* object);
  void WinningMods(CObject* object);
  void ExtraExcitementEffects(CObject* object);
  void PayPricePerUseForObject(CObject* object);
  void LosingMods(CObject*) { LowerHappiness(Medium); }

  // Whole parts of the needs, as every decision reads them.
  static int32_t Whole(float v);

  float mHappiness = 0;
  uint32_t mCash = 0;
  float mThirst = 0;
  float mHunger = 0;
  float mToilet = 0;
  float mVomit = 0;
  float mLitter = 0;
  float mTiredness = 0;
  int32_t mExitLevel = 0;
  uint8_t mPrankeryIndex = 0;
  uint32_t mNumRides = 0, mNumShops = 0, mNumSideshows = 0, mNumSideshowsWon = 0;
  uint32_t mArrivalDate = 0;
  uint32_t mArrivalIndex = 0;
  ThingId mMajorDest = 0;
  ThingId mSavedMajorDest = 0;
  ThingId mPreviousRides[4] = {};
  ThingId mPreviousTemporaryRides[4] = {};
  uint8_t mPersonType = 0;
  uint8_t mQueuePos = 0;
  uint32_t mQueueMoveDelay = 0;
  int32_t mBeenAdmitted = 0;
  uint32_t mTimeStartedIdling = 0;
  uint32_t mParkOpeningWaitingTime = 0;
  int32_t mPaidAdmission = 0;
  uint32_t mTimeOfLastSpotAnim = 0;
  float mHappinessOnJoiningQueue = 0;
  int32_t mBalloonScript = 0;
  uint32_t mRemainingBalloonLife = 0;
  float mLastPosX = 0, mLastPosY = 0;
  PersonState mState = Idle;
  PersonState mSavedState = Idle;
  ThingId mQNext = 0;
  ThingId mQPrev = 0;

 private:
  void ProcessWalksToMajor();
  void ProcessStandingInQueue();
  void ProcessBeingLoaded();
  void ProcessBeingUnloaded();
  void EnterOnRide();
  void EnterBeingUnloaded();
  bool HeadForCrossing(bool parkSide, int32_t draw);
  void HeadForStopCell(int index);
  MapId StopCell(int index) const;
  CObject* Major() const;
};

// The visitor a thing id names: a live visitor, or null.
CPerson* PERSON_Of(ThingId id);
// Visitors inside the park (past the gates and not yet on the road out).
int PERSON_CountInPark();
// Visitors who left a queue on finding its attraction dirty; the level's exit tells it and sets it
// back to 0.
extern uint32_t gDirtyQueuesLeft;

// The visitor balance: `PeepInfo` values, `PeepTypes` rows (and how many rows the file defines).
int32_t PeepInfoValue(const char* field);
float PeepInfoFloat(const char* field);
int32_t PeepTypeValue(int row, const char* field);
int PeepTypeRows();

// Puts the module's globals into their start state before a game starts.
void __sinit_Person_cpp();

// Pieces of litter visitors have put in bins since the level started (the level-exit report).
extern uint32_t gLitterPutInBins;
