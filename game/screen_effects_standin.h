// Until the advisor's clock and the ride code's sine table land: what the screen effects call of them.
#pragma once

#include <cstdint>

namespace effects_standin {

// Pause-adjusted real time in milliseconds; tests may set it.
extern float gNow;
float RealTimePauseAdjusted();

// A sine table of 512 steps scaled by 1024.
void BMP_GenerateSinTab();
int32_t HOST_Sin(int32_t a);
int32_t HOST_Cos(int32_t a);

}  // namespace effects_standin
