// Until the sound layer, the advisor's clock and the ride code's sine table land: what the screen
// effects and the scenery loader call of them. Calls are remembered so that tests can see them.
#pragma once

#include <cstdint>
#include <vector>

namespace effects_standin {

struct SoundCall {
  int32_t kind;  // 1 ambient sound, 3 sound area
  int32_t bank, sound;
  int32_t x, y, z, range;
  int32_t rect[4];
};
std::vector<SoundCall>& SoundCalls();
int32_t SOUND_SendEventExt(int32_t flags, int32_t bank, int32_t sound, int32_t x, int32_t y, int32_t z, int32_t range);
int32_t SOUND_SendEvent(int32_t flags, int32_t bank, int32_t sound, int32_t x, int32_t y, int32_t z);
void SOUND_SetRect(int32_t handle, int32_t x0, int32_t z0, int32_t x1, int32_t z1);

// Pause-adjusted real time in milliseconds; tests may set it.
extern float gNow;
float RealTimePauseAdjusted();

// A sine table of 512 steps scaled by 1024.
void BMP_GenerateSinTab();
int32_t HOST_Sin(int32_t a);
int32_t HOST_Cos(int32_t a);

}  // namespace effects_standin
