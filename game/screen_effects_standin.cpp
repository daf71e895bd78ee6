/*
 * Answers the effects' clock from a plain variable, 0 until set.
 */
#include "game/screen_effects_standin.h"

namespace effects_standin {

float gNow = 0;
float RealTimePauseAdjusted() { return gNow; }

}  // namespace effects_standin
