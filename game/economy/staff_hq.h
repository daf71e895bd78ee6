// The park's staff headquarters: grievances and strikes per staff kind, guards sent after visitors
// who misbehave in secured cells, the monthly training budgets, and the member the player carries.
// It has no turn of its own: it acts on end-of-month and misbehaviour events and on calls.
#pragma once

#include <cstdint>

#include "game/world/thing.h"

class CMsg;

class CTrainingCentre {
 public:
  void UpdateMonthly();
  // The staff-costs panel's entry: negative budgets become 0.
  void SetBudget(int32_t type, int32_t amount);

  int32_t mBudget[5] = {};
  uint8_t mHaveEverTrained = 0;
};

class CStaffHQ : public CThing {
 public:
  struct StrikeType {
    int32_t mLevel = 0;
    int32_t mStriking = 0;
    uint32_t mLastMonthEndTurn = 0;
  };
  static_assert(sizeof(StrikeType) == 12);
  // 720 days of park time in 100-ns units.
  static constexpr int64_t kStrikeAge = 622080000000000LL;

  CStaffHQ();
  explicit CStaffHQ(const CSerialise* s) : CThing(s) {}

  void ReceiveMessage(CMsg* msg);
  bool IsStriking(int32_t type) const { return type >= 0 && type < 5 && mStrikeLevel[type].mStriking != 0; }
  void StopStrikeInProgress(int32_t type);
  bool StaffTypeHasAGrievance(int32_t type) const;
  void ConsiderStriking(int32_t type);
  void UpdateMonthly();
  void ModEndOfDay();
  ThingId FindNearestAvailableGuard(MapId cell) const;
  void ForceStrike(int32_t type);
  void PickUpStaff(ThingId id) { mStaffMemberPickedUp = id; }
  void DropStaff(MapId cell);
  void FinalDestroy() { CThing::FinalDestroy(); }
  int Serialise(void* stream, int saving, int kind, int version);
  // After a whole world has loaded: a carried member that is no staff member becomes 0.
  void CheckLinksAfterLoad();

  CTrainingCentre mTrainingCentre;
  StrikeType mStrikeLevel[5];
  ThingId mStaffMemberPickedUp = 0;
  int32_t mForceStrike = 0;

 private:
  void DispatchGuard(ThingId visitor);
};

// The world's headquarters, or null.
CStaffHQ* StaffHQ();
// The last-warning day of a month (0 to 11) of a year: six days before the month's end.
int32_t StrikeWarningDay(int32_t month, int32_t year);
// What the mouse modes and cheats call.
void CStaffHQ_DropStaff(uint16_t cell);
ThingId CStaffHQ_CarriedStaff();
void CStaffHQ_ForceStrike(int kind);
void CStaffHQ_ModEndOfDay();

// Puts the module's globals into their start state before a game starts.
void __sinit_StaffHQ_cpp();
