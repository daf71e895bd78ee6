/*
 * Tests the widening of a lobby's sea: planning rings, solving a 3 x 3 system, growing one flat
 * node outward, and rewriting the mesh file together with its texture-slide file. The tests climb
 * from plan to file: SeaRingPlan gives radii and corner counts, ExtendSeaNode tests recompute the
 * expected sizes from that plan, and ExtendLobbySea tests read the written bytes back. Fan and
 * Circle build inputs by hand, while the kit supplies a disc of radius 1000 with eight border
 * corners. The refusal tests for nodes and whole files also check that the data handed in for
 * writing stays as it was.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <tuple>

#include "assets/bkw_land/bkw_lobby_sea.h"
#include "assets/bkw_land/bkw_sea_node.h"
#include "assets/formats/bkw_mesh_ops.h"
#include "assets/formats/bkw_uv_anim.h"
#include "tests/kit/bkw_islands.h"

namespace kvl::assets::bkw_island {
namespace {

using Bytes = std::vector<uint8_t>;

// Reads two bytes, low byte first. There is no bounds check, so at + 1 must lie inside b. The
// result is 32 bits wide so that U32 can shift it left by 16 without losing bits.
uint32_t U16(const Bytes& b, size_t at) { return b[at] | (uint32_t{b[at + 1]} << 8); }
uint32_t U32(const Bytes& b, size_t at) { return U16(b, at) | (U16(b, at + 2) << 16); }

// A fan of triangles round (0, 0): the border runs through the corners in the order given.
Md2Node Fan(const std::vector<Vec3>& corners, bool facingUp = true, Vec3 centre = {0, 0, 0}) {
  // Makes one triangle per border side. facingUp holds for corners listed with growing angle from
  // x towards z: at 0 and 45 degrees the order centre, q, p gives an upward face. A clockwise list
  // turns the same flag into downward faces.
  NodeBuilder builder;
  for (size_t i = 0; i < corners.size(); ++i) {
    const Vec3& p = corners[i];
    // The modulo joins the last corner back to the first, which closes the border into one loop.
    const Vec3& q = corners[(i + 1) % corners.size()];
    // One texture repeat spans 200 units along x, and likewise along z for v. All corners thus lie
    // on one texture plane with slope 1/200, which is what the node code must recover.
    auto u = [](const Vec3& v) { return v.x / 200; };
    auto v = [](const Vec3& v) { return v.z / 200; };
    if (facingUp) {
      builder.Triangle(centre, q, p, u(centre), v(centre), u(q), v(q), u(p), v(p), 0);
    } else {
      builder.Triangle(centre, p, q, u(centre), v(centre), u(p), v(p), u(q), v(q), 0);
    }
  }
  return builder.Build("sea");
}

std::vector<Vec3> Circle(int corners, float radius, bool clockwise = false, float y = 0) {
  std::vector<Vec3> out;
  for (int i = 0; i < corners; ++i) {
    // The factor is multiplied by M_PI before the division, so no integer division cuts the angle.
    // With 8 corners, corner 2 lies at z = radius, or at z = -radius when clockwise; corner 0 is
    // at x = radius either way.
    const double a = (clockwise ? -2 : 2) * M_PI * i / corners;
    out.push_back({static_cast<float>(std::cos(a) * radius), y, static_cast<float>(std::sin(a) * radius)});
  }
  return out;
}

TEST(SeaRingPlan, DoublesTheCornersAtMostOncePerRing) {
  // The plan starts from a border of 8 corners at radius 1000 and steps outward by 117.3. The
  // expected counts agree with 140 as the longest side: 64 corners at 1351.9 give sides of about
  // 133, but at 1469.2 they would be about 144, so that ring has 128.
  const std::vector<SeaRing> rings = SeaRingPlan(1000, 8, 4000, 117.3f, 140);
  ASSERT_EQ(rings.size(), 26u);
  const std::vector<std::pair<float, int>> first = {{1117.3f, 16}, {1234.6f, 32}, {1351.9f, 64}, {1469.2f, 128},
                                                    {1586.5f, 128}};
  for (size_t i = 0; i < first.size(); ++i) {
    EXPECT_NEAR(rings[i].radius, first[i].first, 0.01) << i;
    EXPECT_EQ(rings[i].corners, first[i].second) << i;
  }
  // The last ring is the first one to reach 4000: 1000 + 26 * 117.3 = 4049.8, while the ring
  // before it stands at 3932.5.
  EXPECT_NEAR(rings.back().radius, 4049.8, 0.05);
  EXPECT_EQ(rings.back().corners, 256);
  EXPECT_LT(rings[rings.size() - 2].radius, 4000);

  // Nothing to plan.
  EXPECT_TRUE(SeaRingPlan(1000, 2, 4000, 117.3f, 140).empty());
  // The radius is already reached here, and in the next case a step of 0 would never reach it.
  // Both must give an empty plan.
  EXPECT_TRUE(SeaRingPlan(4000, 8, 4000, 117.3f, 140).empty());
  EXPECT_TRUE(SeaRingPlan(1000, 8, 4000, 0, 140).empty());
}

TEST(Solve3, PivotsAndRefusesASingularMatrix) {
  // The first pivot is 0, so elimination works only if rows are swapped first.
  double m[3][3] = {{0, 2, 1}, {1, 1, 1}, {2, 1, 0}};
  double rhs[3] = {7, 6, 4};  // x = 1, y = 2, z = 3
  double x[3];
  ASSERT_TRUE(Solve3(m, rhs, x));
  EXPECT_NEAR(x[0], 1, 1e-12);
  EXPECT_NEAR(x[1], 2, 1e-12);
  EXPECT_NEAR(x[2], 3, 1e-12);
  // Row 1 is twice row 0. The right-hand side doubles in the same way, so the equations do not
  // contradict each other and the refusal has to come from the matrix itself.
  double flat[3][3] = {{1, 2, 3}, {2, 4, 6}, {1, 1, 1}};
  double r2[3] = {1, 2, 3};
  EXPECT_FALSE(Solve3(flat, r2, x));
}

TEST(ExtendSeaNode, GrowsTheDiscRingByRingOnItsOwnTexturePlane) {
  Md2Node node = kit::BkwSeaModel(1000).nodes[0];
  const Md2Node before = node;
  // The old UV-vertex count is also the index of the first new one, which the call reports through
  // first.
  const size_t n = node.uvVertex.size();
  UvPlane plane;
  uint32_t first = 0;
  std::string error;
  ASSERT_TRUE(ExtendSeaNode(node, 4000, plane, first, error)) << error;
  EXPECT_EQ(first, n);
  EXPECT_NEAR(plane.ux, 1 / 200.0, 1e-9);
  EXPECT_NEAR(plane.vz, 1 / 200.0, 1e-9);

  const std::vector<SeaRing> rings = SeaRingPlan(1000, 8, 4000, 117.3f, 140);
  // Starts from the disc's eight border corners and recounts what the plan must add. The first
  // ring doubles 8 to 16 and adds 3 * 8 = 24 faces; the fifth keeps 128 and adds 2 * 128 = 256.
  size_t uvs = 0, faces = 0, previous = 8;
  for (const SeaRing& ring : rings) {
    uvs += ring.corners;
    faces += (ring.corners == int(2 * previous) ? 3 : 2) * previous;  // per old side: 3 when doubled, else 2
    previous = ring.corners;
  }
  EXPECT_EQ(node.uvVertex.size(), n + uvs);
  EXPECT_EQ(node.faces.size(), before.faces.size() + faces);
  // The node holds one normal per UV-vertex plus one per face, so each new ring adds to both
  // groups.
  EXPECT_EQ(node.normals.size(), n + uvs + before.faces.size() + faces);
  ASSERT_EQ(node.faceSets.size(), 1u);
  EXPECT_EQ(node.faceSets[0].faceCount, node.faces.size());
  // lastUv is the index of the last UV-vertex, not a count, hence the minus one.
  EXPECT_EQ(node.faceSets[0].lastUv, node.uvVertex.size() - 1);
  EXPECT_NEAR(node.box[3], 4049.8, 0.1);
  EXPECT_NEAR(node.box[0], -4049.8, 0.1);

  // The old part is kept; the new water continues the plane, every face facing up like the old.
  for (size_t j = 0; j < n; ++j) EXPECT_EQ(node.us[j], before.us[j]);
  for (size_t j = n; j < node.uvVertex.size(); ++j) {
    const Vec3& p = node.vertices[node.uvVertex[j]];
    ASSERT_NEAR(node.us[j], p.x / 200, 1e-3);
    ASSERT_NEAR(node.vs[j], p.z / 200, 1e-3);
    ASSERT_EQ(node.normals[j].y, 1);
  }
  for (size_t f = before.faces.size(); f < node.faces.size(); ++f) {
    const Md2Face& face = node.faces[f];
    const Vec3 a = node.vertices[node.uvVertex[face.uv[0]]], b = node.vertices[node.uvVertex[face.uv[1]]],
               c = node.vertices[node.uvVertex[face.uv[2]]];
    // This is the y part of (b - a) x (c - a), twice the triangle's signed area seen from above.
    // The float coordinates are widened before subtracting, so the sign does not suffer from float
    // rounding.
    const double w = (double(b.z) - a.z) * (double(c.x) - a.x) - (double(b.x) - a.x) * (double(c.z) - a.z);
    ASSERT_GT(w, 0) << f;  // the kit's sea winds this way
    ASSERT_EQ(node.normals[face.normal].y, 1);
  }
  // The file still holds it.
  Md2Model model;
  // The grown node goes through the writer and the reader, to show that its larger counts and
  // indices survive the file format.
  model.nodes.push_back(node);
  model.textures.resize(1);
  model.textures[0].frames = {"sea01.tga"};
  Md2Model back;
  ASSERT_TRUE(ReadMd2(WriteMd2(model), back, error, false)) << error;
  EXPECT_EQ(back.nodes[0].faces.size(), node.faces.size());
}

TEST(ExtendSeaNode, KeepsANodeThatAlreadyReachesTheRadius) {
  Md2Node node = kit::BkwSeaModel(1000).nodes[0];
  const Md2Node before = node;
  // The box is cleared so that the check below proves it is worked out anew even when no ring is
  // added.
  node.box = {0, 0, 0, 0, 0, 0};
  UvPlane plane;
  uint32_t first = 0;
  std::string error;
  ASSERT_TRUE(ExtendSeaNode(node, 900, plane, first, error)) << error;
  // With nothing added, first equals the old UV-vertex count, so the range of new corners is
  // empty.
  EXPECT_EQ(first, before.uvVertex.size());
  EXPECT_EQ(node.faces.size(), before.faces.size());
  EXPECT_NEAR(node.box[3], 1000, 0.01);
}

TEST(ExtendSeaNode, RunsNewCornersTowardsGrowingAnglesFromAClockwiseEdge) {
  Md2Node node = Fan(Circle(8, 1000, true));
  UvPlane plane;
  uint32_t first = 0;
  std::string error;
  ASSERT_TRUE(ExtendSeaNode(node, 1200, plane, first, error)) << error;
  // The first ring: 16 corners, each a sixteenth of a turn further round than the one before.
  ASSERT_GE(node.uvVertex.size(), first + 16);
  for (uint32_t j = first; j + 1 < first + 16; ++j) {
    const Vec3 a = node.vertices[node.uvVertex[j]], b = node.vertices[node.uvVertex[j + 1]];
    double step = std::atan2(b.z, b.x) - std::atan2(a.z, a.x);
    // atan2 jumps from pi to -pi once per turn. Adding a full turn there keeps the step at pi / 8;
    // a ring that ran the other way would give 15/8 pi and fail.
    if (step < 0) step += 2 * M_PI;
    EXPECT_NEAR(step, M_PI / 8, 1e-4) << j;
  }
}

TEST(ExtendSeaNode, GivesAFaceDownSeaDownwardFaceNormals) {
  Md2Node node = Fan(Circle(8, 1000), false);
  ASSERT_LT(node.normals[node.faces[0].normal].y, 0);
  const size_t oldFaces = node.faces.size(), n = node.uvVertex.size();
  UvPlane plane;
  uint32_t first = 0;
  std::string error;
  ASSERT_TRUE(ExtendSeaNode(node, 1200, plane, first, error)) << error;
  // Normals of UV-vertices come before those of faces, so the first new one sits at index n. It
  // points up even on a downward sea; the downward direction shows in the face normals alone.
  EXPECT_EQ(node.normals[n].y, 1);
  for (size_t f = oldFaces; f < node.faces.size(); ++f) ASSERT_EQ(node.normals[node.faces[f].normal].y, -1);
  // The old faces' normals moved with the inserted UV-vertex normals.
  for (size_t f = 0; f < oldFaces; ++f) EXPECT_LT(node.normals[node.faces[f].normal].y, 0);
}

TEST(ExtendSeaNode, RefusesWhatIsNoFlatLoopRoundItsCentre) {
  // A ring-shaped sea: quads between an inner and an outer circle.
  NodeBuilder ring;
  // Both circles are borders of this mesh, so following its open edges gives two loops.
  const std::vector<Vec3> inner = Circle(8, 100), outer = Circle(8, 1000);
  for (size_t i = 0; i < 8; ++i) {
    const size_t j = (i + 1) % 8;
    ring.Quad(inner[i], inner[j], outer[j], outer[i], 0, 0, 0, 0, 0, 0, 0, 0, 0);
  }
  // Two triangles that share one corner.
  NodeBuilder touching;
  // The shared corner at the origin has four border sides meeting in it, so the way round the edge
  // is not unique there.
  touching.Triangle({0, 0, 0}, {10, 0, 10}, {10, 0, -10}, 0, 0, 0, 0, 0, 0, 0);
  touching.Triangle({0, 0, 0}, {-10, 0, -10}, {-10, 0, 10}, 0, 0, 0, 0, 0, 0, 0);
  std::vector<Vec3> raised = Circle(8, 1000);
  raised[3].y = 0.5f;
  std::vector<Vec3> away = Circle(8, 100);
  // The border is still a proper circle, but it lies round x = 5000 and leaves the node's own
  // origin outside.
  for (Vec3& p : away) p.x += 5000;
  Md2Node wrongUv = Fan(Circle(8, 1000));
  // A single shifted corner is enough: no plane can then match all the texture coordinates.
  wrongUv.us[4] += 0.5f;
  Md2Node mini;
  mini.name = "sea";
  mini.mini = true;
  Md2Node splitSet = Fan(Circle(8, 1000));
  splitSet.faceSets.push_back(splitSet.faceSets[0]);
  splitSet.faceSets[0].faceCount = 4;
  splitSet.faceSets[0].lastUv = 11;
  splitSet.faceSets[1].firstFace = 4;
  splitSet.faceSets[1].faceCount = 2;  // the last set stops short of the last face

  const std::vector<std::pair<Md2Node, std::string>> cases = {
      {mini, "node sea has no geometry to extend"},
      {ring.Build("sea"), "node sea: its edge is more than one loop"},
      {touching.Build("sea"), "node sea: its edge is not one loop"},
      {Fan(away, true, {5000, 0, 0}), "node sea: its edge does not go round its centre"},
      {Fan(raised), "node sea: its edge is not level"},
      {wrongUv, "node sea: its texture is not mapped flat (miss 0."},
      // So small that the fit's sums vanish below the pivot limit.
      {Fan(Circle(8, 1e-7f)), "node sea: its texture is not mapped flat (miss 0.000000)"},
      {splitSet, "node sea: its last face set does not end the node"},
  };
  for (const auto& [input, message] : cases) {
    // ExtendSeaNode changes the node it is given, so each case works on a copy and the input stays
    // available for comparison.
    Md2Node node = input;
    UvPlane plane;
    uint32_t first = 0;
    std::string error;
    EXPECT_FALSE(ExtendSeaNode(node, 2000, plane, first, error)) << message;
    // Only the start is compared, because the message for a bad texture fit goes on with the
    // measured miss.
    EXPECT_EQ(error.substr(0, message.size()), message);
    EXPECT_EQ(node.vertices.size(), input.vertices.size());
  }
}

TEST(ExtendSeaNode, HoldsNoMoreNormalsThanAFaceCanName) {
  // Find the radius at which the widened node would first need more than 32767 normals while its
  // UV-vertices and faces still fit 16 bits.
  const Md2Node disc = kit::BkwSeaModel(1000).nodes[0];
  // Repeats the count from the growth test: the disc's own normals, one per new UV-vertex and one
  // per new face.
  auto normalsFor = [&](float radius) {
    size_t uvs = 0, faces = 0, previous = 8;
    for (const SeaRing& ring : SeaRingPlan(1000, 8, radius, 117.3f, 140)) {
      uvs += ring.corners;
      faces += (ring.corners == int(2 * previous) ? 3 : 2) * previous;
      previous = ring.corners;
    }
    return disc.normals.size() + uvs + faces;
  };
  // 1100 lies just short of the first ring at 1117.3. Each further 117.3 therefore adds exactly
  // one ring, and the loop stops at the last radius that still fits.
  float radius = 1100;
  while (normalsFor(radius + 117.3f) <= 32767) radius += 117.3f;
  ASSERT_LE(normalsFor(radius), 32767u);
  ASSERT_GT(normalsFor(radius + 117.3f), 32767u);
  // The total stays below 65535, so UV-vertices and faces each do too, and the refusal below can
  // be put down to the normals.
  ASSERT_LT(normalsFor(radius + 117.3f), 65535u);

  Md2Node fits = disc, over = disc;
  UvPlane plane;
  uint32_t first = 0;
  std::string error;
  EXPECT_TRUE(ExtendSeaNode(fits, radius, plane, first, error)) << error;
  EXPECT_FALSE(ExtendSeaNode(over, radius + 117.3f, plane, first, error));
  EXPECT_EQ(error, "node sea: too many corners for one node");
  EXPECT_EQ(over.faces.size(), disc.faces.size());
}

// A sea node placed absurdly far off asks for a radius no node can reach: refused at once, not
// after planning its rings one step at a time.
TEST(ExtendSeaNode, RefusesAFarRadiusBeforePlanningItsRings) {
  const Md2Node disc = kit::BkwSeaModel(1000).nodes[0];
  // At 117.3 per ring, 1e12 would mean about 8.5 billion rings, and an infinite radius would have
  // no last ring at all.
  for (const float radius : {1e12f, std::numeric_limits<float>::max(), std::numeric_limits<float>::infinity()}) {
    Md2Node node = disc;
    UvPlane plane;
    uint32_t first = 0;
    std::string error;
    EXPECT_FALSE(ExtendSeaNode(node, radius, plane, first, error)) << radius;
    EXPECT_EQ(error, "node sea: too many corners for one node");
    EXPECT_EQ(node.faces.size(), disc.faces.size());
  }
}

TEST(LobbySeaRadius, ReachesPastTheFarthestIslandCorner) {
  // hypot(400, 450) is about 602.1, which with 3150 gives the 3752.1 checked next.
  EXPECT_NEAR(LobbySeaRadius(500, 550), std::hypot(400.0, 450.0) + 3150, 0.01);
  EXPECT_NEAR(LobbySeaRadius(500, 550), 3752.1, 0.05);
}

// ---- The lobby's sea

Bytes SlidesWith(const Md2Model& model, const std::function<void(UvNodeAnim&)>& edit) {
  // Loads the kit's slides, lets the caller change the first node's tracks and writes them back
  // over the given model. The read is checked with EXPECT because ASSERT cannot be used in a
  // function that returns a value.
  UvAnim anim;
  std::string error;
  EXPECT_TRUE(ReadUvAnim(kit::BkwSeaSlides(1000), anim, error));
  edit(anim.nodeAnims[0]);
  return WriteUvAnim(WriteMd2(model), "basem1", anim);
}

TEST(ExtendLobbySea, WidensTheSeaAndContinuesItsSlides) {
  const Bytes base = kit::BkwSeaMesh(1000, 2);
  const Bytes slides = kit::BkwSeaSlides(1000);
  Bytes newBase, newSlides;
  std::string error;
  ASSERT_TRUE(ExtendLobbySea(base, slides, newBase, newSlides, error)) << error;

  Md2Model model;
  ASSERT_TRUE(ReadMd2(newBase, model, error, true)) << error;
  // The lobby's height grid comes along, marked for the engine: the lobby takes its terrain from the
  // widened sea.
  EXPECT_NE(model.flags & kMd2HeightFieldFlag, 0u);
  // The record's last two words are where its arrays lie in the file, which the writer sets.
  const Bytes grid = kit::BkwSeaModel(1000).heightField;
  ASSERT_EQ(model.heightField.size(), grid.size());
  EXPECT_TRUE(std::equal(grid.begin(), grid.begin() + 40, model.heightField.begin()));
  EXPECT_TRUE(std::equal(grid.begin() + 48, grid.end(), model.heightField.begin() + 48));
  const Md2Node& sea = model.nodes[0];
  // The old sea has 24 UV-vertices, three for each of its eight triangles; more than that means
  // rings were added.
  EXPECT_GT(sea.uvVertex.size(), 24u);
  EXPECT_NEAR(model.box[3], LobbySeaRadius(0, 0), 117.3);
  EXPECT_GE(model.box[3], LobbySeaRadius(0, 0));

  UvAnim anim;
  ASSERT_TRUE(ReadUvAnim(newSlides, anim, error)) << error;
  EXPECT_FALSE(anim.more);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(newSlides.data() + 24)), "basem1");
  ASSERT_EQ(anim.nodeAnims.size(), 1u);
  ASSERT_EQ(anim.nodeAnims[0].tracks.size(), sea.uvVertex.size());
  // Begins at the first new corner and samples every 97th. Each must start at its own mesh u and
  // move by 0.25 up to time 100.
  for (size_t c = 24; c < sea.uvVertex.size(); c += 97) {
    const std::vector<UvKey>& track = anim.nodeAnims[0].tracks[c];
    ASSERT_EQ(track.size(), 2u);
    EXPECT_EQ(track[0].u, sea.us[c]);
    EXPECT_EQ(track[1].time, 100);
    EXPECT_NEAR(track[1].u - track[0].u, 0.25, 1e-5);
  }

  // The embedded records close the file, 4-byte aligned, described by the header.
  Bytes records, carried;
  uint16_t count = 0, carriedCount = 0;
  ASSERT_TRUE(ReadEmbeddedRecords(base, records, count, error));
  ASSERT_TRUE(ReadEmbeddedRecords(newBase, carried, carriedCount, error)) << error;
  EXPECT_EQ(count, 2);
  EXPECT_EQ(carriedCount, 2);
  EXPECT_EQ(carried, records);
  EXPECT_EQ(U32(newBase, 124) % 4, 0u);
  // Header word 124 holds the offset of the records. Two records of 20 bytes each make 40, and
  // they must end exactly at the end of the file.
  EXPECT_EQ(U32(newBase, 124) + 40, newBase.size());
  EXPECT_EQ(U32(newBase, 44), newBase.size() - 4);
  // The animation's header names no records: it holds none.
  EXPECT_EQ(U16(newSlides, 72), 0u);

  // Without records none are written.
  ASSERT_TRUE(ExtendLobbySea(kit::BkwSeaMesh(1000, 0), slides, newBase, newSlides, error)) << error;
  EXPECT_EQ(U16(newBase, 72), 0u);
}

TEST(ExtendLobbySea, WidensATurnedAndMovedSea) {
  Md2Model model = kit::BkwSeaModel(1000);
  // Turning first and moving second leaves the sea's centre at (500, 550), the place passed to
  // LobbySeaRadius below.
  model.nodes[0].matrix = Multiply(RotationY(0.7f), Translation(500, 0, 550));
  Bytes newBase, newSlides;
  std::string error;
  ASSERT_TRUE(ExtendLobbySea(WriteMd2(model), kit::BkwSeaSlides(1000), newBase, newSlides, error)) << error;
  Md2Model back;
  ASSERT_TRUE(ReadMd2(newBase, back, error, false));
  // The node's own frame reaches the radius seen from its place in the lobby.
  EXPECT_GE(back.nodes[0].box[3], LobbySeaRadius(500, 550));
  // The last ring may overshoot the radius by at most one step of 117.3; the extra 0.1 allows for
  // rounding.
  EXPECT_LT(back.nodes[0].box[3], LobbySeaRadius(500, 550) + 117.4);
}

TEST(ExtendLobbySea, RefusesWithOneMessageAndWritesNothing) {
  const Md2Model sea = kit::BkwSeaModel(1000);
  Md2Model scaled = sea;
  scaled.nodes[0].matrix[0] = 1.5f;
  Md2Model tilted = sea;
  // A pure turn about x: 0.8 squared plus 0.6 squared is 1, so the lengths stay the same and the
  // refusal is for the tilt, not for scale.
  tilted.nodes[0].matrix = {1, 0, 0, 0, 0, 0.8f, 0.6f, 0, 0, -0.6f, 0.8f, 0, 0, 0, 0, 1};
  Md2Model faceless = sea;
  faceless.nodes[0] = Md2Node();
  faceless.nodes[0].name = "empty";
  // The first node can be widened and the second cannot, so the whole call must fail rather than
  // write a half-widened mesh.
  Md2Model secondUnlevel = sea;
  std::vector<Vec3> raised = Circle(8, 500);
  raised[2].y = 3;
  Md2Node second = Fan(raised);
  second.name = "bay";
  second.parent = 0;
  second.faceSets[0].texture = 0;
  secondUnlevel.nodes.push_back(second);
  Md2Model unmarked = sea;
  unmarked.flags &= ~kMd2HeightFieldFlag;
  Bytes pointing = kit::BkwSeaMesh(1000, 1);
  // Sets a byte at offset 12 of the first record, which makes that record refer to data elsewhere
  // in the file.
  pointing[U32(pointing, 124) + 12] = 1;
  const Bytes base = kit::BkwSeaMesh(1000, 0);

  const std::vector<std::tuple<Bytes, Bytes, std::string>> cases = {
      {Bytes(100, 0), kit::BkwSeaSlides(1000), "Base.MD2: "},
      {kit::BkwSeaMesh(1000, 0, "Sea01.TGA", false), kit::BkwSeaSlides(1000),
       "Base.MD2 has no height grid for the lobby's terrain"},
      {WriteMd2(unmarked), kit::BkwSeaSlides(1000),
       "Base.MD2's height grid is not marked as a height field (header flag 0x2)"},
      {pointing, kit::BkwSeaSlides(1000), "Base.MD2: an embedded record points to more data"},
      {base, Bytes(100, 0), "Basem1.MD2: "},
      {base, kit::BkwGateSlides({0, 0, 0}, {1, 1, 1}, "x"), "Basem1.MD2: node sea has 36 tracks for 24 corners"},
      {WriteMd2(scaled), kit::BkwSeaSlides(1000), "Base.MD2 node sea is tilted or scaled"},
      {WriteMd2(tilted), kit::BkwSeaSlides(1000), "Base.MD2 node sea is tilted or scaled"},
      {WriteMd2(faceless), kit::BkwSeaSlides(1000), "Base.MD2 has no sea to extend"},
      {WriteMd2(secondUnlevel), kit::BkwSeaSlides(1000), "Base.MD2 node bay: its edge is not level"},
      {base, SlidesWith(sea, [](UvNodeAnim& a) { a.tracks.clear(); }),
       "Basem1.MD2: node sea has 0 tracks for 24 corners"},
      {base, SlidesWith(sea, [](UvNodeAnim& a) {
         for (auto& track : a.tracks) {
           // All keys move by the same amount, so the slide between them is unchanged; what no
           // longer agrees is the first key and the corner's u in the mesh.
           for (UvKey& key : track) key.u += 0.011f;
         }
       }),
       "Basem1.MD2: node sea's corners slide differently"},
      {base, SlidesWith(sea, [](UvNodeAnim& a) { a.tracks[5][1].v += 0.01f; }),
       "Basem1.MD2: node sea's corners slide differently"},
  };
  for (const auto& [b, s, message] : cases) {
    // The outputs start with marker bytes, so a refused call that cleared or filled them would
    // show.
    Bytes newBase = {1}, newSlides = {2};
    std::string error;
    EXPECT_FALSE(ExtendLobbySea(b, s, newBase, newSlides, error)) << message;
    EXPECT_EQ(error.substr(0, message.size()), message);
    EXPECT_EQ(newBase, Bytes{1});
    EXPECT_EQ(newSlides, Bytes{2});
  }
}

TEST(EmbeddedRecords, ReadOnlyWhatFitsAndPointsNowhere) {
  Bytes records;
  // Starts at 7 so that the later check for 0 proves the call sets the count itself when a mesh
  // has no records.
  uint16_t count = 7;
  std::string error;
  EXPECT_FALSE(ReadEmbeddedRecords(Bytes(183, 0), records, count, error));
  EXPECT_EQ(error, "too short for a mesh");
  Bytes mesh = kit::BkwSeaMesh(1000, 3);
  // The records lie at the very end of the file, so dropping one byte cuts into the last of them.
  Bytes cut(mesh.begin(), mesh.end() - 1);
  EXPECT_FALSE(ReadEmbeddedRecords(cut, records, count, error));
  EXPECT_EQ(error, "its embedded records run past its end");
  ASSERT_TRUE(ReadEmbeddedRecords(kit::BkwSeaMesh(1000, 0), records, count, error));
  EXPECT_EQ(count, 0);
  EXPECT_TRUE(records.empty());

  // Appending to an odd-sized file pads it first.
  Bytes odd = kit::BkwSeaMesh(1000, 0);
  odd.push_back(0x55);
  const Bytes three(60, 0x11);
  AppendEmbeddedRecords(odd, three, 3);
  EXPECT_EQ(U16(odd, 72), 3u);
  EXPECT_EQ(U32(odd, 124) % 4, 0u);
  EXPECT_EQ(U32(odd, 124) + 60, odd.size());
  EXPECT_EQ(U32(odd, 44), odd.size() - 4);
  const size_t before = odd.size();
  // A count of 0 must leave the file alone, even though record bytes are passed in.
  AppendEmbeddedRecords(odd, three, 0);
  EXPECT_EQ(odd.size(), before);
}

}  // namespace
}  // namespace kvl::assets::bkw_island
