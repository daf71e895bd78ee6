// Stand-ins for the engine's first half (gamut and weather; the scene index is engine/map_who.h)
// until it is built: the smallest thing start-up needs. Each module's init makes its instance (0
// when it exists) and its close frees it.
#pragma once

#include <cstdint>

struct CGamut {};
struct CRain {
  void SetWindParameters(float x, float y) {
    mWind[0] = x;
    mWind[1] = y;
  }
  float mWind[2] = {};
};
extern CGamut* gei_Gamut;
extern CRain* gei_Rain;

int Gamut_Init();
int Gamut_Close();
int Rain_Init();
int Rain_Close();
