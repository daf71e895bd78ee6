// The shared matrix and vector library: which rows each operation touches, the composition order,
// the sine table's index rule, inversion and the stable sort.
#include "engine/core/maths.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace {

sMatrix Identity() {
  sMatrix m;
  SetMatrixIdentity(&m);
  return m;
}

// Rows 0 to 2 are neither unit length nor at right angles, so a changed element shows up. The
// determinant is -3, which keeps the matrix invertible; row 3 is the translation (5, 6, 7).
sMatrix Sample() {
  sMatrix m = {{1, 2, 3, 0, 4, 5, 6, 0, 7, 8, 10, 0, 5, 6, 7, 1}};
  return m;
}

void ExpectNear(const sMatrix& a, const sMatrix& b, float tolerance = 1e-5f) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a.m[i], b.m[i], tolerance) << "element " << i;
}

TEST(Maths, RotationOrdersConsumeOneAngleForEachAxisLetter) {
  // The table form reads the global sine table, so the table has to be built before any rotation
  // that uses it.
  BuildGeometryTables(4096);
  const float angles[3] = {0.7f, -1.1f, 2.3f};
  struct Case {
    eRotateParams order;
    const char* axes;
  };
  // Angles are taken by position and not by axis: for ZY, Z gets 0.7 and Y gets -1.1, and the
  // third angle is not used.
  const Case cases[] = {{ROTATE_NONE, ""}, {ROTATE_X, "X"}, {ROTATE_ZY, "ZY"}, {ROTATE_YZX, "YZX"}};
  for (const Case& c : cases) {
    sMatrix hi = Sample(), table = Sample(), expected = Sample();
    RotateLMatrixXYZNoTransHi(&hi, c.order, angles);
    RotateLMatrixXYZNoTrans(&table, c.order, angles);
    // The angles go to the letters in turn, each rotation applied after the ones before.
    for (int i = 0; c.axes[i]; ++i) {
      const float co = std::cos(angles[i]), si = std::sin(angles[i]);
      if (c.axes[i] == 'X') XRotateLMatrixNoTrans(&expected, co, si);
      if (c.axes[i] == 'Y') YRotateLMatrixNoTrans(&expected, co, si);
      if (c.axes[i] == 'Z') ZRotateLMatrixNoTrans(&expected, co, si);
    }
    ExpectNear(hi, expected, 1e-5f);
    // The table rounds angles down to steps of 2 pi / 4096.
    ExpectNear(table, expected, 0.03f);
    // The last row must be bit for bit the same, which shows that the translation was not rotated.
    for (int i = 12; i < 16; ++i) EXPECT_EQ(hi.m[i], Sample().m[i]) << c.axes;
  }
}

TEST(Maths, TableIndexTruncatesTowardZeroThenMasks) {
  BuildGeometryTables(4096);
  EXPECT_EQ(gGeometryTable.count, 4096u);
  EXPECT_EQ(gGeometryTable.mask, 4095u);
  EXPECT_EQ(gGeometryTable.entries[0], 0.0f);
  EXPECT_NEAR(gGeometryTable.entries[1024], 1.0f, 1e-6f);
  struct Case {
    float angle;
    uint32_t index;
  };
  // One radian is about 651.9 steps. -0.01 gives -6.5, truncates to -6 and masks to 4090, while
  // -0.001 truncates to 0. 1e30 saturates at the largest int, whose low 12 bits are 4095, and not
  // a number gives 0.
  const Case cases[] = {{-0.001f, 0}, {0.0f, 0}, {-0.01f, 4090}, {1.5707964f, 1024}, {NAN, 0}, {1e30f, 4095}};
  for (const Case& c : cases) EXPECT_EQ(GeometryTableIndex(c.angle), c.index) << c.angle;
}

TEST(Maths, RotationsWithAndWithoutTheTranslationRow) {
  sMatrix whole = Sample(), noTrans = Sample();
  // The arguments are the cosine and the sine, so (0, 1) is an exact quarter turn. The translation
  // (5, 6, 7) becomes (5, -7, 6) here and stays as it was in the other form.
  XRotateLMatrix(&whole, 0, 1);
  XRotateLMatrixNoTrans(&noTrans, 0, 1);
  // About X by 90 degrees: y' = -z, z' = y.
  EXPECT_FLOAT_EQ(whole.m[13], -7);
  EXPECT_FLOAT_EQ(whole.m[14], 6);
  EXPECT_FLOAT_EQ(noTrans.m[13], 6);
  EXPECT_FLOAT_EQ(noTrans.m[14], 7);
  for (int i = 0; i < 12; ++i) EXPECT_FLOAT_EQ(whole.m[i], noTrans.m[i]);
}

TEST(Maths, IdentityWithoutTranslationKeepsRowThree) {
  sMatrix m = Sample();
  // Element 15 starts at 9 and has to end as 1, because expected takes it from the identity. Only
  // elements 12 to 14 survive the reset.
  m.m[15] = 9;
  SetLMatrixIdentityNoTrans(&m);
  sMatrix expected = Identity();
  expected.m[12] = 5;
  expected.m[13] = 6;
  expected.m[14] = 7;
  ExpectNear(m, expected, 0);
}

TEST(Maths, CombiningAppliesTheFirstTransformFirst) {
  sMatrix a = Identity(), b = Identity();
  a.m[12] = 1;  // translation by (1, 0, 0)
  ZRotateLMatrix(&b, 0, 1);
  // Both inputs are copied before the first combine overwrites a, so the two forms work on the
  // same matrices and must agree exactly.
  sMatrix second = a;
  sMatrix bCopy = b;
  // The translation is applied first and then turned by b, so (1, 0, 0) becomes (0, 1, 0). In the
  // opposite order it would have stayed (1, 0, 0).
  CombineMatricesNoWDest1st(&a, &b);
  EXPECT_NEAR(a.m[12], 0, 1e-7);
  EXPECT_NEAR(a.m[13], 1, 1e-7);
  EXPECT_NEAR(a.m[14], 0, 1e-7);
  CombineMatricesNoWDest2nd(&second, &bCopy);
  ExpectNear(bCopy, a, 0);
  // The rotation-only form keeps the second matrix's translation.
  sMatrix t = Identity();
  t.m[12] = 3;
  sMatrix r = Identity();
  ZRotateLMatrix(&r, 0, 1);
  CombineMatricesNoWNoTransDest2nd(&r, &t);
  EXPECT_FLOAT_EQ(t.m[12], 3);
  EXPECT_NEAR(t.m[1], 1, 1e-7);
}

TEST(Maths, VectorsThroughTheMatrix) {
  const sMatrix m = Sample();
  s3DPoint p{1, 1, 1}, q{1, 1, 1};
  // Points are row vectors, so each result sums a column: x is 1 + 4 + 7 + 5 = 17 with the
  // translation and 12 without it.
  VectorThroughLMatrixNoW(&m, &p);
  VectorThroughLMatrixNoWNoTrans(&m, &q);
  EXPECT_FLOAT_EQ(p.x, 17);
  EXPECT_FLOAT_EQ(p.y, 21);
  EXPECT_FLOAT_EQ(p.z, 26);
  EXPECT_FLOAT_EQ(q.x, 12);
  EXPECT_FLOAT_EQ(q.z, 19);
}

TEST(Maths, YAngleSwitchesFormulaOnlyAboveNineTenths) {
  struct Case {
    float m9;
    float expected;
  };
  // m0 = 1, m2 = -1 give atan2(1, 1); m8 = 0, m10 = 1 give 0.
  const Case cases[] = {{0.9f, 0.0f}, {-0.9f, 0.0f}, {0.9001f, 0.7853982f}, {-0.95f, 0.7853982f}};
  for (const Case& c : cases) {
    sMatrix m = Identity();
    m.m[2] = -1;
    m.m[9] = c.m9;
    EXPECT_NEAR(GetLMatrixRotationAroundYAxis(&m), c.expected, 1e-6f) << c.m9;
  }
  const s3DPoint p{1, 0, 1};
  // The reference and pointer overloads must agree. Equal x and z give an eighth of a turn.
  EXPECT_FLOAT_EQ(GetVectorRotationAroundYAxisFromZ(p), GetVectorRotationAroundYAxisFromZ(&p));
  EXPECT_NEAR(GetVectorRotationAroundYAxisFromZ(p), 0.7853982f, 1e-6f);
}

TEST(Maths, InversionInPlaceUndoesTheMatrix) {
  sMatrix m = Sample();
  ZRotateLMatrix(&m, 0.6f, 0.8f);
  sMatrix inverse = m;
  // Source and destination are the same matrix, so the inversion must not read elements it has
  // already overwritten.
  InvertMatrix(&inverse, &inverse);
  sMatrix product = m;
  // An affine product is enough: both are affine.
  CombineMatricesNoWDest1st(&product, &inverse);
  sMatrix expected = Identity();
  for (int i = 0; i < 16; ++i) {
    // The fourth column is left out of the comparison; the other twelve elements must match the
    // identity.
    if (i % 4 == 3) continue;
    EXPECT_NEAR(product.m[i], expected.m[i], 1e-4f) << i;
  }
  s3DPoint a{1, 2, 3}, b{4, 6, 3};
  EXPECT_FLOAT_EQ(DistanceBetweenPoints(&a, &b), 5);
}

TEST(Maths, ScalingSetsRowLengths) {
  sMatrix m = Sample();
  // This sets row lengths and does not multiply them: row 0 starts as (1, 2, 3), about 3.74 long,
  // and ends with length 2.
  SetLMatrixScaleNoTrans(&m, 2.0f, 3.0f, 0.5f);
  const float lengths[3] = {2, 3, 0.5f};
  for (int r = 0; r < 3; ++r)
    EXPECT_NEAR(std::sqrt(m.m[4 * r] * m.m[4 * r] + m.m[4 * r + 1] * m.m[4 * r + 1] + m.m[4 * r + 2] * m.m[4 * r + 2]),
                lengths[r], 1e-5f);
  sMatrix s = Identity();
  ScaleLMatrixNoTrans(&s, 2, 3, 4);
  EXPECT_EQ(s.m[0], 2);
  EXPECT_EQ(s.m[5], 3);
  EXPECT_EQ(s.m[10], 4);
}

TEST(Maths, OrientationsFromVectorsAndAngles) {
  // Forward along x with the up hint along y: right = up x forward, up = forward x right.
  sMatrix m = Sample();
  const s3DPoint forward{2, 0, 0};
  m.m[4] = 0;
  m.m[5] = 3;
  m.m[6] = 0;
  SetLMatrixXZOrientation(&m, &forward);
  // Up (0, 3, 0) cross forward (2, 0, 0) is (0, 0, -6), made unit length as (0, 0, -1). Forward
  // cross that is (0, 2, 0). So right is a unit vector, while up and forward both have the forward
  // vector's length.
  const float rows[3][3] = {{0, 0, -1}, {0, 2, 0}, {2, 0, 0}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(m.m[4 * r + c], rows[r][c], 1e-6f) << r << c;
  EXPECT_EQ(m.m[12], 5);

  sMatrix hi = Sample(), expected = Identity();
  // The old rotation is replaced, not added to: the result is an X turn by the first angle
  // followed by a Y turn by the second, starting from the identity. The translation stays.
  SetLMatrixOrientationHi(&hi, 0.4f, -0.9f);
  XRotateLMatrixNoTrans(&expected, std::cos(0.4f), std::sin(0.4f));
  YRotateLMatrixNoTrans(&expected, std::cos(-0.9f), std::sin(-0.9f));
  for (int i = 0; i < 11; ++i) {
    if (i % 4 == 3) continue;
    EXPECT_NEAR(hi.m[i], expected.m[i], 1e-6f) << i;
  }
  EXPECT_EQ(hi.m[13], 6);

  sMatrix o = Sample();
  const s3DPoint row1{9, 8, 7};
  // A null row pointer leaves that row as it was, so rows 0 and 2 keep the sample's values and
  // only row 1 is replaced.
  SetLMatrixOrientation(&o, nullptr, &row1, nullptr);
  EXPECT_EQ(o.m[0], 1);
  EXPECT_EQ(o.m[4], 9);
  EXPECT_EQ(o.m[6], 7);
  EXPECT_EQ(o.m[10], 10);
}

TEST(Maths, FloatSortIsStable) {
  struct Record {
    int id;
    float key;
  };
  Record records[] = {{0, 3}, {1, 1}, {2, 3}, {3, 2}, {4, -1}};
  void* src[5];
  void* dst[5];
  for (int i = 0; i < 5; ++i) src[i] = &records[i];
  // The key is read at a byte offset inside each record, and dst receives the pointers in
  // ascending key order. Records 0 and 2 share key 3 and must keep their source order.
  FloatSortByArray(5, src, dst, 0, offsetof(Record, key));
  const int order[5] = {4, 1, 3, 0, 2};
  for (int i = 0; i < 5; ++i) EXPECT_EQ(static_cast<Record*>(dst[i])->id, order[i]) << i;
}

}  // namespace
