/*
 * Keeps the mode bits and a rounding count, and reports a fixed listener at the origin.
 */
#include "game/camera_keys_standin.h"

uint32_t gCameraModeA = 0;
int32_t gCameraRoundings = 0;

int ResetCameraPosition() {
  gCameraModeA |= 0x100;
  return 1;
}

int AllowFullCameraZoomout() {
  // Toggles, so a second call clears the bit again.
  gCameraModeA ^= 0x200;
  return 1;
}

void RoundRotationToNearest90Degrees() { ++gCameraRoundings; }

void CameraListener(float position[3], float front[3], float up[3]) {
  position[0] = position[1] = position[2] = 0;
  front[0] = front[1] = 0, front[2] = 1;
  up[0] = up[2] = 0, up[1] = 1;
}
