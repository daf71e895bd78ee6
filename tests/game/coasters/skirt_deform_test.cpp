// Ride skirts: outer edges of a footprint, which base vertices follow the terrain, bending a placed
// copy from the undeformed vertices, and the ground texture's direction per footprint cell.
#include "game/coasters/skirt_deform.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/models/v3e2.h"
#include "game/shell/balance.h"
#include "game/view/mesh_instancing.h"
#include "tests/game/rides/ride_support.h"

namespace kvl::test {
namespace {

RideShape SkirtFootprint(int32_t columns, int32_t rows, std::vector<uint32_t> modes) {
  RideShape shape{};
  shape.width = columns;
  shape.height = rows;
  for (int32_t r = 0; r < rows; ++r)
    for (int32_t c = 0; c < columns; ++c) shape.cells[r][c].value = modes[static_cast<size_t>(r * columns + c)];
  return shape;
}

TEST(SkirtEdges, OuterEdgesAreThoseBetweenRideAndNotRide) {
  const RideShape square = SkirtFootprint(2, 2, {1, 1, 1, 1});
  DecideRideShapeDeformEdges(&square, 2, 2);
  EXPECT_EQ(gSkirtCellFlags[0], SKIRT_PREV_ROW | SKIRT_PREV_COLUMN);
  EXPECT_EQ(gSkirtCellFlags[1], SKIRT_PREV_ROW | SKIRT_NEXT_COLUMN);
  EXPECT_EQ(gSkirtCellFlags[kSkirtEdge], SKIRT_PREV_COLUMN | SKIRT_NEXT_ROW);
  EXPECT_EQ(gSkirtCellFlags[kSkirtEdge + 1], SKIRT_NEXT_ROW | SKIRT_NEXT_COLUMN);

  const RideShape gap = SkirtFootprint(3, 1, {1, 0x10, 2});  // the middle cell is no ride cell
  DecideRideShapeDeformEdges(&gap, 3, 1);
  EXPECT_EQ(gSkirtCellFlags[1], SKIRT_PREV_COLUMN | SKIRT_NEXT_COLUMN);
  EXPECT_EQ(gSkirtCellFlags[0], SKIRT_PREV_ROW | SKIRT_NEXT_ROW | SKIRT_PREV_COLUMN | SKIRT_NEXT_COLUMN);
  DecideRideShapeDeformEdges(&gap, 0, 1);
  EXPECT_EQ(gSkirtCellFlags[0], 0u);
}

TEST(SkirtEdges, TextureCodeFromTheSmallestCornerAndTheDirectionOfV) {
  struct Case {
    float uv[4][2];  // A, B, C, D
    uint32_t code;
  };
  const Case cases[] = {
      {{{1, 0}, {0, 0}, {0, 1}, {1, 1}}, 136},  // smallest at B, v along x
      {{{0, 0}, {0, 1}, {1, 1}, {1, 0}}, 128},  // at A, v along z
      {{{0, 0}, {1, 0}, {1, 1}, {0, 1}}, 192},  // at A, u along z
      {{{1, 1}, {1, 0}, {0, 0}, {0, 1}}, 144},  // at C
      {{{1, 0}, {1, 1}, {0, 1}, {0, 0}}, 224},  // at D, u toward A
  };
  for (const Case& c : cases) EXPECT_EQ(SkirtTextureCode(c.uv), c.code) << c.code;
}

class Skirts : public RideModels {
 protected:
  void SetUp() override {
    RideModels::SetUp();
    models_.Add("flat.md2", kit::TerrainModel(kit::FlatTerrain(8, 8)));
    models_.Add("slope.md2", kit::TerrainModel(kit::SlopedTerrain(8, 8, 2.0f, 0.5f)));
    flat_ = LoadV3E2Header("flat.md2", 2);
    slope_ = LoadV3E2Header("slope.md2", 2);
    ASSERT_TRUE(flat_ && slope_);
  }
  void TearDown() override {
    for (tag_sMesh* copy : copies_) DestroyMeshInstance(copy, nullptr, 0);
    for (tag_sRideAnimSet* set : sets_) DestroySkirtVertices(set);
    FreeV3E2Header(flat_);
    FreeV3E2Header(slope_);
    RideModels::TearDown();
  }
  tag_sMesh* Copy(tag_sRideAnimSet* set) {
    tag_sMesh* copy = nullptr;
    EXPECT_EQ(InstanceMesh(set->mesh, nullptr, INSTANCE_NODES | INSTANCE_VERTICES, &copy, 0), 1);
    if (copy) copies_.push_back(copy);
    return copy;
  }
  static std::vector<float> Heights(tag_sMesh* mesh, uint32_t node) {
    const tag_sNode& n = ModelNodes(mesh->model)[node];
    const float* p = V3E2At<float>(n.p_Positions);
    std::vector<float> out;
    for (uint32_t v = 0; v < n.us_NumPositions; ++v) out.push_back(p[(v / 4) * 12 + 4 + v % 4]);
    return out;
  }
  static size_t ListSize(const tag_sV3E2Header* model, uint32_t node) {
    const SkirtData* data = SkirtOf(model);
    for (const SkirtNodeList& l : data ? data->skirt : std::vector<SkirtNodeList>())
      if (l.node == node) return l.indices.size();
    return 0;
  }
  tag_sV3E2Header* flat_ = nullptr;
  tag_sV3E2Header* slope_ = nullptr;
  std::vector<tag_sMesh*> copies_;
};

// A base quad just above the ground on a 2 x 2 footprint, a lid higher up, and a quad over one cell.
kit::Mesh SkirtMesh() {
  kit::Mesh mesh("skirted");
  const uint16_t ground = mesh.Texture({"ground.tga"});
  mesh.Node("root");
  mesh.Node("base", "root").Quad("base", {0, 0.005f, 0}, {20, 0.005f, 0}, {20, 0.005f, 20}, {0, 0.005f, 20}, ground);
  mesh.Node("lid", "root").Quad("lid", {0, 0.02f, 0}, {20, 0.02f, 0}, {20, 0.02f, 20}, {0, 0.02f, 20}, ground);
  mesh.Node("corner", "root").Quad("corner", {0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}, ground);
  return mesh;
}

TEST_F(Skirts, OnlyVerticesOnTheGroundAndOnOuterEdgesFollowTheTerrain) {
  const RideShape square = SkirtFootprint(2, 2, {1, 1, 1, 1});
  for (uint32_t allPoints : {0u, SKIRTMODEL_ALL_POINTS}) {
    tag_sRideAnimSet* set = Load(allPoints ? "all" : "edges", {}, 1, 0x202, SkirtMesh());
    ASSERT_NE(set, nullptr);
    tag_sV3E2Header* model = set->mesh->model;
    model->ul_Flags |= allPoints;
    CalculateSkirtVertices(set, flat_, &square, 2, 2);
    EXPECT_EQ(ListSize(model, 1), 4u);  // at 0.005 every corner of the footprint
    EXPECT_EQ(ListSize(model, 2), 0u);  // at 0.02 none
    // The inner corner of the one-cell quad lies between ride cells: only with 0x100.
    EXPECT_EQ(ListSize(model, 3), allPoints ? 4u : 3u);
    EXPECT_EQ(SkirtOf(model)->baseNode, allPoints ? 1 : 1);
    EXPECT_TRUE(ModelNodes(model)[1].ul_Flags & SKIRTNODE_BASE);
    EXPECT_TRUE(ModelNodes(model)[1].ul_Flags & SKIRTNODE_HAS_SKIRT);
    EXPECT_FALSE(ModelNodes(model)[2].ul_Flags & SKIRTNODE_HAS_SKIRT);
  }
}

TEST_F(Skirts, APlacedCopyBendsFromTheUndeformedVerticesEachTime) {
  const RideShape square = SkirtFootprint(2, 2, {1, 1, 1, 1});
  tag_sRideAnimSet* set = Load("moved", {}, 1, 0x202, SkirtMesh());
  ASSERT_NE(set, nullptr);
  CalculateSkirtVertices(set, flat_, &square, 2, 2);
  tag_sMesh* twice = Copy(set);
  tag_sMesh* once = Copy(set);
  ASSERT_TRUE(twice && once);
  auto place = [&](tag_sMesh* mesh, float x, float z) {
    tag_sMiniNode* root = V3E2At<tag_sMiniNode>(mesh->model->p_Root);
    root->s_Matrix.m[12] = x;
    root->s_Matrix.m[14] = z;
    DoMeshSkirtDeform(mesh, slope_, 0, 0);
  };
  place(twice, 30, 10);
  const std::vector<float> first = Heights(twice, 1);
  place(twice, 10, 20);
  place(once, 10, 20);
  EXPECT_EQ(Heights(twice, 1), Heights(once, 1));
  EXPECT_NE(Heights(twice, 1), first);
  // Grid point (c, r) of the slope stands 2 c + 0.5 r high: the corners sit at (1, 2) to (3, 4).
  std::vector<float> bent = Heights(once, 1);
  std::sort(bent.begin(), bent.end());
  EXPECT_EQ(bent, (std::vector<float>{3, 4, 7, 8}));
  // The lid never moves.
  EXPECT_EQ(Heights(once, 2), Heights(set->mesh, 2) );
  EXPECT_TRUE(once->model->ul_Flags & SKIRTMODEL_DEFORMED);
  EXPECT_TRUE(V3E2At<tag_sMiniNode>(once->model->p_Root)->ul_Flags & SKIRTNODE_DEFORMED);
  // The shared model keeps its own vertices.
  for (float y : Heights(set->mesh, 1)) EXPECT_FLOAT_EQ(y, 0.005f);
}

TEST_F(Skirts, TheBaseQuadsTextureDirectionGoesIntoTheTable) {
  kit::Mesh mesh("quad");
  const uint16_t ground = mesh.Texture({"ground.tga"});
  mesh.Node("root");
  // Texture (0, 0) at the low-x, high-z corner, v running along x.
  mesh.Node("base", "root").Quad("base", {0, 0, 10}, {0, 0, 0}, {10, 0, 0}, {10, 0, 10}, ground);
  // A face far outside the footprint's scratch is left out.
  mesh.Quad("base", {250, 0, 250}, {260, 0, 250}, {260, 0, 260}, {250, 0, 260}, ground);
  tag_sRideAnimSet* set = Load("textured", {}, 1, 0x202, mesh);
  ASSERT_NE(set, nullptr);
  set->mesh->model->ul_Flags |= SKIRTMODEL_PROCEDURAL | SKIRTMODEL_ALL_POINTS;
  const RideShape one = SkirtFootprint(1, 1, {1});
  CalculateSkirtVertices(set, flat_, &one, 1, 1);
  const SkirtData* data = SkirtOf(set->mesh->model);
  ASSERT_NE(data, nullptr);
  ASSERT_EQ(data->textureTable.size(), 1u);
  EXPECT_EQ(data->textureTable[0] & 0xFFFF, 136u);
  EXPECT_EQ(data->textureTable[0] >> 16, 0u);  // the model's first material
  // Without a face, the cell gets the empty entry.
  const RideShape wide = SkirtFootprint(2, 1, {1, 1});
  CalculateSkirtVertices(set, flat_, &wide, 2, 1);
  ASSERT_EQ(SkirtOf(set->mesh->model)->textureTable.size(), 2u);
  EXPECT_EQ(SkirtOf(set->mesh->model)->textureTable[1], kSkirtNoFace);
}

}  // namespace
}  // namespace kvl::test
