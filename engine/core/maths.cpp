/*
 * Implements the row-vector matrix library: rotation, scaling, products, angle extraction,
 * inversion and a pointer sort. The rotation functions share the RotateRows helpers, and the
 * products run AffineProduct into a local buffer before StoreAffine overwrites an operand.
 * RotateLMatrixXYZNoTrans reads its sines from gGeometryTable, so BuildGeometryTables has to run
 * first, while the Hi variants compute them directly. InvertMatrix factors a copy with LUDecomp
 * and then solves for one column at a time with LUBackSubst.
 */
#include "engine/core/maths.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

sGeometryTable gGeometryTable = {};

const char* const kRotateOrders[16] = {"",   "X",   "Y",   "Z",   "XY",  "YX",  "YZ",  "ZY",
                                       "XZ", "ZX",  "XYZ", "XZY", "YXZ", "YZX", "ZXY", "ZYX"};

namespace {

constexpr float kTwoPi = 6.2831855f;
constexpr float kHalfPi = 1.5707964f;

// Truncation toward zero as the processor does it for the table, but saturating instead of wrapping.
int32_t TruncSaturate(float v) {
  if (std::isnan(v)) return 0;
  if (v >= 2147483648.0f) return std::numeric_limits<int32_t>::max();
  if (v < -2147483648.0f) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(v);
}

float& At(sMatrix* m, int r, int c) { return m->m[4 * r + c]; }
float At(const sMatrix* m, int r, int c) { return m->m[4 * r + c]; }

// Multiplies the rows on the right by a rotation, so it acts after whatever the matrix already
// does. Four rows turn the translation as well, three leave it alone. Both old values are read
// before either is written. With c = 0 and s = 1, the row (0, 1, 0) becomes (0, 0, 1).
void RotateRowsX(sMatrix* m, int rows, float c, float s) {
  for (int r = 0; r < rows; ++r) {
    const float y = At(m, r, 1), z = At(m, r, 2);
    At(m, r, 1) = c * y - s * z;
    At(m, r, 2) = s * y + c * z;
  }
}

void RotateRowsY(sMatrix* m, int rows, float c, float s) {
  for (int r = 0; r < rows; ++r) {
    const float x = At(m, r, 0), z = At(m, r, 2);
    At(m, r, 0) = c * x + s * z;
    At(m, r, 2) = -s * x + c * z;
  }
}

void RotateRowsZ(sMatrix* m, int rows, float c, float s) {
  for (int r = 0; r < rows; ++r) {
    const float x = At(m, r, 0), y = At(m, r, 1);
    At(m, r, 0) = c * x - s * y;
    At(m, r, 1) = s * x + c * y;
  }
}

// Applies the letters of the order string from left to right and takes the angles in that same
// sequence, not in fixed X, Y, Z slots: ROTATE_YX uses angles[0] for Y and angles[1] for X. An
// order outside 0 to 15 leaves the matrix unchanged.
template <typename SinCos>
void RotateByOrder(sMatrix* m, eRotateParams order, const float* angles, SinCos sincos) {
  const int index = static_cast<int>(order);
  if (index < 0 || index > 15) return;
  for (const char* p = kRotateOrders[index]; *p; ++p) {
    if (*p != 'X' && *p != 'Y' && *p != 'Z') continue;
    float c = 0, s = 0;
    sincos(*angles++, c, s);
    if (*p == 'X') RotateRowsX(m, 3, c, s);
    if (*p == 'Y') RotateRowsY(m, 3, c, s);
    if (*p == 'Z') RotateRowsZ(m, 3, c, s);
  }
}

// Gives the row the length factor while keeping its direction: (3, 4, 0) with factor 2 becomes
// (1.2, 1.6, 0). The row must not be zero, since 0 / 0 would fill it with NaN.
void NormaliseRow(sMatrix* m, int r, float factor) {
  const double x = At(m, r, 0), y = At(m, r, 1), z = At(m, r, 2);
  const float length = static_cast<float>(std::sqrt(x * x + y * y + z * z));
  for (int c = 0; c < 3; ++c) At(m, r, c) = At(m, r, c) / length * factor;
}

// The affine product a . b (column 3 neither read nor written).
void AffineProduct(const sMatrix* a, const sMatrix* b, float out[12], bool translation) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 3; ++c) {
      float v = At(a, r, 0) * At(b, 0, c) + At(a, r, 1) * At(b, 1, c) + At(a, r, 2) * At(b, 2, c);
      // Row 3 is a point, so b's translation is added to it. Without translation it is simply b's
      // own row 3.
      if (r == 3) v = translation ? v + At(b, 3, c) : At(b, 3, c);
      out[3 * r + c] = v;
    }
  }
}

void StoreAffine(sMatrix* m, const float in[12], int rows) {
  for (int r = 0; r < rows; ++r)
    for (int c = 0; c < 3; ++c) At(m, r, c) = in[3 * r + c];
}

float KeyOf(void* record, int offset) {
  // Copying the bytes avoids any alignment demand on the offset.
  float key;
  std::memcpy(&key, static_cast<const char*>(record) + offset, sizeof key);
  return key;
}

// Both arrays hold the same records; the sorted run ends in b.
void SplitMerge(void** a, void** b, int n, int offset) {
  // A single record is already in place, because both arrays start out equal.
  if (n < 2) return;
  const int half = n / 2;
  // The arrays trade roles at each level, so the sorted halves land in a and are merged into b
  // without copying back. Keys 5, 3 stay as they are in a and reach b as 3, 5.
  SplitMerge(b, a, half, offset);
  SplitMerge(b + half, a + half, n - half, offset);
  int i = 0, j = half;
  for (int k = 0; k < n; ++k) {
    // On equal keys the left record wins, which keeps the sort stable.
    if (i < half && (j >= n || KeyOf(a[i], offset) <= KeyOf(a[j], offset)))
      b[k] = a[i++];
    else
      b[k] = a[j++];
  }
}

}  // namespace

// Fills one full turn of sines; a count of 4 gives about 0, 1, 0, -1. A rejected count leaves the
// previous table in use. Before the first build, mask and scale are 0, so lookups return entry 0,
// which is 0 for sine and cosine alike.
void BuildGeometryTables(uint32_t count) {
  // The table has room for 4096 entries and indexes by mask, so only powers of two up to that fit.
  if (count == 0 || count > kGeometryTableRoom || (count & (count - 1)) != 0) return;
  gGeometryTable.count = count;
  gGeometryTable.mask = count - 1;
  gGeometryTable.scale = static_cast<float>(count) / kTwoPi;
  for (uint32_t i = 0; i < count; ++i) {
    const float angle = static_cast<float>(i) / static_cast<float>(count) * kTwoPi;
    gGeometryTable.entries[i] = static_cast<float>(std::sin(static_cast<double>(angle)));
  }
}

uint32_t GeometryTableIndex(float angle) {
  // The mask also wraps negative angles: with 4096 entries a product of -1.5 truncates to -1 and
  // becomes index 4095.
  return static_cast<uint32_t>(TruncSaturate(angle * gGeometryTable.scale)) & gGeometryTable.mask;
}

void SetMatrixIdentity(sMatrix* m) {
  std::memset(m, 0, sizeof *m);
  m->m[0] = m->m[5] = m->m[10] = m->m[15] = 1;
}

// Resets the three axes and the whole of column 3 but keeps the translation in elements 12 to 14.
void SetLMatrixIdentityNoTrans(sMatrix* m) {
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 4; ++c) At(m, r, c) = r == c ? 1.0f : 0.0f;
  m->m[15] = 1;
}

void SetLMatrixOrientation(sMatrix* m, const s3DPoint* row0, const s3DPoint* row1, const s3DPoint* row2) {
  const s3DPoint* rows[3] = {row0, row1, row2};
  for (int r = 0; r < 3; ++r) {
    // A null pointer keeps that row as it was.
    if (!rows[r]) continue;
    At(m, r, 0) = rows[r]->x;
    At(m, r, 1) = rows[r]->y;
    At(m, r, 2) = rows[r]->z;
  }
}

// Equals an identity turned about X by a and then about Y by b, written out as one product. Row 3
// and column 3 stay untouched.
void SetLMatrixOrientationHi(sMatrix* m, float a, float b) {
  const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
  const float rows[3][3] = {{cb, 0, -sb}, {sa * sb, ca, sa * cb}, {ca * sb, -sa, ca * cb}};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) At(m, r, c) = rows[r][c];
}

// Rebuilds the axes around a new forward row f, using the old row 1 as the up hint. Row 0 is up x
// f, normalised, and row 1 is then f x row 0, which makes it perpendicular to both. f should have
// unit length, as it is stored unscaled, and must not be parallel to the old up, or row 0 would
// have zero length. Up (0, 1, 0) and f (0, 0, 1) give the identity axes.
void SetLMatrixXZOrientation(sMatrix* m, const s3DPoint* f) {
  const float ux = At(m, 1, 0), uy = At(m, 1, 1), uz = At(m, 1, 2);
  At(m, 2, 0) = f->x;
  At(m, 2, 1) = f->y;
  At(m, 2, 2) = f->z;
  At(m, 0, 0) = uy * f->z - uz * f->y;
  At(m, 0, 1) = uz * f->x - ux * f->z;
  At(m, 0, 2) = ux * f->y - uy * f->x;
  NormaliseRow(m, 0, 1.0f);
  const float rx = At(m, 0, 0), ry = At(m, 0, 1), rz = At(m, 0, 2);
  At(m, 1, 0) = f->y * rz - f->z * ry;
  At(m, 1, 1) = f->z * rx - f->x * rz;
  At(m, 1, 2) = f->x * ry - f->y * rx;
}

void XRotateLMatrix(sMatrix* m, float c, float s) { RotateRowsX(m, 4, c, s); }
void YRotateLMatrix(sMatrix* m, float c, float s) { RotateRowsY(m, 4, c, s); }
void ZRotateLMatrix(sMatrix* m, float c, float s) { RotateRowsZ(m, 4, c, s); }
void XRotateLMatrixNoTrans(sMatrix* m, float c, float s) { RotateRowsX(m, 3, c, s); }
void YRotateLMatrixNoTrans(sMatrix* m, float c, float s) { RotateRowsY(m, 3, c, s); }
void ZRotateLMatrixNoTrans(sMatrix* m, float c, float s) { RotateRowsZ(m, 3, c, s); }

void RotateLMatrixXYZNoTrans(sMatrix* m, eRotateParams order, const float* angles) {
  RotateByOrder(m, order, angles, [](float a, float& c, float& s) {
    s = gGeometryTable.entries[GeometryTableIndex(a)];
    // The cosine is the sine a quarter turn ahead, so one table serves both.
    c = gGeometryTable.entries[GeometryTableIndex(a + kHalfPi)];
  });
}

void RotateLMatrixXYZNoTransHi(sMatrix* m, eRotateParams order, const float* angles) {
  RotateByOrder(m, order, angles, [](float a, float& c, float& s) {
    s = std::sin(a);
    c = std::cos(a);
  });
}

void ScaleLMatrixNoTrans(sMatrix* m, const s3DPoint* f) { ScaleLMatrixNoTrans(m, f->x, f->y, f->z); }

// Scales whole axis rows, so the scaling acts before the rotation the matrix holds. The
// translation is kept.
void ScaleLMatrixNoTrans(sMatrix* m, float sx, float sy, float sz) {
  const float f[3] = {sx, sy, sz};
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) At(m, r, c) *= f[r];
}

// Replaces the present scale instead of multiplying it: the axes end up with exactly these
// lengths, within rounding.
void SetLMatrixScaleNoTrans(sMatrix* m, const float& sx, const float& sy, const float& sz) {
  NormaliseRow(m, 0, sx);
  NormaliseRow(m, 1, sy);
  NormaliseRow(m, 2, sz);
}

// The product a . b sends a row vector through a first and then b. This one overwrites a, the next
// two overwrite b.
void CombineMatricesNoWDest1st(sMatrix* a, const sMatrix* b) {
  float out[12];
  AffineProduct(a, b, out, true);
  StoreAffine(a, out, 4);
}

void CombineMatricesNoWDest2nd(const sMatrix* a, sMatrix* b) {
  float out[12];
  AffineProduct(a, b, out, true);
  StoreAffine(b, out, 4);
}

void CombineMatricesNoWNoTransDest2nd(const sMatrix* a, sMatrix* b) {
  float out[12];
  AffineProduct(a, b, out, false);
  // Storing three rows leaves b's translation in place.
  StoreAffine(b, out, 3);
}

void VectorThroughLMatrixNoW(const sMatrix* m, s3DPoint* p) {
  // The point is transformed in place, so its old coordinates must be saved first.
  const float x = p->x, y = p->y, z = p->z;
  const float* e = m->m;
  p->x = x * e[0] + y * e[4] + z * e[8] + e[12];
  p->y = x * e[1] + y * e[5] + z * e[9] + e[13];
  p->z = x * e[2] + y * e[6] + z * e[10] + e[14];
}

void VectorThroughLMatrixNoWNoTrans(const sMatrix* m, s3DPoint* p) {
  const float x = p->x, y = p->y, z = p->z;
  const float* e = m->m;
  p->x = x * e[0] + y * e[4] + z * e[8];
  p->y = x * e[1] + y * e[5] + z * e[9];
  p->z = x * e[2] + y * e[6] + z * e[10];
}

float GetLMatrixRotationAroundYAxis(const sMatrix* m) {
  const float* e = m->m;
  // When row 2 points nearly straight up or down, its x and z are too small to give a steady
  // heading, so row 0 supplies the angle. For a pure Y rotation both formulas agree.
  if (e[9] > 0.9f || e[9] < -0.9f) return static_cast<float>(std::atan2(-static_cast<double>(e[2]), e[0]));
  return static_cast<float>(std::atan2(static_cast<double>(e[8]), e[10]));
}

float GetLMatrixRotationAroundZAxisYOnly(const sMatrix* m) {
  return static_cast<float>(std::atan2(-static_cast<double>(m->m[4]), m->m[5]));
}

// Returns the angle whose X rotation, in the sense of RotateRowsX, carries +Z towards p: (0, -1,
// 0) gives a quarter turn. The Y and Z versions below follow the same sign convention.
float GetVectorRotationAroundXAxisFromZ(const s3DPoint& p) {
  return static_cast<float>(std::atan2(-static_cast<double>(p.y), p.z));
}
float GetVectorRotationAroundXAxisFromZ(const s3DPoint* p) { return GetVectorRotationAroundXAxisFromZ(*p); }
float GetVectorRotationAroundYAxisFromZ(const s3DPoint& p) {
  return static_cast<float>(std::atan2(static_cast<double>(p.x), p.z));
}
float GetVectorRotationAroundYAxisFromZ(const s3DPoint* p) { return GetVectorRotationAroundYAxisFromZ(*p); }
float GetVectorRotationAroundZAxisFromY(const s3DPoint& p) {
  return static_cast<float>(std::atan2(-static_cast<double>(p.x), p.y));
}
float GetVectorRotationAroundZAxisFromY(const s3DPoint* p) { return GetVectorRotationAroundZAxisFromY(*p); }

// Crout's method with implicit partial pivoting on a 4 x 4 matrix, row by row.
void LUDecomp(float* a, int* pivots, float* d) {
  constexpr int n = 4;
  float scale[n];
  *d = 1.0f;
  for (int i = 0; i < n; ++i) {
    float big = 0;
    for (int j = 0; j < n; ++j) big = std::max(big, std::fabs(a[4 * i + j]));
    scale[i] = 1.0f / big;
  }
  for (int j = 0; j < n; ++j) {
    for (int i = 0; i < j; ++i) {
      float sum = a[4 * i + j];
      for (int k = 0; k < i; ++k) sum -= a[4 * i + k] * a[4 * k + j];
      a[4 * i + j] = sum;
    }
    float big = 0;
    int imax = j;
    for (int i = j; i < n; ++i) {
      float sum = a[4 * i + j];
      for (int k = 0; k < j; ++k) sum -= a[4 * i + k] * a[4 * k + j];
      a[4 * i + j] = sum;
      // Candidates are weighed against the largest element of their row. A 1 beside a 1000 scores
      // 0.001 and loses to a 0.5 beside a 1.
      const float merit = scale[i] * std::fabs(sum);
      if (merit >= big) {
        big = merit;
        imax = i;
      }
    }
    if (j != imax) {
      for (int k = 0; k < n; ++k) std::swap(a[4 * imax + k], a[4 * j + k]);
      *d = -*d;
      // The scale must follow its row, since later columns look it up by position.
      std::swap(scale[imax], scale[j]);
    }
    pivots[j] = imax;
    // A tiny pivot replaces zero to avoid dividing by it; a singular matrix is therefore not
    // reported.
    if (a[4 * j + j] == 0.0f) a[4 * j + j] = 1e-20f;
    if (j != n - 1) {
      const float inverse = 1.0f / a[4 * j + j];
      for (int i = j + 1; i < n; ++i) a[4 * i + j] *= inverse;
    }
  }
}

void LUBackSubst(const float* a, const int* pivots, float* b) {
  constexpr int n = 4;
  // Index of the first nonzero element, so that the leading zeros of a unit column cost no work.
  int first = -1;
  for (int i = 0; i < n; ++i) {
    // Replays the row exchanges of LUDecomp on b during forward substitution.
    const int ip = pivots[i];
    float sum = b[ip];
    b[ip] = b[i];
    if (first >= 0) {
      for (int j = first; j < i; ++j) sum -= a[4 * i + j] * b[j];
    } else if (sum != 0.0f) {
      first = i;
    }
    b[i] = sum;
  }
  // Back substitution runs upwards, because each unknown needs those below it.
  for (int i = n - 1; i >= 0; --i) {
    float sum = b[i];
    for (int j = i + 1; j < n; ++j) sum -= a[4 * i + j] * b[j];
    b[i] = sum / a[4 * i + i];
  }
}

void InvertMatrix(sMatrix* out, const sMatrix* in) {
  float a[16];
  // Working on a copy lets out and in be the same matrix, as CMatrix::Inverse relies on.
  std::memcpy(a, in->m, sizeof a);
  int pivots[4];
  float d = 1;
  LUDecomp(a, pivots, &d);
  for (int j = 0; j < 4; ++j) {
    float column[4] = {0, 0, 0, 0};
    column[j] = 1;
    LUBackSubst(a, pivots, column);
    for (int i = 0; i < 4; ++i) out->m[4 * i + j] = column[i];
  }
}

float DistanceBetweenPoints(const s3DPoint* a, const s3DPoint* b) {
  const double dx = static_cast<double>(a->x) - b->x, dy = static_cast<double>(a->y) - b->y,
               dz = static_cast<double>(a->z) - b->z;
  return static_cast<float>(std::sqrt(dx * dx + dy * dy + dz * dz));
}

void FloatSortByArray(int n, void** src, void** dst, int depth, int offset) {
  if (n <= 0) return;
  // The top call makes both arrays hold the records, then the halves alternate between them.
  if (depth == 0) std::memcpy(dst, src, sizeof(void*) * static_cast<size_t>(n));
  SplitMerge(src, dst, n, offset);
}
