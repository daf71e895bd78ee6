#include "game/world/map_tools_standin.h"

int32_t gLLCC4858 = 0;
int32_t gTrackNbrOn485C = 0;
int32_t gLLCCE288 = 128;
int32_t gLLCCE28C = 128;
uint16_t gLLCCDB68 = 0;
int32_t gTrackCostFree = 0;
int32_t gHoardingLeft = 0;
int32_t gHoardingRight = 0;
int32_t gHoardingTop = 0;
int32_t gHoardingBottom = 0;
CCellBase::CELL_IndexType gLLCC4840 = {};
CCellBase::CELL_IndexType gLLCC4824 = {};
