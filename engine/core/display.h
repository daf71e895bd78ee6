// The display and texture settings records that almost every engine module reads.
#pragma once

#include <cstdint>

struct SBitData {
  uint32_t mask;
  int32_t shift;
  int32_t width;
};

inline constexpr uint32_t DISPLAY__NOPERSPECTIVE = 0x200;
inline constexpr uint32_t DISPLAY__SPECULARENABLE = 0x400;
inline constexpr uint32_t DISPLAY__FLATLIGHT = 0x800;
inline constexpr uint32_t DISPLAY__ENABLEFOG = 0x2000;
inline constexpr uint32_t DISPLAY__VERTEXFOG = 0x4000;
// All three set: leftover primitives are drawn nearest first.
inline constexpr uint32_t DISPLAY__NEARFIRST = 0x2000000C;

class CDisplay {
 public:
  CDisplay();
  void SetDisplay(int32_t width, int32_t height, int32_t depth);
  void SetWindow(float x, float y, float w, float h);
  void ResetWindow();
  void SetBitPattern(const SBitData& alpha, const SBitData& red, const SBitData& green, const SBitData& blue);
  void SetMaxBits();
  void SetZSpace(float scale);
  // The second segment of the depth mapping from the split's clip-space z and w (far is not used).
  void ZSetup(float far, float splitZ, float splitW);
  void SetFogSpace(float start, float end);
  void SetFogColor(uint32_t colour);
  void OutputDebugInfo() {}

  uint32_t md_Flags;
  float md_Aspect;
  int32_t md_ScreenWidth, md_ScreenHeight;
  float md_ScreenCentreX, md_ScreenCentreY;
  float md_ScaleX, md_ScaleY;
  int32_t md_ColourDepth;
  int32_t md_WindowWidth, md_WindowHeight;
  float md_WindowCentrePlusX, md_WindowCentrePlusY;
  float md_WindowCentreX, md_WindowCentreY;
  float md_WindowHalfWidth, md_WindowHalfHeight;
  // Depth mapping.
  float md_DepthScale;
  float md_SplitFraction;
  float md_NearBaseDistance;
  float md_DepthEye;
  float md_DepthSplit;
  float md_DepthFar;
  float md_LinearFactor;
  float md_ScaledEyeDepth;
  float md_SplitZ;
  float md_FarSlope;
  float md_FarOffset;
  float md_NearSlope;
  float md_NearBase;
  float md_FixedDepth;
  uint32_t md_FrameCounter;
  uint32_t md_PerFrameCounter;
  SBitData md_Alpha, md_Red, md_Green, md_Blue;
  float md_ViewScale;
  uint32_t md_FogColour;
  float md_FogColourFloats[4];
  float md_FogStart, md_FogEnd, md_FogRecip, md_FogStartSq, md_FogEndSq, md_FogRecipSq;
  float md_Kept0;
  int32_t md_Kept1, md_Kept2, md_Kept3, md_Kept4, md_SkyShadowValue;
  float md_ViewDistance;
  int32_t md_RedMask, md_GreenMask, md_BlueMask, md_ColourMask;
  int32_t md_RedTop, md_GreenTop, md_BlueTop, md_TopBits;
  float md_Fade;
  float md_Visibility[4];
  float md_GroundLift;
  // The distance between the eyes of the stereo views, and the full-screen tint box's colour.
  float md_EyeSeparation;
  uint32_t md_TintColour;
};

class CTextureSettings {
 public:
  CTextureSettings();
  int32_t GetAlphaMask() const { return 15; }
  void CalculateUVFixup();
  void OutputDebugInfo() {}

  uint32_t mFlags;
  int32_t mTexelFormat;
  float mValueA, mValueB;
  int32_t mMemoryWanted;
  int32_t mMemoryGranted;
  float mUploadFactor;
  int32_t mProcTextureBudget;
  float mUVFixup[4];
  int32_t mPixelDescription[4];
  uint32_t mRedMask, mGreenMask, mBlueMask, mAlphaMask;
};

// Bytes a texel of the engine's texel formats 0 to 5.
inline constexpr int32_t kBytesPerPixel[6] = {2, 2, 2, 4, 2, 4};

extern CDisplay gei_Display;
extern CTextureSettings gei_TextureSettings;

// The texture cache's size code of a square texture side: 256 is 0 down to 1 is 8, else -1.
int32_t ConvertSurfaceSizeToFlag(int32_t size);
