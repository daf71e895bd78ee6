/*
 * Keeps the engine-wide display and texture settings in two globals whose fields are read
 * directly. Setters work out dependent fields at once, so writing an input field by hand leaves
 * them stale. SetDisplay also resets the window, so SetWindow has to come after it, and SetZSpace
 * stores the scale that ZSetup multiplies in, so it too comes first.
 */
#include "engine/core/display.h"

#include <cmath>
#include <cstdint>
#include <limits>

CDisplay gei_Display;
CTextureSettings gei_TextureSettings;

namespace {

// Converting a float outside the int32_t range is undefined, hence the clamps. 2147483648.0f is
// 2^31, one past the maximum, while -2^31 itself still fits.
int32_t TruncSaturate(float v) {
  if (std::isnan(v)) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (v < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

uint32_t HighestBit(int32_t mask) {
  const uint32_t m = static_cast<uint32_t>(mask);
  // A zero mask would leave the loop below without a bit to stop at.
  if (m == 0) return 0;
  uint32_t bit = 0x80000000u;
  while (!(m & bit)) bit >>= 1;
  return bit;
}

}  // namespace

// The depth defaults equal ZSetup's results at scale 1 for splitZ 10 and splitW 20: r is 0.5, far
// slope -0.8 / -0.5 = 1.6, far offset 1 - 1.6 = -0.6, near slope 0.1 / 10 = 0.01.
CDisplay::CDisplay()
    : md_Flags(0x00410100),
      md_Aspect(0),
      md_ScreenWidth(0),
      md_ScreenHeight(0),
      md_ScreenCentreX(0),
      md_ScreenCentreY(0),
      md_ScaleX(0),
      md_ScaleY(0),
      md_ColourDepth(0),
      md_WindowWidth(0),
      md_WindowHeight(0),
      md_WindowCentrePlusX(0),
      md_WindowCentrePlusY(0),
      md_WindowCentreX(0),
      md_WindowCentreY(0),
      md_WindowHalfWidth(0),
      md_WindowHalfHeight(0),
      md_DepthScale(1.0f),
      md_SplitFraction(0.003f),
      md_NearBaseDistance(0),
      md_DepthEye(0.1f),
      md_DepthSplit(0.2f),
      md_DepthFar(1.0f),
      md_LinearFactor(0.1f),
      md_ScaledEyeDepth(0.1f),
      md_SplitZ(10.0f),
      md_FarSlope(1.6f),
      md_FarOffset(-0.6f),
      md_NearSlope(0.01f),
      md_NearBase(0.1f),
      md_FixedDepth(0),
      md_FrameCounter(0),
      md_PerFrameCounter(0),
      md_Alpha{},
      md_Red{},
      md_Green{},
      md_Blue{},
      md_ViewScale(1.5f),
      md_FogColour(0),
      md_FogColourFloats{},
      md_FogStart(0),
      md_FogEnd(0),
      md_FogRecip(0),
      md_FogStartSq(0),
      md_FogEndSq(0),
      md_FogRecipSq(0),
      md_Kept0(0.3f),
      md_Kept1(128),
      md_Kept2(32),
      md_Kept3(1),
      md_Kept4(0),
      md_SkyShadowValue(79),
      md_ViewDistance(400.0f),
      md_RedMask(0),
      md_GreenMask(0),
      md_BlueMask(0),
      md_ColourMask(0),
      md_RedTop(0),
      md_GreenTop(0),
      md_BlueTop(0),
      md_TopBits(0),
      md_Fade(0),
      md_Visibility{},
      md_GroundLift(0.5f),
      md_EyeSeparation(0),
      md_TintColour(0) {
  SetFogColor(0x40008000);
  SetFogSpace(100, 130);
}

void CDisplay::SetDisplay(int32_t width, int32_t height, int32_t depth) {
  md_ScreenWidth = width;
  md_ScreenHeight = height;
  md_ColourDepth = depth;
  md_Aspect = static_cast<float>(height) / static_cast<float>(width);
  md_ScreenCentreX = (static_cast<float>(width) - 0.999f) / 2;
  md_ScreenCentreY = (static_cast<float>(height) - 0.999f) / 2;
  md_ScaleX = 2.0f / static_cast<float>(width);
  md_ScaleY = 2.0f / static_cast<float>(height);
  ResetWindow();
}

// Takes the lower left corner and size in units where the screen spans -1 to 1, y upwards. On 640
// by 480, (0, 0, 1, 1) gives 320 by 240 pixels with left 320 and top 0: the upper right quarter.
void CDisplay::SetWindow(float x, float y, float w, float h) {
  const float width = static_cast<float>(md_ScreenWidth), height = static_cast<float>(md_ScreenHeight);
  md_WindowWidth = TruncSaturate(w * width * 0.5f);
  md_WindowHeight = TruncSaturate(h * height * 0.5f);
  md_WindowHalfWidth = (static_cast<float>(md_WindowWidth) - 0.999f) / 2;
  md_WindowHalfHeight = (static_cast<float>(md_WindowHeight) - 0.999f) / 2;
  const float left = static_cast<float>(TruncSaturate((x + 1) * width * 0.5f));
  const float top = static_cast<float>(TruncSaturate((1 - (y + h)) * height * 0.5f));
  md_WindowCentreX = md_WindowHalfWidth + left;
  md_WindowCentreY = md_WindowHalfHeight + top;
  md_WindowCentrePlusX = md_WindowCentreX + 0.24975f;
  md_WindowCentrePlusY = md_WindowCentreY + 0.24975f;
}

void CDisplay::ResetWindow() {
  md_WindowWidth = md_ScreenWidth;
  md_WindowHeight = md_ScreenHeight;
  md_WindowHalfWidth = md_ScreenCentreX;
  md_WindowHalfHeight = md_ScreenCentreY;
  md_WindowCentreX = md_ScreenCentreX;
  md_WindowCentreY = md_ScreenCentreY;
  md_WindowCentrePlusX = md_ScreenCentreX + 0.24975f;
  md_WindowCentrePlusY = md_ScreenCentreY + 0.24975f;
}

void CDisplay::SetBitPattern(const SBitData& alpha, const SBitData& red, const SBitData& green,
                             const SBitData& blue) {
  md_Alpha = alpha;
  md_Red = red;
  md_Green = green;
  md_Blue = blue;
}

// Reads the separate mask fields, which SetBitPattern does not fill, so assign them first. Masks
// 0xF800, 0x07E0 and 0x001F give 0x8000, 0x0400 and 0x0010, joined as 0x8410.
void CDisplay::SetMaxBits() {
  md_RedTop = static_cast<int32_t>(HighestBit(md_RedMask));
  md_GreenTop = static_cast<int32_t>(HighestBit(md_GreenMask));
  md_BlueTop = static_cast<int32_t>(HighestBit(md_BlueMask));
  md_TopBits = md_RedTop | md_GreenTop | md_BlueTop;
}

// Does not rescale the slopes and offsets of ZSetup; call that again afterwards.
void CDisplay::SetZSpace(float scale) {
  md_DepthScale = scale;
  md_LinearFactor = scale * (md_DepthEye - md_NearBaseDistance);
  md_ScaledEyeDepth = scale * md_DepthEye;
}

// Sets two straight lines that meet at the split. The far one, in z/w, gives s * md_DepthSplit at
// r and s * md_DepthFar at 1; the near one, in z, starts from s * md_DepthEye at 0. Neither splitZ
// nor splitW may be 0, nor r equal 1.
void CDisplay::ZSetup(float /*far*/, float splitZ, float splitW) {
  const float s = md_DepthScale;
  const float r = splitZ / splitW;
  md_SplitZ = splitZ;
  md_FarSlope = s * (md_DepthSplit - md_DepthFar) / (r - 1);
  md_FarOffset = s * (md_DepthFar - (md_DepthSplit - md_DepthFar) / (r - 1));
  md_NearSlope = s * (md_DepthSplit - md_DepthEye) / splitZ;
  md_NearBase = s * md_DepthEye;
}

void CDisplay::SetFogSpace(float start, float end) {
  md_FogStart = start;
  md_FogEnd = end;
  // An empty or reversed range gets factors of 0 instead of a division by zero; 100 to 130 gives
  // 1/30 and 1/900.
  if (end - start > 0) {
    md_FogRecip = 1.0f / (end - start);
    md_FogRecipSq = md_FogRecip * md_FogRecip;
  } else {
    md_FogRecip = 0;
    md_FogRecipSq = 0;
  }
  md_FogStartSq = start * start;
  md_FogEndSq = end * end;
}

// The floats keep the 0 to 255 scale, low byte first and then from the top byte down: 0x40008000
// becomes 0, 64, 0, 128.
void CDisplay::SetFogColor(uint32_t colour) {
  md_FogColour = colour;
  md_FogColourFloats[0] = static_cast<float>(colour & 0xFF);
  md_FogColourFloats[1] = static_cast<float>(colour >> 24);
  md_FogColourFloats[2] = static_cast<float>((colour >> 16) & 0xFF);
  md_FogColourFloats[3] = static_cast<float>((colour >> 8) & 0xFF);
}

CTextureSettings::CTextureSettings()
    : mFlags(0x17A),
      mTexelFormat(4),
      mValueA(1.5f),
      mValueB(0.8f),
      mMemoryWanted(0),
      mMemoryGranted(0),
      mUploadFactor(0.5f),
      mProcTextureBudget(2500),
      mUVFixup{-1, -1, 0, 0},
      mPixelDescription{32, 65, 0, 16},
      mRedMask(0xF000),
      mGreenMask(0x0F00),
      mBlueMask(0x00F0),
      mAlphaMask(0x000F) {}

void CTextureSettings::CalculateUVFixup() {
  for (float& v : mUVFixup) v = 0;
}

int32_t ConvertSurfaceSizeToFlag(int32_t size) {
  // side stays equal to 256 >> flag, so 64 returns 2, while 100 or 512 matches no step.
  for (int32_t flag = 0, side = 256; flag <= 8; ++flag, side >>= 1)
    if (size == side) return flag;
  return -1;
}
