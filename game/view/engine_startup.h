// The 3D engine's start-up for the game and its close: graphics options from the player settings,
// an options balance file or the start-up dialog's words, the game window and its OpenGL context,
// the engine's file and host callbacks, and the engine's modules.
#pragma once

#include <cstdint>

// The start-up dialog's option word and texture memory in MiB (0: the engine's default).
extern uint32_t gKVDialogOptions;
extern int32_t gKVDialogTextureMegabytes;
// Set when the graphics card holds little texture memory and there were no saved settings.
extern int32_t gSmallTexturesOnly;

int EngineStartup();
int EngineStartup_SettingsFile();
int EngineStartup_OptionsFile(uint32_t flags);
void EngineStartup_SetOptions();
void EngineStartup_Dialog();
int EngineStartup_Final(int32_t colourBits, int32_t videoCard, int32_t fullScreen, int32_t textureCacheFlags);
void MacLoadDebugSettings();
void EngineCloseDown();

// Takes every record off the engine's error stack; the code of the last one of type 3 taken off
// (the earliest pushed), 0 when none.
uint32_t EngineLastErrorCode();
// The engine display's size in pixels.
void EngineDisplaySize(int32_t& width, int32_t& height);
