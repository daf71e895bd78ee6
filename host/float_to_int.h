// Float-to-unsigned conversions with fixed answers for negative, too large and undefined values.
#pragma once

#include <cstdint>

uint32_t FloatToCell(double x);
uint32_t FloatToIntGlue(float x);
uint32_t FLY_FloatToInt(float x);
