#include "assets/bkw_land/bkw_terrain_grid.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstring>
#include <functional>

#include "tests/kit/models.h"

namespace kvl::assets {
namespace {

using bkw_island::Md2Face;
using bkw_island::Md2Model;
using bkw_island::Md2Node;
using bkw_island::Vec3;
using Bytes = std::vector<uint8_t>;

void SetU32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
void SetF32(Bytes& b, size_t at, float f) {
  uint32_t v;
  std::memcpy(&v, &f, 4);
  SetU32(b, at, v);
}

// A 3 x 2 land written by the content kit; the grid reader sees its height-field record.
Bytes KitTerrain() {
  kit::Mesh mesh("base");
  mesh.Texture({"grass.tga"});
  mesh.Node("Base");
  kit::Terrain land;
  land.across = 3;
  land.down = 2;
  land.originX = -5;
  land.originZ = 7;
  land.quadSize = 2;
  land.heights = {0, 1, 2, 3, 10, 11, 12, 13, 20, 21, 22, 23};
  mesh.Land(land, false).HeaderFlags(2);
  return mesh.Bytes();
}

// One node under an empty root holding the triangles as given, in world coordinates.
Md2Model Triangles(const std::vector<std::array<Vec3, 3>>& tris) {
  Md2Model model;
  model.nodes.emplace_back();
  Md2Node node;
  node.parent = 0;
  for (const auto& tri : tris) {
    Md2Face face;
    for (int k = 0; k < 3; ++k) {
      face.uv[k] = static_cast<uint16_t>(node.uvVertex.size());
      node.uvVertex.push_back(static_cast<uint16_t>(node.vertices.size()));
      node.vertices.push_back(tri[k]);
    }
    node.faces.push_back(face);
  }
  model.nodes.push_back(node);
  return model;
}

// The rectangle [x0, x1] x [z0, z1] at height y as two triangles.
std::vector<std::array<Vec3, 3>> Rect(float x0, float z0, float x1, float z1, float y) {
  return {{{{x0, y, z0}, {x1, y, z0}, {x1, y, z1}}}, {{{x0, y, z0}, {x1, y, z1}, {x0, y, z1}}}};
}

std::vector<std::array<Vec3, 3>> Join(std::vector<std::array<Vec3, 3>> a, const std::vector<std::array<Vec3, 3>>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

Grid UnitGrid(uint32_t across, uint32_t down) {
  Grid grid;
  grid.quadsAcross = across;
  grid.quadsDown = down;
  grid.quadSizeX = grid.quadSizeZ = 1;
  return grid;
}

TEST(ReadGrid, ReadsTheKitsRecordAndRefusesBrokenOnes) {
  const Bytes good = KitTerrain();
  Grid grid;
  std::string error;
  ASSERT_TRUE(ReadGrid(good, grid, error)) << error;
  EXPECT_EQ(grid.quadsAcross, 3u);
  EXPECT_EQ(grid.quadsDown, 2u);
  EXPECT_EQ(grid.originX, -5);
  EXPECT_EQ(grid.originZ, 7);
  EXPECT_EQ(grid.quadSizeX, 2);
  EXPECT_EQ(grid.quadSizeZ, 2);

  const uint32_t h = good[108] | (good[109] << 8) | (good[110] << 16) | (uint32_t{good[111]} << 24);
  const uint32_t heights = good[h + 40] | (good[h + 41] << 8) | (good[h + 42] << 16) | (uint32_t{good[h + 43]} << 24);
  const std::string past = "height field past the end of the file", quads = "height field quads past the end of the file";
  const std::string notFinite = "height field holds a height that is not a finite number",
                    notPlaced = "height field placed at a coordinate that is not a finite number";
  struct Case {
    const char* what;
    std::function<void(Bytes&)> edit;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"record one byte past the end", [&](Bytes& b) { SetU32(b, 108, static_cast<uint32_t>(b.size() - 47)); }, past},
      {"no quads across", [&](Bytes& b) { SetU32(b, h + 24, 0); }, quads},
      {"4097 quads down", [&](Bytes& b) { SetU32(b, h + 28, 4097); }, quads},
      {"quad size 0", [&](Bytes& b) { SetF32(b, h + 16, 0); }, quads},
      {"quad size below 0", [&](Bytes& b) { SetF32(b, h + 20, -1); }, quads},
      {"heights one byte short", [&](Bytes& b) { SetU32(b, h + 40, static_cast<uint32_t>(b.size() - 12 * 4 + 1)); },
       quads},
      {"quads one byte short", [&](Bytes& b) { SetU32(b, h + 44, static_cast<uint32_t>(b.size() - 6 * 4 + 1)); },
       quads},
      // A height or a place that is not a finite number would turn into a sample's index.
      {"a height not a number", [&](Bytes& b) { SetF32(b, heights + 4 * 5, std::nanf("")); }, notFinite},
      {"the last height infinite", [&](Bytes& b) { SetF32(b, heights + 4 * 11, -INFINITY); }, notFinite},
      {"origin not a number", [&](Bytes& b) { SetF32(b, h + 8, std::nanf("")); }, notPlaced},
      {"origin infinite", [&](Bytes& b) { SetF32(b, h + 12, INFINITY); }, notPlaced},
      {"quad size infinite", [&](Bytes& b) { SetF32(b, h + 16, INFINITY); }, notPlaced},
  };
  for (const Case& c : cases) {
    Bytes bytes = good;
    c.edit(bytes);
    error.clear();
    EXPECT_FALSE(ReadGrid(bytes, grid, error)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
  }
  // The blocks may end exactly at the file's end.
  Bytes exact = good;
  SetU32(exact, h + 40, static_cast<uint32_t>(exact.size() - 12 * 4));
  EXPECT_TRUE(ReadGrid(exact, grid, error)) << error;
  EXPECT_NE(heights, 0u);
}

TEST(ReadGrid, TakesTheLargestLand) {
  // Both blocks share one run of bytes; only their ends are checked against the file.
  const uint64_t heights = uint64_t{4097} * 4097 * 4;
  Bytes bytes(160 + heights, 0);
  SetU32(bytes, 108, 112);
  SetF32(bytes, 112 + 16, 1);
  SetF32(bytes, 112 + 20, 1);
  SetU32(bytes, 112 + 24, 4096);
  SetU32(bytes, 112 + 28, 4096);
  SetU32(bytes, 112 + 40, 160);
  SetU32(bytes, 112 + 44, 160);
  Grid grid;
  std::string error;
  EXPECT_TRUE(ReadGrid(bytes, grid, error)) << error;
  EXPECT_EQ(grid.quadsAcross, 4096u);
}

TEST(GroundAt, InterpolatesAndClampsToTheField) {
  Grid grid = UnitGrid(2, 1);
  grid.originX = 10;
  grid.originZ = 20;
  // Row 0 then row 1, three vertices each.
  const std::vector<float> heights = {0, 2, 4, 10, 12, 14};
  struct Case {
    float x, z, expected;
  };
  for (const Case& c : std::vector<Case>{{11, 20, 2},   // a vertex
                                         {11, 21, 12},  // another
                                         {10.5f, 20.5f, 6},
                                         {5, 20, 0},     // left of the field: first column
                                         {11, 10, 2},    // before it: first row
                                         {40, 20, 4},    // right of it: last vertex column
                                         {12, 99, 14}}) {  // beyond it: last row
    EXPECT_FLOAT_EQ(GroundAt(grid, heights, c.x, c.z), c.expected) << c.x << ", " << c.z;
  }
  // A point that is not a number lies nowhere: the field's first corner, never an index made of it.
  EXPECT_FLOAT_EQ(GroundAt(grid, heights, std::nanf(""), std::nanf("")), 0);
}

// A mesh whose vertex is not a finite number is refused as it is read.
TEST(ReadGrid, AMeshVertexThatIsNotAFiniteNumberIsRefused) {
  for (float bad : {std::nanf(""), INFINITY}) {
    kit::Mesh mesh("base");
    mesh.Texture({"grass.tga"});
    mesh.Node("Base").Box("Base", {0, 0, 0}, {1, bad, 1}, 1, 0);
    Md2Model model;
    std::string error;
    EXPECT_FALSE(bkw_island::ReadMd2(mesh.Bytes(), model, error, false));
    EXPECT_EQ(error, "mesh vertex at a coordinate that is not a finite number");
  }
}

TEST(Coverage, CountsEachCoveredSampleOnceWhateverTheWinding) {
  const Grid grid = UnitGrid(2, 1);
  // The lower-left half of quad 0: samples with (i + j) <= 3 of its 4 x 4, the diagonal ones on the edge.
  const std::array<Vec3, 3> upward = {{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}}};
  const std::array<Vec3, 3> downward = {{{0, 0, 0}, {0, 0, 1}, {1, 0, 0}}};
  EXPECT_EQ(Coverage(Triangles({upward}), grid, nullptr), (std::vector<int32_t>{10, 0}));
  EXPECT_EQ(Coverage(Triangles({downward}), grid, nullptr), (std::vector<int32_t>{10, 0}));
  // The other half shares the diagonal: its four edge samples count once.
  const std::array<Vec3, 3> other = {{{1, 0, 0}, {1, 0, 1}, {0, 0, 1}}};
  EXPECT_EQ(Coverage(Triangles({upward, other}), grid, nullptr), (std::vector<int32_t>{16, 0}));
  EXPECT_EQ(Coverage(Triangles({}), grid, nullptr), (std::vector<int32_t>{0, 0}));
}

TEST(Coverage, WithHeightsCountsOnlyFacesOnTheLand) {
  const Grid grid = UnitGrid(1, 1);
  const std::vector<float> heights(4, 0);
  struct Case {
    float y;
    int32_t expected;
  };
  for (const Case& c : std::vector<Case>{{1.5f, 16}, {1.6f, 0}, {-0.5f, 16}, {-0.6f, 0}, {0, 16}}) {
    EXPECT_EQ(Coverage(Triangles(Rect(0, 0, 1, 1, c.y)), grid, &heights), std::vector<int32_t>{c.expected}) << c.y;
  }
}

TEST(PitCoverage, TheHighestFaceDecides) {
  const Grid grid = UnitGrid(2, 1);
  const std::vector<float> heights(6, 0);
  const auto sunk = Rect(0, 0, 1, 1, -0.6f);
  EXPECT_EQ(PitCoverage(Triangles(sunk), grid, heights), (std::vector<int32_t>{16, 0}));
  EXPECT_EQ(PitCoverage(Triangles(Join(sunk, Rect(0, 0, 1, 1, 0))), grid, heights), (std::vector<int32_t>{0, 0}));
  EXPECT_EQ(PitCoverage(Triangles(Rect(0, 0, 1, 1, -0.5f)), grid, heights), (std::vector<int32_t>{0, 0}));
}

TEST(StillClear, ListsHiddenQuadsCoveredOnFewerThanHalf) {
  const Grid grid = UnitGrid(3, 1);
  // Quad 0: 6 + 1 samples; quad 1: 6 + 2; quad 2 is not hidden.
  const auto seven = Join(Rect(0, 0, 0.45f, 0.7f, 0), Rect(0.6f, 0, 0.7f, 0.2f, 0));
  const auto eight = Join(Rect(1, 0, 1.45f, 0.7f, 0), Rect(1.6f, 0, 1.7f, 0.45f, 0));
  const Md2Model model = Triangles(Join(seven, eight));
  EXPECT_EQ(Coverage(model, grid, nullptr), (std::vector<int32_t>{7, 8, 0}));
  const std::vector<uint16_t> flags = {1, 1, 0};
  EXPECT_EQ(StillClear(model, grid, flags), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}}));
  EXPECT_EQ(StillClear(Triangles({}), grid, {1, 1, 0}), (std::vector<std::pair<int32_t, int32_t>>{{0, 0}, {1, 0}}));
}

TEST(RasterFaces, GivesTheFaceHeightAndSkipsBrokenCorners) {
  const Grid grid = UnitGrid(1, 1);
  // A slope rising along x: the height at a sample is its x.
  Md2Model model = Triangles(Join(Rect(0, 0, 1, 1, 0), {}));
  for (auto& v : model.nodes[1].vertices) v.y = v.x;
  model.nodes[1].faces.push_back({0, {0, 1, 99}});  // a corner past the corner table
  int visits = 0;
  RasterFaces(model, grid, [&](uint64_t i, float x, float, float h) {
    ++visits;
    EXPECT_LT(i, 16u);
    EXPECT_NEAR(h, x, 1e-6);
  });
  EXPECT_EQ(visits, 16 + 4);  // the shared diagonal's samples belong to both faces
}

}  // namespace
}  // namespace kvl::assets
