/*
 * Builds the view, projection and screen matrices and runs vertices through them on the math unit.
 * Matrix_Init sets the shared pointers and creates the unit; it must come before
 * PreprocessMatrices, which uses both. PreprocessMatrices then combines the current view and
 * projection into the final matrices and derives the flat view direction and view angle. Transform
 * yields homogeneous vertices, and Project remaps their depth without dividing by w.
 */
#include "engine/core/matrix.h"

#include <cmath>
#include <cstring>
#include <new>

#include "base/log.h"
#include "engine/core/display.h"
#include "engine/core/system.h"
#include "host/msl.h"

CMatrix gei_InternalViewMatrix[2];
CMatrix gei_InternalInvViewMatrix[2];
CMatrix gei_InternalFinalMatrix[2];
CMatrix* gei_ViewMatrix = nullptr;
CMatrix* gei_InvViewMatrix = nullptr;
CMatrix* gei_FinalMatrix = nullptr;
CMatrix gei_ProjectionMatrix;
CMatrix gScreenMatrix = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
CMatrix gei_LightMatrix = {{{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}}};
float gProjectionNear = 0, gProjectionFar = 1, gProjectionFOV = 0;
float gViewDir2D[2][2] = {};
float (*gViewDir2DPtr)[2] = nullptr;
float gViewAngle = 0;
CTransformBase* gei_MathUnit = nullptr;

namespace {

void PureRotation(CMatrix* m, const float rows[3][3]) {
  SetMatrixIdentity(m);
  for (int r = 0; r < 3; ++r)
    for (int c = 0; c < 3; ++c) m->m[4 * r + c] = rows[r][c];
}

void Normalise(float& x, float& y, float& z) {
  const float length = std::sqrt(x * x + y * y + z * z);
  // A zero vector is left alone rather than turned into NaN.
  if (length == 0) return;
  x /= length;
  y /= length;
  z /= length;
}

// Row vector (x, y, z, w) through the full matrix.
void Full(const float* e, float x, float y, float z, float w, float* out) {
  for (int c = 0; c < 4; ++c) out[c] = x * e[c] + y * e[4 + c] + z * e[8 + c] + w * e[12 + c];
}

void PreprocessView(int view) {
  CMatrix& inverse = gei_InternalInvViewMatrix[view];
  inverse = gei_InternalViewMatrix[view];
  inverse.Inverse();
  CMatrix product;
  // Row vectors meet the factors from left to right: inverse view, projection, then screen.
  gei_MathUnit->MultMatrix(&inverse, &gei_ProjectionMatrix, &product);
  gei_MathUnit->MultMatrix(&product, &gScreenMatrix, &gei_InternalFinalMatrix[view]);
  // Column 2 of the inverse yields view depth, so its x and z show which way depth grows on the
  // ground plane. A vertical view leaves (0, 0).
  float x = inverse.m[2], z = inverse.m[10];
  if (x != 0 || z != 0) {
    const float length = std::sqrt(x * x + z * z);
    x /= length;
    z /= length;
  }
  gViewDir2D[view][0] = x;
  gViewDir2D[view][1] = z;
}

}  // namespace

void CMatrix::Load(const sMatrix& source) { std::memcpy(m, source.m, sizeof m); }

// With row vectors this turns the opposite way to XRotateLMatrix: (0, 1, 0) becomes (0, c, -s).
// RotateY and RotateZ are likewise the transposes of their counterparts in the maths library.
void CMatrix::RotateX(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const float rows[3][3] = {{1, 0, 0}, {0, c, -s}, {0, s, c}};
  PureRotation(this, rows);
}

void CMatrix::RotateY(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const float rows[3][3] = {{c, 0, s}, {0, 1, 0}, {-s, 0, c}};
  PureRotation(this, rows);
}

void CMatrix::RotateZ(float angle) {
  const float c = std::cos(angle), s = std::sin(angle);
  const float rows[3][3] = {{c, -s, 0}, {s, c, 0}, {0, 0, 1}};
  PureRotation(this, rows);
}

void CMatrix::Inverse() { InvertMatrix(this, this); }

// Takes forward from eye to target, right as up x forward, and a fresh up from those two. The axes
// go into the columns and row 3 moves the eye to the origin: an eye at (0, 0, -5) looking at the
// origin puts the origin at depth 5. The up vector must not be parallel to the view direction, or
// the right and up axes collapse to zero.
void CMatrix::View(const _D3DVECTOR& eye, const _D3DVECTOR& target, const _D3DVECTOR& up, float roll) {
  float fx = target.x - eye.x, fy = target.y - eye.y, fz = target.z - eye.z;
  Normalise(fx, fy, fz);
  float rx = up.y * fz - up.z * fy, ry = up.z * fx - up.x * fz, rz = up.x * fy - up.y * fx;
  Normalise(rx, ry, rz);
  float ux = fy * rz - fz * ry, uy = fz * rx - fx * rz, uz = fx * ry - fy * rx;
  Normalise(ux, uy, uz);
  const float e[16] = {rx, ux, fx, 0, ry, uy, fy, 0, rz, uz, fz, 0,
                       -(eye.x * rx + eye.y * ry + eye.z * rz), -(eye.x * ux + eye.y * uy + eye.z * uz),
                       -(eye.x * fx + eye.y * fy + eye.z * fz), 1};
  std::memcpy(m, e, sizeof m);
  if (roll != 0 && gei_MathUnit) {
    CMatrix rotation, result;
    // Applied after the view, so it spins the picture about the view axis. A separate result is
    // needed because MultMatrix writes while it still reads its inputs.
    rotation.RotateZ(-roll);
    gei_MathUnit->MultMatrix(this, &rotation, &result);
    *this = result;
  }
}

void CMatrix::Projection(float nearDistance, float farDistance, float fov) {
  // Degrees to radians, then half the angle.
  const float h = fov * 0.017453292f * 0.5f;
  const float c = std::cos(h), s = std::sin(h);
  std::memset(m, 0, sizeof m);
  m[0] = c;
  m[5] = c;
  // Depth becomes 0 at the near plane and equals w at the far plane. With near 10, far 100 and
  // perspective, z = 100 gives s / 0.9 * 90 = 100s, the same as w. Near and far must differ.
  m[10] = s / (1 - nearDistance / farDistance);
  m[14] = -m[10] * nearDistance;
  if (gei_Display.md_Flags & DISPLAY__NOPERSPECTIVE)
    m[15] = 1;
  else
    m[11] = s;
  // Remembered so that AdjustProjection can rebuild the matrix with another far distance.
  gProjectionNear = nearDistance;
  gProjectionFar = farDistance;
  gProjectionFOV = fov;
}

void CMatrix::AdjustProjection(float farDistance) {
  Projection(gProjectionNear, farDistance, gProjectionFOV);
  const float m10 = m[10], m14 = m[14];
  const float h = gProjectionFOV * 0.017453292f * 0.5f;
  // Solves z * m10 + m14 = farDistance for z and takes the configured fraction of it. The split
  // never lies before the near plane, and its projected z and w are what ZSetup receives.
  float split = gei_Display.md_SplitFraction * (farDistance - m14) / m10;
  if (split < gProjectionNear) split = gProjectionNear;
  const float w = (gei_Display.md_Flags & DISPLAY__NOPERSPECTIVE) ? 1.0f : std::sin(h) * split;
  const float z = split * m10 + m14;
  gei_Display.ZSetup(farDistance, z, w);
}

void CMatrix::TransformVertex(float* out, const float* in, int kind) const {
  const float* e = m;
  // Results are collected in r first, so out may be the same array as in.
  float r[4];
  switch (kind) {
    case 0:
      Full(e, in[0], in[1], in[2], 1, r);
      std::memcpy(out, r, 4 * sizeof(float));
      return;
    case 1:
      Full(e, in[0], in[1], in[2], in[3], r);
      std::memcpy(out, r, 4 * sizeof(float));
      return;
    case 2:
      Full(e, in[0], in[1], in[2], 1, r);
      std::memcpy(out, r, 3 * sizeof(float));
      return;
    case 3:
      Full(e, in[0], in[1], in[2], 0, r);
      std::memcpy(out, r, 3 * sizeof(float));
      return;
    case 4:
      // Dot products with the rows apply the transpose, which undoes a pure rotation.
      r[0] = e[0] * in[0] + e[1] * in[1] + e[2] * in[2];
      r[1] = e[4] * in[0] + e[5] * in[1] + e[6] * in[2];
      r[2] = e[8] * in[0] + e[9] * in[1] + e[10] * in[2];
      std::memcpy(out, r, 3 * sizeof(float));
      return;
    default:
      msl_assertion_failed("0", "matrix.cpp", __LINE__);
  }
}

int Matrix_Init() {
  gei_ViewMatrix = &gei_InternalViewMatrix[0];
  gei_InvViewMatrix = &gei_InternalInvViewMatrix[0];
  gei_FinalMatrix = &gei_InternalFinalMatrix[0];
  // Set ahead of the early return, so a repeated call still picks up a changed aspect.
  gScreenMatrix.m[0] = 2 * gei_Display.md_Aspect;
  gScreenMatrix.m[5] = -2;
  gViewDir2DPtr = gViewDir2D;
  // Returns 1 just for the call that creates the unit; an existing unit and a failed allocation
  // both give 0.
  if (gei_MathUnit) return 0;
  gei_MathUnit = new (std::nothrow) CMatrixPowerPC;
  if (!gei_MathUnit) {
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  gei_System.ms_MathUnitKind = 5;
  return 1;
}

void Matrix_Close() {
  delete gei_MathUnit;
  // Cleared so that Matrix_Init can create a new unit.
  gei_MathUnit = nullptr;
}

int PreprocessMatrices() {
  PreprocessView(0);
  if (gei_System.ms_Flags & SYSTEM_SECONDVIEW) PreprocessView(1);
  SetMatrixIdentity(&gei_LightMatrix);
  float g = gei_ViewMatrix->m[1], h = gei_ViewMatrix->m[5];
  if (g != 0 || h != 0) {
    const float length = std::sqrt(g * g + h * h);
    g /= length;
    h /= length;
  } else {
    // No usable direction, so take angle zero.
    g = 0;
    h = 1;
  }
  // acos loses the sign, so g supplies it. The result is in turns: g = -1, h = 0 gives 0.25.
  const float angle = std::asin(-g) > 0 ? std::acos(h) : -std::acos(h);
  gViewAngle = angle / 6.2831855f;
  return 1;
}

void CMatrixPowerPC::Transform(const CMatrix* m, void* out, const sVertexPosnSet* in, int outStride, int first,
                               int count) {
  char* o = static_cast<char*>(out);
  for (int i = first; i < first + count; ++i, o += outStride) {
    // Vertex i sits in set i / 4, lane i % 4, so vertex 6 is lane 2 of set 1. Output starts at out
    // for vertex first, not at an offset.
    const sVertexPosnSet& set = in[i / 4];
    float r[4];
    Full(m->m, set.x[i % 4], set.y[i % 4], set.z[i % 4], 1, r);
    std::memcpy(o, r, sizeof r);
  }
}

void CMatrixPowerPC::Transform(const CMatrix* m, void* out, const void* in, int outStride, int inStride, int count,
                               int kind) {
  char* o = static_cast<char*>(out);
  const char* s = static_cast<const char*>(in);
  for (int i = 0; i < count; ++i, o += outStride, s += inStride) {
    float p[4], r[4];
    // Three floats are read unless kind is 1, so tightly packed positions are not overrun. Kind 4
    // takes the default branch here, unlike in TransformVertex.
    std::memcpy(p, s, (kind == 1 ? 4 : 3) * sizeof(float));
    switch (kind) {
      case 2:
        Full(m->m, p[0], p[1], p[2], 1, r);
        std::memcpy(o, r, 3 * sizeof(float));
        break;
      case 1:
        Full(m->m, p[0], p[1], p[2], p[3], r);
        std::memcpy(o, r, 4 * sizeof(float));
        break;
      case 3:
        Full(m->m, p[0], p[1], p[2], 0, r);
        std::memcpy(o, r, 3 * sizeof(float));
        break;
      default:
        Full(m->m, p[0], p[1], p[2], 1, r);
        std::memcpy(o, r, 4 * sizeof(float));
        break;
    }
  }
}

void CMatrixPowerPC::Project(void* vertices, int stride, int count, int kind) {
  const CDisplay& d = gei_Display;
  char* p = static_cast<char*>(vertices);
  for (int i = 0; i < count; ++i, p += stride) {
    float v[4];
    std::memcpy(v, p, sizeof v);
    const float z = v[2], w = v[3];
    v[1] = -v[1];
    if (kind == 2) {
      // Not scaled by w, so it matches the 2 * h - w form below where w is 1.
      v[2] = 2 * (z * d.md_LinearFactor) - 1;
    } else if (kind == 1) {
      // Gives the vertices one common depth after the divide: 0.25 becomes -0.5 * w.
      v[2] = 2 * (d.md_FixedDepth * w) - w;
    } else {
      // Linear in z up to the split, then linear in z / w out to the far plane.
      const float h =
          z < d.md_SplitZ ? w * (d.md_NearBase + z * d.md_NearSlope) : d.md_FarOffset * w + d.md_FarSlope * z;
      // Maps a depth of 0 to w onto the range -w to w.
      v[2] = 2 * h - w;
    }
    std::memcpy(p, v, sizeof v);
  }
}

void CMatrixPowerPC::Light() { DebugStr(reinterpret_cast<const unsigned char*>("\x0C" "code missing")); }

void CMatrixPowerPC::TransformUV() { DebugStr(reinterpret_cast<const unsigned char*>("\x0C" "code missing")); }

void CMatrixPowerPC::MultMatrix(const CMatrix* a, const CMatrix* b, CMatrix* result) {
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      float sum = 0;
      // fma rounds once per step, so separate multiplies and adds could change the last bits. The
      // result must be neither a nor b.
      for (int i = 0; i < 4; ++i) sum = std::fma(a->m[4 * r + i], b->m[4 * i + c], sum);
      result->m[4 * r + c] = sum;
    }
  }
}

float CTransformBase::TestMathSpeed() {
  CMatrix identity;
  SetMatrixIdentity(&identity);
  const uint64_t start = CProfiler::GetClockCycleCount10h();
  for (int i = 0; i < 1000; ++i) {
    const float point[3] = {1, 2, 3};
    float vertex[8] = {};
    Transform(&identity, vertex, point, 32, 12, 1, 0);
    Project(vertex, 32, 1, 0);
  }
  const uint64_t elapsed = CProfiler::GetClockCycleCount10h() - start;
  // Counter difference times 16, averaged over the 1000 rounds: a difference of 500 returns 8.
  return static_cast<float>(elapsed * 16) / 1000.0f;
}
