// The theme's sky objects (moons): pictures from the theme's "Sky" folder hung in the engine's sky
// when a level starts and taken down when it ends. At most four.
#pragma once

#include <cstdint>

class CTextureEntry;

inline constexpr int kMaxSkyObjects = 4;

class CSkyObjects {
 public:
  void InitSkyObjects();
  void DestroySkyObjects();

  // The engine's handle of each object, in balance order; null where no picture was added.
  CTextureEntry* mHandles[kMaxSkyObjects] = {};
};

// The balance's object count, held to the four the table and the holder have room for.
int32_t SkyObjectCount();
