/*
 * Keeps the character hooks inert, with drawing reporting 1, and starts the interface 2048 units
 * wide.
 */
#include "engine/sprite_standin.h"

bool gConsoleCharactersOn = false;
bool ConsoleStandin_IsModel(const SSpriteGameData*) { return false; }
void ConsoleStandin_Pick(SSpriteGameData*) {}
void ConsoleStandin_Prepare(SSpriteGameData**, int32_t) {}
int ConsoleStandin_Draw(SSpriteGameData**, int32_t) { return 1; }

int32_t gInterfaceVirtualWidth = 2048;
