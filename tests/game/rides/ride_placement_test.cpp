// Placing ride models: rotated footprints, base heights over a kit terrain, moving, and the texture
// wrapping clean-up.
#include "game/rides/ride_placement.h"

#include <cstring>

#include "game/shell/balance.h"
#include "game/world/height_field.h"
#include "tests/game/rides/ride_support.h"

namespace kvl::test {
namespace {

// Tests that need ground call Terrain first; it publishes the loaded model through the global
// gHeightfieldHeader, which TearDown frees and clears before the base class cleans up.
class RidePlacement : public RideModels {
 protected:
  // A 16 x 16 terrain of 10-unit cells whose heights rise by 1 per vertex along x from column 8.
  void Terrain(bool slope) {
    kit::Terrain t;
    t.quadSize = 10;
    t.across = t.down = 16;
    // 16 cells need 17 vertices each way, stored row by row along x, so vertex (x, z) is at z * 17
    // + x.
    t.heights.assign(17 * 17, 2.0f);
    // Vertex 8 keeps height 2, vertex 9 gets 3 and vertex 16 gets 10, so cell 8 is the first that
    // slopes.
    if (slope)
      for (uint32_t z = 0; z <= 16; ++z)
        for (uint32_t x = 8; x <= 16; ++x) t.heights[z * 17 + x] = 2.0f + static_cast<float>(x - 8);
    kit::Mesh land("land");
    land.Texture({"grass.tga"});
    land.Node("root").Land(t);
    models_.Add("land.md2", land.Bytes());
    gHeightfieldHeader = LoadV3E2Header("land.md2", 2);
    ASSERT_NE(gHeightfieldHeader, nullptr);
  }
  void TearDown() override {
    FreeV3E2Header(gHeightfieldHeader);
    gHeightfieldHeader = nullptr;
    RideModels::TearDown();
  }
  // Cells are indexed row first, so h bounds the first index; cells outside the w by h block stay
  // zero.
  static RideShape Footprint(int32_t w, int32_t h, uint32_t value) {
    RideShape shape{};
    shape.width = w;
    shape.height = h;
    for (int32_t r = 0; r < h; ++r)
      for (int32_t c = 0; c < w; ++c) shape.cells[r][c].value = value;
    return shape;
  }
};

TEST_F(RidePlacement, RotatedFootprintsCoverThePivotCell) {
  // Each case turns a 3 x 2 footprint placed at cell (10, 20). The expected pivot is a grid corner
  // of the turned footprint, and cx, cz its lowest cell: at 180 the pivot (11, 21) less (3, 2)
  // gives (8, 19), while at 90 the sides swap, so cz is 21 - 3 = 18.
  const struct {
    int32_t rotation, px, pz, cx, cz, x0, x1, z0, z1;
  } cases[] = {{0, 10, 20, 10, 20, 10, 12, 20, 21},
               {90, 10, 21, 10, 18, 10, 11, 18, 20},
               {180, 11, 21, 8, 19, 8, 10, 19, 20},
               {270, 11, 20, 9, 20, 9, 10, 20, 22}};
  tag_sRideAnimSet* set = Load("ride", {});
  for (const auto& c : cases) {
    // The pivot is both input and output, so it has to start afresh for each rotation.
    int32_t px = 10, pz = 20, cx = -1, cz = -1;
    CorrectRidePosnForRotation(&px, &pz, c.rotation, &cx, &cz, 3, 2);
    EXPECT_EQ((std::vector<int32_t>{px, pz, cx, cz}), (std::vector<int32_t>{c.px, c.pz, c.cx, c.cz})) << c.rotation;
    SetRidePositionAndRotation(set, cx, cz, px, pz, c.rotation, 0, 0x2, 3, 2);
    EXPECT_EQ((std::vector<int32_t>{set->cellMin.x, set->cellMax.x, set->cellMin.z, set->cellMax.z}),
              (std::vector<int32_t>{c.x0, c.x1, c.z0, c.z1}))
        << c.rotation;
    EXPECT_TRUE(set->cellMin.x <= 10 && 10 <= set->cellMax.x && set->cellMin.z <= 20 && 20 <= set->cellMax.z);
    EXPECT_NE(set->mesh->model->ul_Flags & 0x400, 0u);
  }
}

TEST_F(RidePlacement, BaseHeightsOverTheTerrain) {
  Terrain(true);
  const RideShape rides = Footprint(2, 2, 1), none = Footprint(2, 2, 0);
  EXPECT_FLOAT_EQ(GetRideRequiredYOffset(2, 2, &rides, 2, 2, 0, 0), 2.0f) << "flat ground";
  // Cells 8 and 9 touch vertices 8 to 10, with heights 2, 3 and 4.
  EXPECT_FLOAT_EQ(GetRideRequiredYOffset(8, 2, &rides, 2, 2, 0, 0), 3.0f) << "heights 2 to 4: the middle";
  EXPECT_FLOAT_EQ(GetRideRequiredYOffset(8, 2, &none, 2, 2, 0, 0), 0.0f) << "no ride cell";
  EXPECT_FLOAT_EQ(GetRideRequiredYOffset(8, 2, &none, 2, 2, 0x10, 0), 3.0f) << "every cell with flag 0x10";
  // With no shape every cell counts even without the flag, and a quarter turn of a square gives
  // the same height.
  EXPECT_FLOAT_EQ(GetRideRequiredYOffset(8, 2, nullptr, 2, 2, 0, 90), 3.0f);
  EXPECT_FLOAT_EQ(GetRideRequiredYOffset(8, 2, nullptr, 0, 2, 0, 0), 0.0f);
}

TEST_F(RidePlacement, PlacingAndMovingTheRootNode) {
  Terrain(false);
  tag_sRideAnimSet* set = Load("ride", {});
  int32_t px = 3, pz = 4, cx, cz;
  CorrectRidePosnForRotation(&px, &pz, 90, &cx, &cz, 2, 1);
  SetRidePositionAndRotation(set, cx, cz, px, pz, 90, 2.0f, 0x22, 2, 1);
  // A reference, so the checks after MoveRide read the updated matrix.
  const sMatrix& m = Node(set, kBase)->s_Matrix;
  EXPECT_FLOAT_EQ(m.m[12], 30.0f);
  EXPECT_FLOAT_EQ(m.m[13], 2.0f);
  // The quarter turn moves the pivot from z 4 to 5, and 5 cells of 10 units make 50.
  EXPECT_FLOAT_EQ(m.m[14], 50.0f);
  EXPECT_EQ(set->mesh->rotation, 90);
  EXPECT_NEAR(m.m[0], 0.0f, 1e-3) << "turned a quarter";
  // A copy, to compare with once the move has changed the live matrix.
  const sMatrix turned = m;

  // The move takes the unturned cell and applies the stored rotation: the pivot becomes (6, 8),
  // hence 60 and 80 below, and the two cells run from z 6 to 7.
  MoveRide(set, 6, 7, nullptr, 2, 1, 0x22);
  EXPECT_FLOAT_EQ(m.m[12], 60.0f);
  EXPECT_FLOAT_EQ(m.m[14], 80.0f);
  EXPECT_EQ(set->cellX, 6);
  EXPECT_EQ(set->cellY, 7);
  EXPECT_EQ(std::memcmp(m.m, turned.m, 12 * sizeof(float)), 0) << "the orientation is kept";
  EXPECT_EQ((std::vector<int32_t>{set->cellMin.x, set->cellMax.x, set->cellMin.z, set->cellMax.z}),
            (std::vector<int32_t>{6, 6, 6, 7}));
  EXPECT_NE(set->mesh->flags & MESH_LINKED, 0u);
}

TEST_F(RidePlacement, StrippingWrappingSnapsAndMovesFacesIntoTheFirstTile) {
  tag_sRideAnimSet* set = Load("ride", {});
  auto* arm = static_cast<tag_sNode*>(Node(set, kArm));
  float* uvs = V3E2At<float>(arm->p_UVs);
  const sFace* faces = V3E2At<sFace>(arm->p_Faces);
  const uint16_t corner = faces[0].us_Vertex[0];
  // Coordinates are packed in blocks of eight floats, the first four holding this coordinate for
  // four vertices: reference 6 is at 1 * 8 + 2 = 10.
  for (uint16_t r : faces[0].us_Vertex) uvs[(r / 4) * 8 + r % 4] += 2.0f;
  // 0.01 past a whole tile, inside the 0.02 tolerance passed below.
  uvs[(corner / 4) * 8 + corner % 4] = 2.01f;
  auto* texture = V3E2At<sTexture>(V3E2At<sFaceSet>(arm->p_FaceSets)[0].p_Texture);
  texture->us_TextureFlags |= 0x30;
  StripRideWrapping(set, arm, 0.02f, nullptr, nullptr);
  EXPECT_FLOAT_EQ(uvs[(corner / 4) * 8 + corner % 4], 0.0f) << "2.01 snaps to 2.0, then into tile 0";
  for (uint16_t r : faces[0].us_Vertex) {
    EXPECT_GE(uvs[(r / 4) * 8 + r % 4], 0.0f);
    EXPECT_LE(uvs[(r / 4) * 8 + r % 4], 1.0f);
  }
  EXPECT_EQ(texture->us_TextureFlags & 0x30, 0);
  // The first call cleared 0x30, so it is set again for the last check to mean anything.
  texture->us_TextureFlags |= 0x8030;  // an animated texture keeps its wrapping
  StripRideWrapping(set, nullptr, 0.02f, nullptr, nullptr);
  EXPECT_EQ(texture->us_TextureFlags & 0x30, 0x30);
}

}  // namespace
}  // namespace kvl::test
