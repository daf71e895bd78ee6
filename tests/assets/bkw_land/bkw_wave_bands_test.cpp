/*
 * Tests the strip of wave quads laid round an island and the measuring of a band that an island
 * already has. RippleRing turns an outline, a width and a quad length into quads, and RippleNode
 * turns those quads into a mesh node. MeasureRipple works the other way: from an island mesh and
 * its two slide animations it fills a RippleStyle with width, length, texture name, end times and
 * drifts, or fails with a message. The measuring tests use both the kit's lobby and a tiny island
 * built here, whose slides can be spoiled one at a time.
 */
#include "assets/bkw_land/bkw_wave_bands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <tuple>

#include "assets/bkw_land/bkw_island_zones.h"
#include "assets/formats/bkw_mesh_ops.h"
#include "tests/kit/bkw_islands.h"

namespace kvl::assets::bkw_island {
namespace {

using Bytes = std::vector<uint8_t>;

// Throws when the member is missing, which fails the running test with its name. The bytes are not
// copied, so the member list must outlive the reference.
const Bytes& Member(const std::vector<BkwWadMember>& members, const std::string& name) {
  const BkwWadMember* found = LobbyMember(members, name);
  if (!found) throw std::runtime_error("no " + name);
  return found->bytes;
}

// The height of 2 lets a test see that y is carried into the quads. Reversing changes the starting
// corner as well as the direction.
std::vector<Vec3> Square(float side, bool clockwise = false) {
  std::vector<Vec3> p = {{0, 2, 0}, {side, 2, 0}, {side, 2, side}, {0, 2, side}};
  if (clockwise) std::reverse(p.begin(), p.end());
  return p;
}

float Length(float x, float z) { return std::hypot(x, z); }

TEST(RippleRing, LaysQuadsAlongEveryEdgeWithMiteredCorners) {
  const std::vector<RippleQuad> quads = RippleRing(Square(100), 10, 30);
  ASSERT_EQ(quads.size(), 12u);  // 100 / 30 rounds to 3 a side
  // Corners 0 and 1 lie on the outline, 2 and 3 on the outer edge, with 3 opposite 0 and 2
  // opposite 1.
  const RippleQuad& q = quads[0];
  EXPECT_NEAR(q.corners[0].x, 0, 1e-5);
  EXPECT_NEAR(q.corners[1].x, 100.0 / 3, 1e-4);
  EXPECT_EQ(q.corners[0].y, 2);
  EXPECT_EQ(q.corners[3].y, 2);
  // The corner's offset points diagonally outward, 10 sqrt 2 long.
  const float ox = q.corners[3].x - q.corners[0].x, oz = q.corners[3].z - q.corners[0].z;
  EXPECT_NEAR(Length(ox, oz), 10 * std::sqrt(2.0), 1e-4);
  EXPECT_LT(ox, 0);
  EXPECT_LT(oz, 0);
  // Along the edge, the offset runs linearly from one corner's to the next.
  EXPECT_NEAR(quads[1].corners[3].z - quads[1].corners[0].z, -10, 1e-4);
  // The x offset goes from -10 at the first corner to 10 at the next, so a third of the way along
  // it is -10 + 20 / 3 = -10 / 3.
  EXPECT_NEAR(quads[1].corners[3].x - quads[1].corners[0].x, -10.0 / 3, 1e-4);
  EXPECT_EQ(q.us, (std::array<float, 4>{0, 1, 1, 0}));
  EXPECT_EQ(q.vs, (std::array<float, 4>{0, 0, 1, 1}));
}

TEST(RippleRing, GivesTheSameStripForAnyWayTheOutlineIsGiven) {
  // Reduces a strip to its set of outer points in thousandths of a unit. Sorting and dropping
  // doubles removes the quad order and the points that neighbouring quads share, so strips begun
  // at different corners can be compared.
  auto outer = [](const std::vector<RippleQuad>& quads) {
    std::vector<std::pair<float, float>> points;
    for (const RippleQuad& q : quads) {
      for (int c : {2, 3}) points.push_back({std::round(q.corners[c].x * 1000), std::round(q.corners[c].z * 1000)});
    }
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    return points;
  };
  std::vector<Vec3> repeated = Square(100);
  repeated.push_back(repeated[0]);
  // The first point now stands twice at the start and once more at the end. Such edges of no
  // length have no direction and must drop out without shifting the quads, hence the exact
  // comparison below.
  repeated.insert(repeated.begin() + 1, repeated[0]);
  const std::vector<RippleQuad> plain = RippleRing(Square(100), 10, 30);
  const std::vector<RippleQuad> again = RippleRing(repeated, 10, 30);
  ASSERT_EQ(again.size(), plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    for (int c = 0; c < 4; ++c) {
      EXPECT_EQ(again[i].corners[c].x, plain[i].corners[c].x);
      EXPECT_EQ(again[i].corners[c].z, plain[i].corners[c].z);
    }
  }
  const std::vector<RippleQuad> clockwise = RippleRing(Square(100, true), 10, 30);
  ASSERT_EQ(clockwise.size(), plain.size());
  EXPECT_EQ(outer(clockwise), outer(plain));
}

TEST(RippleRing, CapsASharpCornerAtTwiceTheWidth) {
  // A long thin triangle: its tip at (200, 0) turns by far more than 120 degrees.
  const std::vector<RippleQuad> quads = RippleRing({{0, 0, -5}, {200, 0, 0}, {0, 0, 5}}, 4, 50);
  // The long sides give 200 / 50 = 4 quads each. The short one, 10 / 50 = 0.2, would round to none
  // but still gets one.
  ASSERT_EQ(quads.size(), 9u);  // 4, 4 and 1 a side
  // The first edge runs to the tip: its last quad's outer end is the tip's offset.
  const RippleQuad& q = quads[3];
  EXPECT_NEAR(q.corners[1].x, 200, 1e-3);
  // An uncapped mitre would reach about 160 here, as the tip's half angle is only about 1 in 40. A
  // turn of 120 degrees gives exactly twice the width, here 8, and sharper ones stay at that.
  EXPECT_NEAR(Length(q.corners[2].x - q.corners[1].x, q.corners[2].z - q.corners[1].z), 8, 1e-3);
  EXPECT_GT(q.corners[2].x, 200);
}

TEST(RippleRing, GivesNothingForADegenerateOutline) {
  EXPECT_TRUE(RippleRing({{0, 0, 0}, {1, 0, 0}}, 1, 1).empty());
  // Three points in a line enclose no area, so the outline has no outside to lay the strip on.
  EXPECT_TRUE(RippleRing({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, 1, 1).empty());
  EXPECT_TRUE(RippleRing(Square(10), 0, 1).empty());
  EXPECT_TRUE(RippleRing(Square(10), 1, 0).empty());
}

// A side of 1024 at a quad length of 1 makes exactly the most quads a band may have, and a quad one
// longer side than that none; a length of a millionth none at once.
TEST(RippleRing, GivesNothingForMoreQuadsThanOneNodeHolds) {
  // Four sides of 1024 make 4096 quads; a side of 1025 would make 4100.
  EXPECT_EQ(RippleRing(Square(1024), 1, 1).size(), kMostRippleQuads);
  EXPECT_TRUE(RippleRing(Square(1025), 1, 1).empty());
  EXPECT_TRUE(RippleRing(Square(100), 1, 1e-6f).empty());
  const Md2Node node = RippleNode(RippleRing(Square(1024), 1, 1), 0, "Ripple");
  // At two faces a quad the fullest band has 8192 faces, which leaves 24576 of the 32768 for uv
  // vertices.
  EXPECT_LE(node.uvVertex.size() + node.faces.size(), 0x8000u);
}

TEST(RippleNode, WindsEveryQuadTheSameWay) {
  const std::vector<RippleQuad> ccw = RippleRing(Square(100), 10, 30);
  const std::vector<RippleQuad> cw = RippleRing(Square(100, true), 10, 30);
  for (const auto* quads : {&ccw, &cw}) {
    const Md2Node node = RippleNode(*quads, 3, "Ripple");
    EXPECT_EQ(node.name, "Ripple");
    ASSERT_EQ(node.faceSets.size(), 1u);
    EXPECT_EQ(node.faceSets[0].texture, 3);
    ASSERT_EQ(node.faces.size(), 24u);
    // The outline is level, so a normal with y near 1 means that the face looks up. A clockwise
    // outline must not turn the faces over.
    for (const Md2Face& face : node.faces) ASSERT_GT(node.normals[face.normal].y, 0.99f);
  }
}

TEST(MeasureRipple, MeasuresTheKitIslandsBand) {
  kit::BkwLobbySpec spec;
  const std::vector<BkwWadMember> lobby = kit::BkwLobbyMembers(spec);
  RippleStyle style;
  std::string error;
  ASSERT_TRUE(MeasureRipple(Member(lobby, "terrain/jun_isle.md2"), Member(lobby, "terrain/jun_islem1.md2"),
                            Member(lobby, "terrain/jun_islem2.md2"), style, error))
      << error;
  EXPECT_NEAR(style.width, spec.waveWidth, 1e-4);
  EXPECT_NEAR(style.length, spec.waveLength, 1e-4);
  EXPECT_EQ(style.textureName, "Ripple01.TGA");
  // Index 0 belongs to the first animation and index 1 to the second. The spec that built the
  // lobby also supplies the expected values.
  EXPECT_EQ(style.endTimes[0], spec.endTime1);
  EXPECT_EQ(style.endTimes[1], spec.endTime2);
  EXPECT_NEAR(style.drifts[0][1], spec.drift1, 1e-6);
  EXPECT_NEAR(style.drifts[1][1], spec.drift2, 1e-6);
  EXPECT_EQ(style.drifts[0][0], 0);
  EXPECT_EQ(style.records[0][20], 0);
  EXPECT_EQ(style.records[0][6] & 1, 1);
  EXPECT_EQ(style.anims[0].animHeaderWords, (std::array<uint32_t, 3>{16, 0, 0}));
}

// An island of one band of quads whose v = 0 corners carry the given u, with slides as given.
struct BandCase {
  float u0, u1;
  bool counts;
};

Bytes BandIsland(float u0, float u1, Md2Model* out = nullptr) {
  Md2Model model;
  Md2Texture band;
  // The refusal test below sets this to 49, which differs only in the bit worth 2, and the island
  // then counts as having no band.
  band.word0 = 51;
  band.frames = {"RIPPLE_b.tga"};
  model.textures = {band};
  NodeBuilder builder;
  for (int i = 0; i < 3; ++i) {
    // Each triangle has a base of 10 at v = 0 and its tip 4 away at v = 1, so a band that is
    // accepted measures length 10 and width 4.
    builder.Triangle({i * 10.0f, 0, 0}, {i * 10.0f + 10, 0, 0}, {i * 10.0f + 5, 0, -4}, u0, 0, u1, 0, 0.5f, 1, 0);
  }
  Md2Node node = builder.Build("isle");
  node.parent = -1;
  model.nodes = {node};
  if (out) *out = model;
  return WriteMd2(model);
}

// Needs one track for each face corner: three triangles make nine.
Bytes BandSlides(const Md2Model& model, const Bytes& mesh, const std::vector<std::vector<UvKey>>& tracks) {
  UvAnim anim;
  UvNodeAnim slide;
  slide.record[6] = 1;
  slide.tracks = tracks;
  anim.nodeAnims = {slide};
  return WriteUvAnim(mesh, "m", anim);
}

TEST(MeasureRipple, CountsFacesWhoseBaseSpansOneTextureWidth) {
  // Only the distance between the two u values matters, not where they start or which is larger:
  // 0.5 to 1.5 passes in both directions, 0 to 0.5 does not.
  for (const BandCase& c : std::vector<BandCase>{{0.5f, 1.5f, true}, {1.5f, 0.5f, true}, {0, 0.5f, false}}) {
    Md2Model model;
    const Bytes mesh = BandIsland(c.u0, c.u1, &model);
    const std::vector<std::vector<UvKey>> moving(9, {{0, 0, 0}, {40, 0, 1}});
    const Bytes slides = BandSlides(model, mesh, moving);
    RippleStyle style;
    std::string error;
    EXPECT_EQ(MeasureRipple(mesh, slides, slides, style, error), c.counts) << c.u0 << " " << error;
    if (c.counts) {
      EXPECT_NEAR(style.width, 4, 1e-5);
      EXPECT_NEAR(style.length, 10, 1e-5);
    } else {
      EXPECT_EQ(error, "the wave band's quads are not mapped 0 to 1");
    }
  }
}

TEST(MeasureRipple, RefusesBandsThatDoNotAllDriftAlike) {
  Md2Model model;
  const Bytes mesh = BandIsland(0, 1, &model);
  const std::vector<std::vector<UvKey>> alike(9, {{0, 0, 0}, {40, 0, 1}});
  std::vector<std::vector<UvKey>> lateEnd = alike;
  // One corner of nine ends at 41 instead of 40, with the same drift.
  lateEnd[4] = {{0, 0, 0}, {41, 0, 1}};
  std::vector<std::vector<UvKey>> farther = alike;
  // Here the end time agrees and only the distance differs, by a hundredth.
  farther[8] = {{0, 0, 0}, {40, 0, 1.01f}};
  std::vector<std::vector<UvKey>> still = alike;
  still[2] = {{0, 0, 0}};
  const std::vector<std::vector<UvKey>> short8(8, {{0, 0, 0}, {40, 0, 1}});
  Md2Model plain = model;
  plain.textures[0].frames = {"wave.tga"};
  Md2Model notBand = model;
  notBand.textures[0].word0 = 49;

  const Bytes good = BandSlides(model, mesh, alike);
  // The faults are put in the first animation in some rows and in the second in others, with the
  // other one good, so both have to be checked.
  const std::vector<std::tuple<Bytes, Bytes, Bytes, std::string>> cases = {
      {mesh, BandSlides(model, mesh, lateEnd), good, "the wave band's corners do not all drift alike"},
      {mesh, good, BandSlides(model, mesh, farther), "the wave band's corners do not all drift alike"},
      {mesh, BandSlides(model, mesh, still), good, "a wave band corner that does not move"},
      {mesh, good, BandSlides(model, mesh, short8), "animation M2 does not move the wave band"},
      {mesh, Bytes(10, 0), good, "animation M1: "},
      {WriteMd2(plain), good, good, "the island has no wave band"},
      {WriteMd2(notBand), good, good, "the island has no wave band"},
  };
  for (const auto& [island, a1, a2, message] : cases) {
    RippleStyle style;
    std::string error;
    EXPECT_FALSE(MeasureRipple(island, a1, a2, style, error)) << message;
    // Only the start is compared, because "animation M1: " is followed by the reader's own
    // message.
    EXPECT_EQ(error.substr(0, message.size()), message);
  }
}

}  // namespace
}  // namespace kvl::assets::bkw_island
