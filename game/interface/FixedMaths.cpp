/*
 * Multiplies 16.16 numbers through a 64-bit product clamped to 32 bits, and takes square roots
 * through a double, which holds every uint32_t exactly before the result is truncated.
 */
#include "game/interface/FixedMaths.h"

#include <cmath>
#include <limits>

int32_t FixMul(int32_t a, int32_t b) {
  int64_t p = int64_t{a} * int64_t{b};
  int64_t r;
  if (p >= 0) {
    r = (p + 0x8000) >> 16;
    if (r > std::numeric_limits<int32_t>::max()) r = std::numeric_limits<int32_t>::max();
  } else {
    r = (p - 0x8000) >> 16;
    if (r < std::numeric_limits<int32_t>::min()) r = std::numeric_limits<int32_t>::min();
  }
  return static_cast<int32_t>(r);
}

uint32_t isqrt(uint32_t u) {
  if (u == 0) return 0;
  return static_cast<uint32_t>(std::sqrt(static_cast<double>(u)));
}
