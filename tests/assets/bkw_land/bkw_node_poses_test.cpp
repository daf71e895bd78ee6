/*
 * Checks how node order, starting visibility, turns and end poses are read from raw mesh and
 * animation bytes. Each test starts from the mesh of FourNodes, takes its file bytes and, where
 * animation is needed, packs a kit::Animation against that same mesh so that targets match its
 * nodes. Broken input is made by cutting the bytes or overwriting a word through Set32.
 * RecordNodes and ShownAtStart refuse such input with false and an error text, while Turns answers
 * a too short animation with an empty map and PoseAtEnd leaves the model as it was.
 */
#include "assets/bkw_land/bkw_node_poses.h"

#include <gtest/gtest.h>

#include <cstring>

#include "tests/kit/models.h"

namespace kvl::assets {
namespace {

using Bytes = std::vector<uint8_t>;
using bkw_island::Md2Model;

// Reads four bytes, lowest first. The top byte is widened before its shift because a byte promotes
// to int, where 0x80 << 24 would not fit. There is no bounds check, so at + 3 must lie inside b.
uint32_t U32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (uint32_t{b[at + 3]} << 24);
}
// Writes in the byte order U32 reads and never grows b, so the four bytes must already exist.
void Set32(Bytes& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}

// A root and three boxes "a", "b", "c": file nodes 0 to 3, identifiers 0 to 3.
kit::Mesh FourNodes() {
  kit::Mesh mesh("gate");
  const uint16_t wood = mesh.Texture({"wood.tga"});
  mesh.Node("gate").Box("gate", {0, 0, 0}, {1, 1, 1}, 1, wood);
  mesh.Node("a", "gate", {1, 0, 0}).Box("a", {0, 0, 0}, {1, 1, 1}, 1, wood);
  mesh.Node("b", "gate", {2, 0, 0}).Box("b", {0, 0, 0}, {1, 1, 1}, 1, wood);
  mesh.Node("c", "gate", {3, 0, 0}).Box("c", {0, 0, 0}, {1, 1, 1}, 1, wood);
  return mesh;
}

TEST(RecordNodes, MapsFileNodesAroundTheRoot) {
  Bytes mesh = FourNodes().Bytes();
  std::vector<int32_t> index;
  std::string error;
  ASSERT_TRUE(RecordNodes(mesh, index, error)) << error;
  EXPECT_EQ(index, (std::vector<int32_t>{0, 1, 2, 3}));
  // The root as file node 2 of 4.
  Set32(mesh, 120, U32(mesh, 112) + 2 * 160);
  ASSERT_TRUE(RecordNodes(mesh, index, error)) << error;
  // Entry i is the record of file node i. The root takes record 0, nodes 0 and 1 before it move up
  // by one, and node 3 after it keeps its place.
  EXPECT_EQ(index, (std::vector<int32_t>{1, 2, 0, 3}));

  // Records are 160 bytes apart, so 7 bytes in falls inside the first one and matches no node.
  Set32(mesh, 120, U32(mesh, 112) + 7);
  EXPECT_FALSE(RecordNodes(mesh, index, error));
  EXPECT_EQ(error, "mesh root node is not in its node tables");
  Bytes none = FourNodes().Bytes();
  none[66] = none[67] = none[68] = none[69] = 0;
  EXPECT_FALSE(RecordNodes(none, index, error));
  EXPECT_EQ(error, "mesh root node is not in its node tables");
  Bytes cut = FourNodes().Bytes();
  // Room is left for three of the four records; the last would begin exactly at the new end.
  cut.resize(U32(cut, 112) + 3 * 160);
  EXPECT_FALSE(RecordNodes(cut, index, error));
  EXPECT_EQ(error, "mesh nodes past the end of the file");
}

TEST(ShownAtStart, VisibilityKeysAndTheHiddenList) {
  const kit::Mesh mesh = FourNodes();
  const Bytes bytes = mesh.Bytes();
  std::vector<bool> shown;
  std::string error;
  ASSERT_TRUE(ShownAtStart(bytes, nullptr, shown, error, false));
  EXPECT_EQ(shown, std::vector<bool>(4, true));
  // 155 bytes, or 156 with no block, are no animation.
  for (size_t size : {size_t{155}, size_t{156}}) {
    Bytes tiny(bytes.begin(), bytes.begin() + static_cast<long>(size));
    // The word at 152 ends at byte 155, so only the 156-byte copy holds it whole. These bytes come
    // from a mesh, so the word must be cleared to mean no block.
    if (size == 156) Set32(tiny, 152, 0);
    ASSERT_TRUE(ShownAtStart(bytes, &tiny, shown, error, false)) << size;
    EXPECT_EQ(shown, std::vector<bool>(4, true));
  }

  // Node a: hidden at the start, keys 5 and -9. Node c: hidden by the list alone.
  kit::Animation animation;
  animation.disabled = {1, 3};
  kit::NodeAnimation a;
  a.target = 1;
  // A positive key shows the node from that frame on and a negative one hides it: shown at 5 to 8,
  // hidden again from 9.
  a.enable = {5, -9};
  animation.nodes = {a};
  struct Case {
    uint32_t frame;
    bool aShown;
  };
  for (const Case& c : std::vector<Case>{{4, false}, {5, true}, {8, true}, {9, false}, {50, false}}) {
    animation.firstFrame = c.frame;
    // The other end of the range lies past both keys, where a is hidden, so reading the wrong end
    // would fail for frames 5 and 8.
    animation.lastFrame = 100 + c.frame;
    const Bytes file = kit::AnimationFile(mesh, animation);
    ASSERT_TRUE(ShownAtStart(bytes, &file, shown, error, false)) << error;
    EXPECT_EQ(shown, (std::vector<bool>{true, c.aShown, true, false})) << c.frame;
    animation.firstFrame = 100 + c.frame;
    animation.lastFrame = c.frame;
    const Bytes atEnd = kit::AnimationFile(mesh, animation);
    ASSERT_TRUE(ShownAtStart(bytes, &atEnd, shown, error, true)) << error;
    EXPECT_EQ(shown[1], c.aShown) << c.frame;
  }

  Bytes cut = kit::AnimationFile(mesh, animation);
  const uint32_t block = U32(cut, 152);
  // Leaves 63 bytes after the start of the node animations, too few to hold them.
  Set32(cut, block + 44, static_cast<uint32_t>(cut.size()) - 63);
  EXPECT_FALSE(ShownAtStart(bytes, &cut, shown, error, false));
  EXPECT_EQ(error, "node animations past the end of the file");
  // The block itself now starts 71 bytes before the end, which is also too short.
  Set32(cut, 152, static_cast<uint32_t>(cut.size()) - 71);
  EXPECT_FALSE(ShownAtStart(bytes, &cut, shown, error, false));
  EXPECT_EQ(error, "animation past the end of the file");
}

// The identity key in the middle differs from the end key, so a result taken from the second key
// instead of the last would show.
kit::NodeAnimation Turning(uint16_t target, std::array<float, 4> from, std::array<float, 4> to) {
  kit::NodeAnimation node;
  node.target = target;
  node.quatKeys = {{0, 0xFFFF, from}, {5, 0xFFFF, {0, 0, 0, 1}}, {10, 0xFFFF, to}};
  return node;
}

TEST(Turns, NodesThatOnlyTurn) {
  const kit::Mesh mesh = FourNodes();
  const Bytes bytes = mesh.Bytes();
  // The square root of one half: {0, h, 0, h} is a quarter turn about y, {h, 0, 0, h} one about x.
  const float h = 0.70710677f;
  kit::Animation animation;
  kit::NodeAnimation moved = Turning(3, {0, 0, 0, 1}, {0, h, 0, h});
  moved.shape = 0;  // position keys too: no turn
  animation.shapes = {kit::Shape{{{0, 0, 0}}, {{0, 0}}, 0}};
  // Node 2 ends on the negated identity, which is the same rotation, so it yields no turn. With
  // node 3 ruled out by its position keys, only node 1 remains.
  animation.nodes = {Turning(1, {0, 0, 0, 1}, {0, h, 0, h}), Turning(1, {0, 0, 0, 1}, {h, 0, 0, h}),
                     Turning(2, {0, 0, 0, 1}, {0, 0, 0, -1}), moved};
  const std::map<int32_t, Turn> turns = Turns(bytes, kit::AnimationFile(mesh, animation));
  ASSERT_EQ(turns.size(), 1u);
  EXPECT_EQ(turns.at(1).from, (std::array<float, 4>{0, 0, 0, 1}));
  EXPECT_EQ(turns.at(1).to, (std::array<float, 4>{h, 0, 0, h}));  // the later animation of node 1
  EXPECT_TRUE(Turns(bytes, Bytes(155, 0)).empty());
}

TEST(PoseAtEnd, PositionRotationScaleAndVertexKeys) {
  const kit::Mesh mesh = FourNodes();
  const Bytes bytes = mesh.Bytes();
  kit::Animation animation;
  // Between the keys at 10 and 20, so the checks can tell a held key from a blended one.
  animation.lastFrame = 15;
  kit::Shape path;
  // Point k is (k, 10k, 0), so a coordinate tells which point was picked. Nine points serve three
  // keys of three values each.
  for (int k = 0; k < 9; ++k) path.points.push_back({float(k), float(10 * k), 0});
  path.pairs = {{0, 0}, {10, 0}, {20, 0}};
  kit::Shape middle = path;
  middle.flags = 2;  // three values a key, the middle one the position
  animation.shapes = {path, middle};
  kit::NodeAnimation a;
  a.target = 1;
  a.shape = 0;
  kit::NodeAnimation b;
  b.target = 2;
  b.shape = 1;
  b.quatKeys = {{0, 0xFFFF, {0, 0, 0, 1}}, {20, 0xFFFF, {0, 1, 0, 0}}};
  b.scaleKeys = {{0, {2, 3, 4}}};
  kit::NodeAnimation c;
  c.target = 3;
  kit::LongMorph morph;
  morph.offset = {10, 20, 30};
  morph.scale = {2, 1, 1};
  // Channel 0 is never applied; channel 1 moves vertex 0 to x = -1 x 2 + 10.
  morph.keys = {kit::MorphKey{{0}, {0}, {0}}, kit::MorphKey{{0}, {0}, {0x3FF}}};
  c.morph = morph;
  animation.nodes = {a, b, c};

  Md2Model model = mesh.Model();
  // PoseAtEnd changes the model in place, so the comparisons below need this copy.
  const Md2Model before = model;
  PoseAtEnd(bytes, kit::AnimationFile(mesh, animation), model);
  EXPECT_EQ(model.nodes[1].matrix[12], 1);  // the key at frame 10
  EXPECT_EQ(model.nodes[1].matrix[13], 10);
  EXPECT_EQ(model.nodes[2].matrix[12], 4);  // value 3 x 1 + 1
  // Rotation keys at frames 0 and 20 with T = 15: the first, times the scale (2, 3, 4) by rows.
  EXPECT_FLOAT_EQ(model.nodes[2].matrix[0], 2);
  EXPECT_FLOAT_EQ(model.nodes[2].matrix[5], 3);
  EXPECT_FLOAT_EQ(model.nodes[2].matrix[10], 4);
  EXPECT_FLOAT_EQ(model.nodes[3].vertices[0].x, 8);
  EXPECT_FLOAT_EQ(model.nodes[3].vertices[0].y, 20);
  EXPECT_FLOAT_EQ(model.nodes[3].vertices[0].z, 30);
  // The morph names vertex 0 alone, and the root has no animation, so both must keep their old
  // values.
  EXPECT_EQ(model.nodes[3].vertices[1].x, before.nodes[3].vertices[1].x);
  EXPECT_EQ(model.nodes[0].matrix, before.nodes[0].matrix);

  Md2Model untouched = mesh.Model();
  PoseAtEnd(bytes, Bytes(155, 0), untouched);
  EXPECT_EQ(untouched.nodes[1].matrix, before.nodes[1].matrix);
}

}  // namespace
}  // namespace kvl::assets
