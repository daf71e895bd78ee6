// The engine's bridge to the game's particle system, the scene's shadow light sources, and the
// simple sprite system the 2D map panel places its markers with.
#pragma once

#include <cstdint>

#include "engine/core/light.h"
#include "engine/scene/sprite_manager.h"

inline constexpr int32_t kParticleEmitters = 120;

// One particle of a drawing list (32 bytes), as the game's particle system builds it. Its picture is
// a sprite frame: the frame's texture entry and its width-to-height factor draw it.
struct SParticle {
  int32_t x, y, z;  // 1/1024 units
  uint32_t colour;
  const SSpriteEngineData* frame;  // null or all ones: untextured
  uint16_t size;                   // 1/1024 units
  uint16_t turn;                   // angle = turn / 65536 of a turn
  uint32_t flags;
};
static_assert(sizeof(SParticle) == 32);
// The frame word of an untextured particle.
inline const SSpriteEngineData* UntexturedParticle() {
  return reinterpret_cast<const SSpriteEngineData*>(~uintptr_t{0});
}

class CParticle : public virtual CMapLinkBase {
 public:
  ~CParticle() override = default;
  int32_t Prepare() override;
  int32_t GetLinkType() override { return 4; }
  void* GetData() override { return nullptr; }
  int PlotParticles();

  uint64_t mStamp = ~uint64_t{0};
  uint8_t mClip[kParticleEmitters] = {};
  // The game's particle system.
  int32_t (*mCount)(int32_t emitter) = nullptr;
  void (*mBoundingBox)(int32_t emitter, int32_t minimum[3], int32_t maximum[3]) = nullptr;
  // A list of as many particles as the emitter's count, or null.
  SParticle* (*mBuildList)(int32_t emitter) = nullptr;
  void (*mFreeList)(SParticle* list) = nullptr;
  int (*mStart)() = nullptr;
  int (*mClose)() = nullptr;
  int (*mLoadLibrary)(const char* name) = nullptr;
};
extern CParticle* gei_Particle;
int Particle_Init();
int Particle_Close();

class CShadow {
 public:
  static constexpr int32_t kLights = 4;
  void ResetLightSources() { mCount = mIndex = 0; }
  int AddLightSource(float x, float y, float z);
  const float* GetFirstShadowMatrix();
  const float* GetNextShadowMatrix();

  float mScratch[16] = {};
  float mMatrices[kLights][16] = {{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                  {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                  {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1},
                                  {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}};
  float mSide[kLights][3] = {};
  float mDirection[kLights][3] = {};
  float mHeading[kLights] = {};
  uint32_t mStrength[kLights] = {};
  int32_t mCount = 0;
  int32_t mIndex = 0;
};
extern CShadow gShadow;
extern float gUpVector[3];
extern float gShadowHeadingReference[2];

class CEZSprite {
 public:
  CEZSprite() = default;
  ~CEZSprite() { Close(); }
  CEZSprite(const CEZSprite&) = delete;
  CEZSprite& operator=(const CEZSprite&) = delete;

  int Init(int32_t instanceCapacity, int32_t spriteCapacity);
  int Enable();
  int Disable();
  // Null when the sprite capacity is reached or the picture cannot be loaded.
  SSpriteEngineData* LoadSprite(const char* name);
  int DeleteSprite(SSpriteEngineData* sprite);
  // Null when the instance capacity is reached.
  SSpriteGameData* CreateSpriteInstance(SSpriteEngineData* sprite);
  void SetSpritePosition(SSpriteGameData* instance, float x, float y, float z);
  SSpriteGameData* GetSpriteDetails(SSpriteGameData* instance) { return instance; }
  int DeleteSpriteInstance(SSpriteGameData* instance);
  int Close();

  uint32_t mFlags = 0;
  CSpriteList* mList = nullptr;
  SSpriteGameData** mInstances = nullptr;
  SSpriteEngineData** mSprites = nullptr;
  int32_t mInstanceCapacity = 0, mSpriteCapacity = 0;
  int32_t mSpriteCount = 0, mInstanceCount = 0;
};
extern CEZSprite gei_EZSprite;
