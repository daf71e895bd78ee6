// Fixed-point vector arithmetic of the walkers' steering: 16.16 values, so a step comes out the
// same on every machine and in replays.
#pragma once

#include <cstdint>
#include <limits>

#include "game/interface/CoolRegion.h"
#include "game/interface/FixedMaths.h"

inline constexpr int32_t gVehZero = 0;
inline constexpr int32_t gVehOne = 65536;

// Each walker's step divides, measures and scales many times: these are defined here, so the
// compiler folds them into the steering (a division by one, for one, costs nothing then).
namespace vehicle_maths_detail {
inline uint32_t Abs(int32_t v) { return v < 0 ? 0u - static_cast<uint32_t>(v) : static_cast<uint32_t>(v); }
}  // namespace vehicle_maths_detail

// Rounded 16.16 quotient (half away from zero), saturated; by 0 the largest value of a's sign.
inline int32_t FixDiv(int32_t a, int32_t b) {
  if (b == 0) return a >= 0 ? std::numeric_limits<int32_t>::max() : std::numeric_limits<int32_t>::min();
  const uint32_t ua = vehicle_maths_detail::Abs(a), ub = vehicle_maths_detail::Abs(b);
  if (ua < 65536) {
    // The steering's usual case: the shifted magnitude fits 32 bits, and a 32-bit division is
    // quicker than a 64-bit one. Rounded half away from zero on the magnitudes, then signed: the
    // same quotient as below.
    const uint32_t n = ua << 16;
    const uint32_t q = n / ub + (2 * uint64_t{n % ub} >= ub ? 1u : 0u);
    const int64_t signedQ = (a < 0) != (b < 0) ? -int64_t{q} : int64_t{q};
    if (signedQ > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (signedQ < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(signedQ);
  }
  const int64_t n = int64_t{a} * 65536;
  int64_t q = n / b;
  const int64_t r = n % b;
  const int64_t ar = r < 0 ? -r : r, ab = b < 0 ? -int64_t{b} : int64_t{b};
  if (2 * ar >= ab) q += (a < 0) == (b < 0) ? 1 : -1;
  if (q > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
  if (q < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(q);
}

// Vector length in three bands, so no square leaves 32 bits.
inline int32_t Length(const Vector2d& v) {
  const uint32_t ax = vehicle_maths_detail::Abs(v.x), ay = vehicle_maths_detail::Abs(v.y);
  if ((ax | ay) < 4096) return static_cast<int32_t>(isqrt(ax * ax + ay * ay));
  if ((ax | ay) < 0x400000) {
    const uint32_t x = ax >> 8, y = ay >> 8;
    return static_cast<int32_t>(isqrt(x * x + y * y) << 8);
  }
  const uint32_t x = ax >> 18, y = ay >> 18;
  return static_cast<int32_t>(isqrt(x * x + y * y) << 18);
}
// Unit vector of v in 16.16; (0, 0) stays (0, 0).
Vector2d normalise(const Vector2d& v);
// v shortened to max when it is at least that long.
Vector2d truncate(const Vector2d& v, int32_t max);
inline Vector2d perp(const Vector2d& v) { return Vector2d{static_cast<int32_t>(0u - static_cast<uint32_t>(v.y)), v.x}; }

// Octagonal distance |dx| + |dy| - min / 2: the cheap length most tests use.
inline int32_t dist8(int32_t dx, int32_t dy) {
  const uint32_t ax = vehicle_maths_detail::Abs(dx), ay = vehicle_maths_detail::Abs(dy);
  const uint32_t lesser = ax < ay ? ax : ay;
  return static_cast<int32_t>(ax + ay - static_cast<uint32_t>(static_cast<int32_t>(lesser) >> 1));
}

// Wrapping 32-bit sums and differences.
inline int32_t WrapAdd(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) + static_cast<uint32_t>(b)); }
inline int32_t WrapSub(int32_t a, int32_t b) { return static_cast<int32_t>(static_cast<uint32_t>(a) - static_cast<uint32_t>(b)); }
inline Vector2d operator+(const Vector2d& a, const Vector2d& b) { return {WrapAdd(a.x, b.x), WrapAdd(a.y, b.y)}; }
inline Vector2d operator-(const Vector2d& a, const Vector2d& b) { return {WrapSub(a.x, b.x), WrapSub(a.y, b.y)}; }
inline bool operator==(const Vector2d& a, const Vector2d& b) { return a.x == b.x && a.y == b.y; }
// Each component scaled by a 16.16 factor.
inline Vector2d Scale(const Vector2d& v, int32_t s) { return {FixMul(v.x, s), FixMul(v.y, s)}; }
inline int32_t dist8(const Vector2d& d) { return dist8(d.x, d.y); }

// Puts the module's globals into their start state before a game starts.
void __sinit_vector2d_cpp();
