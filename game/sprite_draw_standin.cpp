#include "game/sprite_draw_standin.h"

#include <cstddef>
#include <vector>

#include "game/sprite_script.h"

int32_t gKidSpriteLimitStandin = 512;
int32_t gStaffSpriteLimitStandin = 512;
int32_t gModPs2CharactersStandin = 0;

namespace {
std::vector<HostSpriteStandin> gHostSprites;
uint16_t gCurrentThing = 0;
}  // namespace

HostSpriteStandin* ESP_ScriptHostSprite(const tagSCRIPT& script) {
  if (script.slot <= 0) return nullptr;
  // Grows only when a higher slot first draws, never per frame.
  if (static_cast<size_t>(script.slot) >= gHostSprites.size()) gHostSprites.resize(static_cast<size_t>(script.slot) + 64);
  return &gHostSprites[static_cast<size_t>(script.slot)];
}
bool ESP_IsScriptHostSprite(const tagSCRIPT& script, const void* sprite) {
  if (script.slot <= 0 || static_cast<size_t>(script.slot) >= gHostSprites.size()) return false;
  const HostSpriteStandin& host = gHostSprites[static_cast<size_t>(script.slot)];
  return sprite == &host || sprite == &host.sprite;
}

int32_t HFieldWidthStandin() { return 128; }
int32_t HFieldHeightStandin() { return 128; }
uint16_t LLCC_SystemGetPointedPeepThing() { return 0; }
void SetCurrentThingStandin(uint16_t thing) { gCurrentThing = thing; }
uint16_t CurrentThingStandin() { return gCurrentThing; }
bool ConvertedWorldStandin() { return false; }
