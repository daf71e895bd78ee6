// The cell-editing tools' globals that the map and track cells read and write, until the tools land.
#pragma once

#include <cstdint>

#include "game/world/cell_base.h"

extern int32_t gLLCC4858;  // the last cell of a track line
extern int32_t gTrackNbrOn485C;  // the first cell of a track line
extern int32_t gLLCCE288;  // the previous track link step, 128 for none
extern int32_t gLLCCE28C;
extern uint16_t gLLCCDB68;  // the ride being edited
extern int32_t gTrackCostFree;
extern int32_t gHoardingLeft;
extern int32_t gHoardingRight;
extern int32_t gHoardingTop;
extern int32_t gHoardingBottom;
extern CCellBase::CELL_IndexType gLLCC4840;  // the last tile data a track cell took
extern CCellBase::CELL_IndexType gLLCC4824;  // the last tile data a map cell gave the terrain
