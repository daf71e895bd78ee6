// Weather: the fall and its clock, bolts held for a 31 ms step, bolt colours and branching, the
// flash, drop shading and the settings' limits.
#include "engine/terrain/rain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/engine_util.h"
#include "host/kells_core.h"
#include "host/msl.h"
#include "launcher/launcher_settings.h"
#include "tests/engine/engine_modules.h"

namespace {

uint32_t gClockMs = 0;
uint64_t gMicros = 0;
uint32_t ReadClock() { return gClockMs; }
uint64_t Micros() { return gMicros; }

class RainTest : public EngineModulesTest {
 protected:
  void SetUp() override {
    EngineModulesTest::SetUp();
    savedClock_ = gReadClock;
    gReadClock = ReadClock;
    gRainMicros = Micros;
    gClockMs = 1000;
    gMicros = 1000000;
    gLightningPace = {};
    gSnowPace = {};
    gFlashUntil = 0;
    msl_srand(7);
    Rain_SeedRandom(11);
    ASSERT_EQ(Rain_Init(), 1);
    rain = gei_Rain;
    for (int i = 0; i < 16; ++i) view_.m[i] = final_.m[i] = (i % 5) == 0 ? 1.0f : 0.0f;
    // Bolts stand 50 units ahead, up to 20 aside: well inside the view.
    final_.m[0] = final_.m[5] = 0.02f, final_.m[10] = 0.01f;
    savedView_ = gei_ViewMatrix;
    savedInv_ = gei_InvViewMatrix;
    savedFinal_ = gei_FinalMatrix;
    gei_ViewMatrix = gei_InvViewMatrix = &view_;
    gei_FinalMatrix = &final_;
    rain->md_LastClock = 1000;
  }
  void TearDown() override {
    Rain_Close();
    gReadClock = savedClock_;
    gRainMicros = KellsUtilities::UTimer::GetAbsolute;
    gei_ViewMatrix = savedView_;
    gei_InvViewMatrix = savedInv_;
    gei_FinalMatrix = savedFinal_;
    gPortNoLightningFlash = 0;
    EngineModulesTest::TearDown();
  }
  // A render after ms milliseconds of the game clock and of the host timer.
  int Step(int ms) {
    gClockMs += static_cast<uint32_t>(ms);
    gMicros += static_cast<uint64_t>(ms) * 1000;
    back.mDrawn.clear();
    gei_RenderMemory->Reset(3);
    const int result = rain->Render();
    gei_RenderMemory->ExecuteUnrenderedPrimitives();
    return result;
  }
  std::vector<SFVF_TLCTEX> BoltVertices() const {
    std::vector<SFVF_TLCTEX> all;
    for (const auto& r : back.mDrawn) all.insert(all.end(), r.vertices.begin(), r.vertices.end());
    return all;
  }
  CRain* rain = nullptr;
  CMatrix view_, final_;
  CMatrix *savedView_ = nullptr, *savedInv_ = nullptr, *savedFinal_ = nullptr;
  EngineReadClock savedClock_ = nullptr;
};

TEST_F(RainTest, FallFollowsTheClockAndStopsWhilePaused) {
  rain->SetRaindrops(1);
  rain->SetDirection(0, -1, 0);
  ASSERT_EQ(Step(600), 1);  // more than 500 ms counts as 0.5 s
  EXPECT_FLOAT_EQ(rain->mf_FrameSeconds, 0.5f);
  EXPECT_FLOAT_EQ(rain->ms_Drift.y, -2.5f);
  rain->AddLightning({0, 0, 5}, {0, 1, 5}, 100, 0);
  gei_System.ms_Flags = 4;  // paused: the drops stand, the bolt still ages
  Step(40);
  EXPECT_FLOAT_EQ(rain->ms_Drift.y, -2.5f);
  EXPECT_EQ(rain->ms_Bolts[0].md_Life, 60);
  Step(70);
  EXPECT_EQ(rain->md_LightningsUsed, 0);
}

TEST_F(RainTest, SettingsAreLimited) {
  rain->SetRaindrops(5000);
  EXPECT_EQ(rain->md_Drops, kMaxDrops);
  rain->SetRaindrops(-3);
  EXPECT_EQ(rain->md_Drops, 0);
  for (int i = 0; i < 17; ++i) EXPECT_EQ(rain->AddLightning({0, 0, 1}, {0, 1, 1}, 1000, 1), 1);
  EXPECT_EQ(rain->md_LightningsUsed, 16);
}

TEST_F(RainTest, BoltsRepeatInsideAStepAndChangeAfterIt) {
  rain->AddLightning({0, -20, 50}, {0, 20, 50}, 100000, 1);
  ASSERT_EQ(Step(31), 1);
  const auto first = BoltVertices();
  ASSERT_FALSE(first.empty());
  Step(10);
  auto same = BoltVertices();
  ASSERT_EQ(same.size(), first.size());
  for (size_t i = 0; i < same.size(); ++i) EXPECT_EQ(same[i].x, first[i].x);
  Step(31);
  const auto next = BoltVertices();
  bool differs = next.size() != first.size();
  for (size_t i = 0; !differs && i < next.size(); ++i) differs = next[i].x != first[i].x;
  EXPECT_TRUE(differs);
  // After a pause of more than 250 ms the held draws start afresh.
  gMicros += 300000;
  EXPECT_TRUE(gLightningPace.Step());
}

TEST_F(RainTest, UnseededBoltIsWhiteAndUnbranchedSeededBranchesNarrower) {
  rain->AddLightning({0, -20, 50}, {0, 20, 50}, 100000, 0);
  Step(31);
  for (const auto& v : BoltVertices()) EXPECT_EQ(v.diffuse, 0xFFFFFFFFu);
  EXPECT_EQ(rain->md_BranchLimit, 0);
  // Seeded: never deeper than 4, each level narrower; levels above 255 saturate.
  rain->ms_Bolts[0].md_Seed = 1;
  int deepest = 0;
  for (int frame = 0; frame < 40; ++frame) {
    Step(31);
    EXPECT_EQ(rain->md_BranchLimit, 4);
    for (int d = 0; d < 16; ++d)
      if (rain->md_Sections[d]) deepest = std::max(deepest, d);
    const uint32_t c = rain->md_BoltColour;
    EXPECT_EQ(c >> 24, 0xFFu);
    EXPECT_EQ((c >> 16) & 0xFF, c & 0xFF);
  }
  EXPECT_LE(deepest, 4);
  rain->ms_Bolts[0].md_Life = 100000 + 450;  // f 0.9: base level 256, which saturates
  Step(0);
  EXPECT_EQ(rain->md_BoltColour, 0xFFFFFFFFu);
}

TEST_F(RainTest, FlashIsDrawnUnlessHidden) {
  rain->LightningFlash();
  Step(1);
  ASSERT_EQ(back.mDrawn.size(), 1u);
  EXPECT_EQ(back.mDrawn[0].vertices[0].diffuse, 0xFFFFFFFFu);
  gPortNoLightningFlash = 1;
  gFlashUntil = 0;
  rain->LightningFlash();
  Step(40);
  EXPECT_TRUE(back.mDrawn.empty());
  EXPECT_EQ(rain->md_FlashRequest, 0);
}

TEST_F(RainTest, DropShadeFallsWithDepth) {
  rain->SetRaindrops(1);
  CMatrix stretch = view_;
  stretch.m[10] = 2;  // view space twice as deep as the weather box
  gei_InvViewMatrix = &stretch;
  rain->ms_Offsets[0] = {0, 0, 3};
  rain->mf_RainSpeed = 0;
  Step(1);
  ASSERT_EQ(back.mDrawn.size(), 1u);
  EXPECT_EQ(back.mDrawn[0].vertices[0].diffuse >> 8, 0u);  // depth 6: grey 0
  rain->ms_Offsets[0] = {0, 0, 0.5f};
  Step(1);
  ASSERT_EQ(back.mDrawn.size(), 1u);
  EXPECT_EQ(back.mDrawn[0].vertices[0].diffuse >> 24, 180u);
  rain->ms_Offsets[0] = {0, 0, -1};  // behind the camera: skipped
  Step(1);
  EXPECT_TRUE(back.mDrawn.empty());
}

// Drawing takes no numbers from the game's shared generator: 100 frames of rain, snow and seeded,
// flickering bolts leave msl_rand's next value as it was. The weather's own generator is what
// moves, and a seed gives the same bolts again.
TEST_F(RainTest, DrawingFramesLeavesTheSharedGeneratorAlone) {
  auto hundredFrames = [&] {
    rain->SetRaindrops(300);
    rain->AddLightning({0, -20, 50}, {0, 20, 50}, 100000, 1);
    rain->AddLightning({5, -20, 50}, {5, 20, 50}, 100000, 1);
    std::vector<SFVF_TLCTEX> bolts;
    for (int frame = 0; frame < 100; ++frame) {
      rain->SetRainType(frame < 50 ? 1 : 2);  // rain, then snow with its jitter
      EXPECT_EQ(Step(frame % 3 ? 17 : 40), 1);
      if (frame == 99) bolts = BoltVertices();
    }
    return bolts;
  };
  msl_srand(4321);
  const int expected = msl_rand();
  msl_srand(4321);
  Rain_SeedRandom(99);
  rain->ms_Drift = {0, 0, 0};
  const std::vector<SFVF_TLCTEX> first = hundredFrames();
  EXPECT_EQ(msl_rand(), expected);
  ASSERT_FALSE(first.empty());
  // The same weather seed draws the same frames.
  rain->md_LightningsUsed = 0;
  rain->ms_Drift = {0, 0, 0};
  gLightningPace = {};
  gSnowPace = {};
  gMicros = 1000000;
  gClockMs = 1000;
  rain->md_LastClock = 1000;
  Rain_SeedRandom(99);
  const std::vector<SFVF_TLCTEX> again = hundredFrames();
  ASSERT_EQ(again.size(), first.size());
  for (size_t i = 0; i < first.size(); ++i) ASSERT_EQ(again[i].x, first[i].x) << i;
}

}  // namespace
