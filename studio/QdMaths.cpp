#include "studio/QdMaths.h"

#include <cmath>

const double gMathLibPi = 3.141592653589793;
double gQdMathsAtanScale = 1024.0 / gMathLibPi;

namespace wml::maths {

namespace {

// Truncation toward zero with the processor's answers outside the 32-bit range.
int32_t ToInt32(double value) {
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

}  // namespace wml::maths
