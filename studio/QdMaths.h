// Vector angles in the studio's unit: 2048 make a full turn.
#pragma once

#include <cstdint>

extern const double gMathLibPi;
// 1024 / pi, set at start-up.
extern double gQdMathsAtanScale;

namespace wml::maths {

// The angle of the vector (a, b): 0 along negative b, 512 along positive a, 1024 along positive b,
// 1536 along negative a. (0, 0) has no angle and gives INT32_MIN.
int32_t QdMaths_ArcTan(int32_t a, int32_t b);

}  // namespace wml::maths
