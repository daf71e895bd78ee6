// The studio's local time and date, a millisecond clock and a delay.
#pragma once

#include <cstdint>

struct XnTime {
  int32_t hour;
  int32_t minute;
  int32_t second;
  int32_t millisecond;
};

struct XnDate {
  int32_t day;
  int32_t month;
  int32_t year;
  int32_t dayOfWeek;  // 1 (Sunday) to 7
};

int32_t QdTime_GetTime(XnTime* time);
int32_t QdTime_GetDate(XnDate* date);
// Milliseconds of the host's microsecond clock, cut to 32 bits (it wraps).
uint32_t QdTime_GetClock();
int32_t QdTime_Delay(uint32_t milliseconds);
