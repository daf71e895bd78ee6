// A moment of wall-clock time: a signed count of 100-ns units on the host's FILETIME zero point,
// never negative. Calendar fields go through the host's FILETIME conversions.
#pragma once

#include <cstdint>

#include "host/tessel_types.h"
#include "studio/XnDynamicStringTemplate.h"
#include "studio/XnFileStamp.h"
#include "studio/XnTimeDiff.h"

class XnTimeStamp {
 public:
  XnTimeStamp() = default;
  explicit XnTimeStamp(int64_t units) : m_time(units) {}

  // The day of week is not used. -1 when the moment lies before the zero point.
  int32_t SetTime(int32_t year, int32_t month, int32_t day, int32_t hour, int32_t minute, int32_t second,
                  int32_t millisecond);
  // Each field may be null; the day of week counts 1 (Sunday) to 7.
  int32_t GetTime(int32_t* year, int32_t* month, int32_t* day, int32_t* dayOfWeek, int32_t* hour, int32_t* minute,
                  int32_t* second, int32_t* millisecond) const;

  // A day the new month lacks carries into the next month. -1 leaves the stamp as it was.
  int32_t AddMonths(int32_t n);
  int32_t AddYears(int32_t n);

  XnTimeStamp operator+(const XnTimeDiff& span) const { return XnTimeStamp(m_time + span.m_time); }
  XnTimeStamp operator-(const XnTimeDiff& span) const { return XnTimeStamp(m_time - span.m_time); }
  XnTimeDiff operator-(const XnTimeStamp& other) const { return XnTimeDiff(m_time - other.m_time); }
  // These change the stamp only when the result is not negative.
  XnTimeStamp& operator+=(const XnTimeDiff& span);
  XnTimeStamp& operator-=(const XnTimeDiff& span);
  XnTimeStamp& operator=(const XnFileStamp& stamp);
  XnTimeStamp& operator=(const NS_Tessel::FILETIME& time);

  bool operator<(const XnTimeStamp& o) const { return m_time < o.m_time; }
  bool operator<=(const XnTimeStamp& o) const { return m_time <= o.m_time; }
  bool operator>(const XnTimeStamp& o) const { return m_time > o.m_time; }
  bool operator>=(const XnTimeStamp& o) const { return m_time >= o.m_time; }
  bool operator==(const XnTimeStamp& o) const { return m_time == o.m_time; }
  bool operator!=(const XnTimeStamp& o) const { return m_time != o.m_time; }

  // Tags such as %dd, %mm, %yyyy, %hh, %nn, %ss, %mmm and %am are replaced by the stamp's fields.
  // Buffer form: the number of characters written, or 0 when the room ran out (output cut and
  // terminated). String forms append and return the count appended, 0 once a fixed string is full.
  int32_t Format(char* out, uint32_t size, const char* format) const;
  int32_t Format(XnStaticStringTemplate<char>& out, const char* format) const;
  int32_t Format(XnDynamicStringTemplate<char>& out, const char* format) const;
  int32_t Format(XnStaticStringTemplate<char16_t>& out, const char16_t* format) const;
  int32_t Format(XnDynamicStringTemplate<char16_t>& out, const char16_t* format) const;

  int64_t m_time = 0;
};
