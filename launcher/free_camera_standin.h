// Stand-in for the game shell's free-camera input hooks, until the free camera lands.
#pragma once

#include <cstdint>

void PortFreeHookTableKey(int key, bool down);
bool PortFreeHookWheel(float x, float y, bool precise, uint16_t modifiers, uint64_t ms);
int PortFreeHookDragStart(int button, uint16_t modifiers);
void PortFreeHookDragMove(float dx, float dy);
bool PortFreeHookDragGoing();
void PortFreeHookDragEnd();
void PortFreeHookPinch(float scale);
void PortFreeHookPadAxis(int axis, int16_t value);
void PortFreeHookPadButton(int button, bool down);
void PortFreeHookPadGone();
