// Stand-ins for the engine's first half (display object, gamut and weather; the scene
// index is engine/map_who.h) until it is built: the smallest
// thing start-up and render memory need. Each module's init makes its instance (0 when it exists)
// and its close frees it.
#pragma once

#include <cstdint>

struct GrafPort;
class CMapLinkBase;
class CTextureBase;

class CDirectDraw {
 public:
  int32_t mState = 0;  // bit 0 full screen
  int32_t mModeSetting = 0;
  int32_t mVideoMemory = 0;
  char mDescription[128] = {};
  int32_t mLastResult = 0;
};
extern CDirectDraw* gei_DDraw;
int DDraw_Init(GrafPort* window, int32_t width, int32_t height, int32_t depth, int32_t flagA, int32_t flagB);
int DDraw_Close();

struct CGamut {};
struct CRain {
  void SetWindParameters(float x, float y) {
    mWind[0] = x;
    mWind[1] = y;
  }
  float mWind[2] = {};
};
extern CGamut* gei_Gamut;
extern CRain* gei_Rain;

int Gamut_Init();
int Gamut_Close();
int Rain_Init();
int Rain_Close();

// A cache page that keeps its size and draws nothing, until the OpenGL texture object lands.
CTextureBase* NewOpenGLTexture();
