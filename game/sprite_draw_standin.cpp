/*
 * Answers the screen sprites' questions with fixed values, such as a 128 by 128 height field; only
 * the current thing and the three option variables can change.
 */
#include "game/sprite_draw_standin.h"

#include <cstddef>
#include <vector>

#include "game/sprite_script.h"

int32_t gKidSpriteLimitStandin = 512;
int32_t gStaffSpriteLimitStandin = 512;
int32_t gModPs2CharactersStandin = 0;

namespace {
uint16_t gCurrentThing = 0;
}  // namespace

int32_t HFieldWidthStandin() { return 128; }
int32_t HFieldHeightStandin() { return 128; }
uint16_t LLCC_SystemGetPointedPeepThing() { return 0; }
void SetCurrentThingStandin(uint16_t thing) { gCurrentThing = thing; }
uint16_t CurrentThingStandin() { return gCurrentThing; }
bool ConvertedWorldStandin() { return false; }
