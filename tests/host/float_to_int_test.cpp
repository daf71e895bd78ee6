/*
 * Checks three conversions to uint32_t at the edges of the range, where a plain C++ cast would be
 * undefined: fractions are cut off, minus infinity gives 0, and NaN or anything listed from 2^32
 * up gives 0xFFFFFFFF.
 */
#include "host/float_to_int.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

TEST(FloatToInt, DoubleBoundaries) {
  struct Row {
    double x;
    uint32_t expected;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Row rows[] = {
      {-0.5, 0},
      {-0.0, 0},
      {0.99, 0},
      {1.5, 1},
      {2147483647.9, 2147483647u},
      {2147483648.0, 0x80000000u},
      {3000000000.7, 3000000000u},
      {4294967295.0, 0xFFFFFFFFu},
      {4294967296.0, 0xFFFFFFFFu},
      {std::nan(""), 0xFFFFFFFFu},
      {inf, 0xFFFFFFFFu},
      {-inf, 0},
  };
  for (const Row& r : rows) EXPECT_EQ(FloatToCell(r.x), r.expected) << r.x;
}

TEST(FloatToInt, FloatBoundaries) {
  struct Row {
    float x;
    uint32_t expected;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Floats just below 2^32 are 256 apart, so 4294967040 (2^32 - 256, 0xFFFFFF00) is the largest
  // that still converts exactly.
  const Row rows[] = {
      {-0.5f, 0},        {1.5f, 1},           {2147483648.0f, 0x80000000u}, {4294967040.0f, 0xFFFFFF00u},
      {4294967296.0f, 0xFFFFFFFFu}, {std::nanf(""), 0xFFFFFFFFu}, {inf, 0xFFFFFFFFu},    {-inf, 0},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(FloatToIntGlue(r.x), r.expected) << r.x;
    EXPECT_EQ(FLY_FloatToInt(r.x), r.expected) << r.x;
  }
}

}  // namespace
