/*
 * Records script starts and service intervals in a fixed table of slots without running anything.
 * Spawning takes the lowest free slot from 1 up, and the other slot calls change nothing for
 * numbers outside 1 to 63.
 */
#include "game/sprites_standin.h"

namespace {
SpriteScriptStandin gSlots[64];
}

uint8_t gSpriteDrawEnabled = 1;

int32_t ESP_SpawnScript(int32_t start, int, int, int, float, float, float) {
  for (int32_t i = 1; i < 64; ++i)
    if (!gSlots[i].live) {
      gSlots[i] = SpriteScriptStandin{start, 0, true};
      return i;
    }
  // With slots 1 to 63 all live the spawn is dropped and the caller gets 0.
  return 0;
}

void SCR_KillScript(int32_t slot) {
  if (slot > 0 && slot < 64) gSlots[slot] = SpriteScriptStandin{};
}

void ESP_ForceGoto(int32_t slot, int32_t start) {
  if (slot > 0 && slot < 64 && gSlots[slot].live) gSlots[slot].start = start;
}

void SCR_SetServiceInterval(int32_t slot, int32_t interval) {
  if (slot > 0 && slot < 64 && gSlots[slot].live) gSlots[slot].interval = interval;
}

bool ESP_RURunningThis(int32_t slot, int32_t start) {
  return slot > 0 && slot < 64 && gSlots[slot].live && gSlots[slot].start == start;
}

const SpriteScriptStandin* SpriteScriptSlot(int32_t slot) {
  return slot > 0 && slot < 64 ? &gSlots[slot] : nullptr;
}
