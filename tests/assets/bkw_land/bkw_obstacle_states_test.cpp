// The states an obstacle is merged in, its walkways, gate leaves, shut names and textures.
#include <gtest/gtest.h>

#include "assets/bkw_land/bkw_obstacle_merge.h"
#include "game/view/bkw_scenery.h"
#include "tests/assets/bkw_land/bkw_obstacle_fixture.h"

namespace kvl::assets {
namespace {

using namespace kvl::assets::test;
using Rows = std::vector<std::string>;

// Takes the terrain by value, so a caller can use its own list again. A failed merge is recorded
// as a test failure, but the result is still returned with what the report holds.
Merged MergeAll(const std::vector<BkwObstacle>& obstacles, std::vector<BkwWadMember> terrain = TerrainWad(),
                const BkwSharedLookup& lookup = nullptr) {
  Merged m;
  m.terrain = std::move(terrain);
  m.ok = MergeBkwObstacles(m.terrain, obstacles, lookup, m.report, m.error);
  EXPECT_TRUE(m.ok) << m.error;
  return m;
}

// Root "rock", "still" of stillQuads quads and "mover" of moverQuads quads over cell (2, 2).
kit::Mesh MovingMesh(int stillQuads, int moverQuads) {
  kit::Mesh mesh("rock");
  const uint16_t t = mesh.Texture({"rock.tga"});
  mesh.Node("rock");
  // The order of the Node calls sets the file numbers: "rock" is 0, "still" 1 and "mover" 2.
  // Animation aims at number 2, so a node added before the mover would turn the wrong one.
  mesh.Node("still", "rock");
  // These quads lie on one another over cell (2, 2), just above the land; their number sets the
  // share of faces that stand still.
  for (int q = 0; q < stillQuads; ++q) mesh.Quad("still", {2, 0.1f, 2}, {2, 0.1f, 3}, {3, 0.1f, 3}, {3, 0.1f, 2}, t);
  mesh.Node("mover", "rock");
  // The mover lies one cell further, over (3, 2), so the two parts cover the rock's two cells.
  for (int q = 0; q < moverQuads; ++q) mesh.Quad("mover", {3, 0.1f, 2}, {3, 0.1f, 3}, {4, 0.1f, 3}, {4, 0.1f, 2}, t);
  return mesh;
}

// An animation that turns file node 2 (the mover) when turns is set, and one that does nothing.
Bytes Animation(const kit::Mesh& mesh, bool turns) {
  kit::Animation animation;
  animation.lastFrame = 10;
  if (turns) {
    kit::NodeAnimation mover;
    mover.target = 2;
    // From no rotation at frame 0 to a quarter turn about the y axis at frame 10.
    mover.quatKeys = {{0, 0xFFFF, {0, 0, 0, 1}}, {10, 0xFFFF, {0, 0.70710677f, 0, 0.70710677f}}};
    animation.nodes = {mover};
  }
  // Without turns the node list is empty: a valid file that still counts as an animation but moves
  // nothing.
  return kit::AnimationFile(mesh, animation);
}

TEST(ObstacleStates, TheShareOfMovingFacesDecidesClearing) {
  // The state depends on two things: how large a share of the faces moves, and whether the after
  // shape has a walkway, a ','. Up to a tenth, the rock is cleared and the moving node is left
  // out. Above that it is cleared and posed when there is a walkway, with no node left out, and
  // otherwise it stays as it was before clearing.
  struct Case {
    const char* what;
    int still, mover;
    std::vector<std::string> after;
    std::string state;
    std::vector<std::string> leftOut;
  };
  // Faces come two a quad: 20 of 200 moving is a tenth, 22 of 200 more.
  const std::vector<Case> cases = {
      {"a tenth moves", 90, 10, {"XX"}, "cleared", {"mover"}},
      {"more moves, walkway after", 89, 11, {"X,"}, "cleared, posed", {}},
      {"more moves, no walkway", 89, 11, {"XX"}, "before clearing", {}},
  };
  for (const Case& c : cases) {
    const kit::Mesh mesh = MovingMesh(c.still, c.mover);
    kit::BkwKitObstacle rock = Rock();
    rock.mesh = mesh.Bytes();
    // A rock needs two numbered animations to be cleared, so the second is there to make up the
    // number, though it moves nothing.
    rock.animations = {Animation(mesh, true), Animation(mesh, false)};
    rock.settings.afterShape = c.after;
    const Merged m = MergeAll({Obstacle(rock)});
    ASSERT_EQ(m.report.results.size(), 1u);
    EXPECT_EQ(m.report.results[0].state, c.state) << c.what;
    EXPECT_EQ(m.report.results[0].leftOutNodes, c.leftOut) << c.what;
  }
}

TEST(ObstacleStates, AnimationMembersByNumber) {
  // The mover has no faces here, so the share of moving faces is zero and the state depends on the
  // number of animations alone.
  const kit::Mesh mesh = MovingMesh(1, 0);
  const Bytes animation = Animation(mesh, false);
  struct Case {
    std::vector<std::string> names;
    std::string state;  // two animations that move nothing clear the rock; one leaves it
  };
  // An animation counts when the stem and "m" are followed by a number, in capitals or not, so
  // "rockm.md2" and "rockmx.md2" do not count, and neither does the four-digit "0012". 1 and 001
  // are the same number and make one animation. The numbers may have gaps: 2 and 7 or 1 and 3 are
  // enough to clear the rock.
  const std::vector<Case> cases = {
      {{"rockm.md2", "rockm2.md2"}, "before clearing"},
      {{"rockm.md2", "rockm2.md2", "ROCKM7.MD2"}, "cleared"},
      {{"rockm.md2"}, "before clearing"},
      {{"rockm1.md2", "rockm0012.md2", "rockmx.md2"}, "before clearing"},
      {{"rockm1.md2", "rockm001.md2"}, "before clearing"},  // one number twice
      {{"rockm1.md2", "rockm3.md2"}, "cleared"},
  };
  for (const Case& c : cases) {
    kit::BkwKitObstacle rock = Rock();
    rock.mesh = mesh.Bytes();
    BkwObstacle obstacle = Obstacle(rock);
    // The kit's rock comes without animations, so these members are all it has.
    for (const std::string& name : c.names) obstacle.members.push_back({name, animation});
    const Merged m = MergeAll({obstacle});
    EXPECT_EQ(m.report.results[0].state, c.state) << c.names.size() << " " << c.names.back();
  }
}

TEST(ObstacleStates, SettingsFileAndMeshByName) {
  kit::BkwKitObstacle rock = Rock();
  BkwObstacle obstacle = Obstacle(rock);
  // rock.SAM names the stem; the mesh may be written Rock.md2. A later settings member wins.
  for (BkwWadMember& m : obstacle.members) {
    if (m.name == "rock.sam") m.name = "rock.SAM";
    if (m.name == "rock.md2") m.name = "Rock.md2";
  }
  // Placed before rock.SAM, so the later of the two decides the stem. If "other" won, the merge
  // would look for its mesh and find none.
  obstacle.members.insert(obstacle.members.begin(), {"other.sam", obstacle.members[0].bytes});
  // A settings member with no stem has to be passed over; it comes last and would otherwise win.
  obstacle.members.push_back({".sam", {}});
  EXPECT_EQ(MergeAll({obstacle}).report.results[0].leftOut, "");
  // After the insertion at the front, index 1 is rock.SAM. Its copy under the name "later" is now
  // the last settings member, and there is no mesh of that stem.
  obstacle.members.push_back({"later.sam", obstacle.members[1].bytes});
  EXPECT_EQ(MergeAll({obstacle}).report.results[0].leftOut, "no mesh");
}

// An obstacle with a replacement id takes the mesh of the obstacle in the same merge that has that
// id, while its own shape still decides which cells are tested for cover.
TEST(ObstacleStates, ReplacedByAnotherObstaclesMesh) {
  kit::BkwKitObstacle ruin = Rock();
  ruin.stem = "ruin";
  ruin.settings.replaceWithId = 77;
  kit::BkwKitObstacle tree = Rock();
  tree.stem = "tree";
  tree.settings.id = 77;
  // Moves the tree's own cells to x 5 and 6, clear of the ruin's. The tree's box stays at (2, 2),
  // since the offsets place the shape and not the mesh.
  tree.settings.offX = 5;
  tree.mesh = BoxMesh({2, 0, 2}, {3, 1, 3}, "trunk").Bytes();
  Merged m = MergeAll({Obstacle(ruin), Obstacle(tree)});
  EXPECT_EQ(m.report.results[0].state, "replaced by tree");
  EXPECT_EQ(m.report.results[0].madeHidden, 1);  // the tree's box covers one of the ruin's two cells
  EXPECT_TRUE(HasNode(m.terrain, "trunk"));
  // An id nobody has leaves the obstacle as it is.
  ruin.settings.replaceWithId = 78;
  m = MergeAll({Obstacle(ruin), Obstacle(tree)});
  EXPECT_EQ(m.report.results[0].state, "before clearing");
  // With its own mesh back, the ruin's box covers both of its cells again.
  EXPECT_EQ(m.report.results[0].madeHidden, 2);
}

// A gate: root "gate" with the leaf "leaf" turning a quarter round in its one animation.
kit::BkwKitObstacle Gate(std::vector<std::string> after, int32_t id) {
  kit::Mesh mesh("gate");
  const uint16_t t = mesh.Texture({"rock.tga"});
  mesh.Node("gate");
  mesh.Node("leaf", "gate").Box("leaf", {2, 0, 2}, {5, 1, 3}, 1, t);
  mesh.Node("Boy 1", "gate").Box("Boy 1", {2, 0, 2}, {3, 1, 3}, 1, t);
  kit::Animation animation;
  kit::NodeAnimation leaf;
  // Node numbers follow the calls above: "gate" is 0, "leaf" 1 and "Boy 1" 2.
  leaf.target = 1;
  leaf.quatKeys = {{0, 0xFFFF, {0, 0, 0, 1}}, {10, 0xFFFF, {0, 0.70710677f, 0, 0.70710677f}}};
  animation.nodes = {leaf};
  kit::BkwKitObstacle gate = Rock();
  gate.stem = "gate";
  gate.settings.id = id;
  // Three cells from (2, 2), as Rock sets the offsets; the leaf's box from x 2 to 5 covers all of
  // them.
  gate.settings.shape = {"XXX"};
  gate.settings.afterShape = std::move(after);
  gate.settings.opensByItself = true;
  gate.mesh = mesh.Bytes();
  gate.animations = {kit::AnimationFile(mesh, animation)};
  return gate;
}

// The after shape "X.X" frees the middle cell, so the gate opens: the leaf's node is renamed to
// carry its rectangle with the closed and open rotations, and "Boy 1" is left out of the terrain.
TEST(ObstacleStates, AGateOpensWithItsLeavesNamed) {
  const Merged m = MergeAll({Obstacle(Gate({"X.X"}, 0))});
  const BkwObstacleResult& r = m.report.results[0];
  EXPECT_EQ(r.state, "before clearing, opens");
  EXPECT_EQ(r.gateLeaves, 1);
  EXPECT_EQ(r.leftOutNodes, std::vector<std::string>{"Boy 1"});
  EXPECT_EQ(r.madeHidden, 2);  // every blocked cell of "X.X", covered or not
  const std::string name = "bkwgate 2 2 3 1 0 0 0 1 0 0.7071 0 0.7071";
  const bkw_island::Md2Model model = ReadBase(m.terrain);
  ASSERT_NE(NodeNamed(model, name), nullptr);
  kvl::BkwGateLeafNode leaf;
  // The 8 skips "bkwgate" and the blank after it, since the reader takes the text behind the
  // prefix.
  EXPECT_TRUE(kvl::BkwReadGateLeaf(name.c_str() + 8, leaf));
  // The leaf's box lies over (3, 2) too, but that cell is free once the gate is open, so its land
  // stays shown.
  EXPECT_EQ(HiddenRows(m.terrain)[2], "..#.#...");
}

// The same gate with another id and an after shape that frees no cell: it does not open, its leaf
// is not named as one, and its node is named as a shut obstacle instead.
TEST(ObstacleStates, AnObstacleShownUntilItsLandIsBoughtIsNamedShut) {
  const Merged m = MergeAll({Obstacle(Gate({"XXX"}, 3700))});
  const BkwObstacleResult& r = m.report.results[0];
  EXPECT_EQ(r.state, "before clearing");
  EXPECT_EQ(r.gateLeaves, 0);
  EXPECT_EQ(r.madeHidden, 3);
  EXPECT_EQ(r.shutNodes, 1);
  // The mask holds the three cells the obstacle hid.
  const std::string name = "bkwshut 2 2 3 1 7";
  const bkw_island::Md2Model model = ReadBase(m.terrain);
  ASSERT_NE(NodeNamed(model, name), nullptr);
  // The node was renamed, not copied: its old name must be gone.
  EXPECT_EQ(NodeNamed(model, "leaf"), nullptr);
  kvl::BkwShutObstacle obstacle;
  EXPECT_TRUE(kvl::BkwReadShut(name.c_str() + 8, obstacle));
}

// A cleared rock whose after shape leaves a walkway: shut until its land is bought.
kit::BkwKitObstacle ShutRock(const std::string& body) {
  const kit::Mesh mesh = BoxMesh({2, 0, 2}, {3, 1, 3}, body);
  kit::BkwKitObstacle rock = Rock();
  rock.mesh = mesh.Bytes();
  // Two animations that move nothing, which is what makes the rock count as cleared.
  rock.animations = {Animation(mesh, false), Animation(mesh, false)};
  // The blocked cell (2, 2) lies under the box, and the ',' makes (3, 2) a walkway beside it.
  rock.settings.afterShape = {"X,"};
  return rock;
}

// Follows one walkway through everything the merge writes: the report, the node's name, the quad
// flags, the cell in base.map and the skirt.
TEST(ObstacleStates, AShutObstaclesWalkwayIsMarkedInTheMap) {
  Merged m = MergeAll({Obstacle(ShutRock("Geosphere01"))});
  const BkwObstacleResult& r = m.report.results[0];
  EXPECT_EQ(r.state, "cleared");
  EXPECT_EQ(r.walkwayShown, 1);
  EXPECT_EQ(r.shutNodes, 1);
  EXPECT_TRUE(HasNode(m.terrain, "bkwshut 2 2 2 1"));
  // The box covers column 2 alone; column 3 is hidden as well because it is the walkway.
  EXPECT_EQ(HiddenRows(m.terrain)[2], "..##....");
  const Bytes& map = Member(m.terrain, "base.map").bytes;
  // 128 marks the walkway in the map, while the blocked cell beside it keeps its 0.
  EXPECT_EQ(kit::BkwBaseMapCell(map, 3, 2), 128);
  EXPECT_EQ(kit::BkwBaseMapCell(map, 2, 2), 0);
  // At ground level under the walkway, 0.6 under the hole.
  const bkw_island::Md2Model skirtModel = ReadBase(m.terrain);
  const bkw_island::Md2Node* skirt = NodeNamed(skirtModel, "bkw underground");
  ASSERT_NE(skirt, nullptr);
  // The ring is drawn round the hole at column 2, which gives columns 1 to 3. The walkway gets no
  // ring of its own, so column 4 stays bare.
  EXPECT_EQ(NodeRows(*skirt)[2], ".###....");

  // A geosphere of an obstacle that is not shut keeps its name.
  kit::BkwKitObstacle open = ShutRock("Geosphere01");
  // Without a ',' in the after shape there is no walkway, so the rock is not shut and its node is
  // not renamed.
  open.settings.afterShape = {"XX"};
  m = MergeAll({Obstacle(open)});
  EXPECT_TRUE(HasNode(m.terrain, "Geosphere01"));
  EXPECT_EQ(m.report.results[0].walkwayShown, 0);
}

// The walkway's place in base.map is checked before a byte is written. A map too short, a chunk
// that ends too early, or too few rows or columns leaves the member as it was, and the merge still
// succeeds.
TEST(ObstacleStates, WalkwaysTheMapCannotHoldAreNotWritten) {
  struct Case {
    const char* what;
    Bytes map;
  };
  Bytes shortMap = kit::BkwBaseMap(8, 8);
  shortMap.resize(43);
  // The walkway (3, 2) lies at chunk offset 36 + 2 + 3 x 8 = 62: a chunk of 54 bytes ends there.
  Bytes nextChunk = kit::BkwBaseMap(8, 8);
  // Bytes 40 and 41 are the low bytes of the chunk's size, the lowest first. The map itself keeps
  // its full length, so a check against the end of the member alone would let the write through.
  nextChunk[40] = 54;
  nextChunk[41] = 0;
  // The cell wanted is x 3, y 2: a map of 2 rows ends at y 1 and one of 3 columns at x 2.
  const std::vector<Case> cases = {{"43 bytes", shortMap},
                                   {"in the next chunk", nextChunk},
                                   {"2 rows", kit::BkwBaseMap(2, 8)},
                                   {"3 columns", kit::BkwBaseMap(8, 3)}};
  for (const Case& c : cases) {
    std::vector<BkwWadMember> terrain = TerrainWad();
    for (BkwWadMember& member : terrain) {
      if (member.name == "base.map") member.bytes = c.map;
    }
    const Merged m = MergeAll({Obstacle(ShutRock("body"))}, terrain);
    // The walkway is still counted, as the number speaks of the land and not of the map.
    EXPECT_EQ(m.report.results[0].walkwayShown, 1) << c.what;
    EXPECT_EQ(Member(m.terrain, "base.map").bytes, c.map) << c.what;
  }
}

TEST(ObstacleStates, APosedObstaclesWalkwaysOverClearLand) {
  // All the land is hidden under a fully transparent texture, as the terrain repair leaves it.
  kit::Terrain land = Land();
  land.quadFlags.assign(64, 1);
  // Index 1 is the second texture, so the mesh has to be built again below with two textures, and
  // clear.tga needs a member whose one pixel has alpha 0.
  land.quadTextures.assign(64, 1);
  std::vector<BkwWadMember> terrain = TerrainWad(land);
  terrain[0].bytes = TerrainMesh(land, {"grass.tga", "clear.tga"});
  terrain.push_back({"textures/clear.tga", Pixel(0, 0)});
  const kit::Mesh mesh = MovingMesh(89, 11);
  kit::BkwKitObstacle rock = Rock();
  rock.mesh = mesh.Bytes();
  rock.animations = {Animation(mesh, true), Animation(mesh, false)};
  // A '.' between or beside walkways is one; a '.' touching a walkway only diagonally is not.
  rock.settings.afterShape = {",.,..", "....."};
  const Merged m = MergeAll({Obstacle(rock)}, terrain);
  EXPECT_EQ(m.report.results[0].state, "cleared, posed");
  EXPECT_EQ(m.report.results[0].walkwayShown, 6);
  const Bytes& map = Member(m.terrain, "base.map").bytes;
  std::vector<std::string> rows;
  // The higher row comes first, so that the rows read like the shape.
  for (uint32_t y : {3u, 2u}) {
    std::string row;
    for (uint32_t x = 2; x < 7; ++x) row += kit::BkwBaseMapCell(map, x, y) == 128 ? ',' : '.';
    rows.push_back(row);
  }
  EXPECT_EQ(rows, (std::vector<std::string>{",,,,.", ",.,.."}));
}

// One mesh brings together the ways a texture can be settled: added, added under a new name, found
// in the terrain already, fetched through the lookup, or missing.
TEST(ObstacleTextures, CopiedRenamedOrMissing) {
  std::vector<BkwWadMember> terrain = TerrainWad();
  // The terrain has its own rock.tga with other bytes, and rock_1.tga is taken in the other
  // folder, so the obstacle's file has to become rock_2.tga.
  terrain.push_back({"textures/rock.tga", Pixel(1, 255)});
  terrain.push_back({"stexture/rock_1.tga", Pixel(2, 255)});
  // An empty list: the first name added to it must not get a line break in front.
  terrain.push_back({"stexture/qickload.txt", {}});
  kit::Mesh mesh("rock");
  const uint16_t rock = mesh.Texture({"rock.tga"});
  const uint16_t moss = mesh.Texture({"MOSS.tga"});
  const uint16_t lost = mesh.Texture({"lost.tga"});
  const uint16_t grass = mesh.Texture({"GRASS.TGA"});
  const uint16_t shared = mesh.Texture({"abcdefghijklmno.tga"});
  // A texture of two frames, both used before. Each must be given the name settled the first time,
  // even though moss.tga is written in other letters here.
  const uint16_t again = mesh.Texture({"rock.tga", "moss.tga"});
  mesh.Node("rock");
  for (uint16_t t : {rock, moss, lost, grass, shared, again}) {
    const std::string name = "n" + std::to_string(t);
    mesh.Node(name, "rock").Box(name, {2, 0, 2}, {4, 1, 3}, 1, t);
  }
  kit::BkwKitObstacle obstacle = Rock();
  obstacle.mesh = mesh.Bytes();
  obstacle.textures = {{"textures/rock.tga", Pixel(9, 255)},
                       {"stexture/moss.tga", Pixel(3, 255)},
                       {"textures/grass.tga", Pixel(0, 255)}};
  terrain.push_back({"textures/abcdefghijklmno.tga", Pixel(4, 255)});
  // Not among the obstacle's own members, so the bytes come from here. They differ from the
  // terrain's file of that name, which forces a new name.
  const BkwSharedLookup lookup = [&](const std::string& path) -> std::optional<Bytes> {
    if (path == "textures/abcdefghijklmno.tga") return Pixel(5, 255);  // not the terrain's own
    return std::nullopt;
  };
  const Merged m = MergeAll({Obstacle(obstacle)}, terrain, lookup);
  // In the order of the mesh's textures. A file keeps the folder it came from but is written as
  // the mesh spells it, hence MOSS.tga. The 15-letter stem is cut to 13 before "_1", so the new
  // one is no longer than the old.
  EXPECT_EQ(m.report.texturesAdded,
            (std::vector<std::string>{"textures/rock_2.tga", "stexture/MOSS.tga", "textures/abcdefghijklm_1.tga"}));
  EXPECT_EQ(m.report.texturesRenamed,
            (std::vector<std::string>{"rock: rock.tga -> rock_2.tga", "rock: abcdefghijklmno.tga -> abcdefghijklm_1.tga"}));
  // A missing texture is reported but does not fail the merge, and its entry stays in the mesh
  // under the old name.
  EXPECT_EQ(m.report.texturesMissing, std::vector<std::string>{"rock: lost.tga"});
  EXPECT_EQ(Member(m.terrain, "textures/rock_2.tga").bytes, Pixel(9, 255));
  const bkw_island::Md2Model model = ReadBase(m.terrain);
  std::vector<std::vector<std::string>> frames;
  for (const bkw_island::Md2Texture& t : model.textures) frames.push_back(t.frames);
  // GRASS.TGA reuses the terrain's grass.tga entry; each file is resolved once.
  EXPECT_EQ(frames, (std::vector<std::vector<std::string>>{{"grass.tga"},
                                                            {"rock_2.tga"},
                                                            {"MOSS.tga"},
                                                            {"lost.tga"},
                                                            {"abcdefghijklm_1.tga"},
                                                            {"rock_2.tga", "MOSS.tga"}}));
  const Bytes& stextures = Member(m.terrain, "stexture/qickload.txt").bytes;
  EXPECT_EQ(std::string(stextures.begin(), stextures.end()), "MOSS.tga\n");
}

}  // namespace
}  // namespace kvl::assets
