// Vertex lighting and vertex fog: ambient, parallel and point lights, saturation, the colour mask
// and the fog amounts.
#include "engine/draw/light_manager.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/display.h"

namespace {

// Each case starts the light manager, chains lights that live on its own stack, calls Prepare to
// bring them into a node's space and then reads single vertex colours through Colour. SetUp and
// TearDown also check that a second start or close returns 0.
class LightManagerTest : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(LightManager_Init(), 1);
    EXPECT_EQ(LightManager_Init(), 0);
    gev_LightChain = nullptr;
    gei_Display.md_Flags = 0;
  }
  void TearDown() override {
    // The chain still points at lights from the finished test's stack, so it is emptied before the
    // manager closes.
    gev_LightChain = nullptr;
    EXPECT_EQ(LightManager_Close(), 1);
    EXPECT_EQ(LightManager_Close(), 0);
  }
  uint32_t Colour(_D3DVECTOR normal, SVertex at = {0, 0, 0, 1}) {
    uint32_t colour = 0;
    gei_LightManager->CalcIntensities(&colour, &normal, &at, 1);
    return colour;
  }
  // Must come after the lights are set up and before Colour, because it works out their directions
  // and positions relative to the node. Without a node it uses the identity.
  void Prepare(CMatrix* node = nullptr) {
    CMatrix identity;
    SetMatrixIdentity(&identity);
    gei_LightManager->PrepareLighting(node ? node : &identity, nullptr);
  }
};

TEST_F(LightManagerTest, AmbientParallelAndMask) {
  EXPECT_EQ(Colour({0, 1, 0}), 0x262626FFu);  // 0.15 x 255 = 38.25 -> 0x26

  CLightParallel sun;
  sun.mColour[0] = sun.mColour[1] = sun.mColour[2] = sun.mColour[3] = 1;
  sun.mDirection[1] = -1;  // shining straight down onto an upward normal
  CLightParallel off = sun;
  off.mFlags |= LIGHT_DISABLED;
  CLight* lights[] = {&off, &sun, nullptr};
  // The list ends at the null pointer. The disabled light is left out, so the chain holds the sun
  // alone.
  gei_LightManager->AddLights(lights);
  EXPECT_EQ(gev_LightChain, &sun);
  EXPECT_EQ(sun.mNext, nullptr);
  Prepare();
  EXPECT_EQ(Colour({0, 1, 0}), 0xFFFFFFFFu);
  EXPECT_EQ(Colour({0, -1, 0}), 0x262626FFu);  // lit from behind: nothing added

  gei_LightManager->md_ColourMask = 0xFF0000FF;
  EXPECT_EQ(Colour({0, 1, 0}), 0xFF0000FFu);
  gei_Display.md_Flags = 0x800u;
  EXPECT_EQ(Colour({0, 1, 0}), 0xFF0000FFu);
}

TEST_F(LightManagerTest, PointLightReachAndTheNodeSpace) {
  CLightPoint lamp;
  lamp.mColour[0] = lamp.mColour[1] = lamp.mColour[2] = lamp.mColour[3] = 1;
  lamp.mRadius[1] = 100;  // reach R
  lamp.mRadius[2] = 0.01f;  // falloff K
  lamp.mPosition[0] = 10;
  // This light does not go through AddLights; its own Prepare is called instead, ahead of the
  // node's.
  lamp.Prepare();
  // The node stands at x = 10, so the light is at its origin.
  CMatrix node;
  SetMatrixIdentity(&node);
  node.m[12] = 10;
  Prepare(&node);
  EXPECT_FLOAT_EQ(lamp.mLocalPosition[0], 0);
  EXPECT_EQ(Colour({0, 1, 0}, {5, 5, 0, 1}), 0xA5A5A5FFu);  // s = 50: adds 0.5 -> 0.65 x 255 = 165
  // s is the squared distance, 5 x 5 + 5 x 5 = 50 above, so a reach of 100 ends ten units from the
  // light.
  EXPECT_EQ(Colour({0, 1, 0}, {10, 0, 0, 1}), 0x262626FFu);  // s = 100: nothing
}

TEST_F(LightManagerTest, ALightWithoutDirectionAddsNothing) {
  CLightParallel flat;
  flat.mColour[1] = 1;
  flat.Prepare();
  Prepare();
  // Normalising a zero vector could give NaN, which would fail this comparison and spoil the
  // colour.
  EXPECT_FLOAT_EQ(flat.mLocalDirection[0] + flat.mLocalDirection[1] + flat.mLocalDirection[2], 0);
  EXPECT_EQ(Colour({0, 1, 0}), 0x262626FFu);
}

TEST_F(LightManagerTest, PackingSaturates) {
  struct Case {
    float value;
    uint32_t level;
  } cases[] = {{0.5f, 127}, {1.0f, 255}, {1.01f, 255}, {-0.2f, 0}, {NAN, 0}, {1e30f, 255}, {0.999f, 254}};
  for (const Case& c : cases) EXPECT_EQ(LightLevel(c.value), c.level) << c.value;
}

TEST_F(LightManagerTest, VertexFogAmounts) {
  gei_Display.SetFogSpace(100, 200);
  gei_Display.SetFogColor(0x11223300);
  struct Case {
    float z;
    uint32_t fog;
    bool fogged;
  } cases[] = {{150, 0x1122337F, true}, {250, 0x112233FF, true}, {50, 0, false}, {100, 0, false}};
  for (const Case& c : cases) {
    SFVF_TLCTEX v{};
    v.z = c.z;
    // The preset value shows that the fog word is written even for vertices without fog, where it
    // becomes 0 and the call returns false.
    v.fog = 0xDEADBEEF;
    EXPECT_EQ(gei_LightManager->CalcVertexFogIntensities(&v, 1, sizeof v), c.fogged) << c.z;
    // The amount replaces the low byte of the fog colour: (150 - 100) / (200 - 100) = 0.5 gives
    // 0x7F, and beyond the end it stays at 0xFF.
    EXPECT_EQ(v.fog, c.fog) << c.z;
  }
  gei_Display.SetFogSpace(100, 130);
  gei_Display.SetFogColor(0x40008000);
}

}  // namespace
