/*
 * Ignores the free camera's key, wheel, drag, pinch and pad input; the hooks that answer report
 * false or 0, so no drag ever starts.
 */
#include "launcher/free_camera_standin.h"

void PortFreeHookTableKey(int, bool) {}
bool PortFreeHookWheel(float, float, bool, uint16_t, uint64_t) { return false; }
int PortFreeHookDragStart(int, uint16_t) { return 0; }
void PortFreeHookDragMove(float, float) {}
bool PortFreeHookDragGoing() { return false; }
void PortFreeHookDragEnd() {}
void PortFreeHookPinch(float) {}
void PortFreeHookPadAxis(int, int16_t) {}
void PortFreeHookPadButton(int, bool) {}
void PortFreeHookPadGone() {}
