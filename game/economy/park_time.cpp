#include "game/economy/park_time.h"

#include "base/log.h"
#include "game/economy/staff_hq.h"
#include "game/interface/MessageCentre.h"
#include "game/interface/UIInterface.h"
#include "game/panels/finance_panel.h"
#include "game/panels/loans_panel.h"
#include "game/panels/park_status_panel.h"
#include "game/save/save_vars.h"
#include "game/world/bkw_extras.h"
#include "game/world/world.h"
#include "host/content_overlays.h"
#include "host/tessel_system.h"

CCheat gCheat;

namespace {
constexpr int64_t kUnitsPerSecond = 10000000;

XnTimeStamp Year2000() {
  XnTimeStamp t;
  t.SetTime(2000, 1, 1, 0, 0, 0, 0);
  return t;
}

// Calendar spans of a number of turns: seconds x 10,000,000 units, held at the largest span a 64-bit
// count can carry instead of overflowing (a loaded park may name any rate and any turn).
int64_t Span(int64_t seconds) {
  int64_t units = 0;
  if (__builtin_mul_overflow(seconds, kUnitsPerSecond, &units)) return seconds < 0 ? INT64_MIN : INT64_MAX;
  return units;
}

// A moment a span after another, held at the ends of the 64-bit count.
int64_t After(int64_t start, int64_t span) {
  int64_t sum = 0;
  if (__builtin_add_overflow(start, span, &sum)) return span < 0 ? INT64_MIN : INT64_MAX;
  return sum;
}

// A moment the park's dates can show: from the zero point to the end of the year 9999.
bool IsCalendarMoment(int64_t units) {
  static const int64_t last = [] {
    XnTimeStamp t;
    t.SetTime(9999, 12, 31, 23, 59, 59, 999);
    return t.m_time;
  }();
  return units >= 0 && units <= last;
}
}  // namespace

CParkTime::CParkTime() : mFunnyTimeStart(Year2000()) {
  NS_Tessel::SYSTEMTIME now{};
  NS_Tessel::GetLocalTime(&now);
  mSessionStart.SetTime(now.wYear, now.wMonth, now.wDay, now.wHour, now.wMinute, now.wSecond, now.wMilliseconds);
}

uint32_t CParkTime::Tick() const { return gWorld ? gWorld->mGameTick : 0; }

void CParkTime::Init() {
  int32_t year = 0, month = 1;
  GetFunnyTime(&year, &month);
  mMonthAtLastUpdate = month - 1;
  mYearAtLastUpdate = year;
}

void CParkTime::Reset() { mFunnyTimeStart = Year2000(); }

// 64-bit steps: a 32-bit product would wrap after some 34 calendar years of play.
XnTimeStamp CParkTime::GetFunnyTime(int32_t* year, int32_t* month, int32_t* day, int32_t* dayOfWeek, int32_t* hour,
                                    int32_t* minute, int32_t* second, int32_t* millisecond) const {
  XnTimeStamp now(After(mFunnyTimeStart.m_time, GetFunnyTimeForGameTurns(Tick())));
  // The calendar is worked out only for a caller that asks for some of it: most want the stamp.
  if (year || month || day || dayOfWeek || hour || minute || second || millisecond)
    now.GetTime(year, month, day, dayOfWeek, hour, minute, second, millisecond);
  return now;
}

int64_t CParkTime::GetFunnyTimeForGameTurns(uint32_t turns) const {
  // At most 2^32 x 2^32 / 4 seconds: the product fits 64 bits, the units may not.
  return Span(static_cast<int64_t>(static_cast<uint64_t>(mFunnySecsPerRealSec) * turns / 4));
}

int64_t CParkTime::GetFunnyTimeSinceGameTurn(uint32_t turn) const {
  const int64_t turns = static_cast<int64_t>(Tick()) - static_cast<int64_t>(turn);
  int64_t product = 0;
  if (__builtin_mul_overflow(static_cast<int64_t>(mFunnySecsPerRealSec), turns, &product))
    return turns < 0 ? INT64_MIN : INT64_MAX;
  return Span(product / 4);
}

int64_t CParkTime::GetFunnyTimeSinceSessionStart() const {
  return After(GetFunnyTime().m_time, mFunnyTimeStart.m_time == INT64_MIN ? INT64_MAX : -mFunnyTimeStart.m_time);
}

int CParkTime::GetSeason() const {
  int32_t month = 1;
  GetFunnyTime(nullptr, &month);
  return month == 12 ? 0 : month / 3;
}

void CParkTime::Update() {
  int32_t year = 0, month = 1, day = 1, weekday = 1, hour = 0, minute = 0, second = 0;
  GetFunnyTime(&year, &month, &day, &weekday, &hour, &minute, &second);
  ParkDate date{second, minute, hour, day, month - 1, year - 1900, weekday - 1};
  if (date.tm_mday != mDayAtLastUpdate) {
    CMsgEndOfDay msg;
    CMessageCentre::Get()->PostMessage(&msg);
    gUIInterface.DateChange(date);
    if (gModStrikeMessages) CStaffHQ_ModEndOfDay();
    if (kvl::gBkwNewDay) kvl::gBkwNewDay();
  }
  if (date.tm_mon != mMonthAtLastUpdate) {
    CMsgEndOfMonth msg;
    CMessageCentre::Get()->PostMessage(&msg);
    UI_ParkStatusPanelDateChange(date.tm_mon + 1);
    UI_FinancePanelPanelDateChange(date.tm_mon + 1);
    UI_LoansPanelDateChange(date.tm_mon + 1);
  }
  if (year != mYearAtLastUpdate) {
    CMsgEndOfYear msg;
    CMessageCentre::Get()->PostMessage(&msg);
    mYearAtLastUpdate = year;
  }
  mMonthAtLastUpdate = date.tm_mon;
  mDayAtLastUpdate = date.tm_mday;
}

int CParkTime::Serialise(void* stream, int saving, int saveKind) {
  if (saveKind > 1) return 0;
  int32_t halves[4] = {static_cast<int32_t>(mFunnyTimeStart.m_time), static_cast<int32_t>(mFunnyTimeStart.m_time >> 32),
                       static_cast<int32_t>(mSessionStart.m_time), static_cast<int32_t>(mSessionStart.m_time >> 32)};
  if (MOVEVAR(stream, halves[0], "mFunnyTimeStart", saving) || MOVEVAR(stream, halves[1], "mFunnyTimeStart", saving) ||
      MOVEVAR(stream, halves[2], "mSessionStart", saving) || MOVEVAR(stream, halves[3], "mSessionStart", saving) ||
      MOVEVAR(stream, mMonthAtLastUpdate, "mMonthAtLastUpdate", saving) ||
      MOVEVAR(stream, mDayAtLastUpdate, "mDayAtLastUpdate", saving) ||
      MOVEVAR(stream, mFunnySecsPerRealSec, "mFunnySecsPerRealSec", saving))
    return 1;
  if (!saving) {
    mFunnyTimeStart.m_time = static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(halves[1])) << 32 |
                                                  static_cast<uint32_t>(halves[0]));
    mSessionStart.m_time = static_cast<int64_t>(static_cast<uint64_t>(static_cast<uint32_t>(halves[3])) << 32 |
                                                static_cast<uint32_t>(halves[2]));
    // A park whose start or whose date now the calendar cannot show is refused: every date the game
    // takes from it would be none.
    if (!IsCalendarMoment(mFunnyTimeStart.m_time) ||
        !IsCalendarMoment(After(mFunnyTimeStart.m_time, GetFunnyTimeForGameTurns(Tick())))) {
      kvl::Log("park time: the saved calendar starts at %lld and runs %u seconds in 4 turns; it cannot be shown, the "
               "load stops",
               static_cast<long long>(mFunnyTimeStart.m_time), mFunnySecsPerRealSec);
      Reset();
      mFunnySecsPerRealSec = 15000;
      return 1;
    }
    // The year is not in the record: the loaded date's year, so a load posts no false year end.
    int32_t year = 0;
    GetFunnyTime(&year);
    mYearAtLastUpdate = year;
  }
  return 0;
}

void CCheat::SetCheatStatus(bool on) {
  mCheating = on ? 1 : 0;
  if (on) {
    CMsgCheatMode msg(true);
    CMessageCentre::Get()->PostMessage(&msg);
    KellsUtilities::UDebug("cheat mode on");
  } else {
    KellsUtilities::UDebug("cheat mode off");
  }
}

int CCheat::Save(void* stream) {
  uint8_t spare = 0;
  if (SAVEVAR(stream, mCheating, "mCheating") || SAVEVAR(stream, spare, "mSpare")) {
    KellsUtilities::UDebug("write failed");
    return 0;
  }
  return 1;
}

int CCheat::Load(void* stream) {
  if (LOADVAR(stream, mCheating, "mCheating") || LOADVAR(stream, mSpare, "mSpare")) {
    KellsUtilities::UDebug("read failed");
    return 0;
  }
  return 1;
}
