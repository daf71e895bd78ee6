// The park calendar: game turns become dates of a make-believe calendar from 1 January 2000, and
// each turn posts the ends of day, month and year it crossed. Beside it the cheat-mode switch.
#pragma once

#include <cstdint>

#include "studio/XnTimeStamp.h"

// A broken-down park date for the interface.
struct ParkDate {
  int tm_sec, tm_min, tm_hour, tm_mday, tm_mon, tm_year, tm_wday;
};

class CParkTime {
 public:
  CParkTime();
  void Init();
  void Reset();
  void Update();
  // Any part may be null; the month counts 1 to 12, the day of week 1 (Sunday) to 7.
  XnTimeStamp GetFunnyTime(int32_t* year = nullptr, int32_t* month = nullptr, int32_t* day = nullptr,
                           int32_t* dayOfWeek = nullptr, int32_t* hour = nullptr, int32_t* minute = nullptr,
                           int32_t* second = nullptr, int32_t* millisecond = nullptr) const;
  // Spans in 100-ns units.
  int64_t GetFunnyTimeForGameTurns(uint32_t turns) const;
  int64_t GetFunnyTimeSinceGameTurn(uint32_t turn) const;
  int64_t GetFunnyTimeSinceSessionStart() const;
  // 0 to 3: December, January and February are season 0.
  int GetSeason() const;
  // 0 on success.
  int Serialise(void* stream, int saving, int saveKind);

  XnTimeStamp mFunnyTimeStart;
  XnTimeStamp mSessionStart;
  int32_t mMonthAtLastUpdate = 0;
  int32_t mDayAtLastUpdate = -1;
  int32_t mYearAtLastUpdate = 0;
  uint32_t mFunnySecsPerRealSec = 15000;

 private:
  uint32_t Tick() const;
};

class CCheat {
 public:
  void SetCheatStatus(bool on);
  bool IsCheating() const { return mCheating != 0; }
  // 1 on success, 0 after logging the failure.
  int Save(void* stream);
  int Load(void* stream);

  uint8_t mUnused = 0;
  uint8_t mCheating = 0;
  uint8_t mSpare = 0;
};
extern CCheat gCheat;
