// Stand-ins for what the sprites and the splash need from modules not built
// yet: the console-character hooks (off) and the imported worlds'
// tunnel floor (off).
#pragma once

#include <cstdint>

struct SSpriteGameData;

// The console-character hooks: the option is off, so nothing is claimed.
extern bool gConsoleCharactersOn;
bool ConsoleStandin_IsModel(const SSpriteGameData* sprite);
void ConsoleStandin_Pick(SSpriteGameData* sprite);
void ConsoleStandin_Prepare(SSpriteGameData** sprites, int32_t count);
int ConsoleStandin_Draw(SSpriteGameData** sprites, int32_t count);

// An imported world's tunnel floor: the floor's height array and the function that tells a cell's
// floor mode (30: the floor lies under the tunnel top). Both none: no tunnel floor.
namespace kvl {
extern const float* gBkwFloorHeights;
extern int32_t (*gBkwFloorMode)(int32_t cellX, int32_t cellZ);
}  // namespace kvl
