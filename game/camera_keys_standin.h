// Until the park camera lands: the camera calls the key actions, the player settings and the park
// frame's listener make.
#pragma once

#include <cstdint>

// The camera's mode bits these calls change: 0x100 reset the view next frame, 0x200 wide zoom.
extern uint32_t gCameraModeA;
// Times the target yaw was rounded to a right angle.
extern int32_t gCameraRoundings;

int ResetCameraPosition();
int AllowFullCameraZoomout();
void RoundRotationToNearest90Degrees();
// Where the park's listener stands and how it faces: at the camera (first person) or halfway to the
// point it looks at, with the camera matrix's third and second rows as front and up.
void CameraListener(float position[3], float front[3], float up[3]);
