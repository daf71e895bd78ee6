// The two halves of a level's set-up around the world's own, the level's take-down and the loading
// of the two advisor figures.
#pragma once

#include <cstdint>

#include "game/world/height_field.h"

extern uint32_t gLevelRandom;
extern float gHeightfieldXOrigin, gHeightfieldYOrigin;
extern int32_t gHeightfieldRangeExtraX, gHeightfieldRangeExtraY;

// The height field's procedural texture size for the start-up dialog's option word.
int32_t LevelTextureSize(uint32_t dialogOptions);
// "_" and up to the first three letters of the theme's name (a converted world's base theme).
void AdvisorSuffix(char* out, uint32_t size);
void LoadLevelAdvisors();
int LevelInit1();
int LevelInit2();
void LevelDeInit(bool keep);
void RestoreLevelHeightfield();
