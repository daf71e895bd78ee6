// Stand-in for the 3D engine's start-up and frame ticks until the engine lands: it opens the game
// window through the platform layer, runs the after-culling pass when it renders, and presents.
#pragma once

#include <cstdint>

// 1 when the window and its renderer are up; 0 with exit error 4 (no game window).
int EngineStartup();
// The scene render: clears the picture and runs the after-culling callback.
void EngineTick2();
// The screen flip.
void EngineTick3();
void EngineCloseDown();
void EngineSetAfterCullCallback(void (*callback)());
void (*EngineAfterCullCallback())();
// The code of the last engine error record of type 3; 0 when none.
uint32_t EngineLastErrorCode();
// The engine's file test, through the studio files until the engine's file callbacks are installed.
int StandinCheckFileExists(const char* name);
// The engine display's size in pixels.
void EngineDisplaySize(int32_t& width, int32_t& height);
// Passes presented since start-up.
uint32_t EnginePresents();
