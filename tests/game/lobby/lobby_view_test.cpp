// The lobby view over the engine's globals (camera, fade, sky easing, display settings given back),
// the lobby meshes' type sharing and sea, and the flying meshes' numbers.
#include "game/lobby/lobby_view.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/core/display.h"
#include "engine/core/light.h"
#include "engine/draw/light_manager.h"
#include "game/lobby/lobby_flying.h"
#include "game/lobby/lobby_meshes.h"
#include "game/rides/ride_types.h"
#include "game/save/file_paths.h"
#include "game/shell/player_settings.h"
#include "game/shell/shell_balance.h"
#include "game/view/camera.h"
#include "game/view/engine_files.h"
#include "game/view/mesh_instancing.h"
#include "game/world/height_field.h"
#include "tests/game/game_clock.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/game_data.h"
#include "tests/kit/lobby_files.h"

namespace {

// Checks the lobby's view, meshes and flyers directly, without opening the lobby itself. The view
// tests start from known display flags and fog, call Init, then move time by hand and read the
// results from the view and the engine's globals. The mesh tests build a CLBLobbyMeshes behind its
// global pointer and count what it holds or read the terrain globals. The flying tests call the
// plain number functions first, then tick a small group on a stack lobby. Much of the state is
// global, so settings and pointers are put back before the next test can see them.
class LobbyViewTest : public testing::Test {
 protected:
  void SetUp() override {
    // Bits 0x2000 and 0x10000 start set and 0x04000000 clear, so the two bits Init clears and the
    // one it sets all show as changes, and Close has something to give back.
    savedFlags = gei_Display.md_Flags = 0x12345 | 0x2000 | 0x10000;
    gei_Display.SetFogColor(0x11223344);
    gei_Display.SetFogSpace(7, 9);
    savedSky = gOptionsBalance.Int(OPTIONS_SKYQUALITY);
    savedRenderer = gPlayerSettings.mRendererType;
    view.Init();
  }
  void TearDown() override {
    // A test may have closed the view already, so Close has to stand a second call.
    view.Close();
    gOptionsBalance.SetInt(OPTIONS_SKYQUALITY, savedSky);
    gPlayerSettings.mRendererType = savedRenderer;
    SetExternalCamera(0);
  }
  // Runs one 31 ms step of the view's pacers.
  void Step() {
    // The clock moves first: without elapsed time the pacers in the two calls below would have no
    // step to run.
    kvl::test::AdvanceMs(31);
    view.UpdateSky();
    view.UpdatedFade();
  }
  CLBLobbyView view;
  uint32_t savedFlags = 0;
  int32_t savedSky = 0, savedRenderer = 0;
};

TEST_F(LobbyViewTest, InitLooksStraightDownWithTheRightAxisAlongX) {
  // The mask drops 0x04000000, 0x10000 and 0x2000 and keeps every other bit; 0x04000000 is then
  // set whatever it was before.
  EXPECT_EQ(gei_Display.md_Flags, (savedFlags & 0xFBFEDFFFu) | 0x04000000u);
  EXPECT_EQ(gei_Display.md_FogColour, 0x44DDFFFFu);
  EXPECT_FLOAT_EQ(view.mFov, 115);
  const float* m = gExternalCameraMatrix.m;
  // Looking along the vertical leaves no sideways direction to derive the right axis from, so it
  // must fall back to x; normalising a zero-length axis would fill the matrix with NaN.
  EXPECT_EQ((std::vector<float>{m[0], m[1], m[2]}), (std::vector<float>{1, 0, 0}));
  EXPECT_FLOAT_EQ(m[9], -1);  // forward: down
  EXPECT_FLOAT_EQ(m[12], 500);
  EXPECT_FLOAT_EQ(m[13], 100);
  for (int i = 0; i < 16; ++i) EXPECT_FALSE(std::isnan(m[i])) << i;
  EXPECT_NE(gFirstPersonFlags & FP_EXTERNAL, 0);
  // Straight up as well.
  view.mLookAt = {500, 300, 500};
  // The camera stands at height 100, so a target at height 300 on the same vertical turns the view
  // from straight down to straight up.
  view.MoveView();
  EXPECT_FLOAT_EQ(gExternalCameraMatrix.m[0], 1);
  EXPECT_FALSE(std::isnan(gExternalCameraMatrix.m[4]));
}

TEST_F(LobbyViewTest, FadingInGoesByEighthsThenOneUnitShortThenFullAndOutAtOnce) {
  view.mFadeTarget = kLobbyFadeFull;
  std::vector<int32_t> expected, levels;
  for (int32_t level = 0; level != kLobbyFadeFull;) {
    const int32_t d = kLobbyFadeFull - level;
    // Each step covers an eighth of what is left while that exceeds 8007: 0, 8192, 15360 and so
    // on. After sixteen steps 7740 is left, so the next step jumps to 65535, and the one after,
    // with 1 left, to 65536.
    level = d > 8007 ? level + (d >> 3) : d >= 16 ? kLobbyFadeFull - 1 : kLobbyFadeFull;
    expected.push_back(level);
  }
  ASSERT_EQ(expected[expected.size() - 2], 0xFFFF);
  ASSERT_EQ(expected[0], 8192);
  for (size_t i = 0; i < expected.size(); ++i) {
    Step();
    levels.push_back(view.mFadeLevel);
  }
  EXPECT_EQ(levels, expected);
  EXPECT_NE(gei_Display.md_Flags & kDisplayFade, 0u);
  EXPECT_FLOAT_EQ(gei_Display.md_Fade, 255);
  view.mFadeTarget = 0;
  // Fading out has no easing: one step takes the level from full to 0 and clears the display's
  // fade flag.
  Step();
  EXPECT_EQ(view.mFadeLevel, 0);
  EXPECT_EQ(gei_Display.md_Flags & kDisplayFade, 0u);
}

TEST_F(LobbyViewTest, TheSkyEasesOnlyWithSkyQualityAndTheHardwareRenderer) {
  // Channels are 16.16 fixed point. One rises from 0, one falls by less than a whole unit, and the
  // third is on its target from the start.
  view.mSkyTarget[0] = 200 << 16;                 // rising
  view.mSkyColour[1] = 90 << 16;                  // falling
  view.mSkyTarget[1] = (90 << 16) - 1000;
  view.mSkyTarget[2] = view.mSkyColour[2] = 7 << 16;
  // Each pair fails one condition: quality 1 with the hardware renderer, then quality 4 without
  // it. The colour must stay put and the sky show the fog colour.
  for (const auto& [quality, renderer] : std::vector<std::pair<int, int>>{{1, 1}, {4, 0}}) {
    gOptionsBalance.SetInt(OPTIONS_SKYQUALITY, quality);
    gPlayerSettings.mRendererType = renderer;
    Step();
    EXPECT_EQ(view.SkyWord(), gei_Display.md_FogColour) << quality;
    EXPECT_EQ(view.mSkyColour[0], 0) << quality;
  }
  gOptionsBalance.SetInt(OPTIONS_SKYQUALITY, 2);
  gPlayerSettings.mRendererType = 1;
  for (int i = 0; i < 400; ++i) Step();
  // A rising channel comes to rest 1 to 15 fractional units below its target, while the falling
  // one lands exactly. Code that waits for a rising channel to equal its target would wait
  // forever.
  const int32_t shortBy = view.mSkyTarget[0] - view.mSkyColour[0];
  EXPECT_GE(shortBy, 1);
  EXPECT_LE(shortBy, 15);
  EXPECT_EQ(view.mSkyColour[1], view.mSkyTarget[1]);
  // The word takes the whole part of each channel, first channel in the top byte: just under 200
  // gives 199, 90 less 1000/65536 gives 89, and 7 stays 7.
  EXPECT_EQ(view.SkyWord(), (199u << 24) | (89u << 16) | (7u << 8) | 0xFFu);
  // Once every channel is on its target the sky shows the fog colour.
  view.mSkyTarget[0] = view.mSkyColour[0];
  Step();
  EXPECT_EQ(view.SkyWord(), gei_Display.md_FogColour);
}

TEST_F(LobbyViewTest, CloseGivesBackTheDisplayAndTheLightsGo) {
  const uint32_t colour = 0x8040C0FF;
  view.SetGlobalDirectionalLight(1, &colour, nullptr, 1);
  ASSERT_NE(view.mLight, nullptr);
  EXPECT_EQ((std::vector<float>{view.mLight->mDirection[0], view.mLight->mDirection[1], view.mLight->mDirection[2]}),
            (std::vector<float>{1, 0, 0}));
  // The colour word's top byte, 0x80 or 128, lands at index 1 of the light's colour, not index 0;
  // the ambient check below reads its 0xFF at the same index.
  EXPECT_FLOAT_EQ(view.mLight->mColour[1], 128.0f / 255.0f);
  view.mLightFlattened = 1;
  view.mLookAt = {600, 0, 500};
  view.MoveView();
  // The view now runs equally along x and down. Moving it must leave the light's direction at unit
  // length and still pointing downwards with mLightFlattened set.
  EXPECT_FLOAT_EQ(view.mLight->mDirection[0] * view.mLight->mDirection[0] +
                      view.mLight->mDirection[1] * view.mLight->mDirection[1] +
                      view.mLight->mDirection[2] * view.mLight->mDirection[2],
                  1.0f);
  EXPECT_LT(view.mLight->mDirection[1], 0);
  view.SetGlobalAmbientLight(1, 0xFF000000);
  EXPECT_FLOAT_EQ(GlobalDiffuse[1], 1.0f);
  view.Close();
  EXPECT_EQ(view.mLight, nullptr);
  EXPECT_FLOAT_EQ(GlobalDiffuse[1], 0.0f);
  EXPECT_EQ(gei_Display.md_Flags, savedFlags);
  EXPECT_EQ(gei_Display.md_FogColour, 0x11223344u);
  EXPECT_FLOAT_EQ(gei_Display.md_FogStart, 7);
  EXPECT_FLOAT_EQ(gei_Display.md_FogEnd, 9);
}

// ---- Meshes and flying meshes ----

using LobbyMeshesTest = kvl::test::RootsTest;

TEST_F(LobbyMeshesTest, TypesAreSharedWhateverTheCaseAndAnInstanceWithoutASetPlaysNothing) {
  gLobbyMeshes = new CLBLobbyMeshes;
  CLBMeshInstance* a = gLobbyMeshes->InstanceMeshType("data:lobby:Jungle", "Jungle_Isle", 0, 2, u"A", u"B");
  CLBMeshInstance* b = gLobbyMeshes->InstanceMeshType("DATA:LOBBY:jungle", "jungle_isle", 1, 1, nullptr, nullptr);
  gLobbyMeshes->InstanceMeshType("data:lobby:jungle", "jungle_gate", 0, 1, nullptr, nullptr);
  // The first two calls differ only in case and share one type, the gate adds a second, and every
  // call makes its own instance.
  EXPECT_EQ(gLobbyMeshes->mMeshTypes->GetCount(), 2u);
  EXPECT_EQ(gLobbyMeshes->mMeshInstances->GetCount(), 3u);
  EXPECT_NE(a, b);
  // Nothing loaded here: no animation set.
  a->PlayAnim(1, 1);
  EXPECT_EQ(a->GetAnimTimeRemaining(), 0);
  a->SetDirection({0, 1, 0});
  gLobbyMeshes->DeleteMeshInstanceListEntries();
  EXPECT_EQ(gLobbyMeshes->mMeshInstances->GetCount(), 0u);
  // Types outlive their instances, so emptying the instance list leaves both types in place.
  EXPECT_EQ(gLobbyMeshes->mMeshTypes->GetCount(), 2u);
  delete gLobbyMeshes;
  gLobbyMeshes = nullptr;
}

// The sea is the lobby level's terrain, read through the game's files: loaded undrawn, drawn while a
// screen shows it, and taken down with the meshes.
TEST_F(LobbyMeshesTest, TheSeaIsTheLobbyLevelsTerrainDrawnOnlyWhileShown) {
  kvl::kit::GameData data = kvl::kit::Minimal();
  kvl::kit::AddLobby(data, kvl::kit::StandardLobby(), {});
  data.WriteGameFolder(game());
  InstallEngineFileCallbacks();
  gKVFileInfo.SetDataPath("data");
  // The constructor itself loads the terrain, so the game folder, file callbacks and data path
  // must all be in place before this line.
  gLobbyMeshes = new CLBLobbyMeshes;
  ASSERT_NE(gHeightfieldRideSet, nullptr);
  tag_sMesh* sea = gHeightfieldRideSet->mesh;
  EXPECT_EQ(gHeightfieldHeader, sea->model);
  EXPECT_FALSE(IsMeshDrawEnabled(sea));
  // Showing is not counted: after two calls a single HideHeightfield is enough to stop the
  // drawing.
  for (int twice = 0; twice < 2; ++twice) {
    gLobbyMeshes->ShowHeightfield();
    EXPECT_TRUE(IsMeshDrawEnabled(sea));
  }
  gLobbyMeshes->HideHeightfield();
  EXPECT_FALSE(IsMeshDrawEnabled(sea));
  delete gLobbyMeshes;
  gLobbyMeshes = nullptr;
  EXPECT_EQ(gHeightfieldRideSet, nullptr);
  EXPECT_EQ(gHeightfieldHeader, nullptr);
  gKVFileInfo.SetDataPath("");
}

TEST(LobbyFlying, AModelFacesItsDirectionAndAVerticalOneTakesTheRightAxis) {
  sMatrix m;
  // Filling with 9 exposes any element LobbyFaceMatrix fails to write.
  for (float& v : m.m) v = 9;
  LobbyFaceMatrix(&m, {0, 0, 2});
  // The forward row keeps the direction's length of 2, while the right and up rows are unit
  // vectors.
  EXPECT_EQ(std::vector<float>(m.m, m.m + 16),
            (std::vector<float>{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1}));
  for (const s3DPoint d : {s3DPoint{0, 1, 0}, s3DPoint{0, -3, 0}, s3DPoint{0, 0, 0}}) {
    LobbyFaceMatrix(&m, d);
    EXPECT_EQ((std::vector<float>{m.m[0], m.m[1], m.m[2]}), (std::vector<float>{1, 0, 0}));
    for (float v : m.m) EXPECT_FALSE(std::isnan(v));
  }
}

TEST(LobbyFlying, TheLobbyObjectsSettingSharesOutTheCount) {
  // The second argument is a percentage and the share rounds down, so 3 at 50 gives 1, but even 0
  // percent leaves one flyer.
  EXPECT_EQ(LobbyFlyingMaximum(10, 0), 1);
  EXPECT_EQ(LobbyFlyingMaximum(7, 100), 7);
  EXPECT_EQ(LobbyFlyingMaximum(3, 50), 1);
  EXPECT_EQ(LobbyFlyingMaximum(10, 70), 7);
}

TEST(LobbyFlying, AGroupFillsUpAndAFlyerOnItsTargetKeepsItsHeading) {
  const int32_t saved = gOptionsBalance.Int(OPTIONS_LOBBYOBJECTS);
  gOptionsBalance.SetInt(OPTIONS_LOBBYOBJECTS, 100);
  CLBLobby lobby;
  // The system and the group are given no owner here, so both global pointers are set before the
  // objects that rely on them are used.
  gLobby = &lobby;
  lobby.mFrameStep = 1;
  CLBFlyingMeshSystem system;
  gLobbyFlyingMeshes = &system;
  auto* group = new CLBFlyingMeshGroup(3, "data:lobby:birds", "gull", {10, 20, 30}, {0, 0, 0}, 2, 500);
  group->Show();
  // Flyers are made over several ticks; the bound of six ends the loop if the group never fills,
  // and the count check then fails.
  for (int i = 0; i < 6 && group->mMade < 3; ++i) {
    kvl::test::AdvanceMs(31);
    system.Tick();
  }
  EXPECT_EQ(group->mMade, 3);
  EXPECT_EQ(group->mFlyers->GetCount(), 3u);
  LobbyWalk(group->mFlyers, [](CLBFlyingMeshInstance* f) {
    // A flyer already on its target has a zero-length way to go, and normalising that would give
    // NaN; the heading must stay a unit vector.
    EXPECT_FALSE(std::isnan(f->mHeading.x) || std::isnan(f->mHeading.y) || std::isnan(f->mHeading.z));
    EXPECT_FLOAT_EQ(f->mHeading.x * f->mHeading.x + f->mHeading.y * f->mHeading.y + f->mHeading.z * f->mHeading.z,
                    1.0f);
  });
  // The group came from new and is never deleted by the test: emptying the system's list disposes
  // of it, so it must not be used after this.
  system.DeleteFlyingMeshGroupListEntries();
  EXPECT_EQ(system.mGroups->GetCount(), 0u);
  gLobbyFlyingMeshes = nullptr;
  lobby.UnRegister(&system);  // the lobby would delete what it still holds
  gLobby = nullptr;
  gOptionsBalance.SetInt(OPTIONS_LOBBYOBJECTS, saved);
}

}  // namespace
