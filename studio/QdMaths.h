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

// The studio's plain random numbers: seed := seed x 1664525 + 1013904223, the new seed returned;
// the ranged forms take it modulo n unless n is 0.
uint32_t QdMaths_Random(uint32_t& seed);
uint32_t QdMaths_RangedRandomSlow(uint32_t& seed, uint32_t n);
uint32_t Random(uint32_t& seed);
uint32_t RangedRandomSlow(uint32_t& seed, uint32_t n);

}  // namespace wml::maths

// Min and max by reference; a tie gives the second argument.
const uint32_t& QdMaxULong(const uint32_t& a, const uint32_t& b);
const int32_t& QdMaxLong(const int32_t& a, const int32_t& b);
const uint32_t& QdMinUInt(const uint32_t& a, const uint32_t& b);
const int32_t& QdMinInt(const int32_t& a, const int32_t& b);
const float& QdMinFloat(const float& a, const float& b);

// Puts the module's globals into their start state before a game starts.
void __sinit_QdMaths_cpp();
