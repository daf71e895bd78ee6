#include "game/screen_effects_standin.h"

#include <cmath>

namespace effects_standin {

namespace {
int32_t gSin[512];
}

float gNow = 0;
float RealTimePauseAdjusted() { return gNow; }

void BMP_GenerateSinTab() {
  for (int i = 0; i < 512; ++i) gSin[i] = static_cast<int32_t>(std::lround(std::sin(i * 2 * M_PI / 512) * 1024));
}
int32_t HOST_Sin(int32_t a) { return gSin[a & 511]; }
int32_t HOST_Cos(int32_t a) { return gSin[(a + 128) & 511]; }

}  // namespace effects_standin
