// Lights: packed colours, the light chain and what each kind hands the renderer.
#include "engine/core/light.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/display.h"
#include "engine/core/system.h"

namespace {

TEST(Light, PackedColours) {
  struct Case {
    float a, r, g, b;
    uint32_t packed;
  };
  // The packed word holds red in the top byte, then green, blue and alpha. Channels are scaled by
  // 255 and truncated: 0.5 gives 127.5, stored as 0x7F, and alpha 0.2 gives 0x33. Not a number
  // packs as 0 and 1e30 as 0xFF, while mColour keeps the unclamped value.
  const Case cases[] = {
      {1, 1, 1, 1, 0xFFFFFFFF},
      {0, 1, 0.5f, 0, 0xFF7F0000},
      {0.2f, 0, 0, 1, 0x0000FF33},
      {NAN, 1e30f, 0, 0, 0xFF000000},
  };
  for (const Case& c : cases) {
    CLightParallel light;
    light.SetColor(c.a, c.r, c.g, c.b);
    EXPECT_EQ(light.mPackedColour, c.packed) << std::hex << c.packed;
    EXPECT_EQ(light.mColour[1], c.r);
  }
}

TEST(Light, ChainKindsAndChanges) {
  gev_LightChain = nullptr;
  gei_System.ms_Flags &= ~SYSTEM_LIGHTSCHANGED;
  gei_Display.md_FrameCounter = 12;
  CLightParallel parallel;
  CLightPoint point;
  CLight plain;
  parallel.SetNormal(0, -1, 0);
  EXPECT_TRUE(gei_System.ms_Flags & SYSTEM_LIGHTSCHANGED);
  EXPECT_EQ(gei_System.ms_LightsFrame, 12);
  EXPECT_EQ(parallel.mDirection[1], -1);

  EXPECT_EQ(parallel.GetLinkType(), MAPLINK_LIGHT);
  EXPECT_EQ(parallel.GetData(), static_cast<void*>(parallel.mLocalDirection));
  EXPECT_EQ(point.GetData(), nullptr);
  EXPECT_EQ(plain.GetData(), nullptr);
  EXPECT_EQ(plain.mFlags, 0u);
  // The three entries are the radius, its square and the reciprocal of the square: 100, 10000 and
  // 0.0001.
  EXPECT_EQ(point.mRadius[0], 100);
  EXPECT_EQ(point.mRadius[1], 10000);
  EXPECT_FLOAT_EQ(point.mRadius[2], 0.0001f);

  // A disabled light keeps out of the chain; the enabled ones go on its front.
  point.mFlags |= LIGHT_DISABLED;
  CMapLinkBase* links[] = {&parallel, &point, &plain};
  // Preparing a disabled light still returns 1. Since each enabled light goes on the front, plain
  // ends up ahead of parallel.
  for (CMapLinkBase* link : links) EXPECT_EQ(link->Prepare(), 1);
  EXPECT_EQ(gev_LightChain, &plain);
  EXPECT_EQ(plain.mNext, &parallel);
  EXPECT_EQ(parallel.mNext, nullptr);
  // The chain points at lights local to this test, so it is emptied before they go out of scope.
  gev_LightChain = nullptr;
  gei_Display.md_FrameCounter = 0;
  gei_System.ms_Flags &= ~SYSTEM_LIGHTSCHANGED;
}

}  // namespace
