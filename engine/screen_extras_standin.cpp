/*
 * Defines character hooks that claim no sprite, with drawing reporting 1, and leaves the tunnel
 * floor's heights and mode function null.
 */
#include "engine/screen_extras_standin.h"

bool gConsoleCharactersOn = false;
bool ConsoleStandin_IsModel(const SSpriteGameData*) { return false; }
void ConsoleStandin_Pick(SSpriteGameData*) {}
void ConsoleStandin_Prepare(SSpriteGameData**, int32_t) {}
int ConsoleStandin_Draw(SSpriteGameData**, int32_t) { return 1; }

namespace kvl {
const float* gBkwFloorHeights = nullptr;
int32_t (*gBkwFloorMode)(int32_t, int32_t) = nullptr;
}  // namespace kvl
