// Until the engine's sprite lists, the terrain's size,
// the cell-editing tools' pointer test, the game options and the converted worlds land: what the
// screen sprites ask of them, the least that keeps the lists and the loader whole.
#pragma once

#include <cstdint>

#include "engine/sprite_manager.h"

// Width and height of the level's height field in cells.
int32_t HFieldWidthStandin();
int32_t HFieldHeightStandin();
uint16_t LLCC_SystemGetPointedPeepThing();
void SetCurrentThingStandin(uint16_t thing);
uint16_t CurrentThingStandin();

// Sprite limits of the game options (tests may change them).
extern int32_t gKidSpriteLimitStandin;
extern int32_t gStaffSpriteLimitStandin;
// Converted sibling-game worlds are never current until their extras land.
bool ConvertedWorldStandin();
// The console-character hook of the content overlays: off.
extern int32_t gModPs2CharactersStandin;
