// Stand-ins for what the sprites and the splash need from modules not built yet: the
// console-character hooks (off) and the interface's virtual width.
#pragma once

#include <cstdint>

struct SSpriteGameData;

// The console-character hooks: the option is off, so nothing is claimed.
extern bool gConsoleCharactersOn;
bool ConsoleStandin_IsModel(const SSpriteGameData* sprite);
void ConsoleStandin_Pick(SSpriteGameData* sprite);
void ConsoleStandin_Prepare(SSpriteGameData** sprites, int32_t count);
int ConsoleStandin_Draw(SSpriteGameData** sprites, int32_t count);

// The interface's width in units (2048 until the game size widens it).
extern int32_t gInterfaceVirtualWidth;
