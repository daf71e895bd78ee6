// 16.16 fixed-point helpers shared by the walkers' steering and the interface's geometry.
#pragma once

#include <cstdint>

// Rounded 16.16 product, saturated to the 32-bit range.
int32_t FixMul(int32_t a, int32_t b);
// Integer square root, truncated; 0 for 0.
uint32_t isqrt(uint32_t u);
