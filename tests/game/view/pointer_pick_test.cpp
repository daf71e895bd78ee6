// Pointer picking over kit-made terrain and a kit box ride: the terrain point on both diagonals,
// a ride in front of and behind the ground, the wide-screen ray fan and the pointed map cell.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/models/v3e2.h"
#include "game/interface/Intrface.h"
#include "game/interface/UI_Base.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_preview.h"
#include "game/rides/ride_types.h"
#include "game/shell/korvoland.h"
#include "game/view/camera.h"
#include "game/view/mesh_instancing.h"
#include "game/world/height_field.h"
#include "tests/engine/v3e2_support.h"
#include "tests/game/world/map_fixture.h"
#include "tests/kit/models.h"

namespace kvl::test {
namespace {

class Picking : public MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    gViewCentreX = 320;
    gViewCentreY = 240;
    gUIUnitWidth = 2048;
    gCameraFov = 1.5707964f;
    gPointedRide = nullptr;
    gPointerScreenXY[0] = 320;
    gPointerScreenXY[1] = 240;
    CreateScratchGeomBuffer(1);
  }
  void TearDown() override {
    gRideAnimSets[1] = nullptr;
    gRideCountA = 0;
    if (ride_) FreeV3E2Header(ride_);
    DestroyScratchGeomBuffer();
    DropTerrain();
    gPointedRide = nullptr;
    MapFixture::TearDown();
  }
  void UseTerrain(const kit::Terrain& terrain) {
    DropTerrain();
    models_.Add("base.md2", kit::TerrainModel(terrain));
    terrain_ = LoadV3E2Header("base.md2", 2);
    ASSERT_NE(terrain_, nullptr);
    // A level's terrain model is marked active; the kit's writer leaves the mark to its callers.
    terrain_->ul_Flags |= MODEL_HFIELD;
    ASSERT_EQ(UseLevelHeightfield(terrain_), 1);
  }
  // A model given straight to the terrain stays the test's to free.
  void DropTerrain() {
    DestroyLevelHeightfield();
    if (terrain_) FreeV3E2Header(terrain_);
    terrain_ = nullptr;
  }
  tag_sV3E2Header* terrain_ = nullptr;
  // A ride of one square face (its corners given) placed at a world point, ride instance 1 on the
  // cell's track layer.
  void PlaceFace(kit::Vec3 a, kit::Vec3 b, kit::Vec3 c, kit::Vec3 d, float x, float y, float z, int cellX,
                 int cellZ) {
    kit::Mesh mesh("ride");
    const uint16_t paint = mesh.Texture({"paint.tga"});
    mesh.Node("ride").Quad("ride", a, b, c, d, paint);
    models_.Add("ride.md2", mesh.Bytes());
    ride_ = LoadV3E2Header("ride.md2", 2);
    ASSERT_NE(ride_, nullptr);
    auto* root = V3E2At<tag_sMiniNode>(ride_->p_Root);
    ASSERT_NE(root, nullptr);
    root->s_Matrix.m[12] = x;
    root->s_Matrix.m[13] = y;
    root->s_Matrix.m[14] = z;
    mesh_ = tag_sMesh{};
    mesh_.model = ride_;
    set_ = tag_sRideAnimSet{};
    set_.mesh = &mesh_;
    gRideAnimSets[1] = &set_;
    gRideCountA = 1;
    track(cellX, cellZ).mMeshInstance = 1;
  }
  static void Look(s3DPoint eye, float pitch, float yaw) {
    SetMatrixIdentity(&gCameraMatrix);
    SetLMatrixOrientationHi(&gCameraMatrix, pitch, yaw);
    gCameraMatrix.m[12] = eye.x;
    gCameraMatrix.m[13] = eye.y;
    gCameraMatrix.m[14] = eye.z;
    gCameraViewPoint = eye;
  }
  static s3DPoint Pick(int* hit) {
    s3DPoint out{-1, -1, -1}, out2{-2, -2, -2};
    CalculatePointerWorldPosn(&out, 0, &out2, hit);
    EXPECT_EQ(out.x, out2.x);
    EXPECT_EQ(out.z, out2.z);
    return out;
  }

  MemoryModels models_;
  tag_sV3E2Header* ride_ = nullptr;
  tag_sMesh mesh_{};
  tag_sRideAnimSet set_{};
};

TEST_F(Picking, FlatGroundGivesThePointAndItsCell) {
  UseTerrain(kit::FlatTerrain(4, 4));
  Look({15, 20, -5}, 0.78539816f, 0);
  int hit = -1;
  const s3DPoint p = Pick(&hit);
  EXPECT_EQ(hit, 1);
  EXPECT_NEAR(p.x, 15, 1e-3);
  EXPECT_NEAR(p.y, 0, 1e-3);
  EXPECT_NEAR(p.z, 15, 1e-3);
  EXPECT_EQ(gPointedRide, nullptr);
  GetMapCellFromPointerWorldPosn(const_cast<s3DPoint*>(&p));
  EXPECT_EQ(gIntrface.mPointedCell, CMap::IdOf(1, 1));
}

TEST_F(Picking, ABentSquareIsHitOnItsOwnHalfForEitherDiagonal) {
  // One square with its far corner raised; a steep ray comes down near (7, 2).
  for (uint16_t flags : {uint16_t{0}, uint16_t{2}}) {
    SCOPED_TRACE(flags);
    kit::Terrain t = kit::FlatTerrain(1, 1);
    t.heights = {0, 0, 0, 10};
    t.quadFlags = {flags};
    UseTerrain(t);
    Look({7, 30, -3.18f}, 1.4f, 0);
    int hit = 0;
    const s3DPoint p = Pick(&hit);
    ASSERT_EQ(hit, 1);
    EXPECT_NEAR(p.x, 7, 1e-3);
    if (flags == 0) {
      // Split from (10, 0) to (0, 10): the point lies on the flat half.
      EXPECT_NEAR(p.y, 0, 1e-3);
      EXPECT_NEAR(p.z, -3.18f + 30 / std::tan(1.4f), 1e-3);
    } else {
      // Split from (0, 0) to (10, 10): the half below the diagonal rises with z.
      const float t0 = (-3.18f - 30) / (-std::sin(1.4f) - std::cos(1.4f));
      EXPECT_NEAR(p.y, 30 - std::sin(1.4f) * t0, 1e-3);
      EXPECT_NEAR(p.y, p.z, 1e-3);
    }
  }
}

TEST_F(Picking, ARideInFrontOfTheGroundWinsAndOneBehindAHillDoesNot) {
  UseTerrain(kit::FlatTerrain(4, 4));
  PlaceFace({0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 0}, 10, 0, 10, 1, 1);  // a wall facing the eye
  Look({15, 20, -5}, 0.78539816f, 0);
  int hit = 0;
  s3DPoint p = Pick(&hit);
  EXPECT_EQ(hit, 1);
  EXPECT_EQ(gPointedRide, &set_);
  EXPECT_EQ(gPotentialHighlightedRide, &set_);
  EXPECT_NEAR(p.z, 10, 1e-3);  // on the wall
  EXPECT_NEAR(p.y, 5, 1e-3);
  EXPECT_NEAR(std::fabs(gPointedRideNormal.z), 1, 1e-4);

  // A plateau at 4 over the cell with a floor 2 high inside it: the ground is nearer.
  kit::Terrain hill = kit::FlatTerrain(3, 3);
  hill.heights.assign(16, 0);
  for (int r = 1; r <= 2; ++r)
    for (int c = 1; c <= 2; ++c) hill.heights[r * 4 + c] = 4;
  UseTerrain(hill);
  FreeV3E2Header(ride_);
  ride_ = nullptr;
  PlaceFace({0, 2, 0}, {10, 2, 0}, {10, 2, 10}, {0, 2, 10}, 10, 0, 10, 1, 1);
  p = Pick(&hit);
  EXPECT_EQ(gPointedRide, &set_);  // found along the ray, but behind the ground
  EXPECT_NEAR(p.y, 4, 1e-3);
  EXPECT_NEAR(p.z, 11, 1e-3);
}

TEST_F(Picking, OnlyAWideVirtualScreenWidensTheRayFan) {
  UseTerrain(kit::FlatTerrain(8, 8));
  gViewCentreX = 427;
  gPointerScreenXY[0] = 0;
  Look({40, 20, 25}, 1.5707964f, 0);
  const float half = 0.5f * 1.5707964f * 0.885f;
  const float narrow = 20 * 0.8f * std::sin(half) / std::cos(half);
  for (int16_t width : {int16_t{2048}, int16_t{2560}}) {
    gUIUnitWidth = width;
    int hit = 0;
    const s3DPoint p = Pick(&hit);
    ASSERT_EQ(hit, 1) << width;
    const float factor = width > 2048 ? 0.75f * 427 / 240 : 1;
    EXPECT_NEAR(40 - p.x, narrow * factor, 1e-3) << width;
  }
  gUIUnitWidth = 2048;
}

TEST_F(Picking, WithoutTerrainNothingChangesAndOffTheMapIsCellZero) {
  gPointerWorldPosn = {1, 2, 3};
  gIntrface.mPointedCell = 77;
  int hit = -1;
  CalculatePointerWorldPosn(&gPointerWorldPosn, 0, nullptr, &hit);
  EXPECT_EQ(hit, 0);
  EXPECT_EQ(gPointerWorldPosn.y, 2);
  GetMapCellFromPointerWorldPosn(&gPointerWorldPosn);
  EXPECT_EQ(gIntrface.mPointedCell, 77);

  UseTerrain(kit::FlatTerrain(130, 1));
  struct Case {
    s3DPoint p;
    uint16_t cell;
  } cases[] = {
      {{25, 0, 5}, CMap::IdOf(2, 0)},
      {{-5, 0, -5}, CMap::IdOf(0, 0)},
      {{NAN, 0, 5}, CMap::IdOf(0, 0)},
      {{1295, 0, 5}, 0},  // column 129 lies past the 128 x 128 map
      {{1e30f, 0, 1e30f}, 0},
  };
  for (Case& c : cases) {
    GetMapCellFromPointerWorldPosn(&c.p);
    EXPECT_EQ(gIntrface.mPointedCell, c.cell) << c.p.x;
  }
}

TEST_F(Picking, HighlightSwitches) {
  gHighlightedRide = nullptr;
  LockPointedAtRide(1);
  EXPECT_EQ(gRideHighlightKeep, 0);
  gHighlightedRide = &set_;
  LockPointedAtRide(1);
  EXPECT_EQ(gRideHighlightKeep, 1);
  EXPECT_EQ(GetPointedAtRide(), &set_);
  DisableRideHighlight(1);
  EXPECT_EQ(gRideHighlightDisabled, 1);
  EXPECT_EQ(gHighlightedRide, nullptr);
  DisableRideHighlight(0);
  EXPECT_EQ(gRideHighlightDisabled, 0);
  LockPointedAtRide(0);
  EXPECT_EQ(gRideHighlightKeep, 0);
  EXPECT_EQ(GetPickupWorldPosn(), &gPickupWorldPosn);
}

}  // namespace
}  // namespace kvl::test
