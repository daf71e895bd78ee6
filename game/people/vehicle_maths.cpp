#include "game/people/vehicle_maths.h"

#include <cstdlib>
#include <limits>

namespace {

uint32_t Abs(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }

int32_t Saturate(int64_t v) {
  if (v > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (v < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

}  // namespace

int32_t FixDiv(int32_t a, int32_t b) {
  if (b == 0) return a >= 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
  const int64_t n = int64_t{a} * 65536;
  int64_t q = n / b;
  const int64_t r = n % b;
  if (2 * std::llabs(r) >= std::llabs(int64_t{b})) q += (a < 0) == (b < 0) ? 1 : -1;
  return Saturate(q);
}

int32_t Length(const Vector2d& v) {
  const uint32_t ax = Abs(v.x), ay = Abs(v.y);
  if ((ax | ay) < 4096) return static_cast<int32_t>(isqrt(ax * ax + ay * ay));
  if ((ax | ay) < 0x400000) {
    const uint32_t x = ax >> 8, y = ay >> 8;
    return static_cast<int32_t>(isqrt(x * x + y * y) << 8);
  }
  const uint32_t x = ax >> 18, y = ay >> 18;
  return static_cast<int32_t>(isqrt(x * x + y * y) << 18);
}

Vector2d normalise(const Vector2d& v) {
  const uint32_t ax = Abs(v.x), ay = Abs(v.y);
  if ((ax | ay) <= 4095) {
    uint32_t s = isqrt((ax * ax + ay * ay) << 6);
    s = s ? 0x80000u / s : 0;
    return {static_cast<int32_t>(s * static_cast<uint32_t>(v.x)), static_cast<int32_t>(s * static_cast<uint32_t>(v.y))};
  }
  uint32_t e, s;
  if ((ax | ay) <= 0x3FFFFF) {
    const uint32_t x = ax >> 8, y = ay >> 8;
    e = isqrt(x * x + y * y);
    s = e ? 0x1000000u / e : 0;
  } else {
    const uint32_t x = ax >> 18, y = ay >> 18;
    e = isqrt(x * x + y * y);
    s = e ? 0x4000u / e : 0;
  }
  return Scale(v, static_cast<int32_t>(s));
}

Vector2d truncate(const Vector2d& v, int32_t max) {
  const int32_t len = Length(v);
  if (len < max) return v;
  return Scale(v, FixDiv(max, len));
}

int32_t dist8(int32_t dx, int32_t dy) {
  const uint32_t ax = Abs(dx), ay = Abs(dy);
  const uint32_t lesser = ax < ay ? ax : ay;
  return static_cast<int32_t>(ax + ay - static_cast<uint32_t>(static_cast<int32_t>(lesser) >> 1));
}

void __sinit_vector2d_cpp() {
  // The module keeps no copy of the unit x-axis here: nothing read it.
}
