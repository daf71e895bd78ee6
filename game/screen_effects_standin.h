// Until the advisor's clock lands: what the screen effects call of it.
#pragma once

#include <cstdint>

namespace effects_standin {

// Pause-adjusted real time in milliseconds; tests may set it.
extern float gNow;
float RealTimePauseAdjusted();

}  // namespace effects_standin
