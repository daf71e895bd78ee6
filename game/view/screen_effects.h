// Screen effect emitters (the advisor's sparkle and the button highlight: 2D particle emitters
// circling a gliding point) and the loader of a theme's scenery objects ("Scape.omp").
#pragma once

#include <cstdint>

struct EM_Effect {
  float from[2], to[2];
  float startTime, duration, speed;
  float radiusFrom[2], radiusTo[2];
  int32_t count;
  int32_t handles[5];
};
extern EM_Effect gEffects[3];

void EM_Init();
int32_t EM_SetEmitersOn(int32_t effect, int32_t n, int32_t libraryEmitter);
void EM_SetEffectTranslation(int32_t effect, int32_t immediate, float x, float y, float duration);
void EM_SetEffectOrbit(int32_t effect, int32_t immediate, float radiusX, float radiusY, float speed);
void EM_Tick();
void BTN_HighLight_On(float x, float y, float w, float h);
void BTN_HighLight_Move(float x, float y);
void BTN_HighLight_Off();
void BTN_HighLight_Kill();
// After a saved game's particles replaced the running ones: the effects let go of the emitters they
// held, and the button highlight takes back the ones it held when the game was saved, circling
// where they circled. Its handles, and their number, are what it then holds.
int32_t EM_TakeBackAfterLoad(const int32_t** handles);
void OBJECT_Load(const char* path);
