/*
 * The pylon lookup finds nothing, and its null list reads as 0.
 */
#include "game/camera_neighbours_standin.h"


const uint32_t* GetPylonFromBraceMesh(uint32_t, int32_t* count) {
  if (count) *count = 0;
  return nullptr;
}
uint32_t GetNthBraceMesh(const uint32_t* braces, int32_t n) { return braces ? braces[n] : 0; }
