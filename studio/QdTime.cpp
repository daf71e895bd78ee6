/*
 * Copies the host's local time into the caller's structures and wraps its clock and sleep calls.
 * Time and date come from separate readings, so a pair can straddle midnight.
 */
#include "studio/QdTime.h"

#include "host/kells_core.h"
#include "host/tessel_system.h"

int32_t QdTime_GetTime(XnTime* time) {
  NS_Tessel::SYSTEMTIME st;
  NS_Tessel::GetLocalTime(&st);
  time->hour = st.wHour;
  time->minute = st.wMinute;
  time->second = st.wSecond;
  time->millisecond = st.wMilliseconds;
  return 0;
}

int32_t QdTime_GetDate(XnDate* date) {
  NS_Tessel::SYSTEMTIME st;
  NS_Tessel::GetLocalTime(&st);
  date->day = st.wDay;
  date->month = st.wMonth;
  date->year = st.wYear;
  date->dayOfWeek = st.wDayOfWeek;
  return 0;
}

// Dividing before the cut makes the wrap come after 2^32 milliseconds, about 49.7 days.
uint32_t QdTime_GetClock() { return static_cast<uint32_t>(KellsUtilities::UTimer::GetAbsolute() / 1000); }

int32_t QdTime_Delay(uint32_t milliseconds) {
  NS_Tessel::Sleep(milliseconds);
  return 0;
}
