/*
 * Checks the operations that place, scale, merge and build mesh nodes, using small models whose
 * results can be worked out by hand. Matrices apply from left to right, and a node's world
 * placement is its own matrix followed by those of its parents up to the root; the box and bake
 * tests rest on that rule. Bakes change a model in place, so tests take positions or world
 * matrices before the call and compare them afterwards. The builder tests start from loose
 * triangles, quads and boxes and examine the node that Build puts together.
 */
#include "assets/formats/bkw_mesh_ops.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

namespace kvl::assets::bkw_island {
namespace {

// Allows 1e-5 of difference, because a turn computed in floating point does not give exact zeros
// and ones.
void ExpectNear(const Vec3& got, const Vec3& want, const char* what = "") {
  EXPECT_NEAR(got.x, want.x, 1e-5f) << what;
  EXPECT_NEAR(got.y, want.y, 1e-5f) << what;
  EXPECT_NEAR(got.z, want.z, 1e-5f) << what;
}

// The first three elements are the lowest x, y and z, the last three the highest.
void ExpectBox(const Box& got, const Box& want, const char* what = "") {
  for (int i = 0; i < 6; ++i) EXPECT_NEAR(got[i], want[i], 1e-5f) << what << " element " << i;
}

// Moves the vertices into the node. A parent of -1 makes it a root, and without a matrix it sits
// at its parent's origin.
Md2Node Geometry(int32_t parent, std::vector<Vec3> vertices, Matrix matrix = kIdentity) {
  Md2Node node;
  node.parent = parent;
  node.vertices = std::move(vertices);
  node.matrix = matrix;
  return node;
}

// Turning by this angle about Y takes (x, y, z) to (z, y, -x); the expected values below follow
// from that.
const float kQuarter = std::numbers::pi_v<float> / 2;

TEST(MeshMatrices, ComposeInTheOrderTheyApply) {
  // The left factor applies first: the origin moves to (1, 0, 0) and the turn carries it to (0, 0,
  // -1). With the factors swapped, the turn leaves the origin in place and just the move shows.
  const Matrix moveThenTurn = Multiply(Translation(1, 0, 0), RotationY(kQuarter));
  ExpectNear(Transform({0, 0, 0}, moveThenTurn), {0, 0, -1});
  const Matrix turnThenMove = Multiply(RotationY(kQuarter), Translation(1, 0, 0));
  ExpectNear(Transform({0, 0, 0}, turnThenMove), {1, 0, 0});
  ExpectNear(Transform({1, 2, 3}, RotationY(kQuarter)), {3, 2, -1});
  EXPECT_EQ(IdentityMatrix(), kIdentity);
}

TEST(MeshMatrices, WorldMatricesAndBoxesFollowTheTree) {
  Md2Model model;
  model.nodes.push_back(Geometry(-1, {{0, 0, 0}}, Translation(100, 0, 0)));
  // Node 1 hangs below node 2, which comes later in the list, so a single forward pass that trusts
  // parents to come first would fail here.
  model.nodes.push_back(Geometry(2, {{1, 0, 0}}, Translation(0, 1, 0)));
  model.nodes.push_back(Geometry(0, {{0, 0, 1}}, RotationY(kQuarter)));
  const std::vector<Matrix> world = WorldMatrices(model);
  ASSERT_EQ(world.size(), 3u);
  ExpectNear(Transform({0, 0, 0}, world[0]), {100, 0, 0});
  // The point rises to (1, 1, 0) in node 1, turns to (0, 1, -1) in node 2 and is moved by the root
  // to (100, 1, -1).
  ExpectNear(Transform({1, 0, 0}, world[1]), {100, 1, -1});
  // Starting from nines shows that the box is replaced, not widened. Without the root's shift the
  // three points are (0, 0, 0), (0, 1, -1) and (1, 0, 0).
  Box box = {9, 9, 9, 9, 9, 9};
  ASSERT_TRUE(GeometryBox(model, box));
  ExpectBox(box, {0, 0, -1, 1, 1, 0}, "the root's own placement is left out");

  // A parent loop ends, its nodes at zeros.
  model.nodes[1].parent = 2;
  model.nodes[2].parent = 1;
  const std::vector<Matrix> looped = WorldMatrices(model);
  EXPECT_EQ(looped[1], Matrix{});
  EXPECT_EQ(looped[2], Matrix{});

  // With no vertices there is nothing to measure: GeometryBox returns false and leaves its output
  // as it was. RecomputeBoxes then zeroes the node's box but keeps the model's.
  Md2Model minis;
  minis.nodes.resize(2);
  minis.nodes[1].parent = 0;
  minis.nodes[1].mini = true;
  minis.nodes[0].box = {1, 1, 1, 2, 2, 2};
  minis.box = {5, 5, 5, 6, 6, 6};
  EXPECT_FALSE(GeometryBox(minis, box));
  ExpectBox(box, {0, 0, -1, 1, 1, 0}, "untouched");
  RecomputeBoxes(minis);
  ExpectBox(minis.nodes[0].box, {0, 0, 0, 0, 0, 0});
  ExpectBox(minis.box, {5, 5, 5, 6, 6, 6});
}

TEST(MeshBake, ScaleDoublesPositionsButNotNormals) {
  Md2Model model;
  model.nodes.push_back(Geometry(-1, {{1, 2, 3}}, Translation(1, 0, 0)));
  // Turned and then moved, (1, 1, 1) lands at (1, 1, 3), and the root's shift makes it (2, 1, 3).
  // Doubling must give (4, 2, 6), so translations have to be scaled along with the vertices.
  model.nodes.push_back(Geometry(0, {{1, 1, 1}}, Multiply(RotationY(kQuarter), Translation(0, 0, 4))));
  model.nodes[1].normals = {{0, 1, 0}};
  // Recomputing boxes must not disturb this neighbouring value.
  model.nodes[1].boxExtra = 77;
  RecomputeBoxes(model);
  // Has to be taken before the bake, which changes vertices and matrices in place.
  const Vec3 before = Transform(model.nodes[1].vertices[0], WorldMatrices(model)[1]);
  BakeScale(model, 2);
  ExpectNear(model.nodes[0].vertices[0], {2, 4, 6});
  const Vec3 after = Transform(model.nodes[1].vertices[0], WorldMatrices(model)[1]);
  ExpectNear(after, {2 * before.x, 2 * before.y, 2 * before.z});
  ExpectNear(model.nodes[1].normals[0], {0, 1, 0});
  EXPECT_EQ(model.nodes[1].boxExtra, 77u);
  ExpectBox(model.nodes[0].box, {2, 4, 6, 2, 4, 6});
  // The root's shift is left out here too: the child's point counts as (2, 2, 6) and the root's as
  // (2, 4, 6).
  ExpectBox(model.box, {2, 2, 6, 2, 4, 6});
}

// A root matrix that merely translates is replaced by the identity and the vertices stay as they
// are. The box of sevens does not match the geometry, so its survival shows that no boxes are
// recomputed in this case.
TEST(MeshBake, RootTranslationIsDroppedWithoutMovingAnything) {
  Md2Model model;
  model.nodes.push_back(Geometry(-1, {{1, 0, 0}}, Translation(5, 0, 0)));
  model.nodes[0].box = {7, 7, 7, 7, 7, 7};
  BakeRoot(model);
  EXPECT_EQ(model.nodes[0].matrix, kIdentity);
  ExpectNear(model.nodes[0].vertices[0], {1, 0, 0});
  ExpectBox(model.nodes[0].box, {7, 7, 7, 7, 7, 7}, "boxes kept");
}

// The turn goes into the root's vertices and normals and into the matrix of its direct child. The
// grandchild keeps its matrix because it inherits the turn through its parent; turning it as well
// would apply the turn twice.
TEST(MeshBake, RootQuarterTurnIsFoldedIntoGeometryAndChildren) {
  Md2Model model;
  model.nodes.push_back(Geometry(-1, {{1, 0, 0}}, Multiply(RotationY(kQuarter), Translation(9, 9, 9))));
  model.nodes[0].normals = {{1, 0, 0}};
  model.nodes.push_back(Geometry(0, {{0, 0, 2}}, Translation(3, 0, 0)));
  model.nodes.push_back(Geometry(1, {{0, 1, 0}}, Translation(0, 0, 1)));
  const std::vector<Matrix> before = WorldMatrices(model);
  BakeRoot(model);
  EXPECT_EQ(model.nodes[0].matrix, kIdentity);
  ExpectNear(model.nodes[0].vertices[0], {0, 0, -1});
  ExpectNear(model.nodes[0].normals[0], {0, 0, -1});
  ExpectNear(Transform({0, 0, 0}, model.nodes[1].matrix), {0, 0, -3}, "the child follows the turn");
  EXPECT_EQ(model.nodes[2].matrix, Translation(0, 0, 1));
  // Everything sits where it did, less the root's translation.
  const std::vector<Matrix> after = WorldMatrices(model);
  for (size_t i = 1; i < 3; ++i) {
    const Vec3 was = Transform(model.nodes[i].vertices[0], before[i]);
    ExpectNear(Transform(model.nodes[i].vertices[0], after[i]), {was.x - 9, was.y - 9, was.z - 9});
  }
  ExpectBox(model.nodes[0].box, {0, 0, -1, 0, 0, -1}, "boxes recomputed");
  // The three points behind this box are (0, 0, -1), (2, 0, -3) and (1, 1, -3).
  ExpectBox(model.box, {0, 0, -3, 2, 1, -1});
}

// Keeps word0 and infoWord0 the same for all callers, so textures differ just in their frames and
// infoWord8.
Md2Texture Tex(std::vector<std::string> frames, uint16_t word8 = 0) {
  Md2Texture t;
  t.word0 = 1;
  t.infoWord0 = 2;
  t.infoWord8 = word8;
  t.frames = std::move(frames);
  return t;
}

TEST(AttachPiece, ReusesEqualTexturesAndKeepsOnlyNodesWithGeometryBelow) {
  Md2Model island;
  island.nodes.push_back(Geometry(-1, {{0, 0, 0}}));
  island.textures = {Tex({"Sand.TGA"}), Tex({"sea0.tga", "sea1.tga"}, 5)};

  Md2Model piece;
  // Frame names match whatever their case, and the differing infoWord8 of 5 and 9 does not keep
  // the two sea textures apart.
  piece.textures = {Tex({"sea0.TGA", "SEA1.tga"}, 9), Tex({"roof.tga"}), Tex({"sand.tga"})};
  // This shift of 50 must vanish, because the placement given to AttachPiece takes over as the
  // matrix of the piece's root.
  piece.nodes.push_back(Geometry(-1, {{1, 1, 1}}, Translation(50, 0, 0)));
  Md2Node lone;
  lone.parent = 0;
  lone.mini = true;
  lone.name = "lone";
  piece.nodes.push_back(lone);
  // Copied from lone, so the two mini nodes differ in name and in what hangs below them. The roof
  // keeps holder in the result, while lone is dropped.
  Md2Node holder = lone;
  holder.name = "holder";
  piece.nodes.push_back(holder);
  Md2Node roof = Geometry(2, {{0, 2, 0}}, Translation(0, 1, 0));
  roof.name = "roof";
  roof.faceSets = {{0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 0, 0}, {2, 0, 0, 0, 0, 0}, {-1, 0, 0, 0, 0, 0}};
  piece.nodes.push_back(roof);

  std::string error = "untouched";
  ASSERT_TRUE(AttachPiece(island, piece, Translation(0, 9, 0), error));
  EXPECT_EQ(error, "untouched");
  ASSERT_EQ(island.textures.size(), 3u);
  EXPECT_EQ(island.textures[2].frames, std::vector<std::string>{"roof.tga"});
  // The island's root is followed by the piece's root, holder and roof. Appending moves indices up
  // by one and dropping lone moves the later ones down again, so holder ends at 2.
  ASSERT_EQ(island.nodes.size(), 4u);
  EXPECT_EQ(island.nodes[1].parent, 0);
  EXPECT_EQ(island.nodes[1].matrix, Translation(0, 9, 0));
  EXPECT_EQ(island.nodes[2].name, "holder");
  EXPECT_EQ(island.nodes[2].parent, 1);
  EXPECT_EQ(island.nodes[3].parent, 2);
  EXPECT_EQ(island.nodes[3].matrix, Translation(0, 1, 0));
  // The piece's textures 0, 1 and 2 become the island's sea at 1, the added roof at 2 and the sand
  // at 0; -1 stays untextured.
  const std::vector<int32_t> textures = {1, 2, 0, -1};
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(island.nodes[3].faceSets[i].texture, textures[i]) << i;
}

TEST(AttachPiece, RefusesLeavingTheIslandUntouched) {
  Md2Model island;
  island.nodes.push_back(Geometry(-1, {{0, 0, 0}}));
  island.textures = {Tex({"a.tga"})};
  Md2Model piece;
  piece.textures = {Tex({"b.tga"})};
  piece.nodes.push_back(Geometry(-1, {{0, 0, 0}}));

  Md2Model miniRoot = piece;
  miniRoot.nodes[0].mini = true;
  Md2Model childIsland = island;
  childIsland.nodes.push_back(Geometry(0, {}));
  // Giving node 0 a parent means the island no longer starts with a root.
  childIsland.nodes[0].parent = 1;
  struct Case {
    Md2Model island;
    Md2Model piece;
    const char* message;
  };
  for (const Case& c : {Case{island, Md2Model(), "piece whose root is not a geometry node"},
                        Case{island, miniRoot, "piece whose root is not a geometry node"},
                        Case{Md2Model(), piece, "island mesh without a root node"},
                        Case{childIsland, piece, "island mesh without a root node"}}) {
    Md2Model target = c.island;
    std::string error;
    EXPECT_FALSE(AttachPiece(target, c.piece, kIdentity, error));
    EXPECT_EQ(error, c.message);
    // Refusals must be decided before nodes or textures are appended, so both counts have to match
    // the input.
    EXPECT_EQ(target.nodes.size(), c.island.nodes.size());
    EXPECT_EQ(target.textures.size(), c.island.textures.size());
  }
}

// Nodes 1 and 2 of the piece are each other's parent, so a walk along the parents must not run
// forever. Both have a vertex and are kept, which gives 1 + 3 nodes.
TEST(AttachPiece, EndsOnAParentLoop) {
  Md2Model island;
  island.nodes.push_back(Geometry(-1, {}));
  Md2Model piece;
  piece.nodes.push_back(Geometry(-1, {{0, 0, 0}}));
  piece.nodes.push_back(Geometry(2, {{0, 0, 0}}));
  piece.nodes.push_back(Geometry(1, {{0, 0, 0}}));
  std::string error;
  EXPECT_TRUE(AttachPiece(island, piece, kIdentity, error));
  EXPECT_EQ(island.nodes.size(), 4u);
}

TEST(NodeBuilder, OneQuad) {
  NodeBuilder builder;
  // The corners are followed by a u and v for each and then the texture. The quad splits into the
  // corner triangles 0, 1, 2 and 0, 2, 3, which is why v comes out as 0, 1, 1 and 0, 1, 0.
  builder.Quad({0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, 0, 0, 0, 1, 1, 1, 1, 0, 4);
  const Md2Node node = builder.Build("q");
  EXPECT_EQ(node.name, "q");
  EXPECT_EQ(node.vertices.size(), 4u);
  EXPECT_EQ(node.uvVertex.size(), 6u);
  EXPECT_EQ(node.us.size(), 6u);
  // The six UV-vertex normals come first and one for each face follows, so the faces use 6 and 7.
  ASSERT_EQ(node.normals.size(), 8u);
  for (const Vec3& n : node.normals) ExpectNear(n, {0, 1, 0});
  ASSERT_EQ(node.faces.size(), 2u);
  EXPECT_EQ(node.faces[0].normal, 6);
  EXPECT_EQ(node.faces[1].normal, 7);
  EXPECT_EQ(node.faces[1].uv, (std::array<uint16_t, 3>{3, 4, 5}));
  EXPECT_EQ(node.uvVertex, (std::vector<uint16_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(node.vs, (std::vector<float>{0, 1, 1, 0, 1, 0}));
  ASSERT_EQ(node.faceSets.size(), 1u);
  const Md2FaceSet& set = node.faceSets[0];
  EXPECT_EQ(set.texture, 4);
  EXPECT_EQ(set.firstFace, 0);
  EXPECT_EQ(set.faceCount, 2);
  EXPECT_EQ(set.firstUv, 0);
  // The last UV-vertex is inclusive: six of them give 5.
  EXPECT_EQ(set.lastUv, 5);
  ExpectBox(node.box, {0, 0, 0, 1, 0, 1});
  EXPECT_EQ(builder.Build("q").faces.size(), 2u);  // the builder is not used up
}

TEST(NodeBuilder, SharesPositionsAndGroupsFacesByTexture) {
  NodeBuilder shared;
  // The two quads meet along the edge at x = 1, so their 8 corners give 6 positions.
  shared.Quad({0, 0, 0}, {0, 0, 1}, {1, 0, 1}, {1, 0, 0}, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  shared.Quad({1, 0, 0}, {1, 0, 1}, {2, 0, 1}, {2, 0, 0}, 0, 0, 0, 0, 0, 0, 0, 0, 0);
  // Negative and positive zero must count as the same position, which makes these corners one
  // point. A triangle without area has no direction of its own and gets the upward normal.
  shared.Triangle({-0.0f, 5, 5}, {0, 5, 5}, {0.0f, 5, 5}, 0, 0, 0, 0, 0, 0, 0);
  const Md2Node quads = shared.Build("two");
  EXPECT_EQ(quads.vertices.size(), 7u);  // 6 for the quads, one for the degenerate triangle
  EXPECT_EQ(quads.uvVertex.size(), 15u);
  ExpectNear(quads.normals.back(), {0, 1, 0});

  NodeBuilder mixed;
  // Triangles arrive with textures 3, 1, 3 but are stored as one set for 1 and one for 3, the
  // latter in the order they were added. UV-vertices 0 to 2 therefore belong to texture 1, and 3
  // to 8 to texture 3.
  mixed.Triangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0, 0, 0, 0, 0, 0, 3);
  mixed.Triangle({0, 0, 0}, {0, 0, 1}, {1, 0, 0}, 0, 0, 0, 0, 0, 0, 1);
  mixed.Triangle({5, 0, 0}, {5, 0, 1}, {6, 0, 0}, 0, 0, 0, 0, 0, 0, 3);
  const Md2Node node = mixed.Build("m");
  ASSERT_EQ(node.faceSets.size(), 2u);
  EXPECT_EQ(node.faceSets[0].texture, 1);
  EXPECT_EQ(node.faceSets[0].faceCount, 1);
  EXPECT_EQ(node.faceSets[0].lastUv, 2);
  EXPECT_EQ(node.faceSets[1].texture, 3);
  EXPECT_EQ(node.faceSets[1].firstFace, 1);
  EXPECT_EQ(node.faceSets[1].faceCount, 2);
  EXPECT_EQ(node.faceSets[1].firstUv, 3);
  EXPECT_EQ(node.faceSets[1].lastUv, 8);
  EXPECT_EQ(node.vertices[node.uvVertex[6]].x, 5.0f);  // the second triangle of texture 3 comes last
}

TEST(NodeBuilder, BoxFacesPointOutwards) {
  NodeBuilder builder;
  // Sides of length 2 with a size argument of 2 give texture coordinates of exactly 0 or 1.
  builder.Box({0, 0, 0}, {2, 2, 2}, 2, 0);
  const Md2Node node = builder.Build("box");
  EXPECT_EQ(node.vertices.size(), 8u);
  EXPECT_EQ(node.uvVertex.size(), 36u);
  ASSERT_EQ(node.faces.size(), 12u);
  ASSERT_EQ(node.faceSets.size(), 1u);
  for (size_t k = 0; k < node.us.size(); ++k) {
    EXPECT_TRUE(node.us[k] == 0 || node.us[k] == 1) << k;
    EXPECT_TRUE(node.vs[k] == 0 || node.vs[k] == 1) << k;
  }
  for (const Md2Face& face : node.faces) {
    Vec3 centre;
    for (uint16_t uv : face.uv) {
      const Vec3& p = node.vertices[node.uvVertex[uv]];
      centre = {centre.x + p.x / 3, centre.y + p.y / 3, centre.z + p.z / 3};
    }
    const Vec3& n = node.normals[face.normal];
    // Projects the way from the box's middle, (1, 1, 1), to the face's centre onto the normal. A
    // unit normal pointing out gives 1 and one pointing in gives -1.
    const float outward = (centre.x - 1) * n.x + (centre.y - 1) * n.y + (centre.z - 1) * n.z;
    EXPECT_GT(outward, 0.1f);
  }
  ExpectBox(node.box, {0, 0, 0, 2, 2, 2});
}

}  // namespace
}  // namespace kvl::assets::bkw_island
