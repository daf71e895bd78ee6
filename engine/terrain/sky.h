// The sky: up to four cloud layers on a shallow camera-centred dome scrolling with the wind, the
// horizon ring, and up to sixteen sky objects (sun, moon) drawn as billboards.
#pragma once

#include <cstdint>

#include "engine/core/maths.h"

// Declared only by name, because the sky holds and hands out pointers to texture entries and never
// looks inside one here.
class CTextureEntry;

inline constexpr int32_t SKYLAYERS = 4;
inline constexpr int32_t kSkyObjects = 16;
inline constexpr int32_t kDomeSide = 16;
inline constexpr int32_t kDomePoints = kDomeSide * kDomeSide;
inline constexpr int32_t kRingPoints = 72;
inline constexpr int32_t kRingIndexes = 288;
// A grid of 16 by 16 points has 15 x 15 = 225 cells, and two triangles a cell take six indexes:
// 225 x 6 = 1350. Raise this together with kDomeSide, or a full grid no longer fits.
inline constexpr int32_t kDomeIndexRoom = 1350;

// These values index CSky::mTextures, as GetSkyTEntry does with SKY_CLOUDS, so a new slot needs a
// longer array there.
enum : int32_t { SKY_CLOUDS = 0, SKY_COLOURS = 1, SKY_RING = 2 };

struct SSkyObject {
  CTextureEntry* texture;
  uint32_t blending;
  uint32_t passMask;  // bit 2 behind the layers, bit 1 after the ring
  float position[3];
  float size;
};

class CSky {
 public:
  CSky();
  ~CSky();
  CSky(const CSky&) = delete;
  CSky& operator=(const CSky&) = delete;

  int Init();
  void SetSpherePos(const float position[3]);
  void SetSphereRadius(float radius);
  void ResetSpherePos();
  int Load(int32_t slot, const char* name);
  int SkyLoad(const char* folder);
  int LoadAll(const char* cloud, const char* colours, const char* ring);
  void InitColors();
  int LoadAdd(CTextureEntry** handle, const char* name, const float position[3], float size, uint32_t blending,
              uint32_t passMask);
  int RemoveAdd(CTextureEntry* handle);
  // A literal 0 picks this overload, while nullptr picks the one taking a handle.
  int RemoveAdd(int32_t index);
  void SetupScrollDirection(int32_t layer, const float direction[3]);
  void SetActiveLayers(int32_t layers);
  CTextureEntry* GetSkyTEntry() const { return mTextures[SKY_CLOUDS]; }
  // The result is layer 0's scroll offset, not a place in the world. CHField::DrawSkyShadow takes
  // elements 0 and 2 as texture drift, which ties the shadows to that layer.
  const float* GetPosition() const { return mScrollOffset[0]; }
  int Close();
  void Prepare();
  int Render();
  void RenderAdd(uint32_t passMask);

  float mRing[kRingPoints][3];
  uint16_t mRingIndexes[kRingIndexes];
  float mDome[kDomePoints][3];
  uint16_t mDomeIndexes[kDomeIndexRoom];
  int32_t mDomeIndexCount = 0;
  uint32_t mColours[SKYLAYERS][kDomePoints];
  float mSpherePosition[3] = {0, 300, 0};
  float mSphereRadius = 24000;
  int32_t mGridX = 2400, mGridZ = 2400;
  float mScrollDirection[SKYLAYERS][3];
  float mScrollOffset[SKYLAYERS][3] = {};
  // The steps stand in the ratio 7:6:5:4; for example 0.19634955 x 6 / 7 = 0.1682996.
  float mTextureStep[SKYLAYERS] = {0.19634955f, 0.1682996f, 0.14024968f, 0.11219974f};
  CTextureEntry* mTextures[3] = {};
  SSkyObject mObjects[kSkyObjects] = {};
  int32_t mObjectCount = 0;
  int32_t mActiveLayers = SKYLAYERS;
  sMatrix mSkyMatrix;
  int32_t mAlphaMaskBase = -49, mAlphaMaskStep = 56;
};

extern CSky* gei_Sky;
