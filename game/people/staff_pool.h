// The hiring pool: 32 slots of candidates of the five staff kinds, each with a grade, a look, a row
// of its kind's name table and an expiry time. Filled when a level starts, refreshed by the
// world's macro driver every turn, kept within limits per kind, and emptied of a candidate when
// the player places it in the park.
#pragma once

#include <cstdint>

#include "game/people/staff.h"

class CStaffInfo {
 public:
  void Generate(int32_t kind, int slot);
  void GenerateName();
  // The candidate's name from its kind's name table; 0 and nothing for a kind above 4.
  int32_t GetName(char16_t* buffer, uint32_t size) const;
  int32_t GetSalary() const { return CStaff::GetSalary(mType, mPayGrade); }
  void SetValid(bool valid, int slot);
  int Serialise(void* stream, int saving, int kind, uint32_t version);

  int32_t mType = 0;
  int32_t mName = 0;
  uint8_t mPayGrade = 0;
  uint8_t mSubType = 0;
  uint8_t mValid = 0;
  uint8_t mOnPointer = 0;
  uint32_t mTimeSig = 0;
  uint32_t mTimeoutTime = 0;
};

class CStaffDB {
 public:
  static constexpr int kSlots = 32;

  void Init();
  void Update();
  const CStaffInfo* GetStaff(int slot) const;
  int GetNumStaff() const;
  int GetNumStaffOfType(int32_t kind) const;
  int GetFirstFreeSlot() const;
  void CountStaffTypes();
  int HireStaff(int slot);
  void FateOfPickedUpStaff(int fate);
  void EnforceCap();
  int GenerateStaff(int32_t kind);
  void EnsureMinimumAmountInPool();
  bool IsNameInUse(const char16_t* text) const;
  void GenerateOpeningStaffPool();
  int Serialise(void* stream, int saving, int kind, uint32_t version);

  CStaffInfo mStaff[kSlots];
  int32_t mPeopleInCat[5] = {};
  uint32_t mTimeSig = 0;
  uint8_t mOpeningStaffPoolGenerated = 0;
  uint8_t mStopProducing[5] = {};

 private:
  // Removes every candidate of a stopped kind that is not on the pointer.
  void WithdrawStopped();
};

// The world's pool, or null.
CStaffDB* StaffPool();
// The pool's keys of one kind ("AvgGradeOf", "BeginningNumberOf", "Max", "Min..InPool", "Max..InPark").
int32_t StaffPoolValue(const char* what, int32_t kind);
// What the mouse modes and the analyser call.
void CStaffDB_FateOfPickedUpStaff(int fate);
int CStaffDB_GetNumStaffOfType(int staffType);
