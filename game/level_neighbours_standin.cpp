/*
 * Gives fixed answers: no head sprite, and a height field of 128 by 128 from cell 0, 0.
 */
#include "game/level_neighbours_standin.h"

std::vector<std::string> gLevelNeighbourCalls;
int32_t gLLCCHoverX = 0, gLLCCHoverY = 0, gLLCCEditMode = 0;

int32_t PersonHeadSpriteStandin(int32_t) { return 0; }
uint32_t gRideHeadSpawnStandin = 0;
void WorldHeightfieldExtent(int32_t& x, int32_t& y, int32_t& width, int32_t& height) {
  x = y = 0;
  width = height = 128;
}
