// The park's staff: what the five kinds share (hiring, wages and training, tiring and resting in a
// staff room, strikes, being carried by the player, patrol areas, the saved record) and the kinds
// themselves: handymen, mechanics, entertainers, guards and researchers. No virtual operations: the
// world's turn calls a kind's UpdateTurn then ModelState, and the kinds call down into CStaff.
#pragma once

#include <cstdint>

#include "game/people/peep.h"
#include "studio/XnTimeStamp.h"

class CMsg;
class CObject;

enum StaffType : int32_t {
  STAFF_HANDYMAN = 0,
  STAFF_MECHANIC = 1,
  STAFF_ENTERTAINER = 2,
  STAFF_GUARD = 3,
  STAFF_RESEARCHER = 4,
  STAFF_NONE = 5,
};
inline constexpr int kStaffKinds = 5;

class CStaff : public CPeep {
 public:
  enum StaffState : int32_t {
    Idle = 0,
    Patrolling = 1,
    WalkingToRestArea = 2,
    Resting = 3,
    WalkingToStrike = 4,
    Striking = 5,
    PickedUp = 7,
    WalkingToLitter = 8,
    CleaningLitter = 9,
    WalkingToCleanToilet = 10,
    CleaningToilet = 11,
    WalkingToBreakdown = 12,
    Repairing = 13,
    Entertaining = 14,
    Researching = 15,
    Prosecuting = 16,
    WalkingToEntrance = 18,
    ReturningToPatrol = 19,
    WalkingToBin = 20,
    EmptyingBin = 21,
    kStateCount = 22,
  };
  enum PayGrade : int32_t { kTopGrade = 4 };
  static constexpr int kNameUnits = 33;
  static constexpr MapId kWholeParkBL = 1, kWholeParkTR = 16384;

  // A generic member (the park's own staff): grade 0, no name.
  CStaff(MapId cell, uint8_t model);
  // A member hired from the pool.
  CStaff(MapId cell, uint8_t model, int grade, int spriteVariant);
  explicit CStaff(const CSerialise* s) : CPeep(s) {}

  void Init();
  void UpdateTurn();
  void ModelState();
  // 1 when it sent the member to strike or to rest (the caller then chooses nothing).
  int DoGeneralStaffThing();
  void SetState(int32_t state);
  // Becoming idle: the common reset.
  void BecomeIdle();

  ThingId FindNearestRestingPlace() const;
  ThingId GoToRestArea();
  void ProcessWalkingToRestArea();
  void ProcessResting();
  void StopResting();
  bool TooTiredToWork() const;
  void GetTiredPatrolling();
  void GetTiredWorking();

  void UpdateMonthly();
  int32_t GetSalary() const;
  static int32_t GetSalary(int32_t type, int32_t grade);
  void TrainMe(int32_t amount);
  void SackMe();
  uint32_t GetSkill() const;
  uint32_t GetEmploymentDuration() const;

  StaffType GetStaffType() const { return TypeOfModel(mModel); }
  static StaffType TypeOfModel(uint8_t model);
  int32_t GetGeneralStaffState() const;
  bool IsStriking() const;
  bool IsAllocatedToRide(ThingId object) const;
  bool IsWorkingOnAllocatedObject(ThingId object) const;
  bool IsRestingInStaffRoom(ThingId object) const { return mState == Resting && mRestArea == object; }
  void SetName(const char16_t* text);
  const char16_t* GetName() const { return mName; }
  // Fills the name from row `row` (0 to 34) of the kind's name table.
  void NameFromTable(int row);

  bool CanBePickedUp() const;
  void PickMeUp();
  void DropMe(MapId cell);
  void BeingPointedAt();

  void SetPatrolArea(MapId bl, MapId tr);
  void GetPatrolArea(MapId* bl, MapId* tr) const;
  void CancelPatrolArea() { SetPatrolArea(kWholeParkBL, kWholeParkTR); }
  bool HasPatrolArea() const { return !(mPatrolRegionBL == kWholeParkBL && mPatrolRegionTR == kWholeParkTR); }
  bool InsidePatrolArea(MapId cell) const;
  int FindDestInPatrolArea();

  void ReceiveMessage(CMsg* msg);
  void FinalDestroy();
  // 0 on success, 1 at the first value that did not move or a loaded value this game cannot use.
  int Serialise(void* stream, int saving, int kind, int version);

  int32_t mState = Idle;
  char16_t mName[kNameUnits] = {};
  int32_t mCurrentPayGrade = 0;
  uint8_t mPercentageThroughGrade = 0;
  XnTimeStamp mTimeHired;
  float mHappiness = 0;
  float mEnergy = 0;
  uint32_t mTimeStartedIdling = 0;
  uint32_t mJobsDone = 0;
  ThingId mRestArea = 0;
  MapId mPatrolRegionBL = kWholeParkBL;
  MapId mPatrolRegionTR = kWholeParkTR;
  // The kind's own first field: the next member of the same kind in the world's list.
  ThingId mNext = 0;

 protected:
  void ProcessStriking();
  // The kind's idle wait is over.
  bool IdleWaitOver() const;
  // The states every kind runs alike: idle (now and then its idle sound, its next choice once the
  // wait is over), patrolling (its patrol sound, one below the idle one), walking to rest and
  // resting. False for the kind's own states.
  bool SharedState(int32_t idleSound, void (*choose)(CStaff&));
};

class CHandyman : public CStaff {
 public:
  explicit CHandyman(MapId cell);
  CHandyman(MapId cell, int grade, int spriteVariant, int nameIndex);
  explicit CHandyman(const CSerialise* s) : CStaff(s) {}
  void Init(int spriteVariant);
  void UpdateTurn();
  void ModelState();
  void SetState(int32_t state);
  void ChooseNextAction();
  ThingId FindNearestDirtyToilet();
  ThingId FindNearestDirtyBin();
  void ReceiveMessage(CMsg* msg);
  void FinalDestroy();
  int Serialise(void* stream, int saving, int kind, int version);
  // The fine position a litter draw gives: 13 for 0, 13 x r up to 9, else 117.
  static uint8_t SweepSpot(int32_t draw);

  uint32_t mTimeStartedCleaning = 0;
  MapId mTargetLitterCell = 0;
  ThingId mToiletToClean = 0;

 private:
  void ChooseWork();
  void DropLitterTarget();
  void ReleaseBin();
  CObject* ToiletObject() const;
};

class CMechanic : public CStaff {
 public:
  explicit CMechanic(MapId cell);
  CMechanic(MapId cell, int grade, int spriteVariant, int nameIndex);
  explicit CMechanic(const CSerialise* s) : CStaff(s) {}
  void Init(int spriteVariant);
  void UpdateTurn() { CStaff::UpdateTurn(); }
  void ModelState();
  void SetState(int32_t state);
  void ChooseNextAction();
  void ReceiveMessage(CMsg* msg);
  void FinalDestroy();
  int Serialise(void* stream, int saving, int kind, int version);

  uint32_t mDurationOfRepair = 0;
  ThingId mObjectToRepair = 0;

 private:
  CObject* Job() const;
  void ChooseWork();
  void NextChoice();
};

class CGuard : public CStaff {
 public:
  explicit CGuard(MapId cell);
  CGuard(MapId cell, int grade, int spriteVariant, int nameIndex);
  explicit CGuard(const CSerialise* s) : CStaff(s) {}
  void Init();
  void UpdateTurn();
  void ModelState();
  void SetState(int32_t state);
  void ChooseNextAction();
  int ProsecutePerp(ThingId visitor);
  bool IsAvailable() const { return mState < 2; }
  bool IsCarrying() const { return mState == WalkingToEntrance; }
  void ReceiveMessage(CMsg* msg);
  void FinalDestroy();
  int Serialise(void* stream, int saving, int kind, int version);

  ThingId mPerp = 0;
  uint32_t mProsecutionTimestamp = 0;

 private:
  void ProcessProsecuting();
  void LoseChase();
};

class CEntertainer : public CStaff {
 public:
  explicit CEntertainer(MapId cell);
  CEntertainer(MapId cell, int grade, int costume, int nameIndex);
  explicit CEntertainer(const CSerialise* s) : CStaff(s) {}
  void Init(int costume);
  void UpdateTurn();
  void ModelState();
  void SetState(int32_t state);
  void ChooseNextAction();
  void ReceiveMessage(CMsg* msg) { CStaff::ReceiveMessage(msg); }
  void FinalDestroy();
  int Serialise(void* stream, int saving, int kind, int version);

  uint32_t mTimeStartedEntertaining = 0;

 private:
  void ChooseWork();
  void PlaySecondAct();
};

// The custom animation that is the second act of a costume's sprite file, -1 for none.
int32_t EntertainerSecondActOfName(const char* path);

class CResearcher : public CStaff {
 public:
  explicit CResearcher(MapId cell);
  CResearcher(MapId cell, int grade, int spriteVariant, int nameIndex);
  explicit CResearcher(const CSerialise* s) : CStaff(s) {}
  void Init(int spriteVariant);
  void UpdateTurn();
  void ModelState();
  void ChooseNextAction();
  void DoSomeResearch();
  void ReceiveMessage(CMsg* msg) { CStaff::ReceiveMessage(msg); }
  void FinalDestroy();
  int Serialise(void* stream, int saving, int kind, int version);

  uint32_t mTimeStartedResearching = 0;
};

// The staff member a thing id names (a live thing of a staff model made by this code), or null.
CStaff* STAFF_Of(ThingId id);
// The kind's own choice of work, set-state and saved record, by the member's model.
void STAFF_ChooseNextAction(CStaff* staff);
void STAFF_SetState(CStaff* staff, int32_t state);
int STAFF_Serialise(CStaff* staff, void* stream, int saving, int kind, int version);
// A member of a staff model with the kind's hiring constructor (grade, look, name row); null when
// the model is no staff model or the table is full.
CStaff* STAFF_Make(int model, uint16_t cell, uint8_t payGrade, uint8_t spriteIndex, int nameIndex);
// A generic member of a staff model, as the park's start makes them.
CStaff* STAFF_MakeGeneric(int model, uint16_t cell);
// A staff record for the loader to fill, outside the table; null for another model.
CStaff* STAFF_MakeForLoad(uint8_t model);
// After a whole world has loaded: links to things of the wrong model become 0.
void STAFF_CheckLinksAfterLoad(CStaff* staff);

// Balance values of the staff groups (a key left out reads 0).
int32_t StaffValue(const char* group, const char* field, int row = -1);
float StaffFloat(const char* group, const char* field, int row = -1);
// The per-grade groups of each kind, by StaffType.
const char* StaffGradeGroup(int32_t type);

// What the park's staff have got done since the level began, for the log at level exit.
struct StaffWorkDone {
  uint32_t litterSwept = 0, toiletsCleaned = 0, binsEmptied = 0;
  uint32_t breakdownsRepaired = 0, ridesServiced = 0, upgradesInstalled = 0;
  uint32_t visitorsCaught = 0, trainingsPaid = 0;
};
extern StaffWorkDone gStaffWorkDone;

// The entertainers' next generic costume (0, 1, 2, 0...).
extern int32_t gEntertainerCostume;

// Queries of other parts on any thing: 0 or false when it is no staff member.
bool CStaff_IsAllocatedToRide(ThingId staff, ThingId object);
bool CStaff_IsWorkingOnAllocatedObject(ThingId staff, ThingId object);
int32_t CStaff_GetPayGrade(const CThing* staff);
float CStaff_GetHappiness(const CThing* staff);
bool CStaff_TooTiredToWork(const CThing* staff);
bool CStaff_HasPatrolArea(const CThing* staff);
void CStaff_GetPatrolArea(const CThing* staff, MapId* from, MapId* to);
bool CStaff_InsidePatrolArea(const CPeep& staff, MapId cell);
int CStaff_FindDestInPatrolArea(CPeep& staff);
void CStaff_CancelPatrolArea(uint16_t thing);
void CStaff_SetPatrolArea(ThingId person, uint16_t from, uint16_t to);
bool CGuard_IsCarrying(const CPeep& guard);
ThingId CGuard_CarriedPerson(const CPeep& guard);

// Put the modules' globals into their start state before a game starts.
void __sinit_guard_cpp();
void __sinit_TrainingCentre_cpp();
