// The map-link interface of everything linked into the map cells, and the engine's lights.
#pragma once

#include <cstdint>

inline constexpr int32_t MAPLINK_LIGHT = 1, MAPLINK_MESH = 2, MAPLINK_SPRITELIST = 3, MAPLINK_PARTICLE = 4;

class CMapLinkBase {
 public:
  virtual ~CMapLinkBase() {}
  virtual int32_t Prepare() = 0;
  virtual int32_t GetLinkType() = 0;
  virtual void* GetData() = 0;
};

inline constexpr uint32_t LIGHT_KINDMASK = 0xF, LIGHT_PARALLEL = 2, LIGHT_POINT = 4, LIGHT_DISABLED = 0x10000000;

class CLight : public virtual CMapLinkBase {
 public:
  CLight();
  ~CLight() override {}
  void SetColor(float alpha, float red, float green, float blue);
  void SetNormal(float x, float y, float z);
  int32_t Prepare() override;
  int32_t GetLinkType() override { return MAPLINK_LIGHT; }
  void* GetData() override;

  float mColour[4];  // alpha, red, green, blue
  float mPosition[3];
  float mLocalPosition[3];
  float mDirection[3];
  float mLocalDirection[3];
  float mRadius[3];  // r, r squared, 1 / r squared
  uint32_t mFlags;
  uint32_t mPackedColour;  // 0xRRGGBBAA
  CLight* mNext;
};

class CLightParallel : public CLight {
 public:
  CLightParallel();
};

class CLightPoint : public CLight {
 public:
  CLightPoint();
};

// The frame's enabled lights, collected by Prepare.
extern CLight* gev_LightChain;
