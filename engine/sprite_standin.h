// Stand-ins for what the sprites need from modules not built yet: the splash screen's step, the
// console-character hooks (off).
#pragma once

#include <cstdint>

struct SSpriteGameData;

// The start-up splash advancing one step; counts the calls.
extern int32_t gSplashStandinSteps;
void SplashStandin_Interpolate();

// The console-character hooks: the option is off, so nothing is claimed.
extern bool gConsoleCharactersOn;
bool ConsoleStandin_IsModel(const SSpriteGameData* sprite);
void ConsoleStandin_Pick(SSpriteGameData* sprite);
void ConsoleStandin_Prepare(SSpriteGameData** sprites, int32_t count);
int ConsoleStandin_Draw(SSpriteGameData** sprites, int32_t count);
