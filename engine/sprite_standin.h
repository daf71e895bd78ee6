// Stand-ins for what the sprites need from modules not built yet: the splash screen's step, the
// console-character hooks (off), and the light sources' shadow matrices (no lights).
#pragma once

#include <cstdint>

struct SSpriteGameData;
class CMatrix;

// The start-up splash advancing one step; counts the calls.
extern int32_t gSplashStandinSteps;
void SplashStandin_Interpolate();

// The console-character hooks: the option is off, so nothing is claimed.
extern bool gConsoleCharactersOn;
bool ConsoleStandin_IsModel(const SSpriteGameData* sprite);
void ConsoleStandin_Pick(SSpriteGameData* sprite);
void ConsoleStandin_Prepare(SSpriteGameData** sprites, int32_t count);
int ConsoleStandin_Draw(SSpriteGameData** sprites, int32_t count);

// The shadow lights: each gives a matrix that flattens along the light, its side and up vectors and
// its strength (0 to 127). Tests add lights; none by default.
struct SShadowLightStandin {
  float matrix[16];
  float direction[3];
  int32_t strength;
};
inline constexpr int32_t kShadowLightsStandin = 4;
extern SShadowLightStandin gShadowLightsStandin[kShadowLightsStandin];
extern int32_t gShadowLightCountStandin;
