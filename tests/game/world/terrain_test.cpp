// The terrain height field on kit-made "Base" models read by the engine's model loader: ranges, the
// full and quick queries on both diagonals, flatness, buildable cells, darkening and the size check.
#include <gtest/gtest.h>

#include <cfloat>

#include "engine/models/v3e2.h"
#include "engine/terrain/bkw_tunnel.h"
#include "game/people/bkw_walkers.h"
#include "game/people/vehicle.h"
#include "game/world/height_field.h"
#include "host/content_overlays.h"
#include "tests/engine/v3e2_support.h"
#include "tests/game/world/map_fixture.h"
#include "tests/kit/models.h"

namespace {

using kvl::kit::Terrain;

class TerrainField : public kvl::test::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
  }
  void TearDown() override {
    Drop();
    MapFixture::TearDown();
  }
  // Takes the terrain down; a model given straight to the terrain stays the test's to free.
  void Drop() {
    DestroyLevelHeightfield();
    if (model_) FreeV3E2Header(model_);
    model_ = nullptr;
  }
  // Loads the terrain through the program's own model reader.
  bool Use(const Terrain& terrain) {
    Drop();
    models.Add("base.md2", kvl::kit::TerrainModel(terrain));
    model_ = LoadV3E2Header("base.md2", 2);
    return model_ && UseLevelHeightfield(model_);
  }
  kvl::test::MemoryModels models;
  tag_sV3E2Header* model_ = nullptr;
};

TEST_F(TerrainField, NoTerrainAnswersZeroAndEveryCellIsBuildable) {
  EXPECT_EQ(gHeightfieldHeader, nullptr);
  EXPECT_EQ(DetermineHFieldHeightQuick(5, 5), 0.0f);
  EXPECT_EQ(DetermineHFieldHeight(5, 5, 0), 0.0f);
  EXPECT_EQ(HFieldCellStatus(3, 3), 1);
}

TEST_F(TerrainField, SlopedGroundEdgesAndNegativePoints) {
  ASSERT_TRUE(Use(kvl::kit::SlopedTerrain(4, 3, 2.0f, 1.0f)));
  uint32_t w = 0, d = 0;
  GetHFieldMaxVertexIndices(&w, &d);
  EXPECT_EQ(w, 4u);
  EXPECT_EQ(d, 3u);
  EXPECT_FLOAT_EQ(DetermineHFieldHeightQuick(15, 25), 2.0f * 1.5f + 1.0f * 2.5f);
  EXPECT_FLOAT_EQ(DetermineHFieldHeight(15, 25, 0), 2.0f * 1.5f + 1.0f * 2.5f);
  for (const auto& p : {std::pair{40.0f, 5.0f}, {5.0f, 30.0f}, {-0.01f, 5.0f}, {5.0f, -3.0f}})
    EXPECT_EQ(DetermineHFieldHeightQuick(p.first, p.second), 0.0f) << p.first << "," << p.second;
  EXPECT_EQ(DetermineHFieldHeight(40, 5, 1), 0.0f);
  EXPECT_EQ(HFieldCellStatus(4, 0), 0);
  EXPECT_EQ(HFieldCellStatus(-1, 0), 0);
  EXPECT_EQ(HFieldCellStatus(3, 2), 1);
}

TEST_F(TerrainField, BothDiagonalsAndTheFlatnessBit) {
  // One raised corner: (1, 1) of cell (0, 0). Cell (1, 0) splits the other way.
  Terrain t = kvl::kit::FlatTerrain(2, 1);
  t.heights[1 * 3 + 1] = 10;
  t.quadFlags = {0, 0x4};
  ASSERT_TRUE(Use(t));
  const uint32_t* cells = gHeightfieldQuads;
  EXPECT_TRUE(cells[0] & HFQUAD_NOT_PLANAR);
  EXPECT_TRUE(cells[1] & HFQUAD_NOT_PLANAR);
  // Cell (0, 0), split from (0,0) to (1,1): both triangles touch the raised corner.
  EXPECT_FLOAT_EQ(DetermineHFieldHeight(7, 2, 1), 10 * 0.2f);   // fz <= fx: h11 - h10 rises with fz
  EXPECT_FLOAT_EQ(DetermineHFieldHeight(2, 7, 1), 10 * 0.2f);   // fz > fx
  // Cell (1, 0), split from (1,0) to (0,1): the raised corner is its (0, 1) corner.
  EXPECT_FLOAT_EQ(DetermineHFieldHeight(12, 8, 1), 10 * (1 - 0.2f) - 0);  // fx + fz >= 1
  EXPECT_FLOAT_EQ(DetermineHFieldHeight(11, 2, 1), 10 * 0.2f);  // the plane of (0,0), (1,0), (0,1)
  // Not planar: the quick query takes the same triangles.
  EXPECT_FLOAT_EQ(DetermineHFieldHeightQuick(12, 8), DetermineHFieldHeight(12, 8, 1));
  EXPECT_FLOAT_EQ(DetermineHFieldHeightQuick(7, 2), DetermineHFieldHeight(7, 2, 1));
}

TEST_F(TerrainField, PlanarCellsAgreeAndUnbuildableCellsAreRefused) {
  Terrain t = kvl::kit::SlopedTerrain(3, 3, 3.0f);
  t.quadFlags = {0, 1, 0, 0, 0x4, 0, 0, 0, 0};
  ASSERT_TRUE(Use(t));
  for (float x = 0.5f; x < 30; x += 3.7f)
    for (float z = 0.5f; z < 30; z += 4.1f) {
      const float full = DetermineHFieldHeight(x, z, 1);
      EXPECT_NEAR(DetermineHFieldHeightQuick(x, z), full, 1e-4f) << x << "," << z;
    }
  EXPECT_EQ(DetermineHFieldHeight(15, 5, 0), FLT_MAX);
  EXPECT_NEAR(DetermineHFieldHeight(15, 5, 1), 3.0f * 1.5f, 1e-5f);
  EXPECT_NEAR(DetermineHFieldHeightQuick(15, 5), 3.0f * 1.5f, 1e-5f);
  EXPECT_EQ(HFieldCellStatus(1, 0), 0);
  EXPECT_EQ(HFieldCellStatus(0, 0), 1);
  EXPECT_FALSE(gHeightfieldQuads[0] & HFQUAD_NOT_PLANAR);
}

TEST_F(TerrainField, AGridLargerThanItsCountsIsNoTerrain) {
  models.Add("base.md2", kvl::kit::TerrainModel(kvl::kit::FlatTerrain(3, 2)));
  tag_sV3E2Header* model = LoadV3E2Header("base.md2", 2);
  ASSERT_NE(model, nullptr);
  V3E2At<sHField>(model->p_HField)->across = 300;  // a damaged or foreign grid
  EXPECT_EQ(UseLevelHeightfield(model), 0);
  EXPECT_EQ(gHeightfieldHeader, nullptr);
  EXPECT_EQ(DetermineHFieldHeightQuick(5, 5), 0.0f);
  V3E2At<sHField>(model->p_HField)->across = 3;
  V3E2At<sHField>(model->p_HField)->cellCount = 5;
  EXPECT_EQ(UseLevelHeightfield(model), 0);
  FreeV3E2Header(model);
}

TEST_F(TerrainField, DarkeningFollowsTheParkAndTheCopyRestores) {
  ASSERT_TRUE(Use(kvl::kit::FlatTerrain(3, 1)));
  cell(0, 0).mFlags = MAPFLAG_OUTSIDE;
  cell(1, 0).mFlags = MAPFLAG_OUTSIDE | MAPFLAG_STATUS_10;
  cell(2, 0).mFlags = 0;
  RecalculateParkDarkening();
  EXPECT_TRUE(gHeightfieldQuads[0] & HFQUAD_DARKENED);
  EXPECT_FALSE(gHeightfieldQuads[1] & HFQUAD_DARKENED);
  EXPECT_FALSE(gHeightfieldQuads[2] & HFQUAD_DARKENED);
  RestoreHFieldDataFromCopy(gHeightfieldHeader, gHeightfieldCopy);
  EXPECT_FALSE(gHeightfieldQuads[0] & HFQUAD_DARKENED);
}

TEST_F(TerrainField, TheMapResetAsksTheTerrain) {
  models.Add("data:levels:test:Terrain:base.md2", kvl::kit::TerrainModel([] {
    Terrain t = kvl::kit::FlatTerrain(4, 4, 5.0f);
    t.quadFlags.assign(16, 0);
    t.quadFlags[5] = 1;
    return t;
  }()));
  EXPECT_EQ(UseLevelHeightfield(nullptr), 0);  // no model, no terrain
  model_ = LoadV3E2Header("data:levels:test:Terrain:base.md2", 2);
  ASSERT_NE(model_, nullptr);
  ASSERT_EQ(UseLevelHeightfield(model_), 1);
  // Resetting the map makes an unbuildable cell open ground outside the park.
  CMapCell& c = cell(1, 1);
  c.mStatusFlags = 0x02;
  c.Reset(true);
  EXPECT_EQ(c.mType, CELL_WATER);
  EXPECT_TRUE(c.IsFlag(MAPFLAG_OUTSIDE));
  cell(2, 2).mStatusFlags = 0;
  cell(2, 2).Reset(true);
  EXPECT_EQ(cell(2, 2).mType, CELL_GRASS);
  EXPECT_FLOAT_EQ(DetermineHFieldHeightQuick(25, 25), 5.0f);
}

}  // namespace

namespace {

TEST(KitRideModel, ABoxRideReadsBackThroughTheModelLoader) {
  kvl::test::MemoryModels models;
  models.Add("ride.md2", kvl::kit::BoxRideModel({20, 12, 10}));
  tag_sV3E2Header* model = LoadV3E2Header("ride.md2", 2);
  ASSERT_NE(model, nullptr);
  EXPECT_EQ(model->p_HField, 0u);
  EXPECT_FLOAT_EQ(model->s_Box.maximum.y, 12);
  EXPECT_FLOAT_EQ(model->s_Box.maximum.x, 20);
  EXPECT_EQ(HFieldOf(model), nullptr);  // a ride is no terrain
  FreeV3E2Header(model);
}

}  // namespace

namespace {

int32_t WalkableUnderTop(int32_t c, int32_t r) { return c == 2 && r == 2 ? 30 : 0; }

// A tunnel top open over the ground as loaded: the live grid is raised to 9, the copy stays at 5.
TEST_F(TerrainField, TheTunnelFloorShowsOnWalkableGroundUnderTheTop) {
  ASSERT_TRUE(Use(kvl::kit::FlatTerrain(8, 8, 5.0f)));
  sHField* live = HFieldOf(gHeightfieldHeader);
  for (uint32_t i = 0; i < 81; ++i) V3E2At<float>(live->heights)[i] = 9.0f;
  gModBkwWorlds = true;
  kvl::gBkwThemeIsMod = true;
  kvl::gBkwTunnelTopField = live;
  kvl::gBkwTunnelTop = {};
  kvl::gBkwTunnelTop.areaX = 1, kvl::gBkwTunnelTop.areaZ = 1;
  kvl::gBkwTunnelTop.areaWidth = 3, kvl::gBkwTunnelTop.areaHeight = 3;
  // Nothing registered: the live grid everywhere.
  EXPECT_FLOAT_EQ(DetermineHFieldHeightQuick(25, 25), 9.0f);
  EXPECT_FLOAT_EQ(BkwTunnelFloorHeightQuick(25, 25), 9.0f);
  kvl::gBkwTunnelFloorSource = gHeightfieldCopy;
  kvl::gBkwTunnelFloorMode = WalkableUnderTop;
  EXPECT_FLOAT_EQ(DetermineHFieldHeightQuick(25, 25), 5.0f);  // walkable, inside the area
  EXPECT_FLOAT_EQ(DetermineHFieldHeight(25, 25, 1), 5.0f);
  EXPECT_FLOAT_EQ(DetermineHFieldHeightQuick(15, 25), 9.0f);  // another mode
  EXPECT_FLOAT_EQ(BkwTunnelFloorHeightQuick(15, 25), 5.0f);   // the floor asked for
  EXPECT_FLOAT_EQ(DetermineHFieldHeightQuick(15, 25), 9.0f);  // and not kept asking

  // A walker below the top is drawn on the floor; on the roof, or off the covered cells, at 0.
  kvl::gBkwTunnelTopOpen = true;
  kvl::gBkwTunnelTop.holeX = 1, kvl::gBkwTunnelTop.holeZ = 1;
  kvl::gBkwTunnelTop.holeWidth = 3, kvl::gBkwTunnelTop.holeHeight = 3;
  kvl::gBkwTunnelTop.holeMask = 0x1FF;
  kvl::gBkwTunnelCovered = 1u << 3;  // cell (1, 2)
  Pilot below;
  below.on_roof = 0;
  EXPECT_FLOAT_EQ(kvl::BkwSpriteHeight(below, 15, 25), -4.0f);
  EXPECT_FLOAT_EQ(kvl::BkwSpriteHeight(below, 25, 25), 0.0f);
  EXPECT_FLOAT_EQ(kvl::BkwSpriteHeight(below, -1, 25), 0.0f);
  Pilot onRoof;
  onRoof.on_roof = 1;
  EXPECT_FLOAT_EQ(kvl::BkwSpriteHeight(onRoof, 15, 25), 0.0f);
  kvl::gBkwThemeIsMod = false;
  EXPECT_FLOAT_EQ(kvl::BkwSpriteHeight(below, 15, 25), 0.0f);
  EXPECT_FLOAT_EQ(DetermineHFieldHeightQuick(25, 25), 9.0f);

  gModBkwWorlds = false;
  kvl::gBkwTunnelTopOpen = false;
  kvl::gBkwTunnelTopField = nullptr;
  kvl::gBkwTunnelTop = {};
  kvl::gBkwTunnelFloorSource = nullptr;
  kvl::gBkwTunnelFloorMode = nullptr;
}

}  // namespace
