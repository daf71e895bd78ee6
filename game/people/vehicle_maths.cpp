/*
 * Unit vectors and length limits for steering, worked out on shifted magnitudes so squares stay
 * within 32 bits.
 */
#include "game/people/vehicle_maths.h"

using vehicle_maths_detail::Abs;

Vector2d normalise(const Vector2d& v) {
  const uint32_t ax = Abs(v.x), ay = Abs(v.y);
  if ((ax | ay) <= 4095) {
    // The shift by 6 makes the root 8 times the length, and 0x80000 / 8 is 65536. For (300, 400)
    // the root is 4000, s is 131 and the result (39300, 52400).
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

void __sinit_vector2d_cpp() {
  // The module keeps no copy of the unit x-axis here: nothing read it.
}
