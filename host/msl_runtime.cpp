// Forwarders through which the ride scripts and the postcard outbox reach the C library.
#include <cstring>
#include <ctime>

#include "host/kells_core.h"
#include "host/msl.h"

namespace processinstruction_callee {

// Wraps C string and time calls for callers that keep seconds in 32 bits; Labs negates in unsigned
// arithmetic, where the lowest value cannot overflow.
int32_t Labs(int32_t x) {
  const uint32_t magnitude = x < 0 ? 0u - static_cast<uint32_t>(x) : static_cast<uint32_t>(x);
  return static_cast<int32_t>(magnitude);
}

char* StrCpy(char* dst, const char* src) { return strcpy(dst, src); }
char* StrCat(char* dst, const char* src) { return strcat(dst, src); }
int StrCmp(const char* a, const char* b) { return strcmp(a, b); }

int32_t Time(int32_t* out) {
  const int32_t now = static_cast<int32_t>(KellsUtilities::UTimer::GetWallSeconds());
  if (out) *out = now;
  return now;
}

// The result is one static record that the next call overwrites, so callers copy what they keep.
// Null seconds stands for time 0; a failed conversion gives null.
Tm* LocalTime(const int32_t* seconds) {
  static Tm record;
  const time_t t = seconds ? *seconds : 0;
  struct tm local;
  if (!localtime_r(&t, &local)) return nullptr;
  record = {local.tm_sec,  local.tm_min,  local.tm_hour, local.tm_mday,  local.tm_mon,
            local.tm_year, local.tm_wday, local.tm_yday, local.tm_isdst};
  return &record;
}

}  // namespace processinstruction_callee
