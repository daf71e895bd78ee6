// A PlayStation 2 character's model and animation set files, and the posing of the model.
#include "assets/ps2/ps2_model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "tests/kit/ps2_disc.h"

namespace kvl::assets {
namespace {

using kit::Ps2KitClip;
using kit::Ps2KitModel;

// Each caller gets a fresh character to change, so one test's edits never reach another.
Ps2KitModel Kit() { return kit::Ps2KitCharacter("Boy1a", 260); }

TEST(Ps2ModelFile, TheKitCharacterReadsBack) {
  Ps2Mps model;
  std::string error;
  ASSERT_TRUE(ParsePs2Mps(kit::Ps2Mps(Kit()), model, error)) << error;
  // The triangle count is a number the file states, not a tally of its strips: it reads back as
  // 260 although the strips below give only 5 triangles.
  EXPECT_EQ(model.triangleCount, 260u);
  EXPECT_EQ(model.meshCount, 1u);
  EXPECT_EQ(model.bones, (std::vector<std::string>{"Root", "Arm"}));
  EXPECT_EQ(model.parents, (std::vector<int32_t>{-1, 0}));
  EXPECT_EQ(model.meshFirst, (std::vector<uint32_t>{0}));
  EXPECT_EQ(model.meshVertices, (std::vector<uint32_t>{9}));
  ASSERT_EQ(model.skin.size(), 9u);
  EXPECT_EQ(model.skin[3].rest[0], 0.5f);
  EXPECT_EQ(model.skin[3].rest[2], 2.0f);
  EXPECT_EQ(model.skin[3].influences[0].bone, 1);
  // Head strip: (0, 2, 1), (1, 3, 2); body strip from 4: (4, 6, 5), flipped (5, 6, 7), (6, 8, 7).
  const uint32_t corners[][3] = {{0, 2, 1}, {1, 3, 2}, {4, 6, 5}, {5, 6, 7}, {6, 8, 7}};
  // A strip of n vertices gives n - 2 triangles, so the head's 4 and the body's 5 make 2 + 3 = 5.
  // Both head triangles run i, i+2, i+1, while the body's middle one runs i, i+1, i+2, so the
  // winding cannot be told from a triangle's place in the strip alone. The count is asserted first
  // because the loop indexes up to it.
  ASSERT_EQ(model.triangles.size(), 5u);
  for (size_t t = 0; t < 5; ++t)
    for (int k = 0; k < 3; ++k) EXPECT_EQ(model.triangles[t].corners[k].vertex, corners[t][k]) << t << " " << k;
  EXPECT_EQ(model.triangles[0].texture, "boy1a");
  EXPECT_EQ(model.triangles[2].texture, "body");
  EXPECT_EQ(model.triangles[2].corners[2].u, 2.0f);  // body vertex 1
}

TEST(Ps2ModelFile, ShapesOfModelsAndTheirFaults) {
  // Each row breaks one thing in a sound character and names the exact message expected. In the
  // row of equal keys, 8 stands twice and 12 is absent from a run in steps of 4, so a strip vertex
  // finds no skin vertex.
  const struct {
    const char* what;
    void (*change)(Ps2KitModel&);
    std::string error;
  } faults[] = {
      {"no bones", [](Ps2KitModel& m) { m.bones.clear(); }, "model: a skin influence names a bone the model does not have"},
      {"too many textures", [](Ps2KitModel& m) { m.textures.resize(1024); }, "model: the model's node table is not valid"},
      {"two equal deform keys",
       [](Ps2KitModel& m) { m.meshes[0].deform = {0, 4, 8, 8 + 0, 16, 20, 24, 28, 32}; },
       "model: a strip vertex has no skin vertex"},
      {"more deform entries than skin",
       [](Ps2KitModel& m) { m.meshes[0].skin.pop_back(); }, "model: the deform list names more vertices than the skin has"},
  };
  for (const auto& f : faults) {
    Ps2KitModel kitModel = Kit();
    f.change(kitModel);
    Ps2Mps model;
    std::string error;
    // A sound model is read into the same object first, so the emptiness checked below proves that
    // a failed parse clears what an earlier one left.
    ASSERT_TRUE(ParsePs2Mps(kit::Ps2Mps(Kit()), model, error));
    EXPECT_FALSE(ParsePs2Mps(kit::Ps2Mps(kitModel), model, error)) << f.what;
    EXPECT_EQ(error, f.error) << f.what;
    EXPECT_TRUE(model.skin.empty() && model.bones.empty() && model.triangles.empty()) << f.what;
  }
  Ps2Mps model;
  std::string error;
  EXPECT_FALSE(ParsePs2Mps(std::vector<uint8_t>(49, 0), model, error));
  EXPECT_EQ(error, "model: a field is past the end of the file");

  // Parents on a mesh node or nowhere, flags, names and a key the table lacks.
  Ps2KitModel kitModel = Kit();
  // Parents -2 and -1 both read back as -1, the mark of a bone without a parent bone; only Arm
  // keeps a real parent index.
  kitModel.bones = {{"Root", -2}, {"Arm", 0}, {"Lost", -1}};
  // The name is lowered and loses just its last extension, which gives "hair.tga" and not "hair".
  kitModel.textures[0] = "Hair.Tga.Bak";
  kitModel.meshes[0].strips[1].texture = -1;
  kitModel.meshes[0].strips[1].noEnd = {false, false, false, true, false};
  ASSERT_TRUE(ParsePs2Mps(kit::Ps2Mps(kitModel), model, error)) << error;
  EXPECT_EQ(model.parents, (std::vector<int32_t>{-1, 0, -1}));
  ASSERT_EQ(model.triangles.size(), 4u);  // the body loses the triangle ending at its vertex 3
  EXPECT_EQ(model.triangles[0].texture, "hair.tga");
  EXPECT_EQ(model.triangles[2].texture, "");
  // The triangle left out still counts for the winding: the one after it stays (6, 8, 7), as in
  // the unchanged character, so its second corner is 8.
  EXPECT_EQ(model.triangles[3].corners[1].vertex, 8u);

  // Bit 1 ties the next strip vertex to the same skin vertex; the first one placed gives the rest position.
  kitModel = Kit();
  // Skin vertex 0 now serves strip vertices 0 and 1, so the nine strip vertices use up only eight
  // skin vertices and the ninth keeps a zero rest position.
  kitModel.meshes[0].deform = {0 | 2, 4, 8, 12, 16, 20, 24, 28, 32};
  ASSERT_TRUE(ParsePs2Mps(kit::Ps2Mps(kitModel), model, error)) << error;
  EXPECT_EQ(model.triangles[0].corners[0].vertex, 0u);
  EXPECT_EQ(model.triangles[0].corners[2].vertex, 0u);  // strip vertex 1
  EXPECT_EQ(model.skin[0].rest[0], 0.0f);
  EXPECT_EQ(model.skin[8].rest[0], 0.0f);  // no strip vertex is left for the last skin vertex
  EXPECT_EQ(model.skin[8].rest[2], 0.0f);
}

// The first clip record of the first group.
size_t FirstClip(const std::vector<uint8_t>& aps) {
  // Byte 32 of the set holds the offset of the group table, and a group is a clip count followed
  // by the offset of its clip records, hence the + 4. Nothing is bounds-checked, so the bytes must
  // be a well-formed set with at least one group.
  uint32_t table, clips;
  std::memcpy(&table, aps.data() + 32, 4);
  std::memcpy(&clips, aps.data() + table + 4, 4);
  return clips;
}

TEST(Ps2AnimationSet, ClipsAndTheirLimits) {
  Ps2Aps set;
  std::string error;
  std::vector<uint8_t> empty(36, 0);
  // With no groups, the group table may start right at the end of the 36 bytes.
  empty[32] = 36;
  EXPECT_TRUE(ParsePs2Aps(empty, set, error));
  EXPECT_TRUE(set.clips.empty());
  // At 35 bytes the four-byte table offset at byte 32 has lost its last byte.
  empty.pop_back();
  EXPECT_FALSE(ParsePs2Aps(empty, set, error));
  EXPECT_EQ(error, "animation set: a field is past the end of the file");

  // The count and length limits are tested on both sides: 255 clips and length 9999 pass, one more
  // of either is refused. A frame takes three values per vertex, so 9 values at 2 vertices make
  // one and a half frames, and 3 values at 0 vertices make no frame size at all.
  const struct {
    const char* what;
    std::vector<std::vector<Ps2KitClip>> groups;
    std::string error;
  } limits[] = {
      {"255 clips", {std::vector<Ps2KitClip>(255)}, ""},
      {"256 clips", {std::vector<Ps2KitClip>(256)}, "animation set: an animation group has too many clips"},
      {"length 9999", {{Ps2KitClip{0x20, 9999, false, 0xFFFF, {}, {}}}}, ""},
      {"length 10000", {{Ps2KitClip{0x20, 10000, false, 0xFFFF, {}, {}}}}, "animation set: a clip is too long"},
      {"no vertices per frame", {{Ps2KitClip{0, 1, false, 0xFFFF, {}, {{0, 0, {1, 2, 3}}}}}},
       "animation set: a vertex animation's sizes do not agree"},
      {"a part frame", {{Ps2KitClip{0, 1, false, 0xFFFF, {}, {{0, 2, {1, 2, 3, 4, 5, 6, 7, 8, 9}}}}}},
       "animation set: a vertex animation's sizes do not agree"},
  };
  for (const auto& l : limits) {
    EXPECT_EQ(ParsePs2Aps(kit::Ps2Aps(l.groups), set, error), l.error.empty()) << l.what;
    // A successful parse must also empty the error text, since the string still holds the message
    // of the failure before it.
    EXPECT_EQ(error, l.error) << l.what;
    if (!l.error.empty()) {
      EXPECT_TRUE(set.clips.empty());
    }
  }

  ASSERT_TRUE(ParsePs2Aps(kit::Ps2Aps(kit::Ps2KitCharacterClips(false)), set, error)) << error;
  ASSERT_EQ(set.clips.size(), 3u);
  EXPECT_TRUE(set.clips[0].skeletal && !set.clips[0].shared);
  EXPECT_EQ(set.clips[0].tracks.size(), 2u);
  EXPECT_EQ(set.clips[0].tracks[0].positions[1].p[0], 1.0f);
  // Multiplying by the reciprocal, rather than dividing, lets the result be compared exactly; the
  // value is about 0.7071.
  EXPECT_EQ(set.clips[0].tracks[1].rotations[1].q[2], 23170.0f * (1.0f / 32767.0f));
  EXPECT_TRUE(set.clips[1].shared && set.clips[1].tracks.empty());
  EXPECT_EQ(set.clips[2].group, 1);
  EXPECT_FALSE(set.clips[2].skeletal);
  ASSERT_EQ(set.clips[2].vertexTracks.size(), 1u);
  // 54 is 2 × 9 × 3, which fits two frames of x, y and z for the character's nine vertices.
  EXPECT_EQ(set.clips[2].vertexTracks[0].values.size(), 54u);

  // A shared clip ignores its track count; an empty vertex track and a vertex clip with no tracks stay.
  Ps2KitClip shared{0x20, 3, true, 4, {}, {}};
  Ps2KitClip noValues{0, 1, false, 0xFFFF, {}, {{0, 4, {}}}};
  Ps2KitClip noTracks{0, 1, false, 0, {}, {{0, 4, {}}}};
  Ps2KitClip keys{0x20, 1, false, 0xFFFF, {{0, {{0, {-32767, 16384, 0, 32767}}}, {}}}, {}};
  ASSERT_TRUE(ParsePs2Aps(kit::Ps2Aps({{shared, noValues, noTracks, keys}}), set, error)) << error;
  EXPECT_TRUE(set.clips[0].shared && set.clips[0].tracks.empty());
  ASSERT_EQ(set.clips[1].vertexTracks.size(), 1u);
  EXPECT_TRUE(set.clips[1].vertexTracks[0].values.empty());
  EXPECT_TRUE(set.clips[2].vertexTracks.empty());
  EXPECT_EQ(set.clips[3].tracks[0].rotations[0].q[0], -1.0f);
  // 16384 / 32767 is slightly above one half, so this component needs a tolerance, while the two
  // ends of the range come out as exactly -1 and 1.
  EXPECT_NEAR(set.clips[3].tracks[0].rotations[0].q[1], 0.5f, 1e-4);
  EXPECT_EQ(set.clips[3].tracks[0].rotations[0].q[3], 1.0f);

  // A count of keys without their offset reads no keys.
  std::vector<uint8_t> bytes = kit::Ps2Aps({{Ps2KitClip{0x20, 1, false, 0xFFFF, {{0, {}, {}}}, {}}}});
  // The track table's offset stands at byte 16 of a clip record, and bytes 8 and 9 of a track
  // count its rotation and position keys. Both counts are raised to 5 while the key offsets stay
  // as written for a track without keys.
  uint32_t tracks;
  std::memcpy(&tracks, bytes.data() + FirstClip(bytes) + 16, 4);
  bytes[tracks + 8] = 5;
  bytes[tracks + 9] = 5;
  ASSERT_TRUE(ParsePs2Aps(bytes, set, error)) << error;
  EXPECT_TRUE(set.clips[0].tracks[0].rotations.empty() && set.clips[0].tracks[0].positions.empty());
}

// A two-bone model: vertex 0 on bone 0, vertex 1 on bone 1, vertex 2 with weights summing to 0, vertex 3
// without influences.
Ps2Mps TwoBones() {
  Ps2Mps model;
  model.meshCount = 1;
  model.bones = {"root", "arm"};
  model.parents = {-1, 0};
  model.meshFirst = {0};
  model.meshVertices = {4};
  model.skin.resize(4);
  model.skin[0].influences = {{0, 1, {1, 0, 0}}};
  model.skin[1].influences = {{1, 1, {0, 1, 0}}};
  model.skin[2].influences = {{0, 0, {5, 5, 5}}};
  // Rest x is 10 plus the vertex number, and posed positions are flat x, y, z triples, so a vertex
  // k that keeps its rest shows 10 + k at index 3k.
  for (int k = 0; k < 4; ++k) model.skin[k].rest[0] = static_cast<float>(10 + k);
  return model;
}

// With no rotation keys the bone does not turn, so the keyed x is simply added to a vertex's
// offset from the bone.
Ps2BoneTrack Moving(uint32_t bone, float x0, float x1, uint16_t t1 = 10) {
  Ps2BoneTrack track;
  track.bone = bone;
  track.positions = {{0, {x0, 0, 0}}, {t1, {x1, 0, 0}}};
  return track;
}

TEST(Ps2Posing, SamplingKeys) {
  Ps2BoneTrack none;
  const ps2::Xform identity = ps2::Sample(none, 3);
  EXPECT_EQ(std::vector<float>(identity.m, identity.m + 9), (std::vector<float>{1, 0, 0, 0, 1, 0, 0, 0, 1}));

  const float half = std::sqrt(0.5f);
  Ps2BoneTrack turn;
  // A quaternion and its negative are the same rotation, here a quarter turn about z. Blending
  // these two keys component by component would cancel to zero at time 5, so the sampler must
  // bring them to one sign first. Times -1 and 20 hold the nearest key.
  turn.rotations = {{0, {0, 0, half, half}}, {10, {0, 0, -half, -half}}};  // the same turn twice
  for (float t : {-1.0f, 0.0f, 5.0f, 10.0f, 20.0f}) {
    const ps2::Xform x = ps2::Sample(turn, t);
    EXPECT_NEAR(x.m[0], 0, 1e-5) << t;
    EXPECT_NEAR(x.m[1], -1, 1e-5) << t;
  }
  const Ps2BoneTrack move = Moving(0, 0, 10);
  const struct {
    float time, x;
  } times[] = {{-3, 0}, {0, 0}, {2.5f, 2.5f}, {10, 10}, {30, 10}};
  for (const auto& t : times) EXPECT_FLOAT_EQ(ps2::Sample(move, t.time).t[0], t.x) << t.time;
  Ps2BoneTrack same = Moving(0, 1, 2, 5);
  // Both keys now stand at time 5, a span of zero that must not be divided by: the first key holds
  // up to and including 5, the second after it.
  same.positions[0].time = 5;
  EXPECT_EQ(ps2::Sample(same, 4).t[0], 1);
  EXPECT_EQ(ps2::Sample(same, 5).t[0], 1);
  EXPECT_EQ(ps2::Sample(same, 6).t[0], 2);
  Ps2BoneTrack one;
  // A lone key applies at every time, before it as well as after.
  one.rotations = {{4, {0, 0, half, half}}};
  EXPECT_NEAR(ps2::Sample(one, 0).m[1], -1, 1e-5);
  EXPECT_NEAR(ps2::Sample(one, 9).m[1], -1, 1e-5);
}

TEST(Ps2Posing, SkeletalClipsAndTheRigidFallback) {
  const Ps2Mps model = TwoBones();
  Ps2Clip clip;
  clip.skeletal = true;
  // The first track of a bone wins: had the second moved the root, vertex 0 would land at 101
  // instead of 6. The track for bone 7 is passed over because the model has two bones.
  clip.tracks = {Moving(0, 0, 10), Moving(0, 100, 100), Moving(7, 0, 0)};  // a second track and a bone beyond
  int32_t rigid = -1;
  std::vector<float> posed = Ps2Pose(model, clip, {}, 5, &rigid);
  // One bone, the arm, has no track and no reference to place it, so it is counted as following
  // its parent rigidly.
  EXPECT_EQ(rigid, 1);
  EXPECT_FLOAT_EQ(posed[0], 6);   // offset 1 moved by 5
  EXPECT_FLOAT_EQ(posed[3], 5);   // the arm follows the root exactly
  EXPECT_FLOAT_EQ(posed[4], 1);
  EXPECT_EQ(posed[6], 12);        // zero weights keep the rest
  EXPECT_EQ(posed[9], 13);        // no influences keep the rest

  // A reference clip keying both bones tells where the arm sits from the root.
  Ps2Clip reference;
  reference.skeletal = true;
  reference.tracks = {Moving(0, 0, 0), Moving(1, 3, 3)};
  // A null reference is skipped, and the clip itself says nothing of the arm. The last one puts
  // the arm 3 from the root, so vertex 1 lands at 5 + 3 = 8 and no bone is counted as rigid.
  posed = Ps2Pose(model, clip, {nullptr, &clip, &reference}, 5, &rigid);
  EXPECT_EQ(rigid, 0);
  EXPECT_FLOAT_EQ(posed[3], 8);

  // An arm with no keyed ancestor stays unposed: its influence uses the rest position.
  Ps2Clip armless;
  armless.skeletal = true;
  armless.tracks = {Moving(1, 0, 0)};
  Ps2Mps noRoot = model;
  noRoot.skin[0].influences[0].bone = 0;
  // Only bone 1 is keyed here; bone 0 has neither a track nor a parent to follow. Vertex 0 hangs
  // on bone 0 and keeps its rest x of 10, and a bone left unposed this way is not counted as
  // rigid.
  noRoot.parents = {-1, -1};
  posed = Ps2Pose(noRoot, armless, {}, 0, &rigid);
  EXPECT_EQ(rigid, 0);
  EXPECT_EQ(posed[0], 10);
}

TEST(Ps2Posing, VertexClipsBlendTwoFrames) {
  const Ps2Mps model = TwoBones();
  Ps2Clip clip;
  Ps2NodeTrack track;
  track.mesh = 0;
  track.vertexCount = 4;
  for (int frame = 0; frame < 2; ++frame)
    for (int v = 0; v < 4; ++v) track.values.insert(track.values.end(), {int16_t(frame * 10 + v), 0, 0});
  Ps2NodeTrack wrong = track;
  // A track whose vertex count differs from the mesh's 4 must be ignored; otherwise its 99s would
  // replace the good track's values, as it comes later.
  wrong.vertexCount = 2;
  for (int16_t& value : wrong.values) value = 99;
  clip.vertexTracks = {track, wrong};
  int32_t rigid = 42;
  // Time counts in frames: halfway between frames 0 and 1, vertex 1 has x = (1 + 11) / 2 = 6. A
  // vertex clip leaves the rigid count untouched, so the 42 survives.
  EXPECT_FLOAT_EQ(Ps2Pose(model, clip, {}, 0.5f, &rigid)[3], 6);
  EXPECT_EQ(rigid, 42);
  // Times outside the frames hold the last or first one, and the rigid count may be null when the
  // caller does not want it.
  EXPECT_EQ(Ps2Pose(model, clip, {}, 7, nullptr)[3], 11);
  EXPECT_EQ(Ps2Pose(model, clip, {}, -2, nullptr)[3], 1);
}

}  // namespace
}  // namespace kvl::assets
