// The sprite manager over the real batcher and a recording back end: visibility, grouping, fringe
// passes, whole pictures, picking and the terrain lift.
#include "engine/scene/sprite_manager.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "base/game_switches.h"
#include "engine/core/display.h"
#include "engine/core/matrix.h"
#include "engine/scene/particle.h"
#include "engine/terrain/hfield.h"
#include "host/content_overlays.h"
#include "tests/engine/engine_module_scope.h"
#include "tests/engine/recording_frame.h"
#include "tests/engine/terrain_fixture.h"

namespace {

class SpriteManagerTest : public testing::Test {
 protected:
  EngineModuleScope modules_;  // first, so it closes last
  void SetUp() override {
    if (!gei_MathUnit) Matrix_Init();
    std::memcpy(saved_.m, gei_FinalMatrix->m, sizeof saved_.m);
    // Clip x, y and z half the world's with w the depth, so 0 < z < w holds in front.
    CMatrix m = {};
    m.m[0] = m.m[5] = 1;
    m.m[10] = 0.5f;
    m.m[11] = 1;
    *gei_FinalMatrix = m;
    if (!gei_SpriteManager) SpriteManager_Init();
    gei_SpriteManager->Reset();
    gei_Display.md_Flags = 0;
    gei_Display.md_Aspect = 0.75f;
    gei_Display.md_GroundLift = 0.6f;
    gei_Display.md_ScreenWidth = 640;
    gei_Display.md_ScreenHeight = 480;
    kvl::spritefringe::enabled = 0;
    gHotSprite = nullptr;
    frame.mWidth = frame.mHeight = frame.mCanvasWidth = frame.mCanvasHeight = 8;
    frame.mXOffset = frame.mYOffset = -4;
    frame.mTexture = &texture;
    texture.md_Flags = 0;  // blending 0x1256
  }
  void TearDown() override {
    frame.mTexture = nullptr;
    std::memcpy(gei_FinalMatrix->m, saved_.m, sizeof saved_.m);
    kvl::spritefringe::enabled = 1;
  }
  SSpriteGameData* Sprite(float x, float y, float z, uint32_t colour = 0xFFFFFFFF, uint32_t flags = 0) {
    sprites.push_back(std::make_unique<SSpriteGameData>());
    SSpriteGameData* s = sprites.back().get();
    s->mX = x, s->mY = y, s->mZ = z;
    s->mColour = colour;
    s->mFlags = flags;
    s->mFrame = &frame;
    return s;
  }
  // The colour of each quad drawn, primitive by primitive in drawing order.
  std::vector<uint32_t> QuadColours() {
    std::vector<uint32_t> out;
    for (const auto& r : window.Flush())
      for (size_t v = 0; v < r.vertices.size(); v += 4) out.push_back(r.vertices[v].diffuse);
    return out;
  }
  RecordingFrame window;
  CMatrix saved_;
  CTextureEntry texture;
  SSpriteEngineData frame;
  std::vector<std::unique_ptr<SSpriteGameData>> sprites;
};

TEST_F(SpriteManagerTest, ASpriteExactlyAtTheClipMarginIsNotVisible) {
  struct Case {
    float x;
    bool visible;
  } cases[] = {{2 + 20, false}, {2 + 19.99f, true}, {-2 - 20, false}, {0, true}};
  for (const Case& c : cases) {
    SSpriteGameData* s = Sprite(c.x, 0, 2);
    gei_SpriteManager->Reset();
    s->Prepare();
    EXPECT_EQ(gei_SpriteManager->mSpriteCount, c.visible ? 1 : 0) << c.x;
    EXPECT_EQ((s->mFlags & SPRITE_HANDED_IN) != 0, c.visible) << c.x;
  }
  SSpriteGameData* behind = Sprite(0, 0, -1);
  gei_SpriteManager->Reset();
  behind->Prepare();
  EXPECT_EQ(gei_SpriteManager->mSpriteCount, 0);
}

TEST_F(SpriteManagerTest, AScreenSpriteIsDrawnJustNearerThanItsDepthPastTheSmallest) {
  for (auto [depth, drawn] : {std::pair{0.001f, 0.001f}, {0.002f, 0.00075f}}) {
    SSpriteGameData* s = Sprite(0.5f, 0.25f, depth, 0xFFFFFFFF, SPRITE_SCREEN);
    s->Prepare();
    SSpriteDrawParameters p;
    s->CalcRegular(&p);
    EXPECT_FLOAT_EQ(p.corners[0].z, drawn);
    EXPECT_EQ(p.projection, 2);
  }
}

TEST_F(SpriteManagerTest, EqualDepthsKeepAppendOrderAndDepthsRunFarToNear) {
  for (SSpriteGameData* s : {Sprite(0, 0, 2, 1), Sprite(0, 0, 2, 2), Sprite(0, 0, 4, 3), Sprite(0, 0, 3, 4)})
    s->Prepare();
  ASSERT_EQ(gei_SpriteManager->RenderSprites(), 1);
  EXPECT_EQ(QuadColours(), (std::vector<uint32_t>{3, 4, 1, 2}));
  EXPECT_EQ(window.Drawn().size(), 1u);  // one group, one primitive
}

TEST_F(SpriteManagerTest, WithFringesOnAFringeSpriteIsDrawnTwiceAndOthersOnce) {
  kvl::spritefringe::enabled = 1;
  CTextureEntry soft;
  soft.md_Flags = 0x200;  // blending 0x556
  SSpriteEngineData softFrame;
  softFrame.mWidth = softFrame.mHeight = softFrame.mCanvasWidth = softFrame.mCanvasHeight = 8;
  softFrame.mTexture = &soft;
  SSpriteGameData* fringe = Sprite(0, 0, 3, 7);
  fringe->mFrame = &softFrame;
  fringe->Prepare();
  Sprite(0, 0, 2, 8)->Prepare();
  ASSERT_EQ(gei_SpriteManager->RenderSprites(), 1);
  // The solid sprite is drawn at once; the soft one's core and its fringe wait for the end of the
  // window, marked for the back end's two passes.
  EXPECT_EQ(QuadColours(), (std::vector<uint32_t>{8, 7, 7}));
  uint32_t marks = 0;
  for (const auto& r : window.Drawn()) marks |= r.primitive.md_Flags & 0x30000000;
  EXPECT_EQ(marks, 0x30000000u);
  EXPECT_EQ(kvl::spritefringe::pass, 0);
  softFrame.mTexture = nullptr;
}

TEST_F(SpriteManagerTest, AFailingDrawStopsTheFrameAndRestoresThePass) {
  kvl::spritefringe::enabled = 1;
  Sprite(0, 0, 2)->Prepare();
  window.back.mRefuse = 1;
  EXPECT_EQ(gei_SpriteManager->Render(), 0);
  window.back.mRefuse = 0;
  EXPECT_EQ(kvl::spritefringe::pass, 0);
}

TEST_F(SpriteManagerTest, AWholePictureIsDrawnAsPixelAlignedTiles) {
  SSpriteEngineData picture;
  ASSERT_EQ(picture.Init(40, 20), 1);
  SSpriteGameData* s = Sprite(-1, 1, 0.5f);
  s->mFrame = &picture;
  s->SetUsedSize(40, 20);
  s->mSize = 0;
  s->Prepare();
  ASSERT_EQ(gei_SpriteManager->mPartialCount, 1);
  ASSERT_EQ(gei_SpriteManager->Render(), 1);
  // Each tile its own primitive, waiting for the end of the window (sorted by depth, so in any order).
  const auto& drawn = window.Flush();
  ASSERT_EQ(drawn.size(), 6u);
  std::vector<std::pair<int, int>> sizes;
  for (const auto& r : drawn) {
    ASSERT_EQ(r.vertices.size(), 4u);
    sizes.push_back({static_cast<int>(std::lround((r.vertices[1].x - r.vertices[0].x) * 320)),
                     static_cast<int>(std::lround(std::fabs(r.vertices[2].y - r.vertices[1].y) * 240))});
    EXPECT_EQ(r.primitive.md_BlendMode, 0x7060556u);
    EXPECT_EQ(r.primitive.md_Flags & 0x400, 0x400u);
  }
  std::sort(sizes.begin(), sizes.end());
  EXPECT_EQ(sizes, (std::vector<std::pair<int, int>>{{8, 4}, {8, 16}, {16, 4}, {16, 4}, {16, 16}, {16, 16}}));
  s->mFrame = nullptr;
}

TEST_F(SpriteManagerTest, The129thListOfAFrameIsDropped) {
  std::vector<std::unique_ptr<CSpriteList>> lists;
  gei_Display.md_FrameCounter = 77;
  int taken = 0;
  for (int i = 0; i < 129; ++i) {
    lists.push_back(std::make_unique<CSpriteList>());
    taken += lists.back()->Prepare();
  }
  EXPECT_EQ(taken, 128);
  EXPECT_EQ(lists[0]->Prepare(), 1);  // already in this frame
  EXPECT_EQ(gei_SpriteManager->mListCount, 128);
}

TEST_F(SpriteManagerTest, ListsPrepareTheirSpritesAndSlotsFillAt2048) {
  CSpriteList list;
  ASSERT_NE(list.Init(4), nullptr);
  list.mSprites[0] = Sprite(0, 0, 2);
  list.mSprites[1] = Sprite(0, 0, 2, 0xFFFFFFFF, SPRITE_HIDDEN);
  list.mCount = 2;
  gei_Display.md_FrameCounter = 78;
  ASSERT_EQ(list.Prepare(), 1);
  gei_SpriteManager->Prepare();
  EXPECT_EQ(gei_SpriteManager->mSpriteCount, 1);
  for (int i = 0; i < CSpriteManager::kSprites; ++i) gei_SpriteManager->AddSprite(list.mSprites[0]);
  EXPECT_EQ(gei_SpriteManager->AddSprite(list.mSprites[0]), 0);
  EXPECT_EQ(gei_SpriteManager->mSpriteCount, CSpriteManager::kSprites);
}

TEST_F(SpriteManagerTest, OnlyOneMirroringReportsAMirroredQuad) {
  struct Case {
    uint32_t flags;
    bool mirrored;
  } cases[] = {{0, false}, {SPRITE_MIRROR_X, true}, {0x20, true}, {SPRITE_MIRROR_X | 0x20, false},
               {SPRITE_MIRROR_X | 0x40, false}, {SPRITE_GROUND, true}};
  for (const Case& c : cases) {
    SSpriteGameData* s = Sprite(0, 0, 2, 0xFFFFFFFF, c.flags);
    s->Prepare();
    SSpriteDrawParameters p;
    s->CalcRegular(&p);
    EXPECT_EQ((p.flags & 2) != 0, c.mirrored) << c.flags;
  }
}

TEST_F(SpriteManagerTest, TheNearerOfTwoPickedSpritesWins) {
  gei_Display.md_Flags = DISPLAY_PICKING;
  frame.mXOffset = 0;
  gSpriteHotX = gSpriteHotY = 0;
  for (bool nearFirst : {true, false}) {
    gei_SpriteManager->Reset();
    SSpriteGameData* nearer = Sprite(0, 0, 2, 1, SPRITE_SHADOWED);
    SSpriteGameData* farther = Sprite(0, 0, 4, 2, SPRITE_SHADOWED);
    (nearFirst ? nearer : farther)->Prepare();
    (nearFirst ? farther : nearer)->Prepare();
    ASSERT_EQ(gei_SpriteManager->RenderSprites(), 1);
    EXPECT_EQ(gHotSprite, nearer) << nearFirst;
  }
}

// A shadow's quad is worked out at the world's origin before it is laid on the ground; that must not
// pick the sprite for the pointer there, nor let a nearer sprite elsewhere take the pick from the one
// under the pointer.
TEST_F(SpriteManagerTest, AShadowDoesNotTakeThePointersPick) {
  gei_Display.md_Flags = DISPLAY_PICKING;
  frame.mXOffset = 0;  // the origin's pick would land right on the pointer
  gSpriteHotX = gSpriteHotY = 0;
  gShadow.ResetLightSources();
  ASSERT_EQ(gShadow.AddLightSource(1, -5, 1), 1);
  ASSERT_EQ(gShadow.mCount, 1);
  for (bool pointedAt : {false, true}) {
    gei_SpriteManager->Reset();
    // Nearer, and well to the side of the pointer.
    SSpriteGameData* aside = Sprite(3, 0, 2, 1, SPRITE_SHADOWED);
    aside->Prepare();
    SSpriteGameData* under = nullptr;
    if (pointedAt) {
      under = Sprite(0, 0, 4, 2, SPRITE_SHADOWED);
      under->Prepare();
    }
    ASSERT_EQ(gei_SpriteManager->RenderSprites(), 1);
    EXPECT_EQ(gHotSprite, under) << pointedAt;
  }
  gShadow.ResetLightSources();
}

TEST_F(SpriteManagerTest, TerrainLiftIsAddedOnceAndTheFarEdgeIsRead) {
  TerrainFixture t(4, 4);
  for (int i = 0; i < 25; ++i) t.heights[i] = static_cast<float>(i % 5);  // rising along x
  t.heights[24] = 9;
  ASSERT_EQ(HField_Init(), 1);
  ASSERT_EQ(gei_HField->InitField(t.record, nullptr, 0), 1);
  EXPECT_FLOAT_EQ(SpriteTerrainHeight(gei_HField->mHeights, 2.5f, 1), 2.5f);
  // Beyond the far corner the edge is read, not memory past the heights.
  EXPECT_FLOAT_EQ(SpriteTerrainHeight(gei_HField->mHeights, 40, 40), 9);
  EXPECT_FLOAT_EQ(SpriteTerrainHeight(gei_HField->mHeights, -40, -40), 0);
  SSpriteGameData* s = Sprite(2, 1, 0.5f, 0xFFFFFFFF, SPRITE_SCREEN | SPRITE_ON_TERRAIN);
  s->Prepare();
  SSpriteDrawParameters first, second;
  s->CalcRegular(&first);
  s->CalcRegular(&second);
  EXPECT_FLOAT_EQ(first.corners[0].y, second.corners[0].y);
  EXPECT_FLOAT_EQ(s->mY, 1);
  const float half = 0.05f * 0.5f;  // y offset -4 of a canvas of 8
  EXPECT_FLOAT_EQ(first.corners[0].y, -(1 + 2 + 0.6f) - half);
  gei_HField->Close();
  HField_Close();
}

}  // namespace

namespace {

int32_t FloorModeThirty(int32_t, int32_t) { return 30; }

TEST(BkwShadowHeights, ATunnelFloorIsUsedOnlyUnderTheTunnelTopOfAnImportedTheme) {
  TerrainFixture t(8, 8);
  ASSERT_EQ(HField_Init(), 1);
  ASSERT_EQ(gei_HField->InitField(t.record, nullptr, 0), 1);
  TerrainFixture under(8, 8);
  const float* floor = under.heights;
  EXPECT_EQ(kvl::BkwShadowHeights(2.5f, 0, 2.5f), gei_HField->mHeights);
  kvl::gBkwTunnelFloorSource = under.record;
  kvl::gBkwTunnelFloorMode = FloorModeThirty;
  kvl::gBkwTunnelTopField = t.record;
  kvl::gBkwTunnelTop = {};
  kvl::gBkwTunnelTop.areaX = kvl::gBkwTunnelTop.areaZ = 2;
  kvl::gBkwTunnelTop.areaWidth = kvl::gBkwTunnelTop.areaHeight = 2;
  kvl::gBkwTunnelTop.top = 5;
  EXPECT_EQ(kvl::BkwShadowHeights(2.5f, 0, 2.5f), gei_HField->mHeights);  // the option is off
  gModBkwWorlds = true;
  kvl::gBkwThemeIsMod = true;
  EXPECT_EQ(kvl::BkwShadowHeights(2.5f, 0, 2.5f), floor);
  EXPECT_EQ(kvl::BkwShadowHeights(2.5f, 4.5f, 2.5f), gei_HField->mHeights);  // above the top less 1
  EXPECT_EQ(kvl::BkwShadowHeights(6.5f, 0, 2.5f), gei_HField->mHeights);     // outside the tunnel
  gModBkwWorlds = false;
  kvl::gBkwThemeIsMod = false;
  kvl::gBkwTunnelFloorSource = nullptr;
  kvl::gBkwTunnelFloorMode = nullptr;
  kvl::gBkwTunnelTopField = nullptr;
  gei_HField->Close();
  HField_Close();
}

}  // namespace
