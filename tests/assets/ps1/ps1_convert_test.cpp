// The PlayStation ride model, its poses and partition, rider and floor geometry, atlases and palettes.
#include "assets/ps1/ps1_convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "tests/kit/bytes.h"
#include "tests/kit/ps1_disc.h"
#include "tests/kit/ps1_ride.h"

namespace kvl::assets::ps1 {
namespace {

using kit::Ps1RideModel;

// Builds ride records in memory with the kit, parses them with MeshEntry and checks what the
// converter derives: world poses, mesh parts, rider places, floor faces and texture pages. Most
// tests start from the valid Model, change one thing and serialise it with kit::Ps1RideBytes. The
// parser compares the face total with the spec, so SpecOf copies the first table row and puts in
// the count that the model really has. Faults are runtime_errors whose text ParseError and
// AtlasError hand back for comparison, with an empty string when nothing was thrown.
Spec SpecOf(int faces) {
  Spec spec = specs.front();
  spec.faces = faces;
  return spec;
}

// Three bones (a root, a child turning half way, a grandchild), two of them skinned, keys and a seat.
Ps1RideModel Model() {
  Ps1RideModel m;
  m.frames = 20;
  // Five vertices for three skin entries: 0, 1 and 4 are skinned, while 2 and 3 keep their plain
  // coordinates. Several fault cases rely on this count, such as vertex 5 being the first past the
  // mesh.
  m.vertices = {{0, 0, 0}, {256, 0, 0}, {0, 0, 256}, {256, 0, 256}, {0, 100, 0}};
  m.groups = {kit::Ps1Faces(3), kit::Ps1Faces(2, true)};
  m.groups[0].attributes = 2;
  m.bones.resize(3);
  // A bone is written as skin count, first skin entry, parent, rotation and offset. Bone 0 owns
  // entries 0 and 1, bone 1 owns entry 2 and bone 2 owns none, so each entry has exactly one
  // owner, as the parser demands.
  m.bones[0] = {2, 0, -1, {0, 0, 0, 0}, {10, 0, 0}};
  m.bones[1] = {1, 2, 0, {0, 0, 0, 4096}, {0, 20, 0}};
  // The rotation is not quite unit length in 4096ths, since 2896 / 4096 is about 0.70703. The
  // parser has to normalise it to reach the square root of one half to within 1e-12.
  m.bones[2] = {0, 0, -5, {0, 2896, 0, 2896}, {0, 0, 30}};
  m.skin = {{0, {1, 0, 0}}, {1, {0, 0, 1}}, {4, {0, 5, 0}}};
  kit::Ps1PoseBlock first{262, 1, {{0, {0, 0, 0}, {0, 0, 0, 4096}}}};
  // Bone 1 gets two key blocks, and only this one may survive. Its keys run from x 0 at frame 2 to
  // x 100 at frame 10, so frame 6 lies exactly half way, at 50.
  kit::Ps1PoseBlock later{262, 1, {{2, {0, 0, 0}, {0, 0, 0, 4096}}, {10, {100, 0, 0}, {0, 0, 0, 4096}}}};
  m.poses = {first, {8, 2, {}}, later};
  m.seatCount = 1;
  m.seats = {2};
  m.camera = 1;
  return m;
}

// Returns the message of a refused record, or an empty string for one that parses, so a table row
// expecting "" states that its value is still allowed. Only runtime_error is caught; another
// exception type escapes and fails the test.
std::string ParseError(const std::vector<uint8_t>& bytes, int faces = 5) {
  const Spec spec = SpecOf(faces);
  try {
    MeshEntry entry(spec, bytes);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(Ps1RideTable, EightRowsWithOneFeature) {
  ASSERT_EQ(specs.size(), 8u);
  for (const Spec& spec : specs) {
    // Comparing two conditions for equality checks both directions at once: the row named obver
    // must have the value, and no other row may have it.
    EXPECT_EQ(spec.rideNumber == 203, spec.name == "obver") << spec.name;
    EXPECT_EQ(spec.signB.empty(), spec.name == "obver") << spec.name;
    EXPECT_EQ(spec.viewDirection != Vec3{}, spec.name == "romper") << spec.name;
  }
}

TEST(Ps1RideModel, ARecordIsParsedWhole) {
  const std::vector<uint8_t> bytes = kit::Ps1RideBytes(Model());
  const Spec spec = SpecOf(5);
  const MeshEntry e(spec, bytes);
  EXPECT_EQ(e.frames, 20);
  // The last frame comes from the highest key, 10, and not from the record's own frame count of
  // 20.
  EXPECT_EQ(e.lastFrame, 10);
  EXPECT_EQ(e.width, 2);
  EXPECT_EQ(e.camera, 1);
  ASSERT_EQ(e.tris.size(), 5u);
  EXPECT_EQ(e.tris[4].attributes, 2);  // the group that follows directly keeps the word
  EXPECT_EQ(e.tris[0].page, 5);
  EXPECT_EQ(e.tris[1].v, (std::array<int, 3>{1, 3, 2}));
  EXPECT_EQ(e.tris[0].uv[1], (std::array<int, 2>{63, 0}));
  EXPECT_EQ(e.tris[0].palette, 0x1234);
  EXPECT_EQ(e.bones[0].rotation, (Quat{0, 0, 0, 1}));  // a zero rest rotation
  EXPECT_NEAR(e.bones[2].rotation[1], std::sqrt(0.5), 1e-12);
  EXPECT_EQ(e.bones[2].parent, -5);
  EXPECT_EQ(e.skin.at(4).first, 1);
  EXPECT_EQ(e.skin.at(1).second, (Vec3{0, 0, 1}));
  ASSERT_EQ(e.keys.at(1).size(), 2u);  // the later block wins
  EXPECT_EQ(e.keys.at(1)[0].frame, 2);
  EXPECT_EQ(e.seats, (std::vector<int>{2}));
  EXPECT_EQ(e.upgrades[2][4], 16u);
  EXPECT_EQ(e.excitement, 5u);

  // The root of -5 stands alone; the child follows its parent.
  EXPECT_EQ(e.world(2, 5).offset, (Vec3{0, 0, 30}));
  // Bone 1 adds its key to its parent's offset of 10. Frame 0 lies before the first key and gives
  // 10 + 0, frame 6 gives 10 + 50, and frame 30 holds the last key at 10 + 100. The rest offset of
  // 20 in y plays no part once there are keys.
  EXPECT_EQ(e.world(1, 0).offset, (Vec3{10, 0, 0}));
  EXPECT_EQ(e.world(1, 6).offset, (Vec3{60, 0, 0}));
  EXPECT_EQ(e.world(1, 30).offset, (Vec3{110, 0, 0}));
  // Vertex 4 is skinned to bone 1 with offset (0, 5, 0), so it lands at that bone's (60, 0, 0)
  // plus the offset; its stored height of 100 is ignored. Vertex 3 has no skin entry and stays
  // where the mesh puts it.
  EXPECT_EQ(e.vertex(4, 6), (Vec3{60, 5, 0}));
  EXPECT_EQ(e.vertex(3, 6), (Vec3{256, 0, 256}));
  EXPECT_TRUE(e.moving(1));
  EXPECT_FALSE(e.moving(0));
}

// Each row breaks one rule of an otherwise valid model, often by the smallest step: camera 3 with
// bones 0 to 2, six skin entries for five vertices, or bone 1 as its own parent, which shows that
// a parent must come before its child. The rows expecting an empty message mark values that must
// stay accepted, such as two keys on the same frame.
TEST(Ps1RideModel, EachFaultHasItsMessage) {
  using Change = std::function<void(Ps1RideModel&)>;
  const struct {
    const char* what;
    Change change;
    const char* error;
    // Last and with a default, so that rows can leave it out. The model has 3 + 2 faces; the row
    // that passes 6 changes the spec and not the bytes.
    int faces = 5;
  } cases[] = {
      {"another record type", [](auto& m) { m.type = 151; }, "unsupported PS1 mesh"},
      {"two meshes", [](auto& m) { m.meshes = 2; }, "unsupported PS1 mesh"},
      {"too many frames", [](auto& m) { m.frames = 4097; }, "oversized PS1 frame count"},
      {"a camera past the bones", [](auto& m) { m.camera = 3; }, "oversized PS1 mesh"},
      {"129 seats", [](auto& m) { m.seatCount = 129; }, "oversized PS1 mesh"},
      {"more skin than vertices", [](auto& m) { m.skin.resize(6); }, "oversized PS1 mesh"},
      {"another face count", [](auto&) {}, "PS1 face count changed", 6},
      {"no faces", [](auto& m) { m.groups.clear(); }, "PS1 face count changed"},
      {"a parent after its child", [](auto& m) { m.bones[1].parent = 1; }, "cyclic PS1 skeleton"},
      {"two owners", [](auto& m) { m.bones[1].first = 1; }, "overlapping PS1 skin"},
      {"a vertex past the mesh", [](auto& m) { m.skin[2].vertex = 5; }, "damaged PS1 skin"},
      {"a vertex skinned twice", [](auto& m) { m.skin[2].vertex = 0; }, "damaged PS1 skin"},
      {"an entry no bone owns", [](auto& m) { m.bones[1].count = 0; }, "damaged PS1 skin"},
      {"a pose of no bone", [](auto& m) { m.poses[1].bone = 3; }, "invalid PS1 pose node"},
      {"an unknown pose", [](auto& m) { m.poses[0].kind = 9; }, "unsupported PS1 pose"},
      {"keys out of order", [](auto& m) { m.poses[2].keys[1].frame = 1; }, "PS1 animation keys are not in order"},
      {"a zero key rotation", [](auto& m) { m.poses[2].keys[0].rotation = {0, 0, 0, 0}; }, "zero PS1 quaternion"},
      {"a seat of no bone", [](auto& m) { m.seats = {3}; }, "invalid PS1 seat"},
      {"a word too many", [](auto& m) { m.seats = {2, 2}; }, "PS1 pose block length mismatch"},
      {"a 1 x 5 footprint", [](auto& m) { m.width = 1, m.depth = 5; }, "invalid PS1 footprint"},
      {"a 32 x 32 footprint", [](auto& m) { m.width = 32, m.depth = 32; }, ""},
      {"a capacity of 129", [](auto& m) { m.capacity[1] = 129; }, "oversized PS1 ride capacity"},
      {"4097 frames of keys", [](auto& m) { m.poses[2].keys[1].frame = 4096; }, "oversized PS1 animation"},
      {"equal frames", [](auto& m) { m.poses[2].keys[1].frame = 2; }, ""},
      {"no seats", [](auto& m) { m.seatCount = -1, m.seats.clear(); }, ""},
  };
  for (const auto& c : cases) {
    // A fresh model for each row, since a change left over from an earlier row could raise its own
    // error first.
    Ps1RideModel m = Model();
    c.change(m);
    EXPECT_EQ(ParseError(kit::Ps1RideBytes(m), c.faces), c.error) << c.what;
  }
  std::vector<uint8_t> bytes = kit::Ps1RideBytes(Model());
  std::vector<uint8_t> sections = bytes;
  // Written straight into the finished bytes, because this header word is not set through the
  // model.
  kit::Put32(sections, 28, 1025);
  EXPECT_EQ(ParseError(sections), "oversized PS1 mesh header");
  EXPECT_EQ(ParseError({bytes.begin(), bytes.begin() + 20}), "short PS1 record");
  EXPECT_EQ(ParseError({bytes.begin(), bytes.end() - 21}), "damaged PS1 mesh");  // 187 bytes of trailer
}

TEST(Ps1Transforms, SlerpDenseAndKeyframes) {
  const Quat id{0, 0, 0, 1};
  // A quaternion and its negation are the same rotation. Without flipping one end, the midpoint of
  // these two would be the zero quaternion, which has no direction to normalise.
  const Quat half = slerp(id, {0, 0, 0, -1}, 0.5);
  EXPECT_EQ(half, id);
  EXPECT_EQ(slerp(id, {0, 0, 0, -1}, 1), id);  // b negated
  const Quat turn{0, std::sqrt(0.5), 0, std::sqrt(0.5)};
  const Quat mid = slerp(id, turn, 0.5);
  // The other end is a quarter turn about y, so half way is 45 degrees, and a quaternion holds the
  // sine and cosine of half of that: pi / 8.
  EXPECT_NEAR(mid[1], std::sin(M_PI / 8), 1e-12);
  EXPECT_NEAR(mid[3], std::cos(M_PI / 8), 1e-12);
  // Equal ends have an angle of zero between them, where the usual slerp formula would divide by a
  // zero sine. The result must still be the plain unit quaternion.
  EXPECT_EQ(slerp(turn, turn, 0.3), qnorm(turn));
  EXPECT_THROW(qnorm({0, 0, 0, 0}), std::runtime_error);
  EXPECT_THROW(bounds({}), std::runtime_error);
  // A vector too short to have a reliable direction becomes straight up instead of being divided
  // by almost zero.
  EXPECT_EQ(norm({0, 0, 1e-10}), (Vec3{0, 1, 0}));

  // A gap of 4 stays whole and longer ones are split evenly: 5 into two pieces and 10 into three.
  // The inner frames are rounded to the nearest, 3.33 to 3 and 6.67 to 7, and the tie at 2.5 goes
  // to the even 2.
  EXPECT_EQ(dense({0, 4}), (std::vector<int>{0, 4}));
  EXPECT_EQ(dense({0, 5}), (std::vector<int>{0, 2, 5}));
  EXPECT_EQ(dense({0, 10}), (std::vector<int>{0, 3, 7, 10}));

  Ps1RideModel m = Model();
  // Makes one chain of 2, 1 and 0 in which only bone 0 has keys. Bone 2 must therefore take its
  // frames from an ancestor and report them as inherited, with frame 0 added before the keys at 3
  // and 9.
  m.bones[2].parent = 1;
  m.poses = {{262, 0, {{3, {0, 0, 0}, {0, 0, 0, 4096}}, {9, {50, 0, 0}, {0, 0, 0, 4096}}}}};
  const std::vector<uint8_t> bytes = kit::Ps1RideBytes(m);
  const Spec spec = SpecOf(5);
  const MeshEntry e(spec, bytes);
  const KeyFrames grand = e.keyframes(2);
  EXPECT_TRUE(grand.inherited);
  EXPECT_EQ(grand.frames, (std::vector<int>{0, 3, 9}));
  EXPECT_FALSE(e.keyframes(0).inherited);
  EXPECT_EQ(e.world(0, 1).offset, (Vec3{0, 0, 0}));   // before the first key: the first key
  EXPECT_EQ(e.world(0, 40).offset, (Vec3{50, 0, 0}));  // after the last: the last
  // A straight line from frame 0 to 9 would already be at x 16.7 on frame 3, where the bone still
  // stands at 0. That error is why frame 3 has to be put in; from 3 to 9 the motion is linear and
  // needs nothing more.
  EXPECT_EQ(refine(e, 0, {0, 9}), (std::vector<int>{0, 3, 9}));
}

TEST(Ps1Transforms, AStillBoneNeedsNoFurtherFrames) {
  const std::vector<uint8_t> bytes = kit::Ps1RideBytes(Model());
  const Spec spec = SpecOf(5);
  const MeshEntry e(spec, bytes);
  EXPECT_EQ(refine(e, 0, {0, 10}), (std::vector<int>{0, 10}));
  Ps1RideModel still = Model();
  still.poses.clear();
  // With neither keys nor a frame count the animation must come down to frame 0 alone, and a bone
  // that has only its rest pose must not count as moving.
  still.frames = 0;
  const std::vector<uint8_t> stillBytes = kit::Ps1RideBytes(still);
  const MeshEntry s(spec, stillBytes);
  EXPECT_EQ(s.lastFrame, 0);
  EXPECT_FALSE(s.moving(1));
}

TEST(Ps1Partition, ConnectedBlendsFormOneGroup) {
  Ps1RideModel m;
  // Each of the 14 bones owns three vertices in a row, bone b having 3b to 3b + 2, which uses up 0
  // to 41. Vertices 42 and 43 are left without a bone and count as still.
  m.vertices.assign(44, {0, 0, 0});
  m.bones.assign(14, kit::Ps1KitBone{});
  for (int16_t b = 0; b < 14; ++b) {
    m.bones[size_t(b)] = {3, static_cast<int16_t>(3 * b), -1, {0, 0, 0, 4096}, {0, 0, 0}};
    // Offsets of 0: a small offset after vertex 0 would read as a face group to the scan.
    for (int k = 0; k < 3; ++k) m.skin.push_back({static_cast<uint16_t>(3 * b + k), {0, 0, 0}});
  }
  for (const uint16_t b : {3, 5, 9, 12, 13}) {
    // Both keys sit on frame 0 but differ in offset, and that is enough for these five bones to be
    // treated as moving. The others have no keys and stay still.
    m.poses.push_back({263, b, {{0, {0, 0, 0}, {0, 0, 0, 4096}}, {0, {100, 0, 0}, {0, 0, 0, 4096}}}});
  }
  kit::Ps1FaceGroup group;
  for (const std::array<uint16_t, 3> v : std::vector<std::array<uint16_t, 3>>{
           {0, 1, 42}, {9, 10, 11}, {9, 15, 16}, {36, 39, 40}, {15, 27, 28}, {9, 10, 43}}) {
    group.faces.push_back({v, {}, 0});
  }
  m.groups = {group};
  const std::vector<uint8_t> bytes = kit::Ps1RideBytes(m);
  const Spec spec = SpecOf(6);
  const MeshEntry e(spec, bytes);
  // Face 0 touches only bone 0 and a free vertex, so it is still, and face 1 lies wholly on bone
  // 3. Face 2 joins bones 3 and 5, face 4 joins 5 and 9, and face 5 joins 3 to the still vertices,
  // written -1: one chain and so one group. Face 3 shares no bone with them and forms its own.
  const Parts parts = partition(e);
  EXPECT_EQ(parts.still, (std::vector<int>{0}));
  // Bone 3 also takes part in a blended group, yet the face that lies on it alone stays rigid.
  EXPECT_EQ(parts.rigid, (std::map<int, std::vector<int>>{{3, {1}}}));
  ASSERT_EQ(parts.blended.size(), 2u);
  EXPECT_EQ(parts.blended[0].first, (std::set<int>{-1, 3, 5, 9}));
  EXPECT_EQ(parts.blended[0].second, (std::vector<int>{2, 4, 5}));
  EXPECT_EQ(parts.blended[1].first, (std::set<int>{12, 13}));
  EXPECT_EQ(parts.blended[1].second, (std::vector<int>{3}));
}

TEST(Ps1RiderGeometry, ARingOfFourAndTheFloor) {
  Ps1RideModel m = Model();
  m.vertices = {{0, 0, 0}, {256, 0, 0}, {0, 0, 256}, {256, 0, 256}, {0, 0, 0}, {0, 0, 0}};
  // All five skin entries go to bone 0: four points 100 out along x and z, and one 50 up. Bone 1
  // is left with none, so that asking for its ring can be shown to fail.
  m.bones[0] = {5, 0, -1, {0, 0, 0, 4096}, {0, 0, 0}};
  m.bones[1].first = 5;
  m.bones[1].count = 0;
  m.skin = {{1, {100, 0, 0}}, {2, {-100, 0, 0}}, {3, {0, 0, 100}}, {4, {0, 0, -100}}, {5, {0, 50, 0}}};
  m.poses.clear();
  m.tiles = {{0, 0, 2, 0}, {0, 0, 2, 0}, {0, 0, 2, 0}, {0, 0, 2, 0}};
  const std::vector<uint8_t> bytes = kit::Ps1RideBytes(m);
  const Spec spec = SpecOf(5);
  const MeshEntry e(spec, bytes);
  const std::vector<Vec3> ring = riderRing(e, 0, 4);
  const std::vector<Vec3> expected{{0, 0, -48}, {-48, 0, 0}, {0, 0, 48}, {48, 0, 0}};
  ASSERT_EQ(ring.size(), 4u);
  for (size_t i = 0; i < 4; ++i) {
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(ring[i][size_t(k)], expected[i][size_t(k)], 1e-9) << i;
  }
  EXPECT_THROW(riderRing(e, 1, 4), std::runtime_error);

  // The camera looks along the given way, one unit above the ring and one beyond its edge.
  const Pose view = riderView(e, 0, {0, 0, 1}, false);
  // One game unit is 25.6 model units. The ring lies at height 0 and reaches 48, so the camera
  // stands at 0 + 25.6 up and 48 + 25.6 = 73.6 along z.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(view.offset[size_t(k)], (Vec3{0, 25.6, 73.6})[size_t(k)], 1e-9);
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(view.rotation[size_t(k)], (Quat{-std::sqrt(0.5), 0, 0, std::sqrt(0.5)})[size_t(k)], 1e-12);
  }
  const Pose byBody = riderView(e, 0, {0, 0, 1}, true);  // the box's centre, its reach and one unit more
  // Taken from the body instead, the box runs from 0 to 50 in height, so its centre is 25, and it
  // reaches 100 along z, to which one unit adds up to 125.6.
  for (int k = 0; k < 3; ++k) EXPECT_NEAR(byBody.offset[size_t(k)], (Vec3{0, 25, 125.6})[size_t(k)], 1e-9);
  EXPECT_THROW(riderView(e, 0, {0, 0, 0}, false), std::runtime_error);  // a still carrier has no way ahead
  EXPECT_THROW(riderView(e, 0, {0, 3, 0}, false), std::runtime_error);  // nor has a way straight up

  std::vector<uint8_t> theme = kit::Ps1Atlas(1, 1, 0);
  kit::Put16(theme, 16, 0x0005);  // tile 0: page 5, palette, 32 x 32 at (16, 8)
  kit::Put16(theme, 18, 0x4321);
  theme[22] = 32, theme[23] = 32, theme[24] = 16, theme[25] = 8;
  Regions regions;
  const std::vector<Tri> floor = floorTris(e, theme, regions);
  ASSERT_EQ(floor.size(), 8u);
  // The four tiles share one picture but each gets its own region, under the negative keys -4 to
  // -1 that cannot collide with real page numbers. A floor face names its region through its page
  // field.
  EXPECT_EQ(regions.size(), 4u);
  EXPECT_EQ(regions.begin()->first, (std::pair<int, int>{-4, 0}));
  EXPECT_EQ(regions.at({-1, 0}), (std::array<int, 6>{5, 0x4321, 16, 8, 32, 32}));
  EXPECT_EQ(floor[0].v, (std::array<int, 3>{-1, -4, -2}));
  EXPECT_EQ(floor[0].page, -1);
  // Rotation 2: A (0, 0), B (0, 256), C (256, 0), D (256, 256).
  EXPECT_EQ(floor[0].uv, (std::array<std::array<int, 2>, 3>{{{0, 0}, {0, 256}, {256, 0}}}));
  EXPECT_EQ(floor[1].uv, (std::array<std::array<int, 2>, 3>{{{256, 256}, {256, 0}, {0, 256}}}));
  // Floor positions are already in output units: a tile of 256 model units times 0.0390625 is 10.
  EXPECT_EQ(floor[1].p[0], (Vec3{10, 0, 10}));

  theme[24] = 240;  // 240 + 32 runs past the page
  EXPECT_THROW(floorTris(e, theme, regions), std::runtime_error);

  std::vector<Tri> tris = e.tris;
  twoSided(tris);
  ASSERT_EQ(tris.size(), 10u);  // every face carries the two-sided bit here
  // The added copies follow the originals in order, so entry 5 is the back of entry 0, with two
  // corners swapped to turn its winding round.
  EXPECT_EQ(tris[5].v, (std::array<int, 3>{0, 2, 1}));
}

// ---- atlases and palettes

std::vector<uint8_t> AtlasWith(uint16_t width, uint16_t height, uint16_t first, const std::vector<uint8_t>& tokens) {
  std::vector<uint8_t> a = kit::Ps1Atlas(1, 1, 0);
  // Keeps the header, one tile entry and the first block, which is stored raw, and cuts off
  // whatever the kit put after them. The compressed blocks are then added by hand.
  a.resize(16 + 12 + 8 + 8192);
  kit::Put16(a, 4, first);
  kit::Put16(a, 6, width);
  kit::Put16(a, 8, height);
  // A page has four blocks of 8192 bytes. The first is already there, so counting starts at 1, and
  // the same tokens are repeated for every further block.
  for (uint32_t b = 1; b < 4u * width * height; ++b) a.insert(a.end(), tokens.begin(), tokens.end());
  return a;
}

std::string AtlasError(const std::vector<uint8_t>& record) {
  Pages pages;
  try {
    atlas(record, pages);
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "";
}

TEST(Ps1Atlas, BlocksBecomePages) {
  Pages pages;
  std::vector<uint8_t> one = kit::Ps1Atlas(1, 1, 7);
  // This header word is the number of the first page, so the single page lands under 9 and not 0.
  kit::Put16(one, 4, 9);
  atlas(one, pages);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_EQ(pages.at(9).size(), 32768u);
  EXPECT_EQ(pages.at(9)[8192], 8);  // the second block: its literal, then copies of it
  EXPECT_EQ(pages.at(9)[8192 + 8191], 8);

  Pages all;
  atlas(kit::Ps1Atlas(16, 2, 1), all);
  ASSERT_EQ(all.size(), 32u);
  EXPECT_EQ(all.begin()->first, 0);
  EXPECT_EQ(all.rbegin()->first, 31);
  // Decoding into a map that is already filled must merge, since a ride's two atlases are read
  // into the same pages one after the other.
  atlas(one, all);  // replaces page 9 only
  EXPECT_EQ(all.size(), 32u);
  EXPECT_EQ(all.at(9)[0], 7);
  EXPECT_EQ(all.at(8)[0], 1 + 32);  // the literal of block 32, page 8's first

  // One literal, a copy of ten from one back, then the rest by copies from further back.
  std::vector<uint8_t> tokens{0, 42, 255, 10, 1, 5, 6};
  for (uint32_t left = 8192 - 13; left > 0;) {
    const uint32_t n = std::min<uint32_t>(left, 255);
    // The distance is 13 while a copy may be 255 long, so the copy reads bytes that it has just
    // written. It must go byte by byte, which repeats the 13-byte pattern; byte 13 is therefore 42
    // again.
    tokens.insert(tokens.end(), {static_cast<uint8_t>(256 - 13), static_cast<uint8_t>(n)});  // distance = size at first
    left -= n;
  }
  // The pair 0x80, 0 ends a block. It is needed even when the block is already full.
  tokens.insert(tokens.end(), {0x80, 0});
  Pages copied;
  std::vector<uint8_t> record = AtlasWith(1, 1, 0, tokens);
  record.insert(record.end(), {1, 2, 3});  // after the last end token: ignored
  atlas(record, copied);
  const std::vector<uint8_t>& page = copied.at(0);
  EXPECT_EQ(std::vector<uint8_t>(page.begin() + 8192, page.begin() + 8192 + 13),
            (std::vector<uint8_t>{42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 42, 5, 6}));
  EXPECT_EQ(page[8192 + 13], 42);

  // One literal and 8190 copied bytes make 8191, so the end token comes one byte before the block
  // is full.
  std::vector<uint8_t> early{0, 1};
  for (uint32_t left = 8190; left > 0;) {
    const uint32_t n = std::min<uint32_t>(left, 255);
    early.insert(early.end(), {255, static_cast<uint8_t>(n)});
    left -= n;
  }
  early.insert(early.end(), {0x80, 0});
  auto tail = [](std::vector<uint8_t> tokens) {  // the first compressed block only
    std::vector<uint8_t> a = AtlasWith(1, 1, 0, {});
    a.insert(a.end(), tokens.begin(), tokens.end());
    return a;
  };
  // Each stream fails at one exact point: 254 reaches two back when a single byte exists, 5
  // promises six literals and one follows, 200 lacks its length byte, and a lone literal is never
  // followed by an end token.
  const std::pair<std::vector<uint8_t>, const char*> faults[] = {
      {AtlasWith(1, 1, 0, early), "damaged PS1 atlas block"},
      {AtlasWith(17, 1, 0, {}), "invalid PS1 atlas"},
      {AtlasWith(1, 3, 0, {}), "invalid PS1 atlas"},
      {tail({0, 1, 254, 1}), "damaged PS1 atlas backreference"},
      {tail({5, 1}), "damaged PS1 atlas literal"},
      {tail({0, 1, 200}), "short PS1 atlas backreference"},
      {tail({0, 1}), "damaged PS1 atlas block"},
      {{1, 0, 0, 0, 0, 0, 1}, "short PS1 record"},
      {[] { auto a = AtlasWith(1, 1, 0, {}); a.pop_back(); return a; }(), "short PS1 atlas"},
  };
  for (const auto& [bytes, error] : faults) EXPECT_EQ(AtlasError(bytes), error);
}

TEST(Ps1Atlas, PaletteWordsBecomeColours) {
  Pages pages;
  pages[17] = std::vector<uint8_t>(32768, 0);
  // Palette at word column 64 + 16 (page 1 of the lower row, column 16), row 3.
  const int clut = (80 / 16) | (3 << 6) | (1 << 14);
  std::vector<uint8_t>& page = pages[17];
  // A page row is 128 bytes, and each colour takes two, so the palette starts at 3 * 128 + 32 =
  // 416.
  const size_t at = 3 * 128 + 16 * 2;
  kit::Put16(page, at, 0x8000);
  kit::Put16(page, at + 2, 0x7FFF);
  kit::Put16(page, at + 4, 0x001F);
  const auto colours = palette(pages, clut);
  // Black with the top bit set is opaque, while the all-zero word read for colour 3 is fully
  // transparent. Red sits in the lowest five bits.
  EXPECT_EQ(colours[0], (std::array<int, 4>{0, 0, 0, 255}));
  EXPECT_EQ(colours[1], (std::array<int, 4>{255, 255, 255, 255}));
  EXPECT_EQ(colours[2], (std::array<int, 4>{255, 0, 0, 255}));
  EXPECT_EQ(colours[3], (std::array<int, 4>{0, 0, 0, 0}));
  // Without bit 14 the palette lies on page 1, which is not loaded. That gives transparent colours
  // rather than an error, whereas a page that is present but too short throws.
  for (const auto& c : palette(pages, clut & ~(1 << 14))) EXPECT_EQ(c, (std::array<int, 4>{0, 0, 0, 0}));
  pages[17].resize(100);
  EXPECT_THROW(palette(pages, clut), std::runtime_error);
}

}  // namespace
}  // namespace kvl::assets::ps1

namespace kvl::assets::ps1 {
namespace {

TEST(Ps1RiderGeometry, AHeadWithRoomStaysUnderTheRoofAboveItsSeat) {
  // A closed box 200 units wide and high, all on bone 1.
  Ps1RideModel m = Model();
  m.vertices.assign(9, {0, 0, 0});
  const std::array<std::array<int16_t, 3>, 8> corners{{{-100, 0, -100}, {100, 0, -100}, {100, 0, 100}, {-100, 0, 100},
                                                       {-100, 200, -100}, {100, 200, -100}, {100, 200, 100}, {-100, 200, 100}}};
  m.bones[0] = {0, 0, -1, {0, 0, 0, 4096}, {0, 0, 0}};
  m.bones[1] = {8, 0, 0, {0, 0, 0, 4096}, {0, 0, 0}};
  m.skin.clear();
  for (uint16_t i = 0; i < 8; ++i) m.skin.push_back({i, corners[i]});
  kit::Ps1FaceGroup box;
  const std::array<std::array<uint16_t, 3>, 12> faces{{{0, 1, 2}, {0, 2, 3}, {4, 6, 5}, {4, 7, 6}, {0, 4, 5}, {0, 5, 1},
                                                       {1, 5, 6}, {1, 6, 2}, {2, 6, 7}, {2, 7, 3}, {3, 7, 4}, {3, 4, 0}}};
  for (const auto& f : faces) box.faces.push_back({f, {}, 0});
  m.groups = {box};
  m.poses.clear();
  const std::vector<uint8_t> bytes = kit::Ps1RideBytes(m);
  const Spec spec = SpecOf(12);
  const MeshEntry e(spec, bytes);
  const Vec3 head = shellHead(e, 1, 10, -20);
  EXPECT_NEAR(head[0], 10, 1e-9);
  // The head keeps half a game unit, 12.8, below the roof at 200, and where there is room its x
  // and z stay as asked.
  EXPECT_NEAR(head[1], 200 - 12.8, 1e-9);
  EXPECT_NEAR(head[2], -20, 1e-9);
  // Near a wall the head moves in towards the middle just until it has room.
  const Vec3 moved = shellHead(e, 1, 95, 0);
  // The distance kept from the wall is 12.8 times the square root of two, so a seat at x 95 is
  // drawn in to about 81.9.
  EXPECT_NEAR(moved[0], 100 - 18.10193359837562, 1e-6);
  EXPECT_NEAR(moved[2], 0, 1e-9);
  // Bone 0 owns no vertices, so there is no shell around it to place a head in.
  EXPECT_THROW(shellHead(e, 0, 0, 0), std::runtime_error);
}

// A bone hangs from the nearest bone of its chain that has a part of its own and that it keeps still
// against; a still bone with none hangs from the ride's still part; a moving one with none is refused.
TEST(Ps1Attachment, ABoneRidesItsCarrierTheStillPartOrNothing) {
  Ps1RideModel m;
  m.frames = 11;
  m.groups = {kit::Ps1Faces(2)};
  m.bones = {{0, 0, -1, {0, 0, 0, 4096}, {0, 0, 0}},
             {0, 0, 0, {0, 0, 0, 4096}, {0, 0, 0}},
             {0, 0, 1, {0, 0, 0, 4096}, {0, 40, 0}},
             {0, 0, -1, {4096, 0, 0, 0}, {64, 80, 32}}};  // upside down: half a turn about x
  m.poses = {{262, 1, {{0, {0, 0, 0}, {0, 0, 0, 4096}}, {10, {100, 0, 0}, {0, 0, 0, 4096}}}}};
  const std::vector<uint8_t> bytes = kit::Ps1RideBytes(m);
  const Spec spec = SpecOf(2);
  const MeshEntry e(spec, bytes);
  ASSERT_TRUE(e.moving(2));
  ASSERT_FALSE(e.moving(0));

  // Says that bone 1 already has a mesh part, at node 4. Bone 2 only moves because bone 1 does, so
  // relative to it the offset stays at (0, 40, 0).
  const std::map<int, int> carried{{1, 4}};
  const Attachment rides = attachBone(e, carried, 2);
  EXPECT_EQ(rides.node, 4);
  EXPECT_EQ(rides.offset, (Vec3{0, 40, 0}));
  EXPECT_DOUBLE_EQ(rides.matrix[13], 40 * 0.0390625);
  const Attachment still = attachBone(e, {}, 0);
  EXPECT_EQ(still.node, 0);
  // The footprint is 2 tiles of 10 units each way, so its far corner is at 20.
  EXPECT_DOUBLE_EQ(still.matrix[12], 20);  // the origin turned to the footprint's far corner
  EXPECT_DOUBLE_EQ(still.matrix[14], 20);

  std::vector<Mini> minis;
  try {
    addRiderHead(e, {}, minis, 2, {0, 0, 0});
    ADD_FAILURE() << "a moving bone without a carrier was placed";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "PS1 attachment moves apart from every mesh part");
  }
  // The refusal must come before anything is added. The next head is then still number 1.
  EXPECT_TRUE(minis.empty());

  addRiderHead(e, {}, minis, 3, {8, 0, 0});
  addRiderHead(e, carried, minis, 2, {0, 0, 0});
  ASSERT_EQ(minis.size(), 2u);
  // Upside down, the head still sits one game unit above its seat and stands upright.
  EXPECT_EQ(minis[0].name, "head1");
  EXPECT_EQ(minis[0].node, 0);
  EXPECT_EQ(minis[0].kind, 177);
  EXPECT_EQ(minis[0].number, 1);
  // The seat is at (64 + 8, 80, 32). Height gains one game unit: 105.6 * 0.0390625 = 4.125. In x
  // and z the half turn of the ride takes the values from 20: 20 - 2.8125 = 17.1875 and 20 - 1.25
  // = 18.75.
  const Matrix upright{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 17.1875, 4.125, 18.75, 1};
  for (size_t i = 0; i < 16; ++i) EXPECT_NEAR(minis[0].matrix[i], upright[i], 1e-9) << i;
  EXPECT_EQ(minis[1].name, "head2");
  EXPECT_EQ(minis[1].node, 4);
  EXPECT_EQ(minis[1].number, 2);
  EXPECT_NEAR(minis[1].matrix[13], (40 + 25.6) * 0.0390625, 1e-9);
}

TEST(Ps1RideModel, TheKitDiscsRidesParseAndTheirAtlasesDecode) {
  const std::vector<std::vector<uint8_t>> folio = kit::Ps1KitFolioEntries();
  for (const Spec& spec : specs) {
    const kit::Ps1KitRide ride = kit::Ps1KitRides().at(spec.discKey);
    const MeshEntry entry(spec, folio[ride.mesh]);
    EXPECT_EQ(entry.tris.size(), static_cast<size_t>(spec.faces)) << spec.name;
    Pages pages;
    atlas(folio[ride.listAtlas], pages);
    atlas(folio[ride.themeAtlas], pages);
    // Both atlases of a kit ride cover the same page, so the second replaces the first and one
    // page remains.
    EXPECT_EQ(pages.size(), 1u) << spec.name;
  }
}

}  // namespace
}  // namespace kvl::assets::ps1
