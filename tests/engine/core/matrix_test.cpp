// The view transform and projection: the projection's elements, the two-segment depth mapping,
// the math unit's transform kinds and the per-view preprocessing.
#include "engine/core/matrix.h"

#include <gtest/gtest.h>

#include <cmath>

#include "engine/core/clipping.h"
#include "engine/core/display.h"
#include "engine/core/system.h"

namespace {

// The tests change global display settings such as the no-perspective flag and the fixed depth.
// The fixture therefore copies the whole display record before Matrix_Init and restores it after
// Matrix_Close, so no test sees another's settings.
class Projection : public testing::Test {
 protected:
  void SetUp() override {
    saved = gei_Display;
    ASSERT_EQ(Matrix_Init(), 1);
  }
  void TearDown() override {
    Matrix_Close();
    gei_Display = saved;
  }
  // Window depth of a camera-space point straight ahead at distance d.
  float WindowDepth(float d) {
    float in[3] = {0, 0, d};
    SFVF_TLCTEX v{};
    gei_MathUnit->Transform(&gei_ProjectionMatrix, &v, in, sizeof v, sizeof in, 1, 0);
    gei_MathUnit->Project(&v, sizeof v, 1, 0);
    // Projecting leaves w undivided, so the division happens here; the result is then moved from
    // the range -1 to 1 into 0 to 1.
    return (v.z / v.w + 1) / 2;
  }
  CDisplay saved;
};

TEST_F(Projection, ElementsOfTheStartUpProjection) {
  // Elements 10 and 14 place the near plane at z = 0, since 0.1 x 0.7071775 - 0.07071775 = 0. At
  // distance 1000 both z and w come to about 707.107, so z / w is 1.
  gei_ProjectionMatrix.Projection(0.1f, 1000, 90);
  const float* m = gei_ProjectionMatrix.m;
  EXPECT_NEAR(m[0], 0.7071068f, 1e-6f);
  EXPECT_NEAR(m[5], 0.7071068f, 1e-6f);
  EXPECT_NEAR(m[10], 0.7071775f, 1e-6f);
  EXPECT_NEAR(m[14], -0.07071775f, 1e-7f);
  EXPECT_NEAR(m[11], 0.7071068f, 1e-6f);
  EXPECT_EQ(m[15], 0);
  // Without perspective, w no longer depends on distance: element 11 becomes 0 and element 15
  // becomes 1. The pointer m still sees the matrix because it is rebuilt in place.
  gei_Display.md_Flags |= DISPLAY__NOPERSPECTIVE;
  gei_ProjectionMatrix.Projection(0.1f, 1000, 90);
  EXPECT_EQ(m[11], 0);
  EXPECT_EQ(m[15], 1);
}

TEST_F(Projection, DepthRisesInTwoSegments) {
  gei_ProjectionMatrix.Projection(0.1f, 1000, 90);
  gei_ProjectionMatrix.AdjustProjection(1000);
  EXPECT_NEAR(WindowDepth(2), 0.1459f, 5e-4f);
  EXPECT_NEAR(WindowDepth(1000), 1.0f, 1e-4f);
  // The split, about 4.24 away, is where the first tenth of the depth range ends.
  EXPECT_NEAR(WindowDepth(4.2426f), 0.2f, 1e-3f);
  float last = -1;
  // Steps of seven percent cross the split, and depth must rise strictly at each one; a fall or a
  // flat stretch where the segments meet would break depth ordering.
  for (float d = 0.2f; d < 1000; d *= 1.07f) {
    const float depth = WindowDepth(d);
    EXPECT_GT(depth, last) << d;
    last = depth;
  }
}

TEST_F(Projection, FixedAndFlatKinds) {
  gei_Display.md_FixedDepth = 0.999f;
  SFVF_TLCTEX v[2] = {};
  v[0] = {1, 2, 3, 4, 0, 0, {{0, 0}}};
  v[1] = {1, 2, 300, 5, 0, 0, {{0, 0}}};
  // Kind 1 ignores the incoming z and derives it from w, so that the window depth equals the fixed
  // one: w = 4 needs z = 0.998 x 4 = 3.992. It also flips the sign of y.
  gei_MathUnit->Project(v, sizeof v[0], 2, 1);
  for (const SFVF_TLCTEX& p : v) EXPECT_NEAR((p.z / p.w + 1) / 2, 0.999f, 1e-6f);
  EXPECT_EQ(v[0].y, -2);
  SFVF_TLCTEX flat{0, 0, 5, 1, 0, 0, {{0, 0}}};
  gei_MathUnit->Project(&flat, sizeof flat, 1, 2);
  EXPECT_FLOAT_EQ(flat.z, 2 * (5 * 0.1f) - 1);
}

TEST_F(Projection, TransformKinds) {
  CMatrix r;
  r.RotateY(0.5f);
  r.m[12] = 10;
  // The fourth component is 2 so that kinds which read w can be told from those that do not. Kind
  // 3 only rotates, kind 4 undoes that rotation, kind 2 adds the translation once, kind 1 adds it
  // w times, and kind 0 ignores the input w.
  const float in[4] = {1, 2, 3, 2};
  float out[4] = {}, back[4] = {};
  r.TransformVertex(out, in, 3);
  r.TransformVertex(back, out, 4);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(back[i], in[i], 1e-6f);
  r.TransformVertex(out, in, 2);
  float affine[3];
  r.TransformVertex(affine, in, 3);
  EXPECT_FLOAT_EQ(out[0], affine[0] + 10);
  r.TransformVertex(out, in, 1);
  EXPECT_FLOAT_EQ(out[0], affine[0] + 20);  // w = 2 scales the translation
  r.TransformVertex(out, in, 0);
  EXPECT_FLOAT_EQ(out[3], 1);
  EXPECT_DEATH(r.TransformVertex(out, in, 5), "");
}

TEST_F(Projection, PositionSetsAndArraysAgree) {
  CMatrix m;
  m.RotateZ(0.3f);
  m.m[13] = 4;
  sVertexPosnSet sets[2] = {};
  // Each set holds four vertices as separate x, y and z lanes, so vertex 6 is lane 2 of the second
  // set.
  for (int i = 0; i < 8; ++i) {
    sets[i / 4].x[i % 4] = static_cast<float>(i);
    sets[i / 4].y[i % 4] = 1;
    sets[i / 4].z[i % 4] = -static_cast<float>(i);
  }
  float fromSets[3][4], fromArray[4];
  // Starts at vertex 5, in the middle of a set, and transforms three vertices; row 1 of the output
  // is therefore vertex 6, the point (6, 1, -6).
  gei_MathUnit->Transform(&m, fromSets, sets, sizeof fromSets[0], 5, 3);
  const float point[3] = {6, 1, -6};
  gei_MathUnit->Transform(&m, fromArray, point, 16, 12, 1, 0);
  for (int c = 0; c < 4; ++c) EXPECT_FLOAT_EQ(fromSets[1][c], fromArray[c]);
}

TEST_F(Projection, PreprocessLooksStraightDownWithoutDividingByZero) {
  gei_ProjectionMatrix.Projection(0.1f, 1000, 90);
  // Forward (row 2) along -y: the camera looks straight down.
  CMatrix view;
  SetMatrixIdentity(&view);
  view.m[5] = 0;
  view.m[6] = 1;
  view.m[9] = -1;
  view.m[10] = 0;
  view.m[13] = 50;
  gei_ViewMatrix->Load(view);
  // The final matrix and the 2D view direction are derived from the loaded view, so this has to
  // run again after each Load. Here the forward vector has no horizontal part, and the direction
  // must be 0, not the result of dividing by a zero length.
  ASSERT_EQ(PreprocessMatrices(), 1);
  EXPECT_EQ(gViewDir2D[0][0], 0);
  EXPECT_EQ(gViewDir2D[0][1], 0);
  // A point below the camera lands in front of it.
  const float below[3] = {0, 40, 0};
  float clip[4];
  gei_MathUnit->Transform(gei_FinalMatrix, clip, below, 16, 12, 1, 0);
  EXPECT_GT(clip[3], 0);

  // An ordinary view: final = inverse view . projection . screen.
  CMatrix turned;
  turned.RotateY(0.4f);
  turned.m[12] = 3;
  gei_ViewMatrix->Load(turned);
  PreprocessMatrices();
  CMatrix inverse = turned, step, expected;
  // The view matrix places the camera in the world, so its inverse takes world points into camera
  // space before the projection is applied.
  inverse.Inverse();
  gei_MathUnit->MultMatrix(&inverse, &gei_ProjectionMatrix, &step);
  gei_MathUnit->MultMatrix(&step, &gScreenMatrix, &expected);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(gei_FinalMatrix->m[i], expected.m[i], 1e-6f) << i;
  EXPECT_NEAR(std::hypot(gViewDir2D[0][0], gViewDir2D[0][1]), 1, 1e-6f);
  EXPECT_EQ(gViewAngle, 0);
}

}  // namespace
