/*
 * Checks how the merge bakes obstacle meshes into a terrain wad: it hides the land quads under
 * them, lays a skirt below the holes, brings textures along and fills a report. Each test builds a
 * terrain and its obstacles with the fixture, runs the merge on the member list in place, then
 * reads the list back to compare flags, nodes and bytes with the report. The refused, cancelled
 * and overflowing runs also check that the terrain's members stay as they were. Cells are written
 * (x, y), while the row strings are indexed by y first and start at row 0.
 */
#include "assets/bkw_land/bkw_obstacle_merge.h"

#include <gtest/gtest.h>

#include "assets/formats/bkw_mesh_ops.h"
#include "tests/assets/bkw_land/bkw_obstacle_fixture.h"
#include "tests/support/cancel_points.h"

namespace kvl::assets {
namespace {

using namespace kvl::assets::test;
using Rows = std::vector<std::string>;

// Moves the lookup to the end, where it can be left out, and passes no cancel flag; the cancel
// test therefore calls MergeBkwObstacles itself.
bool Merge(std::vector<BkwWadMember>& terrain, const std::vector<BkwObstacle>& obstacles, BkwObstacleReport& report,
           std::string& error, const BkwSharedLookup& lookup = nullptr) {
  return MergeBkwObstacles(terrain, obstacles, lookup, report, error);
}

// Each terrain is refused for one reason with its own message, before a usable rock can be merged,
// and the member list keeps its length.
TEST(MergeBkwObstacles, RefusesATerrainItCannotUse) {
  kit::Mesh moved("base");
  moved.Texture({"grass.tga"});
  // An offset this small is refused as well, so a root has to lie at the origin almost exactly.
  // The land is otherwise the usual one, which leaves the root's place as the one thing to refuse.
  moved.Node("Base", "", {0.0001f, 0, 0});
  moved.Land(Land(), false).HeaderFlags(2);
  kit::Mesh flat("base");
  flat.Texture({"grass.tga"});
  // A valid mesh with a box in its root but no Land call: it can be read, yet it has no grid of
  // quads to hide.
  flat.Node("Base").Box("Base", {0, 0, 0}, {1, 1, 1}, 1, 0);
  struct Case {
    const char* what;
    std::vector<BkwWadMember> terrain;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"empty wad", {}, "terrain without base.MD2"},
      {"base.md2 in a folder", {{"terrain/base.md2", TerrainMesh(Land())}}, "terrain without base.MD2"},
      {"not a mesh", {{"base.md2", Bytes(200, 0)}}, "not an V3E2 mesh"},
      {"no height field", {{"base.md2", flat.Bytes()}}, "base.MD2 has no height field"},
      {"root moved 0.0001", {{"base.md2", moved.Bytes()}}, "base.MD2's root is not at the world's origin"},
      {"129 quads a side", {{"base.md2", TerrainMesh(Land(129))}},
       "base.MD2's land is larger than the game's 128 x 128 map"},
  };
  // Merge changes the list it is given, so it works on a copy and the case keeps the size to
  // compare with.
  for (const Case& c : cases) {
    std::vector<BkwWadMember> terrain = c.terrain;
    BkwObstacleReport report;
    std::string error;
    EXPECT_FALSE(Merge(terrain, {Obstacle(Rock())}, report, error)) << c.what;
    EXPECT_EQ(error, c.message) << c.what;
    EXPECT_EQ(terrain.size(), c.terrain.size()) << c.what;
  }
  // Written in capitals it is found, and a land of 128 a side is the game's own.
  std::vector<BkwWadMember> capitals = {{"BASE.MD2", TerrainMesh(Land(128))}};
  BkwObstacleReport report;
  std::string error;
  EXPECT_TRUE(Merge(capitals, {}, report, error)) << error;
}

// Runs once with no obstacles and once with four that are each unusable for a different reason.
// Either way the merge succeeds, the bytes stay identical, and the quad hidden beforehand at (1,
// 1) is still reported.
TEST(MergeBkwObstacles, NothingToMergeLeavesTheTerrainAlone) {
  kit::Terrain land = Land();
  land.quadFlags.assign(64, 0);
  land.quadFlags[9] = 1;  // (1, 1)
  const std::vector<BkwWadMember> before = TerrainWad(land);
  kit::BkwKitObstacle noSam = Rock();
  kit::BkwKitObstacle notOne = Rock();
  notOne.settings.isObstacle = false;
  kit::BkwKitObstacle noShape = Rock();
  // Without offsets the shape has no place on the land, which is reported in the same way as
  // having no shape.
  noShape.settings.hasOffsets = false;
  kit::BkwKitObstacle noMesh = Rock();
  noMesh.mesh.clear();
  std::vector<BkwObstacle> obstacles = {Obstacle(noSam, "a"), Obstacle(notOne, "b"), Obstacle(noShape, "c"),
                                        Obstacle(noMesh, "d")};
  obstacles[0].members.erase(obstacles[0].members.begin());  // its settings member
  for (const std::vector<BkwObstacle>& list : {std::vector<BkwObstacle>{}, obstacles}) {
    std::vector<BkwWadMember> terrain = before;
    BkwObstacleReport report;
    std::string error;
    ASSERT_TRUE(Merge(terrain, list, report, error)) << error;
    ASSERT_EQ(terrain.size(), before.size());
    // Compared by position, so the order of the members must hold too, and base.md2 must not be
    // written anew with other bytes.
    for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(terrain[i].bytes, before[i].bytes) << before[i].name;
    EXPECT_EQ(report.clearHiddenQuads, (std::vector<std::pair<int32_t, int32_t>>{{1, 1}}));
    ASSERT_EQ(report.results.size(), list.size());
    std::vector<std::string> reasons;
    for (const BkwObstacleResult& r : report.results) reasons.push_back(r.name + ": " + r.leftOut);
    if (!list.empty()) {
      // An obstacle left out still gets a result, in the order of the input and under the name
      // given to Obstacle, not the stem "rock" that all four share.
      EXPECT_EQ(reasons, (std::vector<std::string>{"a: no .sam", "b: not an obstacle", "c: no shape", "d: no mesh"}));
    }
  }
}

// The plain case from end to end: two cells wholly under one box, on flat land at height 0 with
// nothing hidden before.
TEST(MergeBkwObstacles, BakesARockIntoTheLandWithASkirt) {
  std::vector<BkwWadMember> terrain = TerrainWad();
  BkwObstacleReport report;
  std::string error;
  ASSERT_TRUE(Merge(terrain, {Obstacle(Rock())}, report, error)) << error;
  ASSERT_EQ(report.results.size(), 1u);
  const BkwObstacleResult& r = report.results[0];
  EXPECT_EQ(r.leftOut, "");
  EXPECT_EQ(r.state, "before clearing");
  // The rock's own root holds no faces and is not counted, which leaves "body".
  EXPECT_EQ(r.nodes, 1);
  // A box has six sides of two triangles each.
  EXPECT_EQ(r.faces, 12);
  EXPECT_EQ(r.madeHidden, 2);
  EXPECT_EQ(r.leftOpen, 0);
  EXPECT_EQ(r.blockedCells, (std::vector<std::pair<int32_t, int32_t>>{{2, 2}, {3, 2}}));
  EXPECT_FALSE(r.hasSunkenPart);
  EXPECT_EQ(report.texturesAdded, std::vector<std::string>{"textures/rock.tga"});
  EXPECT_TRUE(report.clearHiddenQuads.empty());

  EXPECT_EQ(HiddenRows(terrain), (Rows{"........", "........", "..##....", "........", "........", "........",
                                       "........", "........"}));
  const bkw_island::Md2Model model = ReadBase(terrain);
  const bkw_island::Md2Node* body = NodeNamed(model, "body");
  ASSERT_NE(body, nullptr);
  // The node hung under the rock's root in its own file; in the terrain it hangs straight under
  // the land's root, node 0.
  EXPECT_EQ(body->parent, 0);
  ASSERT_EQ(model.textures.size(), 2u);
  EXPECT_EQ(model.textures[1].frames, std::vector<std::string>{"rock.tga"});
  // Texture 0 of the rock's file comes after grass.tga in the merged list, so the face set's index
  // has to move from 0 to 1. Left as it was, the rock would be drawn with grass.
  EXPECT_EQ(body->faceSets.at(0).texture, 1);
  // Next to the hole and diagonal to it, 0.6 under the land; two away, nothing.
  const bkw_island::Md2Node* skirt = NodeNamed(model, "bkw underground");
  ASSERT_NE(skirt, nullptr);
  // The hole spans columns 2 to 3 of row 2. Widened by one quad on each side it gives columns 1 to
  // 4 of rows 1 to 3, and the hidden quads themselves belong to it.
  EXPECT_EQ(NodeRows(*skirt), (Rows{"........", ".####...", ".####...", ".####...", "........", "........",
                                    "........", "........"}));
  for (const bkw_island::Vec3& v : skirt->vertices) EXPECT_FLOAT_EQ(v.y, -0.6f);
  EXPECT_EQ(Member(terrain, "textures/rock.tga").bytes, Pixel(200, 255));
  // The fixture's list ends without a line break, so one has to be put in before the new name;
  // otherwise the two would run together as "grass.tgarock.tga".
  const Bytes& list = Member(terrain, "textures/qickload.txt").bytes;
  EXPECT_EQ(std::string(list.begin(), list.end()), "grass.tga\nrock.tga\n");
}

// The conversion's cancel reaches the merge: given before the first of two obstacles, or at the first
// node of that obstacle, the merge stops there, says "cancelled" and leaves the terrain as it was.
TEST(MergeBkwObstacles, StopsAtACancelAndLeavesTheTerrain) {
  for (int at : {1, 2}) {
    std::vector<BkwWadMember> terrain = TerrainWad();
    const std::vector<BkwWadMember> before = terrain;
    std::atomic<bool> cancel{false};
    int points = 0;
    // The hook runs at each cancel point the merge reaches. Setting the flag inside it makes the
    // cancel visible at that same point, so the place where the merge stops does not depend on
    // timing.
    kvl::test::AtCancelPoints hold([&] {
      if (++points == at) cancel = true;
    });
    BkwObstacleReport report;
    std::string error;
    EXPECT_FALSE(MergeBkwObstacles(terrain, {Obstacle(Rock()), Obstacle(Rock())}, nullptr, report, error, &cancel))
        << at;
    EXPECT_EQ(error, "cancelled") << at;
    // A merge that worked on after the cancel would reach further points and raise this count
    // above the one where the flag was set.
    EXPECT_EQ(points, at) << at;
    EXPECT_EQ(terrain.size(), before.size()) << at;
    // A failed EXPECT_EQ on the sizes does not end the test, so the loop is bounded by both lists.
    for (size_t i = 0; i < terrain.size() && i < before.size(); ++i) EXPECT_EQ(terrain[i].bytes, before[i].bytes) << at;
  }
}

// Two kinds of quad drop out of the usual ring of columns 1 to 4 and rows 1 to 3: the hidden cells
// over a pit and a quad that has no land texture.
TEST(MergeBkwObstacles, SkirtSkipsPitsAndQuadsWithoutTexture) {
  kit::Terrain land = Land();
  // Texture 0 is the grass on all the quads; 65535 on one of them stands for no texture, so the
  // skirt has nothing to draw there.
  land.quadTextures.assign(64, 0);
  land.quadTextures[1 * 8 + 4] = 65535;  // (4, 1)
  std::vector<BkwWadMember> terrain = TerrainWad(land);
  kit::BkwKitObstacle pit = Rock();
  pit.mesh = BoxMesh({2, -3, 2}, {4, -1, 3}).Bytes();  // wholly in a pit under both cells
  BkwObstacleReport report;
  std::string error;
  ASSERT_TRUE(Merge(terrain, {Obstacle(pit)}, report, error)) << error;
  EXPECT_EQ(report.results[0].madeHidden, 2);
  EXPECT_EQ(report.results[0].hasSunkenPart, true);
  // The box reaches from -3 to -1 and the level reported is its top.
  EXPECT_FLOAT_EQ(report.results[0].sunkenLevel, -1);
  const bkw_island::Md2Model skirtModel = ReadBase(terrain);
  const bkw_island::Md2Node* skirt = NodeNamed(skirtModel, "bkw underground");
  ASSERT_NE(skirt, nullptr);
  // Row 1 lacks column 4, the quad without texture. Row 2 lacks columns 2 and 3, where a skirt
  // would lie across the pit. Row 3 is whole.
  EXPECT_EQ(NodeRows(*skirt), (Rows{"........", ".###....", ".#..#...", ".####...", "........", "........",
                                    "........", "........"}));
}

// The shape's last row lies at offY and the rows above it at higher y. With offY 5 and two rows,
// the 'X' of the first lands on y 6 and the 'H' of the second on y 5; 'H' blocks just as 'X' does.
// Cells off the land are dropped: offX -1 with "XX" gives x -1 and 0, and only 0 is kept, while
// two rows from offY 7 give y 8 and 7 on a land whose last row is 7.
TEST(MergeBkwObstacles, BlockedCellsFollowTheShapeOntoTheLand) {
  struct Case {
    const char* what;
    int32_t offX, offY;
    std::vector<std::string> shape;
    std::vector<std::pair<int32_t, int32_t>> cells;
  };
  const std::vector<Case> cases = {
      {"first row is the highest", 3, 5, {"X.", ".H"}, {{3, 6}, {4, 5}}},
      {"left of the land", -1, 0, {"XX"}, {{0, 0}}},
      {"above the land", 0, 7, {"X", "X"}, {{0, 7}}},
  };
  for (const Case& c : cases) {
    std::vector<BkwWadMember> terrain = TerrainWad();
    kit::BkwKitObstacle rock = Rock();
    rock.settings.offX = c.offX;
    rock.settings.offY = c.offY;
    rock.settings.shape = c.shape;
    BkwObstacleReport report;
    std::string error;
    ASSERT_TRUE(Merge(terrain, {Obstacle(rock)}, report, error)) << error;
    EXPECT_EQ(report.results[0].blockedCells, c.cells) << c.what;
  }
}

// Cell (2, 2) covered by boxes at the land (cover) and in a pit (pit) on the given rectangles.
TEST(MergeBkwObstacles, HidesACellCoveredOnMoreThanHalf) {
  // Rectangles in land units inside the cell from 2 to 3. The cell has 4 x 4 samples, so a side
  // from 2 to 2.45 takes in two of a row of four, one to 2.7 three and one to 2.95 four. The first
  // case is thus 2 x 4 = 8 samples and the second 2 x 3 + 1 = 7.
  struct Box {
    float x0, z0, x1, z1;
    bool sunk;
  };
  struct Case {
    const char* what;
    std::vector<Box> boxes;
    bool hidden;
    bool pit;
  };
  // Eight of the 16 samples are enough to hide the cell and seven are not. Samples over the land
  // and samples in the pit are added together: 4 + 3 leaves it open, 4 + 4 hides it.
  const std::vector<Case> cases = {
      {"8 samples", {{2, 2, 2.45f, 2.95f, false}}, true, false},
      {"7 samples", {{2, 2, 2.45f, 2.7f, false}, {2.5f, 2, 2.7f, 2.2f, false}}, false, false},
      {"4 and 3 in the pit", {{2, 2, 2.45f, 2.45f, false}, {2.5f, 2, 2.7f, 2.7f, true}}, false, false},
      {"4 and 4 in the pit", {{2, 2, 2.45f, 2.45f, false}, {2.5f, 2, 2.7f, 2.95f, true}}, true, true},
  };
  for (const Case& c : cases) {
    kit::Mesh mesh("rock");
    const uint16_t t = mesh.Texture({"rock.tga"});
    mesh.Node("rock");
    for (size_t b = 0; b < c.boxes.size(); ++b) {
      const Box& box = c.boxes[b];
      const std::string name = "part" + std::to_string(b);
      // The land is at height 0, so a box from -3 to -2 lies wholly beneath it and one from 0 to
      // 0.5 stands on it. Each box is a node of its own, which lets one obstacle have both kinds.
      mesh.Node(name, "rock").Box(name, {box.x0, box.sunk ? -3.0f : 0.0f, box.z0},
                                  {box.x1, box.sunk ? -2.0f : 0.5f, box.z1}, 1, t);
    }
    kit::BkwKitObstacle rock = Rock();
    rock.settings.shape = {"X"};
    rock.mesh = mesh.Bytes();
    std::vector<BkwWadMember> terrain = TerrainWad();
    BkwObstacleReport report;
    std::string error;
    ASSERT_TRUE(Merge(terrain, {Obstacle(rock)}, report, error)) << error;
    EXPECT_EQ(report.results[0].madeHidden, c.hidden ? 1 : 0) << c.what;
    // The one blocked cell is counted either as hidden or as left open, so the two numbers add up
    // to 1.
    EXPECT_EQ(report.results[0].leftOpen, c.hidden ? 0 : 1) << c.what;
    // A hidden cell in the pit set gets no skirt under it.
    const bkw_island::Md2Model skirtModel = ReadBase(terrain);
    const bkw_island::Md2Node* skirt = NodeNamed(skirtModel, "bkw underground");
    // The skirt follows from hidden cells, so its node is looked for just in the cases that hide
    // one.
    if (c.hidden) {
      ASSERT_NE(skirt, nullptr) << c.what;
      // Row first, then column. In the last case four samples in the pit are enough to keep the
      // skirt out of the cell, though four others lie over the land.
      EXPECT_EQ(NodeRows(*skirt)[2][2], c.pit ? '.' : '#') << c.what;
    }
  }
}

// Tells which parts of a mesh count as sunken when the land slopes: the ground level comes from
// the corner heights of the blocked cells, and a part counts when its top lies below that level.
TEST(MergeBkwObstacles, GroundLevelAndTheSunkenPart) {
  kit::Terrain land = Land();
  // Eight quads a side have nine corners a side, 81 in all. The height is column + 10 x row, so
  // corner (3, 3) is at 33.
  land.heights.resize(81);
  for (uint32_t r = 0; r <= 8; ++r) {
    for (uint32_t c = 0; c <= 8; ++c) land.heights[r * 9 + c] = static_cast<float>(c + 10 * r);
  }
  kit::Mesh mesh("lake");
  const uint16_t t = mesh.Texture({"rock.tga"});
  mesh.Node("lake");
  mesh.Node("deep", "lake").Box("deep", {2, 20, 2}, {4, 30, 4}, 1, t);
  mesh.Node("shallow", "lake").Box("shallow", {2, 31, 2}, {4, 32.5f, 4}, 1, t);
  // The tops are at 30, 32.5 and 33. With the ground at 33 the first two are sunken and this one
  // is not. The level reported is the highest sunken top, 32.5.
  mesh.Node("level", "lake").Box("level", {2, 31, 2}, {4, 33, 4}, 1, t);
  kit::BkwKitObstacle lake = Rock();
  lake.stem = "lake";
  lake.settings.shape = {"XX", "XX"};
  lake.mesh = mesh.Bytes();
  std::vector<BkwWadMember> terrain = TerrainWad(land);
  BkwObstacleReport report;
  std::string error;
  ASSERT_TRUE(Merge(terrain, {Obstacle(lake)}, report, error)) << error;
  // The 16 corner heights of the four cells: the ninth smallest is 33.
  EXPECT_TRUE(report.results[0].hasSunkenPart);
  // Taking "level" for sunken would give 33 here, and taking the deepest part would give 30.
  EXPECT_FLOAT_EQ(report.results[0].sunkenLevel, 32.5f);
}

TEST(MergeBkwObstacles, EarlierObstaclesHiddenCellsCountAsHiddenAlready) {
  std::vector<BkwWadMember> terrain = TerrainWad();
  kit::BkwKitObstacle second = Rock();
  second.stem = "stone";
  // Both obstacles start at (2, 2) with the same two-cell box. The longer shape adds cell (4, 2),
  // which no box covers.
  second.settings.shape = {"XXX"};
  BkwObstacleReport report;
  std::string error;
  ASSERT_TRUE(Merge(terrain, {Obstacle(Rock()), Obstacle(second)}, report, error)) << error;
  ASSERT_EQ(report.results.size(), 2u);
  // Cells (2, 2) and (3, 2) were hidden by the first rock and the uncovered (4, 2) stays open, so
  // this obstacle hides nothing itself. Its blocked cells still list all three.
  EXPECT_EQ(report.results[1].hiddenAlready, 2);
  EXPECT_EQ(report.results[1].leftOpen, 1);
  EXPECT_EQ(report.results[1].blockedCells.size(), 3u);
  // The same texture with the same bytes is added once.
  EXPECT_EQ(report.texturesAdded, std::vector<std::string>{"textures/rock.tga"});
}

TEST(MergeBkwObstacles, RecordLimitFailsAndKeepsTheMembers) {
  // Each rock alone fits its file: four nodes of 6000 faces. Three of them pass 65535 faces.
  kit::Mesh mesh("rock");
  const uint16_t t = mesh.Texture({"rock.tga"});
  mesh.Node("rock");
  for (int n = 0; n < 4; ++n) {
    const std::string name = "part" + std::to_string(n);
    mesh.Node(name, "rock");
    // The quads all lie on one another, since their number alone matters: 3000 quads of two faces
    // make 6000 a node and 24000 a rock, so three rocks come to 72000.
    for (int q = 0; q < 3000; ++q) mesh.Quad(name, {2, 0, 2}, {2, 0, 2.1f}, {2.1f, 0, 2.1f}, {2.1f, 0, 2}, t);
  }
  kit::BkwKitObstacle rock = Rock();
  rock.mesh = mesh.Bytes();
  std::vector<BkwWadMember> terrain = TerrainWad();
  const std::vector<BkwWadMember> before = terrain;
  BkwObstacleReport report;
  std::string error;
  // The three names keep the results apart, although the obstacles have the same mesh and stem.
  EXPECT_FALSE(Merge(terrain, {Obstacle(rock, "one"), Obstacle(rock, "two"), Obstacle(rock, "three")}, report, error));
  EXPECT_EQ(error, "the terrain with its obstacles has more than 65535 of a kind of mesh record");
  // The limit is passed after all three obstacles have been worked on, so the new members must not
  // replace the old ones until the whole mesh is known to fit.
  ASSERT_EQ(terrain.size(), before.size());
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(terrain[i].bytes, before[i].bytes);
  EXPECT_EQ(report.results.size(), 3u);  // what was filled before the failure stays
}

}  // namespace
}  // namespace kvl::assets
