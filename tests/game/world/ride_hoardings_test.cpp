// Ride fences: panels around a footprint, their order and insets, the dynamic mesh they are drawn
// with, the texture by reason, the rising wave and the raise and lower timing.
#include "game/world/ride_hoardings.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <set>

#include "engine/models/mesh_paths.h"
#include "game/rides/ride_types.h"
#include "game/shell/balance.h"
#include "game/view/mesh_wrappers.h"

namespace {

// A footprint of the given cells with the flags of the sides that border the outside.
std::unique_ptr<RideShape> Shape(int width, int depth, const std::set<std::pair<int, int>>& cells) {
  auto shape = std::make_unique<RideShape>();
  *shape = RideShape{};
  shape->width = width;
  shape->height = depth;
  auto in = [&](int c, int r) { return cells.count({c, r}) > 0; };
  for (const auto& [c, r] : cells) {
    if (c >= kRideShapeEdge || r >= kRideShapeEdge) continue;
    uint8_t edges = 0;
    if (!in(c, r + 1)) edges |= 0x1;   // south
    if (!in(c + 1, r)) edges |= 0x4;   // east
    if (!in(c, r - 1)) edges |= 0x10;  // north
    if (!in(c - 1, r)) edges |= 0x40;  // west
    shape->cells[r][c] = {1, edges};
  }
  return shape;
}
std::unique_ptr<RideShape> Rect(int width, int depth) {
  std::set<std::pair<int, int>> cells;
  for (int r = 0; r < depth; ++r)
    for (int c = 0; c < width; ++c) cells.insert({c, r});
  return Shape(width, depth, cells);
}

class Hoardings : public testing::Test {
 protected:
  void SetUp() override { ClosedownRideHoardings(); }
  void TearDown() override {
    DestroyHoardingMeshes(&set_);
    ClosedownRideHoardings();
    DestroyPathAllocs();
  }
  // The fence mesh's face set and the texture record it shows.
  static const sFaceSet& FaceSet(const sHoardingSet& h) { return h.mesh.subMeshes[0].faceSets[0]; }
  static uint32_t TextureShown(const sHoardingSet& h) {
    return (FaceSet(h).p_Texture - h.mesh.model->p_Textures) / static_cast<uint32_t>(sizeof(sTexture));
  }
  // Vertex v of the fence mesh as the engine reads it.
  static sHoardingVertex MeshVertex(const sHoardingSet& h, size_t v) {
    const sVertexPosnSet& block = h.mesh.positions[v / 4];
    const float* uv = h.mesh.uvs + (v / 4) * 8;
    return {block.x[v % 4], block.y[v % 4], block.z[v % 4], uv[v % 4], uv[4 + v % 4]};
  }
  sHoardingSet& Build(const RideShape& shape, const float* base = nullptr, int count = 0) {
    BuildHoardingMeshes("data:levels:jungle", &set_, &shape, base, count);
    sHoardingSet* h = HoardingsOf(&set_);
    EXPECT_NE(h, nullptr);
    return *h;
  }
  // The standing height of panel i's first end.
  float Height(int i) const { return HoardingsOf(&set_)->top[2 * i] - HoardingsOf(&set_)->bottom[2 * i]; }
  float FootV(int i) const { return HoardingsOf(&set_)->vertices[4 * i + 2].v; }
  void Run(int frames, float seconds) {
    for (int i = 0; i < frames; ++i) HandleActiveHoardings(&set_, seconds);
  }
  tag_sRideAnimSet set_{};
};

TEST_F(Hoardings, ASingleCellGetsFourPanelsInsetByAThird) {
  sHoardingSet& h = Build(*Rect(1, 1));
  ASSERT_EQ(h.panelCount, 4);
  EXPECT_EQ(set_.flags & HOARD_HAS_MESH, HOARD_HAS_MESH);
  // The dynamic mesh "Hoardings" over the theme's four fence textures, "Closed.tga" shown first;
  // each panel's two triangles and their backs, its vertices the panels'.
  ASSERT_TRUE(h.mesh.flags & DMESH_BUILT);
  EXPECT_STREQ(h.mesh.model->ac_Name, "Hoardings");
  ASSERT_EQ(h.mesh.model->us_NumTextures, 4);
  const sTextureInfo* infos = V3E2At<sTextureInfo>(h.mesh.model->p_TextureInfo);
  EXPECT_STREQ(V3E2At<char>(infos[0].p_Names), "Closed.tga");
  EXPECT_STREQ(V3E2At<char>(infos[3].p_Names), "Upgrade.tga");
  EXPECT_EQ(TextureShown(h), 0u);
  EXPECT_EQ(FaceSet(h).us_NumFaces, 16);
  EXPECT_EQ(h.mesh.faces[1].us_Vertex[1], h.mesh.faces[0].us_Vertex[2]);  // the back of the first
  for (size_t v = 0; v < h.vertices.size(); ++v) {
    const sHoardingVertex m = MeshVertex(h, v);
    EXPECT_EQ(m.x, h.vertices[v].x);
    EXPECT_EQ(m.y, h.vertices[v].y);
    EXPECT_EQ(m.v, h.vertices[v].v);
  }
  for (const sHoardingVertex& v : h.vertices) {
    EXPECT_TRUE(std::fabs(v.x - 0.3f) < 1e-5f || std::fabs(v.x - 9.7f) < 1e-5f) << v.x;
    EXPECT_TRUE(std::fabs(v.z - 0.3f) < 1e-5f || std::fabs(v.z - 9.7f) < 1e-5f) << v.z;
  }
  EXPECT_EQ(h.triangles.size(), 24u);
  EXPECT_EQ(h.boxMax[0], 15.0f);
  EXPECT_EQ(h.boxMin[1], -15.0f);
  // Tops at 10 with v 1, feet at 0 with v 0, u 0 and 1 along the panel.
  EXPECT_EQ(h.vertices[0].y, 10.0f);
  EXPECT_EQ(h.vertices[0].v, 1.0f);
  EXPECT_EQ(h.vertices[3].y, 0.0f);
  EXPECT_EQ(h.vertices[3].u, 1.0f);
  // Each normal points into the ride.
  for (int i = 0; i < 4; ++i) {
    const sHoardingVertex& v = h.vertices[4 * i];
    const _D3DVECTOR& n = h.normals[static_cast<size_t>(i)];
    EXPECT_LT((v.x - 5) * n.x + (v.z - 5) * n.z, 0.0f) << i;
  }
}

TEST_F(Hoardings, AnLShapeFencesItsOuterEdgesInAngleOrder) {
  sHoardingSet& h = Build(*Shape(2, 2, {{0, 0}, {1, 0}, {0, 1}}));
  ASSERT_EQ(h.panelCount, 8);
  float last = -1;
  for (int i = 0; i < h.panelCount; ++i) {
    const sHoardingEnd& a = h.ends[2 * i];
    const sHoardingEnd& b = h.ends[2 * i + 1];
    // The ends meet at one side of a cell: they differ by one in exactly one coordinate.
    EXPECT_EQ(std::abs(a.row - b.row) + std::abs(a.column - b.column), 1) << i;
    const float mx = (a.column + b.column) / 2.0f, mz = (a.row + b.row) / 2.0f;
    float angle = std::fmod(std::atan2(mz - 1, mx - 1) + 3.14159265f * 1.25f, 2 * 3.14159265f);
    if (angle < 0) angle += 2 * 3.14159265f;
    EXPECT_GE(angle + 1e-5f, last) << i;
    last = angle;
    // No panel stands between two cells of the footprint.
    EXPECT_FALSE(mx == 1 && mz == 0.5f) << i;
    EXPECT_FALSE(mx == 0.5f && mz == 1) << i;
  }
  EXPECT_FLOAT_EQ(HoardingCentreAngle(0, 0, 2, 1, 1), std::fmod(std::atan2(-1.0f, -0.5f) + 3.14159265f * 1.25f, 2 * 3.14159265f));
}

TEST_F(Hoardings, InsetsReachHalfWayToTheSecondNearestBaseVertex) {
  const float corners[4][2] = {{0, 10}, {10, 10}, {10, 0}, {0, 0}};
  const float base[] = {1, 9, 2, 8, 9, 1};
  float insets[4][2];
  DetermineInnerBaseInsets(corners, base, 3, insets);
  EXPECT_FLOAT_EQ(insets[0][0], 1.0f);  // SW: nearest (1, 9), second (2, 8)
  EXPECT_FLOAT_EQ(insets[0][1], -1.0f);
  EXPECT_FLOAT_EQ(insets[2][0], -4.0f);  // NE: nearest (9, 1), second (2, 8)... half of (-8, 8)
  EXPECT_FLOAT_EQ(insets[2][1], 4.0f);
  DetermineInnerBaseInsets(corners, base, 1, insets);
  EXPECT_EQ(insets[1][0], 0.0f);
  EXPECT_EQ(insets[1][1], 0.0f);
  // A 2 x 1 ride with a base: its south panels sit on the insets of their corners.
  const float outline[] = {1, 9, 1, 1, 19, 9, 19, 1};
  sHoardingSet& h = Build(*Rect(2, 1), outline, 4);
  EXPECT_EQ(h.panelCount, 6);
}

TEST_F(Hoardings, AFootprintIsReadNoFurtherThanTwentyCells) {
  auto shape = Rect(20, 20);
  shape->width = 25;
  shape->height = 400;
  sHoardingSet& h = Build(*shape);
  EXPECT_EQ(h.width, 20);
  EXPECT_EQ(h.depth, 20);
  EXPECT_EQ(h.panelCount, 80);
}

TEST_F(Hoardings, TheReasonPicksTheTextureAndClosingKeepsAStandingCondemnation) {
  Build(*Rect(2, 2));
  ActivateHoardings(&set_, 4);
  EXPECT_EQ(set_.flags & HOARD_TEXTURE_BITS, HOARD_CONDEMNED);
  EXPECT_EQ(HoardingsOf(&set_)->texture, 2);
  EXPECT_EQ(TextureShown(*HoardingsOf(&set_)), 2u);  // "Condemn.tga"
  EXPECT_TRUE(HoardingsOf(&set_)->linked);
  EXPECT_TRUE(HoardingsOf(&set_)->mesh.flags & DMESH_RENDERING);
  Run(30, 0.25f);
  EXPECT_EQ(set_.hoardingLevel, 1.0f);
  EXPECT_EQ(set_.flags & HOARD_RAISING, 0u);
  ActivateHoardings(&set_, 1);
  EXPECT_EQ(set_.flags & HOARD_TEXTURE_BITS, HOARD_CONDEMNED);
  DeActivateHoardings(&set_);
  EXPECT_EQ(set_.flags & (HOARD_RAISING | HOARD_LOWERING), HOARD_LOWERING);
  ActivateHoardings(&set_, 1);
  EXPECT_EQ(set_.flags & HOARD_TEXTURE_BITS, HOARD_CLOSED);
  EXPECT_EQ(set_.flags & (HOARD_RAISING | HOARD_LOWERING), HOARD_RAISING);
  ActivateHoardings(&set_, 8);
  EXPECT_EQ(HoardingsOf(&set_)->texture, 3);
  ActivateHoardings(&set_, 3);  // no reason of its own: the texture stays
  EXPECT_EQ(HoardingsOf(&set_)->texture, 3);
  EXPECT_EQ(TextureShown(*HoardingsOf(&set_)), 3u);
}

TEST_F(Hoardings, ARaiseTakesFiveSecondsAndALoweringAboutThreeAndAThird) {
  Build(*Rect(3, 3));
  ActivateHoardings(&set_, 2);
  Run(19, 0.25f);
  EXPECT_LT(set_.hoardingLevel, 1.0f);
  Run(2, 0.25f);
  EXPECT_EQ(set_.hoardingLevel, 1.0f);
  // A raising fence at 1 stops raising, even on a frame of no time.
  set_.flags |= HOARD_RAISING;
  Run(1, 0.0f);
  EXPECT_EQ(set_.flags & HOARD_RAISING, 0u);
  EXPECT_EQ(set_.hoardingLevel, 1.0f);
  DeActivateHoardings(&set_);
  Run(13, 0.25f);
  EXPECT_GT(set_.hoardingLevel, 0.0f);
  Run(1, 0.25f);
  EXPECT_EQ(set_.hoardingLevel, 0.0f);
  EXPECT_EQ(set_.flags & HOARD_ACTIVE, HOARD_ACTIVE);
  Run(1, 0.25f);
  EXPECT_EQ(set_.flags & (HOARD_ACTIVE | HOARD_LOWERING), 0u);
  EXPECT_EQ(set_.flags & HOARD_TEXTURE_BITS, HOARD_CLOSED);
  EXPECT_FALSE(HoardingsOf(&set_)->linked);
  EXPECT_FALSE(HoardingsOf(&set_)->mesh.flags & DMESH_RENDERING);
  EXPECT_EQ(TextureShown(*HoardingsOf(&set_)), 0u);
  // An inactive fence does not move.
  Run(4, 0.25f);
  EXPECT_EQ(set_.hoardingLevel, 0.0f);
}

TEST_F(Hoardings, PanelsRiseAsAWave) {
  Build(*Rect(10, 10));
  ASSERT_EQ(HoardingsOf(&set_)->panelCount, 40);
  SetRideHoardingLevel(&set_, 1);
  EXPECT_FLOAT_EQ(Height(0), 10.0f);
  EXPECT_FLOAT_EQ(FootV(0), 0.0f);
  EXPECT_FLOAT_EQ(Height(1), 8.0f);  // odd panels stand lower and show 80 %
  EXPECT_NEAR(FootV(1), 0.2f, 1e-6f);
  EXPECT_NEAR(Height(38), 9.6f, 1e-4f);  // i / n = 0.95 rises past level 1
  EXPECT_NEAR(FootV(38), 0.04f, 1e-4f);
  // The mesh follows: the odd panel's top and foot coordinate as the engine reads them.
  EXPECT_FLOAT_EQ(MeshVertex(*HoardingsOf(&set_), 4).y, HoardingsOf(&set_)->top[2]);
  EXPECT_NEAR(MeshVertex(*HoardingsOf(&set_), 6).v, 0.2f, 1e-6f);
  SetRideHoardingLevel(&set_, 0.5f);
  EXPECT_FLOAT_EQ(Height(0), 10.0f);
  EXPECT_FLOAT_EQ(Height(30), 0.0f);  // its turn has not come
  EXPECT_FLOAT_EQ(FootV(30), 1.0f);
  SetRideHoardingLevel(&set_, 0);
  for (int i = 0; i < 40; ++i) ASSERT_FLOAT_EQ(Height(i), 0.0f) << i;
}

TEST_F(Hoardings, ALoadedFenceTakesItsLookBack) {
  Build(*Rect(2, 2));
  set_.flags |= HOARD_ACTIVE | HOARD_LOWERING | HOARD_UPGRADE;
  set_.hoardingLevel = 1;
  set_.hoardingSpeed = 0;
  ReactivateHoardings(&set_);
  EXPECT_EQ(set_.hoardingSpeed, kHoardingLowerSpeed);
  EXPECT_EQ(HoardingsOf(&set_)->texture, 3);
  EXPECT_TRUE(HoardingsOf(&set_)->linked);
  EXPECT_FLOAT_EQ(Height(0), 10.0f);
  // Without a texture bit the fence shows closed.
  set_.flags &= ~(HOARD_TEXTURE_BITS | HOARD_ACTIVE);
  ReactivateHoardings(&set_);
  EXPECT_EQ(set_.flags & HOARD_TEXTURE_BITS, HOARD_CLOSED);
}

TEST_F(Hoardings, TheFootprintMapsOntoTheTerrainByRotation) {
  struct Case {
    int rotation;
    float fx, fz;
    uint32_t column, row;
  };
  // The ride's cells from (10, 20) to (14, 22).
  const Case cases[] = {{0, 0.25f, 0.5f, 11, 21}, {90, 0.25f, 0.5f, 12, 21}, {180, 0.25f, 0.5f, 13, 21},
                        {270, 0.25f, 0.5f, 12, 20}, {45, 3.0f, 4.0f, 3, 4},     {0, -5.0f, 0, 0, 20}};
  for (const Case& c : cases) {
    uint32_t column = 99, row = 99;
    GetRotatedHFieldCoord(c.rotation, 10, 20, 14, 22, c.fx, c.fz, &column, &row);
    EXPECT_EQ(column, c.column) << c.rotation;
    EXPECT_EQ(row, c.row) << c.rotation;
  }
}

TEST_F(Hoardings, ASetWithoutAFenceIgnoresEveryCall) {
  ActivateHoardings(&set_, 2);
  DeActivateHoardings(&set_);
  ReactivateHoardings(&set_);
  HandleActiveHoardings(&set_, 1);
  SetRideHoardingLevel(&set_, 1);
  EnableRideHoardings(&set_, 1);
  SetHoardingYOffsets(&set_);
  EXPECT_EQ(set_.flags, 0u);
  EXPECT_EQ(set_.hoarding, nullptr);
}

// A placed ride gets its own fence: the type's panels with a mesh of its own, linked over the ride's
// cells when raised, and gone with the ride.
TEST_F(Hoardings, APlacedRideGetsAFenceOfItsOwn) {
  Build(*Rect(2, 2));
  tag_sRideAnimSet ride{};
  EXPECT_EQ(InstanceHoardings(&set_, &ride), 1);
  sHoardingSet* own = HoardingsOf(&ride);
  ASSERT_NE(own, nullptr);
  ASSERT_NE(own, HoardingsOf(&set_));
  EXPECT_EQ(own->panelCount, 8);
  EXPECT_TRUE(ride.flags & HOARD_HAS_MESH);
  EXPECT_EQ(ride.flags & HOARD_TEXTURE_BITS, HOARD_CLOSED);  // as a lowered fence rests, and a load leaves it
  EXPECT_NE(own->mesh.model, HoardingsOf(&set_)->mesh.model);
  ride.cellMin = {20, 10};
  ride.cellMax = {21, 11};
  ActivateHoardings(&ride, 2);
  EXPECT_TRUE(own->mesh.flags & DMESH_RENDERING);
  EXPECT_EQ(own->mesh.cellLow[0], 20);
  EXPECT_EQ(own->mesh.cellHigh[1], 11);
  EXPECT_FALSE(HoardingsOf(&set_)->mesh.flags & DMESH_RENDERING);
  DestroyHoardingMeshes(&ride);
  EXPECT_EQ(ride.hoarding, nullptr);
  tag_sRideAnimSet bare{};
  EXPECT_EQ(InstanceHoardings(&bare, &ride), 0);
}

}  // namespace
