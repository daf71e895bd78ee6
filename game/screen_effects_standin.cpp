#include "game/screen_effects_standin.h"

#include <cmath>

namespace effects_standin {

namespace {
int32_t gSin[512];
}

std::vector<SoundCall>& SoundCalls() {
  static std::vector<SoundCall> calls;
  return calls;
}

int32_t SOUND_SendEventExt(int32_t, int32_t bank, int32_t sound, int32_t x, int32_t y, int32_t z, int32_t range) {
  SoundCalls().push_back({1, bank, sound, x, y, z, range, {}});
  return static_cast<int32_t>(SoundCalls().size());
}

int32_t SOUND_SendEvent(int32_t, int32_t bank, int32_t sound, int32_t x, int32_t y, int32_t z) {
  SoundCalls().push_back({3, bank, sound, x, y, z, 0, {}});
  return static_cast<int32_t>(SoundCalls().size());
}

void SOUND_SetRect(int32_t handle, int32_t x0, int32_t z0, int32_t x1, int32_t z1) {
  if (handle >= 1 && handle <= static_cast<int32_t>(SoundCalls().size())) {
    int32_t* r = SoundCalls()[static_cast<size_t>(handle - 1)].rect;
    r[0] = x0, r[1] = z0, r[2] = x1, r[3] = z1;
  }
}

float gNow = 0;
float RealTimePauseAdjusted() { return gNow; }

void BMP_GenerateSinTab() {
  for (int i = 0; i < 512; ++i) gSin[i] = static_cast<int32_t>(std::lround(std::sin(i * 2 * M_PI / 512) * 1024));
}
int32_t HOST_Sin(int32_t a) { return gSin[a & 511]; }
int32_t HOST_Cos(int32_t a) { return gSin[(a + 128) & 511]; }

}  // namespace effects_standin
