// 16.16 fixed-point helpers shared by the walkers' steering and the interface's geometry. Every
// walker's step runs through them many times a turn, so they are defined here, where the compiler
// can fold them into their callers.
#pragma once

#include <cmath>
#include <cstdint>
#include <limits>

// Rounded 16.16 product, saturated to the 32-bit range.
inline int32_t FixMul(int32_t a, int32_t b) {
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

// Integer square root, truncated; 0 for 0.
inline uint32_t isqrt(uint32_t u) {
  if (u == 0) return 0;
  return static_cast<uint32_t>(std::sqrt(static_cast<double>(u)));
}
