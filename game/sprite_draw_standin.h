// Until the engine's sprite lists, the economy's host sprite records, the terrain's size,
// the cell-editing tools' pointer test, the game options and the converted worlds land: what the
// screen sprites ask of them, the least that keeps the lists and the loader whole.
#pragma once

#include <cstdint>

#include "engine/sprite_manager.h"

struct tagSCRIPT;

// The engine-side record a script's sprite is drawn from.
struct HostSpriteStandin {
  uint8_t state[40];
  int64_t frame;
  float scale, rotation;
  uint32_t word268;
  uint16_t firstFrame;
  const void* pictureFile;
  SSpriteGameData sprite;  // what the engine's sprite lists hold
};
HostSpriteStandin* ESP_ScriptHostSprite(const tagSCRIPT& script);
bool ESP_IsScriptHostSprite(const tagSCRIPT& script, const void* sprite);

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
