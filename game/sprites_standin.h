// Until the sprite-script interpreter and the screen sprites land: the calls the delayed scripts
// and the world make, remembered so that tests can see them.
#pragma once

#include <cstdint>

struct SpriteScriptStandin {
  int32_t start = 0;     // the code start the slot runs from
  int32_t interval = 0;  // its service interval
  bool live = false;
};

// Slots 1 to 63 (0 is none).
int32_t ESP_SpawnScript(int32_t start, int spriteSet, int sprite, int action, float x, float y, float z);
void SCR_KillScript(int32_t slot);
void ESP_ForceGoto(int32_t slot, int32_t start);
void SCR_SetServiceInterval(int32_t slot, int32_t interval);
bool ESP_RURunningThis(int32_t slot, int32_t start);
const SpriteScriptStandin* SpriteScriptSlot(int32_t slot);

extern uint8_t gSpriteDrawEnabled;
inline void ESP_DisableSpriteDraw() { gSpriteDrawEnabled = 0; }
inline void ESP_EnableSpriteDraw() { gSpriteDrawEnabled = 1; }
