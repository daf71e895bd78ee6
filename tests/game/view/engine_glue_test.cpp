// The engine glue without a window: the options table, debug settings, start land, ride animation,
// level lights, procedural texturing, the level set-up halves and the dynamic cell meshes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "base/config.h"
#include "engine/core/display.h"
#include "engine/core/light.h"
#include "engine/core/matrix.h"
#include "engine/draw/light_manager.h"
#include "engine/draw/texture_cache.h"
#include "engine/models/v3e2.h"
#include "engine/terrain/hfield.h"
#include "game/economy/advisor_model.h"
#include "game/economy/advisor_speech.h"
#include "game/economy/clock.h"
#include "game/file_names.h"
#include "game/game_text.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/save/file_paths.h"
#include "game/shell/game_object.h"
#include "game/shell/korvoland.h"
#include "game/shell/level_setup.h"
#include "game/shell/player_settings.h"
#include "game/shell/shell_balance.h"
#include "game/view/data_nodes.h"
#include "game/view/engine_files.h"
#include "game/view/engine_startup.h"
#include "game/view/engine_ticks.h"
#include "game/view/level_lights.h"
#include "game/view/mesh_instancing.h"
#include "game/world/cell_tools.h"
#include "game/world/dynamic_cell_meshes.h"
#include "game/world/height_field.h"
#include "game/world/ride_hoardings.h"
#include "host/arena.h"
#include "host/content_overlays.h"
#include "launcher/launcher_settings.h"
#include "studio/QdFile.h"
#include "tests/game/game_clock.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/advisor_files.h"
#include "tests/kit/game_data.h"
#include "tests/kit/models.h"
#include "tests/kit/texture_table.h"

namespace {

using kvl::test::AdvanceMs;

enum Slot { TEXTUREQUALITY = 1, PROCEDURALTEXTURING = 3, SKYQUALITY = 6, SPRITESHADOW = 10, FIRSTPERSONVIEWDISTANCE = 17 };

class EngineOptions : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    QdFile_SetProjectDir("KVL:Korvo Data:");
    saved_ = gPortSamOptions;
    gPortSamOptions.fill(-1);
    gGameOptions = kStartGameOptions;
    gKVDialogOptions = 0;
    gPlayerSettings = CPlayerSettings{};
  }
  void TearDown() override {
    gPortSamOptions = saved_;
    kvl::config().debugOptions = {0xFF, 0xFF, 0xFF, 0xFF};
    RootsTest::TearDown();
  }
  void Write(kvl::kit::GameData& data) { data.WriteGameFolder(game()); }
  decltype(gPortSamOptions) saved_{};
};

TEST_F(EngineOptions, TheOptionsTableSetsTheEngineAndTheOverridesWin) {
  kvl::kit::GameData data = kvl::kit::Minimal();
  data.Sam("data:med.sam").Set("GraphicalOptions.SPRITESHADOW", 2).Set("GraphicalOptions.SKYQUALITY", 3);
  data.Sam("data:med.sam").Set("GraphicalOptions.FIRSTPERSONVIEWDISTANCE", 2).Set("GraphicalOptions.TEXTUREQUALITY", 3);
  Write(data);
  gei_Display.md_Flags = 0x40000 | 0x100000;
  gPortSamOptions[TEXTUREQUALITY] = 0;  // 0 replaces the file's value; -1 keeps it
  ASSERT_EQ(EngineStartup_OptionsFile(0x1000), 1);
  EXPECT_EQ(gOptionsBalance.Int(SPRITESHADOW), 3);
  EXPECT_EQ(gei_Display.md_Flags & 0x160000u, 0u);
  EXPECT_EQ(gOptionsBalance.Int(TEXTUREQUALITY), 0);
  EXPECT_FLOAT_EQ(gei_Display.md_ViewDistance, 450);
  EXPECT_FLOAT_EQ(gei_Display.md_FogStart, 135);
  EXPECT_FLOAT_EQ(gei_Display.md_FogEnd, 150);

  // Sprite shadows off: 0x20000 on, the shadow bits off.
  gOptionsBalance.SetInt(SPRITESHADOW, 0);
  gei_Display.md_Flags = 0x140000;
  EngineStartup_SetOptions();
  EXPECT_EQ(gei_Display.md_Flags & 0x160000u, 0x20000u);
  EXPECT_EQ(EngineStartup_OptionsFile(0), 0);  // no options file named
}

TEST_F(EngineOptions, HighDetailWithTheSoftwareRendererLoadsMedium) {
  kvl::kit::GameData data = kvl::kit::Minimal();
  data.Sam("data:high.sam").Set("GraphicalOptions.PROCEDURALTEXTURING", 3);
  data.Sam("data:med.sam").Set("GraphicalOptions.PROCEDURALTEXTURING", 2);
  Write(data);
  gPlayerSettings.mGraphicsDetail = 2;
  gPlayerSettings.mRendererType = 0;
  ASSERT_EQ(EngineStartup_SettingsFile(), 1);
  EXPECT_EQ(gPlayerSettings.mGraphicsDetail, 1);
  EXPECT_EQ(gOptionsBalance.Int(PROCEDURALTEXTURING), 2);
  EXPECT_EQ(gKVDialogOptions & 0x7u, 0x2u);
  EXPECT_EQ(gGameOptions & 0x40604u, 0x40604u);
}

TEST_F(EngineOptions, DebugBytesSetClearOrLeaveTheirBits) {
  kvl::config().debugOptions = {0, 1, 255, 7};
  gGameOptions = 0x4 | 0x400 | 0x200;
  MacLoadDebugSettings();
  EXPECT_EQ(gGameOptions & 0x4u, 0u);      // 0 clears
  EXPECT_EQ(gGameOptions & 0x1u, 0x1u);    // 1 sets
  EXPECT_EQ(gGameOptions & 0x400u, 0x400u);  // 255 leaves
  EXPECT_EQ(gGameOptions & 0x200u, 0u);    // anything else clears
}

kvl::BkwStartFence Fence(std::vector<std::pair<int, int>> points) {
  kvl::BkwStartFence f{};
  f.gateLeft = 10, f.gateRight = 20, f.gateRow = 30;
  for (auto [x, y] : points) f.x[f.count] = x, f.y[f.count] = y, ++f.count;
  return f;
}

TEST(StartLand, GateRowsAndTheFencesNeighbours) {
  const kvl::BkwStartFence none = Fence({});
  for (int y = 25; y < 35; ++y)
    for (int x = 0; x < 30; ++x)
      EXPECT_EQ(kvl::BkwStartLand(none, x, y), (y == 30 || y == 31) && x >= 12 && x < 20) << x << " " << y;

  // An L of fence points: the fence stands on the far corners of its cells, so cells 41 to 50 of
  // the top part and 41 to 45 of the foot are inside.
  const kvl::BkwStartFence l = Fence({{40, 40}, {50, 40}, {50, 45}, {45, 45}, {45, 50}, {40, 50}});
  EXPECT_TRUE(kvl::BkwStartLand(l, 41, 41));
  EXPECT_FALSE(kvl::BkwStartLand(l, 40, 41));
  EXPECT_FALSE(kvl::BkwStartLand(l, 48, 48));
  EXPECT_TRUE(kvl::BkwStartLand(l, 46, 46));   // in the notch: its left and upper neighbours are inside
  EXPECT_FALSE(kvl::BkwStartLand(l, 47, 47));  // both horizontal neighbours outside
  EXPECT_FALSE(kvl::BkwStartLand(l, -1, 45));
}

TEST(RideAnimation, ASkippedSetIsAnimatedOnTheNextPass) {
  // A linked mesh whose root is a requested tracked data node: each pose through the real ride
  // animation stores the root's matrix, so its translation shows which passes animated the set.
  auto* root = static_cast<tag_sNode*>(kvl::ArenaAllocZeroed(sizeof(tag_sNode)));
  SetMatrixIdentity(&root->s_Matrix);
  auto* record = static_cast<sEmbeddedData*>(kvl::ArenaAllocZeroed(sizeof(sEmbeddedData)));
  record->ul_Flags = 0x10;
  tag_sV3E2Header model{};
  model.us_NumEmbedded = 1;
  model.us_NumNodes = model.us_NumFullNodes = 1;
  model.p_Nodes = model.p_Root = kvl::ArenaOffset(root);
  model.p_Embedded = kvl::ArenaOffset(record);
  tag_sMesh mesh{};
  mesh.flags = MESH_LINKED;
  mesh.model = &model;
  KVInitialiseEmbeddedData(&mesh);
  ASSERT_NE(mesh.dataNodes, nullptr);
  mesh.dataNodes->entries[0].flags |= 0x4;
  const float& posed = mesh.dataNodes->entries[0].world->m[12];
  root->s_Matrix.m[12] = 1;
  tag_sRideAnimSet set{};
  set.mesh = &mesh;
  set.numAnims = 1;
  // An active, raising fence moves by a known step each time the frame handles it.
  sHoardingSet fence;
  set.hoarding = &fence;
  set.hoardingSpeed = 0.125f;
  const float seconds = gKVGlobals.mAnimationSeconds;
  gKVGlobals.mAnimationSeconds = 1;
  const auto handled = [&] { return static_cast<int>(set.hoardingLevel / 0.125f); };
  set.flags = RSET_NO_AUTOSTART | 0x200000 | HOARD_ACTIVE | HOARD_RAISING;
  gRideAnimSets[1] = &set;
  gRideCountA = 1;
  AnimateRides(3);
  EXPECT_EQ(set.flags & 0x200000u, 0u);
  EXPECT_EQ(set.flags & 0x800000u, 0u);  // skipped this pass
  EXPECT_EQ(handled(), 0);
  AnimateRides(3);
  EXPECT_EQ(set.flags & 0x800000u, 0x800000u);
  EXPECT_EQ(handled(), 1);
  EXPECT_EQ(posed, 0.0f);  // flags 8 leave a fixed model's embedded data alone
  // A stepped animation after a frame's pass clears the mark and poses the set.
  ProcessRideAnim(&set, 2);
  EXPECT_EQ(set.flags & 0x800000u, 0u);
  EXPECT_EQ(posed, 1.0f);
  root->s_Matrix.m[12] = 2;
  set.flags |= 0x1000;  // locked: not animated, hoardings still handled
  ProcessRideAnim(&set, 1);
  EXPECT_EQ(posed, 1.0f);
  EXPECT_EQ(handled(), 3);
  gKVGlobals.mAnimationSeconds = seconds;
  KVDestroyEmbeddedData(&mesh);
  kvl::ArenaFree(record);
  kvl::ArenaFree(root);
  gRideAnimSets[1] = nullptr;
  gRideCountA = 0;
}

TEST(LevelLights, TexturingAndLightsKeepTheirRules) {
  gGameOptions = 0x2000;
  gPlayerSettings.mRendererType = 0;
  EXPECT_EQ(ToggleProceduralTexturing(), 1);
  EXPECT_EQ(gGameOptions & 0x6000u, 0u);  // the software renderer makes it unavailable
  ToggleProceduralTexturing();
  EXPECT_FALSE(IsProceduralTexturingActive());
  gPlayerSettings.mRendererType = 1;

  EXPECT_EQ(LevelTextureSize(0x4 | 0x1), 16);
  EXPECT_EQ(LevelTextureSize(0), 32);
  EXPECT_EQ(LevelTextureSize(0x1), 64);

  // Lights on ride meshes: factor 0 gives (1, 0, 0, 0) and 0x000000FF; no handle does nothing.
  CLightPoint light;
  sNodeLightParams handle{&light, {0.5f, 0.25f, 1.0f}};
  SetLightColourRelative(&handle, 0);
  EXPECT_EQ(light.mPackedColour, 0x000000FFu);
  EXPECT_FLOAT_EQ(light.mColour[0], 1);
  EXPECT_FLOAT_EQ(light.mColour[1], 0);
  SetLightColourRelative(&handle, 2);
  EXPECT_EQ(light.mPackedColour, 0xFF7FFFFFu);
  DisableLight(&handle);
  EXPECT_EQ(light.mFlags & LIGHT_DISABLED, LIGHT_DISABLED);
  EnableLight(&handle);
  EXPECT_EQ(light.mFlags & LIGHT_DISABLED, 0u);
  SetLightColourRelative(nullptr, 1);
  DisableLight(nullptr);
  EXPECT_EQ(GetLightsourceHandle(3, 0), nullptr);

  // The level light: a zero direction keeps the last one; destroying it clears the global.
  gGlobalLightDirection[0] = 0, gGlobalLightDirection[1] = -2, gGlobalLightDirection[2] = 0;
  SetupLevelLights();
  ASSERT_NE(gGlobalLight, nullptr);
  ASSERT_NE(gGlobalLight->parallel, nullptr);
  EXPECT_FLOAT_EQ(gGlobalLightDirection[1], -1);
  gGlobalLightDirection[0] = gGlobalLightDirection[1] = gGlobalLightDirection[2] = 0;
  gGlobalAmbientColour = 0xFF000000;
  TickLevelLights(1);
  EXPECT_FLOAT_EQ(gGlobalLightDirection[1], -1);
  EXPECT_FLOAT_EQ(gGlobalLight->parallel->mDirection[1], -1);
  EXPECT_FLOAT_EQ(GlobalDiffuse[1], 1);
  EXPECT_TRUE(std::isfinite(gGlobalLight->parallel->mDirection[0]));
  DestroyLevelLights();
  EXPECT_EQ(gGlobalLight, nullptr);
  TickLevelLights(1);  // nothing left to reach
  EXPECT_EQ(CreateGlobalLight(0, 0, {}, {}), nullptr);
}

TEST(DataNodes, LookupsTakeTheirDefaultMasks) {
  EXPECT_EQ(FindDataNodeIndexByID(nullptr, 0, 1), 0xFFFFFFFFu);
  EXPECT_EQ(CountDataNodesByType(nullptr, 0xFFFFFFFF), 0u);
  auto* model = static_cast<tag_sV3E2Header*>(kvl::ArenaAllocZeroed(sizeof(tag_sV3E2Header)));
  auto* records = static_cast<sEmbeddedData*>(kvl::ArenaAllocZeroed(4 * sizeof(sEmbeddedData)));
  ASSERT_TRUE(model && records);
  const uint32_t types[4] = {0x1, 0x80, 0x20000, 0x80};
  for (int i = 0; i < 4; ++i) records[i].ul_Flags = types[i], records[i].ul_Carried[0] = 7, records[i].ul_Carried[1] = 3;
  model->us_NumEmbedded = 4;
  model->p_Embedded = kvl::ArenaOffset(records);
  EXPECT_EQ(FindDataNodeIndexByID(model, 0, 7), 1u);    // mask 0 searches 0x3DA1F82
  EXPECT_EQ(FindDataNodeIndexByID(model, 0x1, 7), 0u);  // 0x1 only type 0x1
  EXPECT_EQ(FindDataNodeIndexByID(model, 0x20000, 8), 0xFFFFFFFFu);
  EXPECT_EQ(FindDataNodeIndexByDisableCode(model, 0, 3), 0u);  // mask 0 searches 0x1
  EXPECT_EQ(FindDataNodeIndexByDisableCode(model, 0x20000, 3), 2u);
  EXPECT_EQ(FindNthDataNodeIndex(model, 0x80, 2), 3u);
  EXPECT_EQ(FindNthDataNodeIndex(model, 0x80, 0), 0xFFFFFFFFu);
  EXPECT_EQ(CountDataNodesByType(model, 0x80), 2u);
}

TEST(DataNodes, TheAdvisorsNodesAreFoundByName) {
  auto* model = static_cast<tag_sV3E2Header*>(kvl::ArenaAllocZeroed(sizeof(tag_sV3E2Header)));
  auto* nodes = static_cast<tag_sNode*>(kvl::ArenaAllocZeroed(4 * sizeof(tag_sNode)));
  const char* names[4] = {"body", "Bug Head", "MOUTH - aah", "mouth - sss"};
  std::vector<char*> copies;
  for (int i = 0; i < 4; ++i) {
    copies.push_back(static_cast<char*>(kvl::ArenaAllocZeroed(20)));
    std::strcpy(copies.back(), names[i]);
    nodes[i].p_Name = kvl::ArenaOffset(copies.back());
  }
  model->p_Nodes = kvl::ArenaOffset(nodes);
  model->us_NumFullNodes = 3;  // the fourth is past the full nodes
  const struct {
    int32_t kind;
    uint32_t node;
  } cases[] = {{-1, 1}, {2, 2}, {1, 0}, {5, 0}, {0, 0}, {6, 0}};
  for (const auto& c : cases) EXPECT_EQ(FindDataNodeIndexByIDAdvisorTempHack(model, 0, c.kind), c.node) << c.kind;
  EXPECT_EQ(FindDataNodeIndexByIDAdvisorTempHack(nullptr, 0, -1), 0u);
  for (char* copy : copies) kvl::ArenaFree(copy);
  kvl::ArenaFree(nodes);
  kvl::ArenaFree(model);
}

TEST(RideHeads, TheFrameFollowsTheCameraDirection) {
  EXPECT_EQ(RideHeadFrame({0, 1, 0}), 0);    // straight above
  EXPECT_EQ(RideHeadFrame({0, -1, 0}), 48);  // straight below
  EXPECT_EQ(RideHeadFrame({0, 0, 1}), 8 * 3);  // level, ahead: row 3, column 0
  EXPECT_EQ(RideHeadFrame({-1, 0, 0}), 8 * 3 + 2);  // a quarter turn: column 2
}

// The engine's meshes transform through its math unit.
class LevelSetUp : public EngineOptions {
 protected:
  void SetUp() override {
    EngineOptions::SetUp();
    ownMatrix_ = !gei_MathUnit && Matrix_Init();
  }
  void TearDown() override {
    if (ownMatrix_) Matrix_Close();
    EngineOptions::TearDown();
  }
  bool ownMatrix_ = false;
};

TEST(AdvisorSuffix, ThreeLettersOfTheThemeOrOfAConvertedWorldsBase) {
  const std::string theme = gGame.GetCurrentThemeName();
  ASSERT_GE(theme.size(), 3u);
  char suffix[8];
  AdvisorSuffix(suffix, sizeof suffix);
  EXPECT_EQ(std::string(suffix), "_" + theme.substr(0, 3));
  // A converted world's theme takes its donor theme's letters.
  gGame.currentThemeName = kvl::kBkwWorlds[2].folder;
  gModBkwWorlds = true;
  AdvisorSuffix(suffix, sizeof suffix);
  EXPECT_STREQ(suffix, "_spa");
  gModBkwWorlds = false;
  AdvisorSuffix(suffix, sizeof suffix);
  EXPECT_STREQ(suffix, "_sci");
  gGame.currentThemeName = theme;
}

TEST_F(LevelSetUp, TheHalvesRunTheirStepsAndTheAdvisorsTakeTheThemeSuffix) {
  kvl::kit::GameData data = kvl::kit::Minimal();
  // The global advisor, and the theme's own under the first three letters of the theme's name.
  const std::vector<uint32_t> frames(20, 30);
  for (const auto& [name, bytes] : kvl::kit::AdvisorModelFiles("Advisor", frames))
    data.Put("data:Global:Advisor:" + name, bytes);
  for (const auto& [name, bytes] : kvl::kit::AdvisorModelFiles("Advisor_jun", frames))
    data.Put("data:levels:jungle:Advisor:" + name, bytes);
  Write(data);
  if (gGame.ThemeCount() == 0) gGame.AddThemeName("jungle");
  gGame.SetCurrentTheme("jungle");
  const std::string theme = gGame.GetCurrentThemeName();
  gKVDialogOptions = 0x2;
  // The engine reads the terrain's model through the game's files; its height field is set by the
  // terrain's engine mesh.
  InstallEngineFileCallbacks();
  const bool ownField = !gei_HField && HField_Init();
  ASSERT_NE(gei_HField, nullptr);
  ASSERT_EQ(LevelInit1(), 1);
  // The kit level's terrain: the ride set "Base" of the theme's "Terrain" folder, drawn, its grid
  // given to the engine.
  ASSERT_NE(gHeightfieldRideSet, nullptr);
  ASSERT_NE(gHeightfieldHeader, nullptr);
  EXPECT_EQ(gHeightfieldHeader, gHeightfieldRideSet->mesh->model);
  uint32_t across = 0, down = 0;
  GetHFieldMaxVertexIndices(&across, &down);
  EXPECT_EQ(across, 128u);
  EXPECT_EQ(down, 128u);
  EXPECT_NE(gHeightfieldCopy, nullptr);
  EXPECT_TRUE(IsMeshDrawEnabled(gHeightfieldRideSet->mesh));
  ASSERT_NE(gHeightfieldRideSet->mesh->engineMesh, nullptr);
  EXPECT_TRUE(gei_HField->Ready());
  EXPECT_EQ(gei_HField->mRecord, HFieldOf(gHeightfieldHeader));
  EXPECT_EQ(theme.substr(0, 3), "jun");
  EXPECT_NE(GetAdvisorRideAnim(0), nullptr);
  EXPECT_NE(GetAdvisorRideAnim(1), nullptr);
  EXPECT_EQ(gAdvisorState.animLength[0], 1000);
  ASSERT_NE(gGlobalLight, nullptr);
  ASSERT_EQ(LevelInit2(), 1);
  EXPECT_EQ(gDynamicCellsReady, 1);
  EXPECT_EQ(gDynamicTextureSet.useCount, 3) << "three meshes over the dynamic textures";
  // Taking the level down releases the terrain, its pristine copy and the engine's grid.
  LevelDeInit(false);
  EXPECT_EQ(gGlobalLight, nullptr);
  EXPECT_EQ(gDynamicCellsReady, 0);
  EXPECT_EQ(gDynamicTextureSet.useCount, 0);
  EXPECT_EQ(gDynamicTextureSet.records, nullptr);
  EXPECT_EQ(gDynamicTextureSet.flags & DTEXTURES_LOADED, 0u);
  EXPECT_EQ(gHeightfieldCopy, nullptr);
  EXPECT_EQ(gHeightfieldHeader, nullptr);
  EXPECT_EQ(gHeightfieldRideSet, nullptr);
  EXPECT_FALSE(gei_HField->Ready());
  if (ownField) HField_Close();
}

// The theme's texture table and the procedural ground mode reach the terrain as it loads: cells
// drawing a replaced texture draw the table's item, the cells' turn bits give way to the procedural
// textures (locked cells keep theirs), and the pristine copy keeps what the level had.
TEST_F(LevelSetUp, TheTerrainTakesTheThemesTextureTableAndTheProceduralMode) {
  kvl::kit::GameData data = kvl::kit::Minimal();
  kvl::kit::Mesh mesh("Base");
  mesh.Texture({"grass.tga"});
  mesh.Texture({"Path2.TGA"});  // the table's path item 2 takes its place
  kvl::kit::Terrain land;
  land.across = 2;
  land.down = 2;
  land.quadSize = 10;
  land.quadTextures = {0, 1, 1, 0};
  land.quadFlags = {0x28, 0x10, 0x1 | 0x40, 0x80 | 0x8};
  mesh.HeaderFlags(0x2).Node("root").Land(land, false);
  data.Model("data:levels:jungle:Terrain:base.md2", mesh);
  data.TextureTable("data:levels:jungle:Terrain:jungle.tct", kvl::kit::TextureTable().Group("PathTex").Item(2, "path2.tga"));
  Write(data);
  if (gGame.ThemeCount() == 0) gGame.AddThemeName("jungle");
  gGame.SetCurrentTheme("jungle");
  InstallEngineFileCallbacks();
  const bool ownField = !gei_HField && HField_Init();
  struct Case {
    uint32_t options;
    uint16_t flags[4];
  } const cases[] = {
      {0, {0x28, 0x10, 0x41, 0x88}},       // no procedural texturing: as loaded
      {0x2000, {0x28, 0x10, 0x41, 0x88}},  // available, off
      {0x6000, {0x00, 0x00, 0x41, 0x88}},  // on: turn bits cleared where not locked
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    gGameOptions = (kStartGameOptions & ~0x6000u) | c.options;
    ASSERT_EQ(LoadLevelHeightfield(0, 32), 1);
    ASSERT_NE(gHeightfieldHeader, nullptr);
    ASSERT_EQ(gHeightfieldHeader->us_NumTextures, 2);
    const auto* infos = V3E2At<sTextureInfo>(gHeightfieldHeader->p_TextureInfo);
    EXPECT_STREQ(V3E2At<char>(infos[0].p_Names), "grass.tga");
    EXPECT_STREQ(V3E2At<char>(infos[1].p_Names), "path2.tga");
    EXPECT_STREQ(V3E2At<char>(infos[1].p_Folder), "data:levels:jungle:Terrain:PathTex");
    const sHField* field = HFieldOf(gHeightfieldHeader);
    ASSERT_NE(field, nullptr);
    const auto* cells = V3E2At<uint16_t>(field->cells);
    const auto* saved = V3E2At<uint16_t>(gHeightfieldCopy->cells);
    for (int k = 0; k < 4; ++k) {
      EXPECT_EQ(cells[2 * k] & 0xFF, c.flags[k]) << "cell " << k;
      EXPECT_EQ(saved[2 * k] & 0xFF, land.quadFlags[k]) << "copy of cell " << k;
      EXPECT_EQ(cells[2 * k + 1], saved[2 * k + 1]) << "the copy holds the merged texture numbers";
    }
    EXPECT_EQ(gExtraTextureTable.groups[0].count, 1);
    DestroyLevelHeightfield();
    // The table goes with the terrain.
    EXPECT_EQ(gExtraTextureTable.block, nullptr);
    EXPECT_EQ(gExtraTextureTable.groups[0].count, 0);
    EXPECT_EQ(gExtraTextureTable.engineTables[0], nullptr);
  }
  gGameOptions = kStartGameOptions;
  if (ownField) HField_Close();
}

// The dynamic cell meshes on the fixed clock.
class DynamicCells : public ::testing::Test {
 protected:
  void SetUp() override {
    ownMatrix_ = !gei_MathUnit && Matrix_Init();
    gClock.SetTimeRate(1.0);
    if (gClock.GetPauseFlag()) gClock.UnPause();
    DC_SetupDynamicCellMeshes();
    ASSERT_EQ(gDynamicCellsReady, 1);
    Tick(31);
  }
  void TearDown() override {
    gClock.SetTimeRate(1.0);
    if (gClock.GetPauseFlag()) gClock.UnPause();
    DC_FreeDynamicCellMeshes();
    gModBkwWorlds = false;
    kvl::gBkwThemeIsMod = false;
    LLCM_MouseMoved(0, 0, 0);
    if (ownMatrix_) Matrix_Close();
  }
  bool ownMatrix_ = false;
  void Tick(uint32_t ms) {
    AdvanceMs(ms);
    DC_TickDynamicCellMeshes();
  }
  // Red squares drawn in the next frame (one added, blink allowing).
  int RedShown() {
    DC_AddSquareFaceToList(0, 0, 0, 0, 1, 1, 0, 0, 0, 0, DYN_BLUEPRINT);
    const int shown = gDynamicCellFBDBC;
    Tick(31);
    return shown;
  }
};

TEST_F(DynamicCells, TheListHolds2054Faces) {
  DC_ResetSquareFaceListPtr();
  for (int i = 0; i < 2055; ++i) DC_AddSquareFaceToList(i % 100 * 10.0f, 0, 0, 0, 0, 1, 0, 0, 0, 0, DYN_BLUEPRINT);
  EXPECT_EQ(gDynamicCellFBDBC, 2054);
  DC_ResetSquareFaceListPtr();
  // A frame draws the water and the flags; every face of the blueprint lies inside its box.
  for (int i = 0; i < 3; ++i) DC_AddSquareFaceToList(100.0f * i, 0, 50.0f * i, 0, 0, 1, 0, 1, 0, 1, DYN_BLUEPRINT);
  Tick(31);
  EXPECT_EQ(gWaterMesh->triangles, 134 * 2);
  EXPECT_EQ(gFlagsMesh->triangles, 384 * 2);
  EXPECT_EQ(gBlueprintMesh->triangles, 6);
  EXPECT_LE(gBlueprintMesh->boxMin[0], 0.0f);
  EXPECT_GE(gBlueprintMesh->boxMax[0], 220.0f);
  EXPECT_GE(gBlueprintMesh->boxMax[2], 120.0f);
}

TEST_F(DynamicCells, RedPreviewsBlinkSevenOnAndTwoOff) {
  // Line up with the blink's turn to on.
  for (int i = 0; i < 20 && !(gDynamicCellFlag && gDynamicCellF9D94 == 0); ++i) Tick(31);
  std::string pattern;
  for (int i = 0; i < 18; ++i) pattern += RedShown() ? '1' : '0';
  EXPECT_EQ(pattern, "111111100111111100");
  gClock.SetTimeRate(2.0);
  for (int i = 0; i < 20 && !(gDynamicCellFlag && gDynamicCellF9D94 == 0); ++i) Tick(31);
  pattern.clear();
  for (int i = 0; i < 10; ++i) pattern += RedShown() ? '1' : '0';
  EXPECT_EQ(pattern, "1111011110");
}

TEST_F(DynamicCells, PausedTheWaterAndFlagsStopAndTheBlueprintGlides) {
  const float water = gDynamicCellF9D98;
  Tick(31);
  EXPECT_FLOAT_EQ(gDynamicCellF9D98 - water, 0.4f);
  gClock.Pause();
  const float paused = gDynamicCellF9D98, flags = gDynamicCellF9D9C;
  LLCM_MouseMoved(10, 0, 0);  // the editing system's hover cell
  Tick(31);
  EXPECT_FLOAT_EQ(gDynamicCellF9D98, paused);
  EXPECT_FLOAT_EQ(gDynamicCellF9D9C, flags);
  EXPECT_FLOAT_EQ(gDynamicCellF9BC4, 50.0f);  // half the way to cell 10 in one step
  gClock.UnPause();
  // Over 250 ms is one step.
  const float before = gDynamicCellF9D98;
  Tick(1000);
  EXPECT_FLOAT_EQ(gDynamicCellF9D98 - before, 0.4f);
}

TEST_F(DynamicCells, ANewLevelGlidesFromTheOriginAsTheFirstDid) {
  LLCM_MouseMoved(10, 0, 0);
  Tick(31);
  EXPECT_FLOAT_EQ(gDynamicCellF9BC4, 50.0f);
  DC_SetupDynamicCellMeshes();  // the next level, over this one
  Tick(31);
  EXPECT_FLOAT_EQ(gDynamicCellF9BC4, 50.0f) << "one step from the origin, not on from the last level's glide";
}

TEST_F(DynamicCells, AConvertedWorldHasNoFlags) {
  gModBkwWorlds = true;
  kvl::gBkwThemeIsMod = true;
  Tick(31);
  EXPECT_EQ(gFlagsMesh->triangles, 0);
  EXPECT_EQ(gWaterMesh->triangles, 134 * 2);
}

}  // namespace
