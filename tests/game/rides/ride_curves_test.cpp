// Node animation kinds on kit models: enable keys, eased rotations, curves, paths and morphs; and the
// curve helpers on their own.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstring>
#include <vector>

#include "game/file_names.h"
#include "host/arena.h"
#include "tests/game/rides/ride_support.h"

namespace kvl::test {
namespace {

using kit::AnimationFile;

class RideCurves : public RideModels {
 protected:
  // Poses the set's slot-5 animation at a frame.
  void At(tag_sRideAnimSet* set, float frame) {
    // The frame is written straight into channel 0 and RATick poses the model from it, so a test
    // can jump to any frame in any order without setting the animation clock. Slot 5 is requested
    // only while something else is current, which keeps a later call from queueing a second
    // request behind the first.
    sAnimTimeControl& c = set->channels[0];
    if (c.slot != 5) SetCurRideAnim(set, 5, 0, 0, 1.0f, 0);
    c.frame = frame;
    RATick(&c, set->mesh, RideAnimHeader(set, 5, 0));
  }
};

TEST_F(RideCurves, EnableKeysShowAndHide) {
  // In {-10, 20} the negative key leaves the arm visible up to its magnitude: shown at 9, hidden
  // from 10 to 19, shown again at 20. In {0, 15} there is no visible stretch first, so the arm is
  // hidden from frame 0 and appears at 15.
  const struct {
    std::vector<int16_t> keys;
    std::vector<std::pair<float, bool>> hiddenAt;
  } cases[] = {
      {{-10, 20}, {{9, false}, {10, true}, {19, true}, {20, false}, {29, false}}},
      {{0, 15}, {{0, true}, {14, true}, {15, false}}},
  };
  int n = 0;
  for (const auto& c : cases) {
    kit::Animation a;
    a.lastFrame = 30;
    kit::NodeAnimation node;
    node.target = kArm;
    node.enable = c.keys;
    a.nodes.push_back(node);
    // The counter gives each case its own model name, en0 and en1, so the second case does not
    // share the first one's files.
    tag_sRideAnimSet* set = Load("en" + std::to_string(n++), {{"M1", AnimationFile(RideMesh(), a)}});
    for (const auto& [frame, hidden] : c.hiddenAt) {
      At(set, frame);
      EXPECT_EQ((Node(set, kArm)->ul_Flags & NODE_HIDDEN) != 0, hidden) << frame;
    }
  }
}

TEST_F(RideCurves, EasedRotationKeys) {
  const uint8_t flat[8] = {128, 128, 128, 128, 128, 128, 128, 128};
  // Table bytes are fractions of 255. Halfway through falls between two entries of 128, so the
  // result is 128 / 255 = 0.502 and not exactly 0.5.
  EXPECT_NEAR(EaseFraction(0.5f, flat), 128.0f / 255.0f, 1e-4);
  EXPECT_NEAR(EaseFraction(0.5f, flat), 0.502f, 1e-3);
  // Eight bytes at about 255 / 9 = 28.3 apart are the inner points of a straight ramp. The ends
  // are not stored: time 0 must give 0 and time 1 must give 1 although the table runs only from 28
  // to 227.
  const uint8_t ramp[8] = {28, 57, 85, 113, 142, 170, 198, 227};
  EXPECT_NEAR(EaseFraction(1.0f, ramp), 1.0f, 1e-4);
  EXPECT_NEAR(EaseFraction(0.0f, ramp), 0.0f, 1e-6);

  // A quarter turn about y from frame 0 to 30, eased by the flat table: halfway it has turned 0.502.
  kit::Animation a;
  a.lastFrame = 30;
  kit::NodeAnimation node;
  node.target = kArm;
  // The square root of one half is both the sine and the cosine of 45 degrees, so (0, h, 0, h) is
  // a turn of 90 degrees about y.
  const float h = std::sqrt(0.5f);
  node.quatKeys = {{0, 0, {0, 0, 0, 1}}, {30, 0xFFFF, {0, h, 0, h}}};
  node.quatRecords = 1;
  node.easeTables.assign(flat, flat + 8);
  a.nodes.push_back(node);
  tag_sRideAnimSet* set = Load("rot", {{"M1", AnimationFile(RideMesh(), a)}});
  At(set, 15);
  // For a turn about y the first row holds the cosine in m[0] and the sine, up to sign, in m[2].
  // The checks take the absolute value, so they fix the size of the turn, 0.502 * 1.5708 = 0.789
  // radians, and not its direction.
  const float angle = std::atan2(-Node(set, kArm)->s_Matrix.m[2], Node(set, kArm)->s_Matrix.m[0]);
  EXPECT_NEAR(std::fabs(angle), 0.502f * 1.5707964f, 0.01f);
  At(set, 40);  // past the length: untouched
  EXPECT_NEAR(std::fabs(std::atan2(-Node(set, kArm)->s_Matrix.m[2], Node(set, kArm)->s_Matrix.m[0])),
              0.502f * 1.5707964f, 0.01f);
}

TEST_F(RideCurves, BezierKeysFacingAndScale) {
  kit::Animation a;
  a.lastFrame = 30;
  // The second list maps frames to progress along the curve, 0 at frame 0 and 1 at frame 30, so
  // frame 15 samples t = 0.5. There x is (0 + 3 + 6 + 3) / 8 = 1.5 and z is (0 + 0 + 3 + 1) / 8 =
  // 0.5.
  a.shapes.push_back({{{0, 0, 0}, {1, 0, 0}, {2, 0, 1}, {3, 0, 1}}, {{0, 0}, {30, 1}}, 0x2});
  kit::NodeAnimation arm;
  arm.target = kArm;
  arm.shape = 0;
  arm.flags = NA_FACE;
  kit::NodeAnimation seat;
  seat.target = kSeat;
  seat.scaleKeys = {{0, {1, 1, 1}}, {30, {2, 1, 3}}};
  a.nodes = {arm, seat};
  tag_sRideAnimSet* set = Load("bez", {{"M1", AnimationFile(RideMesh(), a)}});
  At(set, 15);
  const sMatrix& m = Node(set, kArm)->s_Matrix;
  EXPECT_NEAR(m.m[12], 1.5f, 1e-5);  // (P0 + 3 H1 + 3 H2 + P3) / 8
  EXPECT_NEAR(m.m[14], 0.5f, 1e-5);
  // Facing along the tangent at t = 0.5: (3, 0, 1.5) normalised.
  const float length = std::sqrt(3.0f * 3.0f + 1.5f * 1.5f);
  // NA_FACE turns the node's third axis, m[8] to m[10], along the curve. The derivative at t = 0.5
  // is 0.75 * (P3 + P2 - P1 - P0), which gives x = 0.75 * 4 = 3 and z = 0.75 * 2 = 1.5.
  EXPECT_NEAR(m.m[8], 3.0f / length, 1e-4);
  EXPECT_NEAR(m.m[10], 1.5f / length, 1e-4);
  const sMatrix& s = Node(set, kSeat)->s_Matrix;
  // Scale shows up as the length of the matrix rows. Halfway between (1, 1, 1) and (2, 1, 3) the x
  // row is 1.5 long and the z row 2.0, however the seat is turned.
  EXPECT_NEAR(std::sqrt(s.m[0] * s.m[0] + s.m[1] * s.m[1] + s.m[2] * s.m[2]), 1.5f, 1e-5);
  EXPECT_NEAR(std::sqrt(s.m[8] * s.m[8] + s.m[9] * s.m[9] + s.m[10] * s.m[10]), 2.0f, 1e-5);
}

TEST(RideCurveHelpers, Quaternions) {
  // This test has no fixture to set anything up, so it builds the geometry tables itself before
  // calling the helpers.
  BuildGeometryTables(4096);
  const sQuaternion a{0.1f, 0.7f, 0.1f, 0.7f};
  for (float t : {0.0f, 0.3f, 1.0f}) {
    sQuaternion q;
    // Interpolating a quaternion with itself is the zero-angle case, where weights made of sine
    // ratios would be 0 / 0. The input must come back unchanged at both ends and in between.
    RASphericalLinearInterpolate(&a, &a, t, &q);
    EXPECT_NEAR(q.x, a.x, 1e-6);
    EXPECT_NEAR(q.y, a.y, 1e-6);
    EXPECT_NEAR(q.w, a.w, 1e-6);
  }
  // The negated quaternion lies exactly opposite, with a dot product of -1, so no single shortest
  // arc joins the two. The helper swings towards a perpendicular instead, and t = 1 ends at (-0.7,
  // 0.1, -0.7, 0.1), not at b.
  const sQuaternion b{-a.x, -a.y, -a.z, -a.w};
  sQuaternion q;
  RASphericalLinearInterpolate(&a, &b, 1.0f, &q);  // all the way to the perpendicular (-y, x, -w, z)
  EXPECT_NEAR(q.x, -a.y, 1e-3);
  EXPECT_NEAR(q.y, a.x, 1e-3);
  EXPECT_NEAR(q.z, -a.w, 1e-3);
  EXPECT_NEAR(q.w, a.z, 1e-3);
  // Axes of a quaternion that is not of unit length.
  const sQuaternion twice{0, 0, 0, 2};
  s3DAxis axes;
  RAQuaternionToLAxis(&twice, &axes);
  // With no vector part there is no rotation whatever w is, so the diagonal must be 1 and not the
  // 4 that w squared would give.
  EXPECT_FLOAT_EQ(axes.r[0][0], 1.0f);
  EXPECT_FLOAT_EQ(axes.r[1][1], 1.0f);
}

TEST(RideCurveHelpers, ShapesAndPaths) {
  s3DPoint points[4] = {{0, 0, 0}, {10, 0, 0}, {10, 0, 10}, {0, 0, 10}};
  tag_sShape shape{};
  shape.us_NumPoints = 4;
  for (uint32_t flags : {0x1u, 0x0u}) {  // closed and open wrap alike
    shape.ul_Carried = flags;
    s3DPoint p;
    // Segment 3 starts at the last of the four points, so the two points after it wrap round to 0
    // and 1: the blend uses points 2, 3, 0 and 1.
    RACatmulInterFromShape(&shape, points, 3, 0.5f, &p);
    EXPECT_FLOAT_EQ(p.x, CatmullCoordinate(points[2].x, points[3].x, points[0].x, points[1].x, 0.5f));
    EXPECT_FLOAT_EQ(p.z, CatmullCoordinate(points[2].z, points[3].z, points[0].z, points[1].z, 0.5f));
  }
  // Linear: past the end the last point.
  shape.ul_Carried = 0x8;
  s3DPoint p;
  // The same segment does not wrap here. A blend towards point 0 would give z = 5, but the result
  // stays on point 3 with z = 10.
  RALinearInterFromShape(&shape, points, 3, 0.5f, &p);
  EXPECT_EQ(p.x, 0.0f);
  EXPECT_EQ(p.z, 10.0f);
  // Bezier coordinate ends at its control points.
  EXPECT_FLOAT_EQ(BezierCoordinate(3, 1, 5, 9, 0), 1.0f);
  // The curve starts at the second argument and ends at the fourth: t = 0 gives 1 and t = 1 gives
  // 9.
  EXPECT_FLOAT_EQ(BezierCoordinate(3, 1, 5, 9, 1), 9.0f);

  // A path percentage from 95 to 5 crosses the seam through 100, not through 50.
  const float samples[2] = {95, 5};
  float at;
  // The step from 95 to 5 is taken as +10 and not as -90. Half of it reaches 100, which is
  // reported as 0, and a quarter gives 97.5. A time past the last sample, such as 2.0, returns
  // that sample.
  RAInterpPosnAtFrame(samples, 2, 0.5f, &at, 0);
  EXPECT_NEAR(at, 0.0f, 1e-3);
  RAInterpPosnAtFrame(samples, 2, 0.25f, &at, 0);
  EXPECT_NEAR(at, 97.5f, 1e-3);
  RAInterpPosnAtFrame(samples, 2, 2.0f, &at, 0);
  EXPECT_EQ(at, 5.0f);
}

TEST(RideCurveHelpers, MorphWordsAreSignExtended) {
  // A word packs three signed 10-bit fields at bits 22, 12 and 2; the lowest two bits belong to
  // none. 0x200 has the field's sign bit set and reads as 512 - 1024 = -512, while 0x100 stays
  // 256.
  const uint32_t word = 0x200u << 22 | 0x100u << 12 | 0x100u << 2;
  EXPECT_EQ(MorphField(word, 0), -512);
  EXPECT_EQ(MorphField(word, 1), 256);
  EXPECT_EQ(MorphField(word, 2), 256);
  for (int lane = 0; lane < 3; ++lane) EXPECT_EQ(MorphField(0xFFFFFFFCu, lane), -1);
}

TEST_F(RideCurves, MorphsMoveVerticesAndGrowTheBox) {
  kit::Animation a;
  a.lastFrame = 20;
  kit::NodeAnimation node;
  node.target = kArm;
  kit::LongMorph morph;
  morph.offset = {0, 0, 0};
  morph.scale = {0.5f, 0.5f, 0.5f};
  // Track 0: the box corners; track 1: vertex 0 from (0, 0, 0) to (4, 8, 2) over 20 frames.
  morph.keys.push_back({{0}, {0, 0}, {MorphWord(-2, 0, -2), MorphWord(2, 6, 2)}});
  // Packed values are multiplied by the morph's scale, so the word (8, 16, 4) stands for (4, 8,
  // 2). Frame 10 of 20 then puts vertex 0 at (2, 4, 1).
  morph.keys.push_back({{0, 20}, {0}, {MorphWord(0, 0, 0), MorphWord(8, 16, 4)}});
  node.morph = morph;
  a.nodes.push_back(node);
  tag_sRideAnimSet* set = Load("morph", {{"M1", AnimationFile(RideMesh(), a)}});
  ASSERT_NE(set->mesh->model->ul_Flags & 0x2000, 0u) << "a morph marks the model";
  At(set, 10);
  auto* arm = static_cast<tag_sNode*>(Node(set, kArm));
  // Positions lie in groups of four: four x values, then four y, then four z. Vertex 0 is
  // therefore read at 0, 4 and 8, not at 0, 1 and 2.
  const float* positions = V3E2At<float>(arm->p_Positions);
  EXPECT_FLOAT_EQ(positions[0], 2.0f);
  EXPECT_FLOAT_EQ(positions[4], 4.0f);
  EXPECT_FLOAT_EQ(positions[8], 1.0f);
  // The keyed corners scale to (-1, 0, -1) and (1, 3, 1). The node's box is expected 0.75 further
  // out, at -1.75 and 3.75.
  EXPECT_FLOAT_EQ(arm->s_Box.minimum.x, -1.0f - 0.5f - 0.25f);
  EXPECT_FLOAT_EQ(arm->s_Box.maximum.y, 3.0f + 0.5f + 0.25f);
  // Moving vertices only marks the node's normals as stale. They are recomputed, and the mark
  // cleared, by the separate call below.
  EXPECT_NE(arm->ul_Flags & NODE_NORMALS_INVALID, 0u);
  RecalculateInvalidFaceNormals(set->mesh->model);
  EXPECT_EQ(arm->ul_Flags & NODE_NORMALS_INVALID, 0u);
  At(set, 25);  // a search past the last key stops there
  EXPECT_FLOAT_EQ(positions[0], 2.0f) << "past the length: untouched";
}

// A model's tables may lie at any byte: the arm's faces moved one byte past a record boundary give
// the normals they give in place. A model whose geometry the loader neither checked nor moved into
// place has no nodes to recalculate.
TEST_F(RideCurves, FaceNormalsAreReadFromTablesAtAnyByte) {
  kit::Animation a;
  a.lastFrame = 20;
  kit::NodeAnimation node;
  node.target = kArm;
  kit::LongMorph morph;
  morph.scale = {0.5f, 0.5f, 0.5f};
  morph.keys.push_back({{0}, {0, 0}, {MorphWord(-2, 0, -2), MorphWord(2, 6, 2)}});
  morph.keys.push_back({{0, 20}, {0}, {MorphWord(0, 0, 0), MorphWord(8, 16, 4)}});
  node.morph = morph;
  a.nodes.push_back(node);
  tag_sRideAnimSet* set = Load("odd", {{"M1", AnimationFile(RideMesh(), a)}});
  tag_sV3E2Header* model = set->mesh->model;
  At(set, 10);
  auto* arm = static_cast<tag_sNode*>(Node(set, kArm));
  ASSERT_GT(arm->us_NumFaces, 0u);
  float* normals = V3E2At<float>(arm->p_Normals);
  // The face normals, as the recalculation writes them.
  auto faceNormals = [&] {
    std::vector<float> out;
    for (uint32_t f = 0; f < arm->us_NumFaces; ++f) {
      // The normal's index is stored above the lowest bit, hence the shift, and each normal takes
      // three floats. Faces are read by value through V3E2Read because the table is later placed
      // at an odd byte.
      const uint32_t m = V3E2Read<sFace>(arm->p_Faces, f).us_Normal >> 1;
      out.insert(out.end(), normals + 3 * m, normals + 3 * m + 3);
    }
    return out;
  };
  // Overwrites the face normals with 9, which no component of a unit normal can reach, and raises
  // the stale marks on both node and model so that the next recalculation has work to do.
  auto spoil = [&] {
    for (uint32_t f = 0; f < arm->us_NumFaces; ++f)
      std::fill_n(normals + 3 * (V3E2Read<sFace>(arm->p_Faces, f).us_Normal >> 1), 3, 9.0f);
    arm->ul_Flags |= NODE_NORMALS_INVALID;
    model->ul_Flags |= MODEL_NORMALS_INVALID;
  };
  RecalculateInvalidFaceNormals(model);
  const std::vector<float> inPlace = faceNormals();
  ASSERT_EQ(inPlace.size(), 3u * arm->us_NumFaces);
  const std::vector<float> spoilt(inPlace.size(), 9.0f);
  // If the baseline already equalled the marker values, the comparisons below could not tell a
  // recalculation from none.
  ASSERT_NE(inPlace, spoilt);

  const size_t bytes = arm->us_NumFaces * sizeof(sFace);
  // p_Faces is an arena offset and not a pointer, so the copy must live in the arena too. The
  // extra byte makes room for the shift by one.
  auto* block = static_cast<uint8_t*>(kvl::ArenaAlloc(bytes + 1));
  ASSERT_NE(block, nullptr);
  std::memcpy(block + 1, V3E2At<uint8_t>(arm->p_Faces), bytes);
  const uint32_t faces = arm->p_Faces;
  arm->p_Faces = kvl::ArenaOffset(block + 1);
  spoil();
  RecalculateInvalidFaceNormals(model);
  EXPECT_EQ(faceNormals(), inPlace);
  // The original table is put back before the copy is freed, otherwise the model would be left
  // pointing into released memory.
  arm->p_Faces = faces;
  kvl::ArenaFree(block);

  spoil();
  // Without MODEL_GEOMETRY the recalculation reaches no node, so the 9s stay, yet it still clears
  // the model's stale mark. The flag is restored afterwards to leave the model as it was loaded.
  model->ul_Flags &= ~MODEL_GEOMETRY;
  RecalculateInvalidFaceNormals(model);
  EXPECT_EQ(ModelNode(model, kArm), nullptr) << "nor any node to bind an animation to";
  EXPECT_EQ(ModelTextures(model), nullptr);
  model->ul_Flags |= MODEL_GEOMETRY;
  EXPECT_EQ(model->ul_Flags & MODEL_NORMALS_INVALID, 0u);
  EXPECT_EQ(faceNormals(), spoilt);
}

TEST_F(RideCurves, TextureCoordinatesAndFrames) {
  kit::Animation a;
  a.lastFrame = 20;
  a.flags = 0x2;
  // Texture 0 shows its frame 0 from the start and its frame 2 from animation frame 10 on.
  a.textures = {{{0, 0}, {10, 2}}};
  kit::NodeAnimation node;
  node.target = kArm;
  node.flags = NA_UV;
  kit::UvAnimation uv;
  uv.a = {{0, 2}};
  uv.b = {0, 20};
  // The pairs are stored as raw 32-bit words, so the floats go in by bit pattern. The coordinates
  // run from (0, 0) to (1, 2) over 20 frames, and frame 5 gives (0.25, 0.5).
  uv.bPairs = {{std::bit_cast<uint32_t>(0.0f), std::bit_cast<uint32_t>(0.0f)},
               {std::bit_cast<uint32_t>(1.0f), std::bit_cast<uint32_t>(2.0f)}};
  node.uv = uv;
  a.nodes.push_back(node);
  kit::Mesh mesh = RideMesh();
  tag_sRideAnimSet* set = Load("uv", {{"M1", AnimationFile(mesh, a)}}, 1, 0x202, mesh);
  At(set, 5);
  auto* arm = static_cast<tag_sNode*>(Node(set, kArm));
  const float* uvs = V3E2At<float>(arm->p_UVs);
  EXPECT_FLOAT_EQ(uvs[0], 0.25f);
  EXPECT_FLOAT_EQ(uvs[4], 0.5f);
  At(set, 10);
  const sTexture* textures = V3E2At<sTexture>(set->mesh->model->p_Textures);
  EXPECT_EQ(textures[0].us_Frame, 2u);
  EXPECT_NE(textures[0].us_TextureFlags & 0x400, 0u);
  At(set, 20);
  // Frame 20 equals the length and is still played; only frames beyond it leave the model
  // untouched.
  EXPECT_FLOAT_EQ(uvs[0], 1.0f);
}

TEST_F(RideCurves, BindingDropsWhatTheModelLacks) {
  kit::Animation a;
  a.lastFrame = 10;
  kit::NodeAnimation wild = Move(kArm, 10, {0, 0, 0}, {1, 1, 1}).nodes[0];
  wild.target = 40;  // no such node
  kit::NodeAnimation uvOnMini;
  uvOnMini.target = kSeat;
  kit::UvAnimation uv;
  uv.a = {{0, 1}};
  uv.b = {0};
  uv.bPairs = {{0, 0}};
  uvOnMini.uv = uv;
  uvOnMini.flags = NA_UV;
  // The shapes come along with the node taken from Move, so the node number is the only thing
  // wrong with the first entry.
  a.shapes = Move(kArm, 10, {0, 0, 0}, {1, 1, 1}).shapes;
  a.nodes = {wild, uvOnMini};
  tag_sRideAnimSet* set = Load("bad", {{"M1", AnimationFile(RideMesh(), a)}});
  const tag_sAnimHeader* h = RideAnimHeader(set, 5, 0);
  const auto* anims = V3E2At<tag_sNodeAnim>(h->p_NodeAnims);
  // Refused entries stay in the array with their node and flags zeroed, so the entries keep their
  // positions.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(anims[i].p_Node, 0u) << i;
    EXPECT_EQ(anims[i].ul_Flags, 0u) << i;
  }
  At(set, 5);  // plays nothing, breaks nothing
}

}  // namespace
}  // namespace kvl::test
