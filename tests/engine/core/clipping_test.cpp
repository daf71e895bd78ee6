// Clipping against the six planes: clip codes, the new vertex on a plane, the three polygon forms
// and the bounding-box test.
#include "engine/core/clipping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "engine/core/matrix.h"

namespace {

constexpr int kSize = sizeof(SFVF_TLCTEX);  // one (u, v) pair: 32 bytes

// The texture pair repeats x and z, so an interpolated coordinate can be predicted from the
// positions alone.
SFVF_TLCTEX V(float x, float y, float z, float w, uint32_t diffuse = 0xFF0000FF, uint32_t fog = 0x11223300) {
  SFVF_TLCTEX v{};
  v.x = x;
  v.y = y;
  v.z = z;
  v.w = w;
  v.diffuse = diffuse;
  v.fog = fog;
  v.uv[0][0] = x;
  v.uv[0][1] = z;
  return v;
}

class Clipping : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(Clipping_Init(), 1);
    ASSERT_EQ(Matrix_Init(), 1);
  }
  void TearDown() override {
    Matrix_Close();
    EXPECT_EQ(Clipping_Close(), 1);
    // A second close returns 0, which shows that the first one really released the instance.
    EXPECT_EQ(Clipping_Close(), 0);
  }
};

TEST(ClipCodes, OnePlaneABit) {
  struct Case {
    float x, y, z, w;
    uint8_t code;
  };
  // Inside means -w <= x, y <= w and z from 0 to w. A z of -0.0 already counts as in front, while
  // the +0 that clipping writes is inside, so the sign matters and not just the value. With w =
  // -1, x = 0 is both below -w = 1 and above w = -1, so opposite planes are set together; z = -0.5
  // is above -1 and sets CLIP_BACK, z = -1.5 does not.
  const Case cases[] = {
      {0, 0, 0.5f, 1, 0},
      {1, -1, 1, 1, 0},  // on the planes is inside
      {0, 0, -0.0f, 1, CLIP_FRONT},
      {0, 0, -0.1f, 1, CLIP_FRONT},
      {0, 0, 1.1f, 1, CLIP_BACK},
      {-1.1f, 0, 0.5f, 1, CLIP_LEFT},
      {1.1f, 0, 0.5f, 1, CLIP_RIGHT},
      {0, -1.1f, 0.5f, 1, CLIP_TOP},
      {0, 1.1f, 0.5f, 1, CLIP_BOTTOM},
      {2, 2, 2, 1, CLIP_BACK | CLIP_RIGHT | CLIP_BOTTOM},
      // Behind the eye: the same predicates against |w|.
      {0, 0, -0.5f, -1, CLIP_FRONT | CLIP_BACK | CLIP_LEFT | CLIP_RIGHT | CLIP_TOP | CLIP_BOTTOM},
      {0, 0, -1.5f, -1, CLIP_FRONT | CLIP_LEFT | CLIP_RIGHT | CLIP_TOP | CLIP_BOTTOM},
      {0, 0, NAN, -1, CLIP_BACK | CLIP_LEFT | CLIP_RIGHT | CLIP_TOP | CLIP_BOTTOM},
  };
  for (const Case& c : cases)
    EXPECT_EQ(ClipCode(c.x, c.y, c.z, c.w), c.code) << c.x << " " << c.y << " " << c.z << " " << c.w;

  CClipping clipping;
  const SFVF_TLCTEX v[3] = {V(0, 0, 0.5f, 1), V(2, 0, 0.5f, 1), V(2, 0, -1, 1)};
  uint8_t codes[3], result[2];
  // result[0] is the AND of the vertex codes and result[1] the OR. Here 0, RIGHT and RIGHT | FRONT
  // give 0 and RIGHT | FRONT: no single plane excludes all three vertices, but two planes need
  // clipping.
  clipping.CPP_TestData(result, nullptr, codes, v, 3, kSize, 0xFF);
  EXPECT_EQ(codes[2], CLIP_RIGHT | CLIP_FRONT);
  EXPECT_EQ(result[0], 0);
  EXPECT_EQ(result[1], CLIP_RIGHT | CLIP_FRONT);
  // Without the inside vertex the AND is CLIP_RIGHT, meaning that everything lies beyond one plane
  // and can be rejected whole.
  clipping.CPP_TestData(result, nullptr, codes, v + 1, 2, kSize, CLIP_RIGHT);
  EXPECT_EQ(result[0], CLIP_RIGHT);
}

TEST(ClipVertex, ColourAndFogOfTheNewVertex) {
  // Half way to the front plane: t = 0.9999 x 0.5.
  const SFVF_TLCTEX in = V(0, 0, 1, 1, 0x80402010, 0xAABBCC00), out = V(0, 0, -1, 1, 0x80402010, 0x112233FF);
  SFVF_TLCTEX r{};
  // The outside vertex is passed before the inside one, and the fraction runs from the inside
  // vertex.
  VertexClip_Front(&r, &out, &in, kSize);
  // Interpolation alone would leave z = 1 - 2 x 0.49995 = 0.0001, so z is set exactly onto the
  // plane. The texture coordinate below does keep that small remainder.
  EXPECT_EQ(r.z, 0);
  EXPECT_EQ(r.diffuse, 0x80402010u);
  // Only the low fog byte is interpolated, here from 0 towards 255; the upper three bytes come
  // from the inside vertex.
  EXPECT_EQ(r.fog & 0xFFFFFF00u, 0xAABBCC00u);
  EXPECT_NEAR(static_cast<int>(r.fog & 0xFF), 127, 1);
  EXPECT_NEAR(gClipFraction, 0.49995f, 1e-6f);
  EXPECT_NEAR(r.uv[0][1], 1 - 2 * 0.49995f, 1e-6f);

  const SFVF_TLCTEX a = V(0.5f, 0, 0.5f, 1, 0x000000FF), b = V(2, 0, 0.5f, 1, 0xFF000000);
  VertexClip_Right(&r, &b, &a, kSize);
  EXPECT_EQ(r.x, r.w);
  // t = 0.9999 / 3 gives the colour fraction 84 of 256.
  EXPECT_EQ(r.diffuse >> 24, 255u * 84 / 256);
  // The other end has weight 256 - 84 = 172, and 255 x 172 / 256 cuts down to 171.
  EXPECT_EQ(r.diffuse & 0xFF, 171u);
  // The weight runs from 0 to 256 inclusive, so both ends return their colour exactly, with no
  // rounding loss.
  EXPECT_EQ(InterpolateColour(0x00000000, 0xFFFFFFFF, 256), 0xFFFFFFFFu);
  EXPECT_EQ(InterpolateColour(0x12345678, 0x9ABCDEF0, 0), 0x12345678u);
}

TEST_F(Clipping, ArrayFormCopiesOrCutsThePolygon) {
  SFVF_TLCTEX in[8], out[8];
  const SFVF_TLCTEX tri[3] = {V(0, 0, 0.5f, 1), V(0.5f, 0, 0.5f, 1), V(0, 0.5f, 0.5f, 1)};
  // Works on a copy, so that the comparison below is against vertices the call was not given.
  std::memcpy(in, tri, sizeof tri);
  int count = 3;
  // With no plane to cut, the polygon is still copied to the output, so a caller can read the
  // result from there in either case.
  EXPECT_EQ(gei_Clipping->ClipPoly(0, out, in, count, kSize), 1);
  EXPECT_EQ(count, 3);
  EXPECT_EQ(std::memcmp(out, tri, sizeof tri), 0);

  // One vertex past the near plane: a quadrilateral, every vertex inside afterwards.
  const SFVF_TLCTEX cut[3] = {V(0, 0, 0.5f, 1), V(0.5f, 0, -0.5f, 1), V(0, 0.5f, 0.5f, 1)};
  std::memcpy(in, cut, sizeof cut);
  count = 3;
  EXPECT_EQ(gei_Clipping->ClipPoly(CLIP_FRONT, out, in, count, kSize), 1);
  // The two inside vertices stay, and each of the two edges to the outside one adds a vertex on
  // the plane: 2 + 2 = 4.
  EXPECT_EQ(count, 4);
  for (int i = 0; i < count; ++i) EXPECT_EQ(ClipCode(out[i].x, out[i].y, out[i].z, out[i].w), 0) << i;

  // Two planes: the result still ends in the output array.
  const SFVF_TLCTEX two[3] = {V(0, 0, 0.5f, 1), V(3, 0, 0.5f, 1), V(0, 0, -3, 1)};
  std::memcpy(in, two, sizeof two);
  count = 3;
  EXPECT_EQ(gei_Clipping->ClipPoly(CLIP_FRONT | CLIP_RIGHT, out, in, count, kSize), 1);
  EXPECT_GE(count, 3);
  for (int i = 0; i < count; ++i) EXPECT_EQ(ClipCode(out[i].x, out[i].y, out[i].z, out[i].w), 0) << i;

  const SFVF_TLCTEX behind[3] = {V(0, 0, -0.5f, 1), V(0.5f, 0, -0.5f, 1), V(0, 0.5f, -0.5f, 1)};
  std::memcpy(in, behind, sizeof behind);
  count = 3;
  // Nothing is left of a polygon wholly behind the plane, and 0 tells the caller to skip it.
  EXPECT_EQ(gei_Clipping->ClipPoly(CLIP_FRONT, out, in, count, kSize), 0);
}

TEST_F(Clipping, TriangleFormWritesAFanOrRemovesTheTriangle) {
  struct Case {
    SFVF_TLCTEX tri[3];
    int endShift;  // the new end relative to the old one
    int added;     // vertices appended
  };
  // One vertex outside leaves a quadrilateral, so two triangles and three more indices; two
  // outside leave a single triangle, so the end stays put. Both cut two edges and append two
  // vertices. With all three outside, the triangle's own three indices are taken back.
  const Case cases[] = {
      {{V(0, 0, 0.5f, 1), V(0.5f, 0, 0.5f, 1), V(0, 0.5f, 0.5f, 1)}, 0, 0},
      {{V(0, 0, 0.5f, 1), V(0.5f, 0, -0.5f, 1), V(0, 0.5f, 0.5f, 1)}, 3, 2},
      {{V(0, 0, 0.5f, 1), V(0.5f, 0, -0.5f, 1), V(0, 0.5f, -0.5f, 1)}, 0, 2},
      {{V(0, 0, -0.5f, 1), V(0.5f, 0, -0.5f, 1), V(0, 0.5f, -0.5f, 1)}, -3, 0},
  };
  for (const Case& c : cases) {
    SFVF_TLCTEX vertices[16];
    std::memcpy(vertices, c.tri, sizeof c.tri);
    int vertexCount = 3;
    // The call is given only the end of the list and treats the last three indices as its
    // triangle. The sevens before them are a marker for writes that reach too far back.
    uint16_t indices[16] = {7, 7, 7, 0, 1, 2};
    uint16_t* end = indices + 6;
    uint16_t* newEnd = gei_Clipping->ClipPoly(CLIP_FRONT, end, vertices, vertexCount, kSize);
    EXPECT_EQ(newEnd - end, c.endShift);
    EXPECT_EQ(vertexCount, 3 + c.added);
    EXPECT_EQ(indices[0], 7);  // the triangle before is untouched
    if (c.endShift == 3) {
      // Fan (v0, v1, v2), (v0, v2, v3) over the clipped polygon.
      EXPECT_EQ(indices[3], indices[6]);
      EXPECT_EQ(indices[5], indices[7]);
    }
    // Checks the vertices through the rewritten indices, since the outside originals remain in the
    // array unused. For a removed triangle newEnd equals indices + 3 and the loop does not run.
    for (uint16_t* i = indices + 3; i < newEnd; ++i) {
      const SFVF_TLCTEX& v = vertices[*i];
      EXPECT_EQ(ClipCode(v.x, v.y, v.z, v.w), 0);
    }
  }
}

TEST_F(Clipping, BoundingBoxes) {
  CMatrix projection;
  projection.Projection(0.1f, 1000, 90);
  struct Case {
    sAlignedBox box;
    uint32_t result;
    bool nearestNegative;
  };
  // 0 means wholly outside, CLIP_VISIBLE alone wholly inside, and added plane bits name the planes
  // the box crosses. The third box reaches behind the eye, where w is negative and a corner fails
  // opposite side planes at once, so all four sides are set; its far depth of 10 is well short of
  // 1000, so CLIP_BACK is not.
  const Case cases[] = {
      {{{-1, -1, 5}, {1, 1, 10}}, CLIP_VISIBLE, false},
      {{{-1, -1, -10}, {1, 1, -5}}, 0, true},
      {{{-1, -1, -1}, {1, 1, 10}}, CLIP_VISIBLE | CLIP_FRONT | CLIP_LEFT | CLIP_RIGHT | CLIP_TOP | CLIP_BOTTOM, true},
      {{{100, -1, 5}, {110, 1, 10}}, 0, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gei_Clipping->CheckBoundingBox(c.box, projection), c.result) << c.box.minimum.x;
    // The last box follows one with a negative depth and still expects 0, so the value must be set
    // afresh by each call, even for a rejected box.
    if (c.nearestNegative)
      EXPECT_LT(gei_Clipping->mNearestDepth, 0);
    else
      EXPECT_EQ(gei_Clipping->mNearestDepth, 0);
  }
}

}  // namespace
