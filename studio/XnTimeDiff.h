// A span of wall-clock time: a signed count of 100-ns units.
#pragma once

#include <cstdint>

class XnTimeStamp;

class XnTimeDiff {
 public:
  static constexpr int64_t kUnitsPerMillisecond = 10000;

  XnTimeDiff() = default;
  explicit XnTimeDiff(int64_t units) : m_time(units) {}

  int32_t Set(int32_t days, int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds);
  // Each part may be null; the parts keep the span's sign.
  int32_t Get(int32_t* days, int32_t* hours, int32_t* minutes, int32_t* seconds, int32_t* milliseconds) const;

  XnTimeDiff operator+(const XnTimeDiff& other) const { return XnTimeDiff(m_time + other.m_time); }
  XnTimeDiff operator-(const XnTimeDiff& other) const { return XnTimeDiff(m_time - other.m_time); }
  XnTimeStamp operator+(const XnTimeStamp& stamp) const;
  XnTimeDiff& operator+=(const XnTimeDiff& other);
  XnTimeDiff& operator-=(const XnTimeDiff& other);
  XnTimeDiff& operator*=(int32_t factor);
  // Truncates; a divisor of 0 gives 0, as the game's divisions answer on this host.
  XnTimeDiff& operator/=(int32_t divisor);
  // In single precision, truncated and saturated to the 64-bit range.
  XnTimeDiff& operator*=(float factor);
  XnTimeDiff& operator/=(float divisor);

  bool operator<(const XnTimeDiff& o) const { return m_time < o.m_time; }
  bool operator<=(const XnTimeDiff& o) const { return m_time <= o.m_time; }
  bool operator>(const XnTimeDiff& o) const { return m_time > o.m_time; }
  bool operator>=(const XnTimeDiff& o) const { return m_time >= o.m_time; }
  bool operator==(const XnTimeDiff& o) const { return m_time == o.m_time; }
  bool operator!=(const XnTimeDiff& o) const { return m_time != o.m_time; }

  int64_t m_time = 0;
};
