// The advisor's 3D models: up to four animated models drawn in interface space at a fixed place on
// the screen, each lit by a light of its own, loaded, animated, dressed and removed here for the
// speech layer.
#pragma once

#include <cstdint>

#include "engine/core/light.h"
#include "engine/core/maths.h"

struct tag_sRideAnimSet;

struct sAdvisorStore {
  sAdvisorStore();
  tag_sRideAnimSet* templateSet = nullptr;
  tag_sRideAnimSet* instance = nullptr;
  sMatrix matrix;
  CLight light;
};
inline constexpr int kAdvisorModels = 4;
extern sAdvisorStore gAdvisorStore[kAdvisorModels];
// The interface unit width each model was last scaled with (0 until loaded).
extern int16_t gAdvisorUnitWidth[kAdvisorModels];

void LoadAdvisor(const char* dataFolder, const char* textureFolder, const char* suffix, int32_t index);
void DestroyAdvisor(int32_t index);
void TickAdvisor(int32_t index);
// Ms until the animation ends; 1000 without a model.
int StartAdvisorAnimation(int32_t animation, int32_t index);
void DisableAdvisorDisplay(int32_t index);
void EnableAdvisorAccessory(int32_t id, int32_t index);
void DisableAdvisorAccessory(int32_t id, int32_t index);
tag_sRideAnimSet* GetAdvisorRideAnim(int32_t index);
void PortAdvisorFollowUnits();
