/*
 * Turns vectors into angles with atan and an offset for each quadrant, and supplies a random
 * generator whose whole state is the caller's seed, along with small min and max helpers.
 */
#include "studio/QdMaths.h"

#include <cmath>

const double gMathLibPi = 3.141592653589793;
double gQdMathsAtanScale = 1024.0 / gMathLibPi;

namespace wml::maths {

namespace {

// Truncation toward zero with the processor's answers outside the 32-bit range.
int32_t ToInt32(double value) {
  // NaN fails both comparisons below, so it is caught first.
  if (std::isnan(value)) return INT32_MIN;
  if (value >= 2147483648.0) return INT32_MAX;
  if (value <= -2147483649.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

}  // namespace

int32_t QdMaths_ArcTan(int32_t a, int32_t b) {
  const double q = static_cast<double>(a) / static_cast<double>(b);
  const double angle = std::atan(q);
  const double s = gQdMathsAtanScale;
  double result;
  // Traced by quadrant: (1, 1) gives 1024 - 256 = 768, (-1, 1) gives 1024 + 256 = 1280, (1, -1)
  // gives 256 and (-1, -1) gives 2048 - 256 = 1792. With b of 0 the quotient is infinite and atan
  // gives a quarter turn, 512.
  if (a >= 0 && b >= 0)
    result = -std::fma(s, angle, -1024.0);
  else if (a < 0 && b >= 0)
    result = std::fma(-angle, s, 1024.0);
  else if (a >= 0)
    result = -angle * s;
  else
    result = -std::fma(s, angle, -2048.0);
  return ToInt32(result);
}

uint32_t QdMaths_Random(uint32_t& seed) {
  seed = seed * 1664525u + 1013904223u;
  return seed;
}

uint32_t QdMaths_RangedRandomSlow(uint32_t& seed, uint32_t n) {
  const uint32_t r = QdMaths_Random(seed);
  // The seed advances even when n is 0. Seed 0 with n of 10 gives 1013904223 % 10 = 3.
  return n ? r % n : r;
}

uint32_t Random(uint32_t& seed) { return QdMaths_Random(seed); }

uint32_t RangedRandomSlow(uint32_t& seed, uint32_t n) { return QdMaths_RangedRandomSlow(seed, n); }

}  // namespace wml::maths

const uint32_t& QdMaxULong(const uint32_t& a, const uint32_t& b) { return b < a ? a : b; }
const int32_t& QdMaxLong(const int32_t& a, const int32_t& b) { return b < a ? a : b; }
const uint32_t& QdMinUInt(const uint32_t& a, const uint32_t& b) { return a < b ? a : b; }
const int32_t& QdMinInt(const int32_t& a, const int32_t& b) { return a < b ? a : b; }
// If either value is NaN the comparison is false and b is returned.
const float& QdMinFloat(const float& a, const float& b) { return b > a ? a : b; }

void __sinit_QdMaths_cpp() {
  gQdMathsAtanScale = 1024.0 / gMathLibPi;
}
