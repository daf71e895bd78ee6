// An attraction of the park: every ride, shop, sideshow, toilet, bin, feature and fixed item the
// world places from the ride database, with its state, open flag, ride script, names, daily
// histories and its queue of visitors.
#pragma once

#include <cstdint>

#include "game/economy/history.h"
#include "game/world/thing.h"
#include "studio/XnTimeStamp.h"

class CMsg;
struct ObjectControl;
struct RSSE_SCRIPT;
struct RideInfo;

struct tag_sRideAnimSet;

class CObject : public CThing {
 public:
  enum ObjectState : uint32_t { FUNCTIONING = 0, BROKEN_DOWN = 1, AWAITING_UPGRADE = 2, IDLE = 3, CONDEMNED = 4 };
  enum Flags : uint16_t {
    FLAG_RELIEF = 0x1, FLAG_CHILLS = 0x2, FLAG_CHOOSABLE = 0x4, FLAG_QUEUE = 0x8, FLAG_SECURITY = 0x10,
    FLAG_HANDLES_SPRITE = 0x20, FLAG_LITTER = 0x40, FLAG_FIREWORKS = 0x80, FLAG_CONTINUOUS = 0x100,
  };
  static constexpr int kNameUnits = 33;
  // Queue walks end here, so a loop in a saved chain cannot hang a turn.
  static constexpr int kMaxQueueLinks = 10240;

  CObject(MapId cell, ObjectId type, int32_t angle, int32_t trackRideHandle);
  explicit CObject(const CSerialise* s) : CThing(s) {}

  void UpdateTurn();
  void ModelState();
  void ReceiveMessage(CMsg* msg);
  void SetState(ObjectState state);
  bool IsBrokenDown() const { return mState == BROKEN_DOWN; }
  bool IsCondemned() const { return mState == CONDEMNED; }
  bool RequiresUpgrade() const { return mState == AWAITING_UPGRADE; }
  bool IsRunning() const;
  bool IsClosed() const { return mCanLoad == 0; }
  bool IsOpenable();
  bool IsCloseable() const { return true; }
  void CloseObject();
  void Reopen();
  void NotifyExitBlocked();
  // Operating settings, each kept within the type's limits; the value stored is returned.
  uint32_t SetOperatingSpeed(uint32_t speed);
  uint8_t SetOperatingDuration(uint8_t duration);
  uint8_t SetOperatingCapacity(uint8_t capacity);

  // Admission and the ride cycle.
  void LetPeopleOn();
  bool AdmitPerson(ThingId person);
  bool FinishedAdmitting() const;
  bool ReadyToAdmit(ThingId person) const { return person != 0 && person == mPersonBeingLoaded; }
  void PersonLeftDuringAdmittance(ThingId person);
  void LetPeopleOff();
  // The dismissal step of a stopped attraction: one queued visitor forced on or sent away a turn.
  void ShutQueueStep();
  void NoteOutOfOrder(const char* what, uint32_t visitor) const;
  int32_t GetExcitementLevel(bool baseOnly) const;
  int32_t GetProspectiveExcitementLevel(int32_t a, int32_t b, int32_t c) const;
  // 0 ride, 1 shop, 2 sideshow, 3 feature (`Info.WhichUIType`).
  int32_t Kind() const;
  uint32_t GetObjectAge() const;

  // Prices, takings, toilets and resale.
  int32_t GetPricePerUse() const { return mPricePerUse; }
  void SetPricePerUse(int32_t price) { mPricePerUse = price; }
  int32_t GetPrizeValue() const { return mCostOfGoods; }
  void SetPrizeValue(int32_t value) { mCostOfGoods = value; }
  uint8_t GetProductQuality() const { return static_cast<uint8_t>(mQualityOfGoods); }
  void SetProductQuality(uint8_t quality) { mQualityOfGoods = quality; }
  uint8_t GetChanceOfWinning() const { return static_cast<uint8_t>(mChanceOfWinning); }
  void SetChanceOfWinning(uint8_t chance) { mChanceOfWinning = chance; }
  uint8_t GetAmountOfSpecialIngredient() const { return static_cast<uint8_t>(mAmountOfSpecialIngredient); }
  void SetAmountOfSpecialIngredient(int32_t amount) { mAmountOfSpecialIngredient = amount; }
  int32_t GetCostOfGoods() const;
  int32_t GetProspectiveCostOfGoods(float quality, float amount) const;
  void RecordNewTakings(uint32_t amount);
  void RecordACost(uint32_t amount);
  void HadCustomer();
  void WalkedAway();
  void HadAWinner();
  void ExpressSatisfaction(int32_t value);
  int32_t GetTotalRevenue() const { return static_cast<int32_t>(mTotalTakings - mTotalCosts); }
  int32_t GetProfitability() const;
  int32_t GetCustomerSatisfaction() const;
  uint32_t GetPercentageOfWinners() const;
  int WillIWin(ThingId person);
  bool IsDirty() const;
  void PersonUsedToilet(uint32_t amount);
  void CleanFully();
  uint32_t GetResidualValuePercentage() const;
  uint32_t GetCurrentResidualValue() const;

  // Wear, breakdowns, repairs, maintenance and upgrades.
  void RequestBreakdown();
  // One wear step (every 8th turn of a running attraction; it acts on multiples of 64).
  void AddWearAndTear();
  // The damage one wear step would do; with `useCapacity` the load is the given capacity.
  float GetProspectiveDamagePerTurn(float speed, float capacity, float duration, bool useCapacity) const;
  int32_t GetProspectiveReliability(float speed, float capacity, float duration) const;
  void SetWornFlag();
  void StartFixing();
  bool IsPlayingFixAnim() const;
  void RepairFully(ThingId mechanic);
  int RequestMaintenance(bool on);
  bool IsFlaggedForMaintenance() const { return mRequestedService != 0; }
  // 0 when the attraction cannot take an upgrade (not choosable, or at the highest level).
  int RequestUpgrade(bool on);
  void AssignStaffMember(ThingId staff);
  void UnassignStaffMember();
  ThingId GetAssignedStaffMember();
  bool IsBeingWorkedUpon();
  uint32_t GetRemainingLife() const;

  RideInfo* GetDBInfo() const;
  void GetFileName(char16_t* out, uint32_t size) const;
  ObjectControl* GetControl() const;
  ObjectId UpgradesWhat() const;
  void SetUpgradeParent(ThingId parent) { mUpgradeParent = parent; }
  ThingId GetUpgradeParent() const { return mUpgradeParent; }
  bool IsCoaster() const;
  bool IsTrackRide() const;
  RSSE_SCRIPT* Script() const;
  // The engine instance's animation set, which carries the fence; null without one.
  tag_sRideAnimSet* RideSet() const;
  // The engine instance: made new, or after a load restored.
  void UpdateEngine(bool restoring);
  void CreateRideScript();
  // Into or out of the first-person view riding this attraction; true when the view changed.
  bool GoFirstPerson(int32_t mode);

  void GetUIName(char16_t* out, uint32_t size) const;
  void GetSignNameA(char16_t* out, uint32_t size) const;
  void GetSignNameB(char16_t* out, uint32_t size) const;
  void SetSignNameA(const char16_t* text);
  void SetSignNameB(const char16_t* text);

  void FinalDestroy();
  // 0 on success, 1 at the first value that did not move or a loaded value out of range.
  int Serialise(void* stream, int saving, int saveKind, int version);
  // After a whole world has loaded: links to things that are not what they should be become 0.
  void CheckLinksAfterLoad();

  // The queue.
  void AddPersonToQueue(ThingId person);
  int RemovePersonFromQueue(ThingId person);
  int GetNumPeopleInQueue() const;
  int GetPositionInQueue(ThingId person) const;
  bool HasFreeQueueSpace() const;
  uint32_t GetIdealQueueLength() const;
  bool QueueTooLong() const;
  MapId GetFrontOfPhysicalQueue() const;
  MapId GetBackOfPhysicalQueue();
  MapId GetBackOfVirtualQueue();
  MapId GetBackOfQueue();
  static MapId GetQCellBehind(MapId cell);
  void RecalculateBackOfQueue();
  bool IsBOQConnected();
  bool IsExitCellConnected() const;
  bool IsAvailableToChoose();
  // False when no fine position is defined for the place.
  bool ConvertQPositionToMapPos(int position, MapId* cell, uint8_t* fineX, uint8_t* fineY);
  bool ConvertPhysicalQPositionToMapPos(int position, MapId* cell, uint8_t* fineX, uint8_t* fineY);
  bool ConvertVirtualQPositionToMapPos(int position, MapId* cell, uint8_t* fineX, uint8_t* fineY);
  void GetStandPoint(bool exit, MapPos* x, MapPos* y) const;

  ThingId mNext = 0;
  // The ride type. It hides the head's thing id, which this class reads through GetThingId().
  ObjectId mId = 0;
  int32_t mAngle = 0;
  XnTimeStamp mBuildTime;
  uint32_t MeshInstanceID = 0;
  int32_t mRideScriptHandle = 0;
  int32_t mTrackRideHandle = 0;
  int32_t mIsTrackRideValid = 0;
  ThingId mUpgradeParent = 0;
  uint16_t mFlags = 0;
  MapId mTopLeft = 0;
  MapId mEntryPos = 0;
  MapId mExitPos = 0;
  MapId mBackOfQueue = 0;
  ThingId mFirstInQ = 0;
  uint32_t mQueueSizeInCells = 0;
  float mCondition = 0;
  float mRemainingLife = 0;
  float mSpareLevel = 0;
  uint8_t mUpgradeLevel = 0;
  int32_t mUpgradeBalloonSprite = 0;
  uint32_t mOperatingSpeed = 0;
  uint8_t mOperatingDuration = 0;
  uint8_t mOperatingCapacity = 0;
  ThingId mAssignedStaffMember = 0;
  uint32_t mTimeMarkedForMaintenance = 0;
  int32_t mRequestedService = 0;
  int32_t mCanLoad = 0;
  ThingId mPersonBeingLoaded = 0;
  CHistory<unsigned int, 30> mTakingsHistory;
  CHistory<unsigned int, 30> mCostsHistory;
  uint32_t mTotalTakings = 0;
  uint32_t mTotalCosts = 0;
  int32_t mCostOfGoods = 0;
  int32_t mQualityOfGoods = 0;
  int32_t mChanceOfWinning = 0;
  int32_t mPricePerUse = 0;
  int32_t mAmountOfSpecialIngredient = 0;
  ObjectState mState = FUNCTIONING;
  uint32_t mNumCustomers = 0;
  uint32_t mNumWalkAways = 0;
  CHistory<unsigned int, 30> mCustomersHistory;
  CHistory<unsigned int, 30> mWalkAwaysHistory;
  CHistory<unsigned int, 30> mWinnersHistory;
  CHistory<int, 30> mSatisfactionHistory;
  char16_t mNameA[kNameUnits] = {};
  char16_t mNameB[kNameUnits] = {};

 private:
  void Stop();
  void PostRide(int type);
  // The 8th-turn pass: wear, then a breakdown request when worn out.
  void WearAndBreakdownStep();
  void StartUpgradeBalloon();
  MapId OwnCell() const { return GetMapId(); }
  // A fireworks attraction that holds its entry of the thing table: what the tally below counts.
  bool CountsAsFireworks() const;
  bool InQueueingState(ThingId person) const;
  // A litter bin of a converted world whose script keeps the bin's fill, capacity and dirt.
  bool IsConvertedWorldBin() const;
  bool CellPlace(uint8_t direction, int a, int s, uint8_t* fineX, uint8_t* fineY) const;
};

// The residual percentage every refund asks for: the attraction's own unless a test puts another here.
extern uint32_t (*gResidualValuePercentage)(const CObject* object);

// How many fireworks attractions the thing table holds. Every visitor standing idle looks for one
// near it, which means walking all attractions; while there is none it need not. Attractions keep
// the tally as they are made, loaded and destroyed, and the world starts it again from nothing
// whenever it empties the table.
int OBJECT_FireworksInTable();
void OBJECT_ForgetFireworks();

// The ride script of the attraction a thing id names; null for no thing, another model or no script.
// The world sets the park gates' and the arrival vehicles' variables through it.
RSSE_SCRIPT* ScriptOfAttraction(ThingId id);

// Puts the module's globals into their start state before a game starts.
void __sinit_PersonQueue_cpp();
