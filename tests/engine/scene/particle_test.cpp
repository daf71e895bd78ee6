// Particles drawn from the game's drawing lists, shadow light sources and their use by sprite
// shadows, and the simple sprite system.
#include "engine/scene/particle.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <vector>

#include "base/game_switches.h"
#include "engine/core/display.h"
#include "engine/core/matrix.h"
#include "engine/draw/texture_load.h"
#include "tests/engine/engine_module_scope.h"
#include "tests/engine/recording_frame.h"
#include "tests/kit/pictures.h"

namespace fs = std::filesystem;

namespace {

// Feeds the engine's particle, shadow and sprite code hand-made input and compares the recorded
// draws with worked-out numbers. The particle unit asks for its data through function pointers,
// which the fixture points at small functions reading the globals below, so a test changes the
// scene by editing those globals. Particle tests call Prepare, then PlotParticles, then flush the
// recording window to get at blended draws. The shadow and particle units are global too, so their
// state is reset around the tests.
std::vector<SParticle> gList;
int32_t gBuilt = 0;
// Three minimum coordinates followed by three maximum ones, 12 bytes each; all zeros makes the
// empty box.
int32_t gBox[6] = {};
// Emitter 3 holds the list's particles.
int32_t OneEmitter(int32_t emitter) { return emitter == 3 ? static_cast<int32_t>(gList.size()) : 0; }
void Box(int32_t, int32_t minimum[3], int32_t maximum[3]) {
  std::memcpy(minimum, gBox, 12);
  std::memcpy(maximum, gBox + 3, 12);
}
// Hands out the vector's own storage, so gList must not grow while the engine may hold the
// pointer, and FreeList has nothing to release.
SParticle* Build(int32_t) {
  ++gBuilt;
  return gList.data();
}
void FreeList(SParticle*) {}

class ParticleTest : public testing::Test {
 protected:
  EngineModuleScope modules_;  // first, so it closes last
  void SetUp() override {
    // A unit that already stands is kept and only its hooks are replaced.
    if (!gei_MathUnit) Matrix_Init();
    if (!gei_Particle) Particle_Init();
    gei_Particle->mCount = OneEmitter;
    gei_Particle->mBoundingBox = Box;
    gei_Particle->mBuildList = Build;
    gei_Particle->mFreeList = FreeList;
    // All ones matches none of the frame counters used here (5, 6, 9), so a stamp left by an
    // earlier test cannot pass for the current frame.
    gei_Particle->mStamp = ~uint64_t{0};
    gei_Display.md_Aspect = 0.75f;
    gei_Display.md_FrameCounter = 5;
    // Rebuilt for each test because tests edit it. Alpha 0x80 makes the particle blended, which is
    // why its draw shows up only after a flush.
    gList = {SParticle{0, 256, 512, 0xFF000080, nullptr, 1024, 0, 0x40000}};
    std::memset(gBox, 0, sizeof gBox);
    gBuilt = 0;
    gShadow.ResetLightSources();
  }
  void TearDown() override { gShadow.ResetLightSources(); }
  RecordingFrame window;
};

TEST_F(ParticleTest, AnEmitterWithAnEmptyBoxIsAlwaysDrawnOncePerFrame) {
  ASSERT_EQ(gei_Particle->Prepare(), 1);
  EXPECT_EQ(gei_Particle->mClip[3], 124);
  EXPECT_EQ(gei_Particle->PlotParticles(), 1);
  // The second call in frame 5 still reports success but adds no draw: the flush below finds one,
  // not two.
  EXPECT_EQ(gei_Particle->PlotParticles(), 1);
  // Blended, so it waits for the end of the window; projected, so y is turned over.
  const auto& drawn = window.Flush();
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_EQ(drawn[0].primitive.md_BlendMode, 0x556u);  // untextured, alpha 0x80
  ASSERT_EQ(drawn[0].vertices.size(), 4u);
  EXPECT_FLOAT_EQ(drawn[0].vertices[0].x, -0.5f * 0.75f);
  // The centre lies at 0.25 and half the height is 0.5, so the turned-over edge is at -0.75.
  EXPECT_FLOAT_EQ(drawn[0].vertices[1].y, -(0.25f + 0.5f));
  EXPECT_FLOAT_EQ(drawn[0].vertices[0].w, 1);
  EXPECT_EQ(drawn[0].vertices[0].diffuse, 0xFF000080u);
  window.NewWindow(true);
  // A new frame number is enough to have the particle drawn again, without another Prepare.
  gei_Display.md_FrameCounter = 6;
  gei_Particle->PlotParticles();
  EXPECT_EQ(window.Flush().size(), 1u);
}

// A particle's picture is a sprite frame as the game's sprite files load it: its texture entry is
// drawn, at its width-to-height factor.
TEST_F(ParticleTest, ATexturedParticleIsDrawnFromItsSpriteFrame) {
  CTextureEntry texture;
  SSpriteEngineData frame;
  frame.mWidth = 16, frame.mHeight = 8;
  frame.mTexture = &texture;
  // Set by hand to 16 / 8. It takes the place of the display's 0.75, so the corner lies at -1
  // instead of -0.375.
  frame.mAspect = 2;
  gList[0].frame = &frame;
  gList[0].colour = 0xFFFFFF80;
  ASSERT_EQ(gei_Particle->Prepare(), 1);
  EXPECT_EQ(gei_Particle->PlotParticles(), 1);
  const auto& drawn = window.Flush();
  ASSERT_EQ(drawn.size(), 1u);
  ASSERT_EQ(drawn[0].vertices.size(), 4u);
  EXPECT_FLOAT_EQ(drawn[0].vertices[0].x, -0.5f * 2);  // half its height, twice over
  EXPECT_FLOAT_EQ(drawn[0].vertices[2].x, 0.5f * 2);
  gList[0].frame = UntexturedParticle();
  // Frame 5 has had its particles, so a plot under the same number would draw nothing.
  gei_Display.md_FrameCounter = 9;
  gei_Particle->Prepare();
  window.NewWindow(true);
  gei_Particle->PlotParticles();
  ASSERT_EQ(window.Flush().size(), 1u);
  EXPECT_FLOAT_EQ(window.Drawn()[0].vertices[0].x, -0.5f * 0.75f);
  // The texture is a local object, so the frame lets go of it before both are destroyed.
  frame.mTexture = nullptr;
}

TEST_F(ParticleTest, AFailingDrawEndsTheFramesParticlesAndStillSucceeds) {
  gList.push_back(gList[0]);
  gei_Particle->Prepare();
  // Opaque particles are drawn at once: the first refused draw ends the frame's particles.
  gList[0].colour = gList[1].colour = 0xFF0000FF;
  window.back.mRefuse = 1;
  EXPECT_EQ(gei_Particle->PlotParticles(), 1);
  window.back.mRefuse = 0;
  // One attempt for two particles: the second was not tried after the refusal.
  EXPECT_EQ(window.back.mCount, 1);
}

TEST(ShadowLights, OnlyLightsShiningDownwardAreAddedUpToFour) {
  gShadow.ResetLightSources();
  // A light shining up or level is passed over but still returns 1; 0 is kept for a full table, as
  // the fifth light shows below.
  EXPECT_EQ(gShadow.AddLightSource(0, 1, 0), 1);
  EXPECT_EQ(gShadow.AddLightSource(1, 0, 0), 1);
  EXPECT_EQ(gShadow.mCount, 0);
  EXPECT_EQ(gShadow.GetFirstShadowMatrix(), nullptr);
  // The length of the direction does not count: straight down gives the full 127 even at length 5.
  // At 45 degrees it is 127 / sqrt(2) = 89.8, cut to 89.
  EXPECT_EQ(gShadow.AddLightSource(0, -5, 0), 1);
  EXPECT_EQ(gShadow.mStrength[0], 127u);
  const float* m = gShadow.GetFirstShadowMatrix();
  ASSERT_NE(m, nullptr);
  float out[4];
  const float in[3] = {3, 5, 2};
  // Straight down, the matrix drops a point onto the plane y = 0 and leaves x and z alone.
  reinterpret_cast<const CMatrix*>(m)->TransformVertex(out, in, 0);
  EXPECT_FLOAT_EQ(out[0], 3);
  EXPECT_FLOAT_EQ(out[1], 0);
  EXPECT_FLOAT_EQ(out[2], 2);
  // A slanting light leans the shadow away from it; its heading runs from the reference direction.
  EXPECT_EQ(gShadow.AddLightSource(1, -1, 0), 1);
  EXPECT_NEAR(gShadow.mHeading[1], 1.5f * std::numbers::pi_v<float>, 1e-5);
  EXPECT_EQ(gShadow.mStrength[1], 89u);
  gShadow.AddLightSource(0, -1, 1);
  gShadow.AddLightSource(0, -1, -1);
  EXPECT_EQ(gShadow.AddLightSource(0, -1, 0), 0);
  // The walk still stands at light 0 from GetFirstShadowMatrix above, and adding lights did not
  // move it. Lights 1, 2 and 3 follow, then null.
  EXPECT_EQ(gShadow.GetNextShadowMatrix(), gShadow.mMatrices[1]);
  gShadow.GetNextShadowMatrix();
  gShadow.GetNextShadowMatrix();
  EXPECT_EQ(gShadow.GetNextShadowMatrix(), nullptr);
  gShadow.ResetLightSources();
}

TEST_F(ParticleTest, ASpriteCastsOneShadowALightInTheLightsStrength) {
  CMatrix identity = {};
  identity.m[0] = identity.m[5] = identity.m[15] = 1;
  identity.m[10] = 0.5f;
  identity.m[11] = 1;
  identity.m[15] = 0;
  // The final matrix is shared by the whole engine, so it is put back at the end.
  CMatrix saved = *gei_FinalMatrix;
  *gei_FinalMatrix = identity;
  if (!gei_SpriteManager) SpriteManager_Init();
  gei_SpriteManager->Reset();
  gei_Display.md_Flags = 0;
  kvl::spritefringe::enabled = 0;
  gShadow.AddLightSource(0, -1, 0);
  CTextureEntry texture;
  SSpriteEngineData frame;
  frame.mWidth = frame.mHeight = frame.mCanvasWidth = frame.mCanvasHeight = 8;
  frame.mTexture = &texture;
  SSpriteGameData s;
  s.mFrame = &frame;
  s.mFlags = SPRITE_SHADOWED;
  s.mZ = 2;
  s.Prepare();
  ASSERT_EQ(gei_SpriteManager->Render(), 1);
  // The sprite, then its shadow: black in the light's strength, without depth writes.
  const auto& drawn = window.Flush();
  ASSERT_EQ(drawn.size(), 2u);
  ASSERT_FALSE(drawn[1].vertices.empty());
  EXPECT_EQ(drawn[1].vertices[0].diffuse, 127u);
  // The bits work out to 0x1856: 0x800 added to 0x1256 and 0x200 taken away.
  EXPECT_EQ(drawn[1].primitive.md_BlendMode, (0x1256u | 0x800u) & ~0x200u);
  frame.mTexture = nullptr;
  *gei_FinalMatrix = saved;
  kvl::spritefringe::enabled = 1;
}

TEST(SimpleSprites, DeletingMovesTheLastIntoTheGapAndCapacitiesHold) {
  // The process id keeps runs going on at the same time out of each other's folder.
  const fs::path folder = fs::temp_directory_path() / ("ezsprite-" + std::to_string(::getpid()));
  fs::create_directories(folder);
  const std::string picture = (folder / "marker.tga").string();
  {
    const auto bytes = kvl::kit::Tga(4, 2, 32, true, std::vector<kvl::kit::Rgba>(8, {255, 0, 0, 255}));
    std::ofstream(picture, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  CEZSprite ez;
  // Room for three instances and two sprites; the calls below go one past each limit.
  ASSERT_EQ(ez.Init(3, 2), 1);
  SSpriteEngineData* a = ez.LoadSprite(picture.c_str());
  ASSERT_NE(a, nullptr);
  // Minus half the 4 by 2 picture, which centres the sprite on its position.
  EXPECT_EQ(a->mXOffset, -2);
  EXPECT_EQ(a->mYOffset, -1);
  // Loading the same path again takes a second slot, so the third load finds the table full.
  SSpriteEngineData* b = ez.LoadSprite(picture.c_str());
  EXPECT_EQ(ez.LoadSprite(picture.c_str()), nullptr);  // past the sprite capacity
  SSpriteGameData* first = ez.CreateSpriteInstance(a);
  ez.CreateSpriteInstance(a);
  SSpriteGameData* third = ez.CreateSpriteInstance(b);
  EXPECT_EQ(ez.CreateSpriteInstance(a), nullptr);  // past the instance capacity
  EXPECT_EQ(first->mFlags, 0x58000u);
  EXPECT_EQ(first->mSize, 10);
  EXPECT_EQ(ez.mList->mCount, 3);
  ASSERT_EQ(ez.DeleteSpriteInstance(first), 1);
  // Instances do not keep their slots: the third now sits in slot 0, so code must hold the
  // pointer, not the index.
  EXPECT_EQ(ez.mInstances[0], third);
  EXPECT_EQ(ez.mList->mCount, 2);
  ASSERT_EQ(ez.DeleteSprite(a), 1);
  EXPECT_EQ(ez.mSprites[0], b);
  ez.Close();
  EXPECT_EQ(ez.mList, nullptr);
  fs::remove_all(folder);
}

}  // namespace
