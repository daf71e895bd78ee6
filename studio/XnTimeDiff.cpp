/*
 * Builds, splits and scales a signed time span held in one 64-bit count, m_time. Set and Get
 * convert between that count and days down to milliseconds. Integer scaling stays in 64 bits,
 * while float scaling goes through Saturated, which turns any float into a valid count.
 */
#include "studio/XnTimeDiff.h"

#include <cmath>
#include <limits>

#include "studio/XnTimeStamp.h"

namespace {

int64_t Saturated(float value) {
  // The largest 64-bit integer has no exact float, so the limit is 2^63 itself and is compared
  // with >=.
  constexpr float kLimit = 9223372036854775808.0f;  // 2^63
  // NaN has to be caught first: it fails both comparisons below and would reach the cast, which is
  // undefined for it.
  if (std::isnan(value))
    return std::signbit(value) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
  if (value >= kLimit) return std::numeric_limits<int64_t>::max();
  if (value <= -kLimit) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(value);
}

}  // namespace

int32_t XnTimeDiff::Set(int32_t days, int32_t hours, int32_t minutes, int32_t seconds, int32_t milliseconds) {
  // Widened before multiplying, since 25 days are already 2,160,000,000 ms, too many for 32 bits.
  // Parts may exceed their usual range or be negative: 90 minutes equal 1 hour 30.
  const int64_t ms = int64_t{days} * 86400000 + int64_t{hours} * 3600000 + int64_t{minutes} * 60000 +
                     int64_t{seconds} * 1000 + milliseconds;
  m_time = ms * kUnitsPerMillisecond;
  return 0;
}

int32_t XnTimeDiff::Get(int32_t* days, int32_t* hours, int32_t* minutes, int32_t* seconds,
                        int32_t* milliseconds) const {
  if (days) *days = static_cast<int32_t>(m_time / 864000000000);
  // Division and remainder both truncate toward zero, so minus 90 minutes gives -1 hour and -30
  // minutes.
  if (hours) *hours = static_cast<int32_t>(m_time / 36000000000 % 24);
  if (minutes) *minutes = static_cast<int32_t>(m_time / 600000000 % 60);
  if (seconds) *seconds = static_cast<int32_t>(m_time / 10000000 % 60);
  if (milliseconds) *milliseconds = static_cast<int32_t>(m_time / kUnitsPerMillisecond % 1000);
  return 0;
}

XnTimeStamp XnTimeDiff::operator+(const XnTimeStamp& stamp) const { return XnTimeStamp(stamp.m_time + m_time); }

XnTimeDiff& XnTimeDiff::operator+=(const XnTimeDiff& other) {
  m_time += other.m_time;
  return *this;
}

XnTimeDiff& XnTimeDiff::operator-=(const XnTimeDiff& other) {
  m_time -= other.m_time;
  return *this;
}

XnTimeDiff& XnTimeDiff::operator*=(int32_t factor) {
  // Multiplied unsigned so that an overflow wraps instead of being undefined; the low 64 bits are
  // the same as for a signed product.
  m_time = static_cast<int64_t>(static_cast<uint64_t>(m_time) * static_cast<uint64_t>(int64_t{factor}));
  return *this;
}

XnTimeDiff& XnTimeDiff::operator/=(int32_t divisor) {
  // -1 has its own branch because the smallest 64-bit value has no positive counterpart; that
  // value stays unchanged.
  if (divisor == 0)
    m_time = 0;
  else if (divisor != -1)
    m_time /= divisor;
  else if (m_time != std::numeric_limits<int64_t>::min())
    m_time = -m_time;
  return *this;
}

XnTimeDiff& XnTimeDiff::operator*=(float factor) {
  // A float keeps 24 significant bits: near one day (864,000,000,000 units) its steps are 65,536
  // units, about 6.6 ms, so even a factor of 1 can shift the span.
  m_time = Saturated(static_cast<float>(m_time) * factor);
  return *this;
}

XnTimeDiff& XnTimeDiff::operator/=(float divisor) {
  // A zero divisor gives infinity, or NaN for a zero span, and Saturated turns either into a limit
  // of the range.
  m_time = Saturated(static_cast<float>(m_time) / divisor);
  return *this;
}
