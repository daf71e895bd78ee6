/*
 * Works out which terrain cells the camera can see, as a first and last column for each row.
 * CalculateGamut sends the view's four corner rays to the field's low and high planes, grows a
 * convex outline in x and z with CPolygon::AddVertex, clips it with ClipToSlab and walks its edges
 * into ms_Quads, from which ms_Vertices follows. It needs SetX, SetZ, the height limits, the view
 * matrix and the field of view to be current. The distance to the furthest outline point goes on
 * to the projection matrix.
 */
#include "engine/terrain/gamut.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "base/game_switches.h"
#include "engine/core/display.h"
#include "engine/core/matrix.h"
#include "engine/core/system.h"
#include "host/msl.h"

uint8_t gPortExternalView = 0;
uint8_t gPortFreeLowView = 0;

CGamut* gei_Gamut = nullptr;

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kAlmostOne = 0.999999f;

// Float to int, truncating and saturating as the engine's conversions do.
int32_t Trunc(float v) {
  // The negated test also catches NaN, which the cast below could not convert.
  if (!(v >= -2147483648.0f)) return INT32_MIN;
  if (v >= 2147483648.0f) return INT32_MAX;
  return static_cast<int32_t>(v);
}

// Leaves height out: the sign tells on which side of a the vector b lies in the x-z plane.
float Cross(const _D3DVECTOR& a, const _D3DVECTOR& b) { return a.x * b.z - a.z * b.x; }
_D3DVECTOR Sub(const _D3DVECTOR& a, const _D3DVECTOR& b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }

_D3DVECTOR CameraPosition() { return {gei_ViewMatrix->m[12], gei_ViewMatrix->m[13], gei_ViewMatrix->m[14]}; }

// A y of exactly zero becomes 0.001 because callers divide by it to reach a height plane.
_D3DVECTOR Rotate(const _D3DVECTOR& corner) {
  float in[4] = {corner.x, corner.y, corner.z, 0}, out[4] = {};
  gei_ViewMatrix->TransformVertex(out, in, 3);
  return {out[0], out[1] == 0 ? 0.001f : out[1], out[2]};
}

_D3DVECTOR Along(const _D3DVECTOR& c, const _D3DVECTOR& d, float t) {
  return {std::fma(t, d.x, c.x), std::fma(t, d.y, c.y), std::fma(t, d.z, c.z)};
}

float Distance(const _D3DVECTOR& a, const _D3DVECTOR& b) {
  const _D3DVECTOR d = Sub(a, b);
  return std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
}

}  // namespace

// Gives 1 only when this call made the object; 0 means it already existed or memory ran out.
int Gamut_Init() {
  if (gei_Gamut) return 0;
  gei_Gamut = new (std::nothrow) CGamut;
  if (!gei_Gamut) {
    gei_ErrorHandler.Push(3, kErrOutOfMemory);
    return 0;
  }
  return 1;
}

int Gamut_Close() {
  if (!gei_Gamut) return 0;
  delete gei_Gamut;
  gei_Gamut = nullptr;
  return 1;
}

CGamut::CGamut() {
  std::memset(static_cast<void*>(this), 0, sizeof *this);
}

void CGamut::Init(float fov) {
  const float h = 0.5f * std::tan(fov * kPi / 180.0f * 0.5f);
  // The aspect is height over width: 0.75 makes w a third larger than h. Zero falls back to a
  // square view.
  const float w = gei_Display.md_Aspect != 0 ? h / gei_Display.md_Aspect : h;
  ms_Corners[0] = {-w, h, 1};
  ms_Corners[1] = {w, h, 1};
  ms_Corners[2] = {w, -h, 1};
  ms_Corners[3] = {-w, -h, 1};
}

void CGamut::SetX(float start, float end, float cellSize) {
  mf_XStart = start, mf_XEnd = end, mf_XCell = cellSize;
  // A zero cell size leaves the earlier counts standing. Otherwise a span of 1280 with cells of 10
  // gives 128 columns, the last being 127.
  if (cellSize == 0) return;
  md_XCount = Trunc((end - start) / cellSize);
  md_XLast = md_XCount - 1;
}

void CGamut::SetZ(float start, float end, float cellSize) {
  mf_ZStart = start, mf_ZEnd = end, mf_ZCell = cellSize;
  if (cellSize == 0) return;
  md_ZCount = Trunc((end - start) / cellSize);
  md_ZLast = md_ZCount - 1;
}

float CGamut::CalcFurthestDistance() {
  const float dx = mf_XEnd - mf_XStart, dz = mf_ZEnd - mf_ZStart;
  return mf_Furthest = std::sqrt(dx * dx + dz * dz);
}

// Meets the ray with the low and high planes and takes the point midway. A plane behind the camera
// or too far away counts as lying at the reach. From height 100 with a y slope of -0.5, planes at
// 0 and 20 give t of 200 and 160, hence 180 if the reach allows it.
_D3DVECTOR CGamut::GetHFieldIntersection(const _D3DVECTOR* corner) const {
  const _D3DVECTOR d = Rotate(*corner);
  const float reach = 0.5f * gei_Display.md_ViewDistance;
  const _D3DVECTOR c = CameraPosition();
  float t1 = (mf_Low - c.y) / d.y, t2 = (mf_High - c.y) / d.y;
  if (t1 < 0 || t1 > reach) t1 = reach;
  if (t2 < 0 || t2 > reach) t2 = reach;
  const float t = t1 == t2 ? t1 : (t1 + t2) / 2;
  return Along(c, d, t);
}

bool CGamut::FreeCamera() const { return gPortFreeCamera && !gPortExternalView; }

// Starts each span inside out, first 127 and last 0, so the first min and max replace both, and a
// loop from firstRow to lastRow runs zero times when nothing is visible.
void CGamut::ResetTables() {
  for (int32_t r = 0; r < kSpanRows; ++r) {
    ms_Quads.first[r] = ms_Vertices.first[r] = 127;
    ms_Quads.last[r] = ms_Vertices.last[r] = 0;
  }
  ms_Quads.firstRow = 127;
  ms_Quads.lastRow = 0;
}

int CGamut::CalculateGamut() {
  const float h = std::tan(kPi * gProjectionFOV / 180.0f * 0.5f);
  const float w = gei_Display.md_Aspect != 0 ? h / gei_Display.md_Aspect : h;
  ms_Corners[0] = {-w, h, 1};
  ms_Corners[1] = {w, h, 1};
  ms_Corners[2] = {w, -h, 1};
  ms_Corners[3] = {-w, -h, 1};

  CPolygon polygon;
  std::memset(&polygon, 0, sizeof polygon);
  const _D3DVECTOR c = CameraPosition();
  polygon.AddVertex(c);
  float furthest = 10;
  const bool freeCamera = FreeCamera();
  if (freeCamera) {
    // The free camera may look across the whole field, so the reach grows to its furthest corner
    // plus one cell, never below half the view distance. The cap of 1000000 and the finite test
    // keep bad distances out.
    const double dx = std::max(std::fabs(double{mf_XEnd} - c.x), std::fabs(double{mf_XStart} - c.x));
    const double dy = std::max(std::fabs(double{mf_High} - c.y), std::fabs(double{mf_Low} - c.y));
    const double dz = std::max(std::fabs(double{mf_ZEnd} - c.z), std::fabs(double{mf_ZStart} - c.z));
    const double d = std::sqrt(dx * dx + dy * dy + dz * dz) + std::max(mf_XCell, mf_ZCell);
    const float half = 0.5f * gei_Display.md_ViewDistance;
    const float reach = std::isfinite(d) && d > half ? static_cast<float>(std::min(d, 1000000.0)) : half;
    for (const _D3DVECTOR& corner : ms_Corners) {
      const _D3DVECTOR dir = Rotate(corner);
      // Both plane hits are added instead of their midpoint, so the outline covers the ground at
      // either height.
      for (float height : {mf_Low, mf_High}) {
        float t = (height - c.y) / dir.y;
        if (t < 0 || t > reach) t = reach;
        const _D3DVECTOR p = Along(c, dir, t);
        polygon.AddVertex(p);
        furthest = std::max(furthest, Distance(p, c));
      }
    }
  } else {
    for (const _D3DVECTOR& corner : ms_Corners) {
      const _D3DVECTOR p = GetHFieldIntersection(&corner);
      polygon.AddVertex(p);
      furthest = std::max(furthest, Distance(p, c));
    }
  }

  // Clipping emits at most two points for each input vertex, hence the doubled room. From here n
  // counts the vertices; polygon.md_Count is stale.
  _D3DVECTOR slab[CPolygon::kMaxVertices * 2];
  int n = ClipToSlab(polygon.mVertices, polygon.md_Count, slab, 2, mf_ZStart, mf_ZEnd - mf_ZCell, GenerateClipZVector);
  n = ClipToSlab(slab, n, polygon.mVertices, 0, mf_XStart, mf_XEnd - mf_XCell, GenerateClipXVector);

  ResetTables();
  if (n > 0 && mf_XCell != 0 && mf_ZCell != 0) {
    // Cell units counted from the world's origin, where a park's terrain begins, as the terrain's own
    // search counts them; a cell number out of the tables is held at their edge.
    const float rx = 1 / mf_XCell, rz = 1 / mf_ZCell;
    _D3DVECTOR* v = polygon.mVertices;
    for (int i = 0; i < n; ++i) {
      v[i].x *= rx;
      v[i].z *= rz;
    }
    // Stopping at kSpanRows - 2 keeps the k + 1 reads below inside the tables.
    const int32_t maxRow = std::min(md_ZCount, kSpanRows - 2), maxColumn = std::max(md_XCount, 0);
    auto take = [&](bool lowSide, int32_t row, int32_t value) {
      row = std::clamp(row, 0, std::max(maxRow, 0));
      value = std::clamp(value, 0, maxColumn);
      if (lowSide)
        ms_Quads.first[row] = static_cast<int16_t>(std::min<int32_t>(ms_Quads.first[row], value));
      else
        ms_Quads.last[row] = static_cast<int16_t>(std::max<int32_t>(ms_Quads.last[row], value));
    };
    for (int i = 0; i < n; ++i) {
      const _D3DVECTOR& P = v[i == 0 ? n - 1 : i - 1];
      const _D3DVECTOR& C = v[i];
      // An edge along a row has no slope by z, and its neighbours already record both its ends.
      if (C.z == P.z) continue;
      // AddVertex winds the outline so that edges with rising z bound the low x side and those
      // with falling z the high side.
      const bool lowSide = C.z > P.z;
      const _D3DVECTOR& top = lowSide ? P : C;
      const _D3DVECTOR& bottom = lowSide ? C : P;
      // Low columns round down and high ones up, so partly covered cells count: 5.3 becomes 5 on
      // the low side and 6 on the high.
      auto convert = [&](float x) { return lowSide ? Trunc(x) : Trunc(x + kAlmostOne); };
      const int32_t r0 = Trunc(top.z), r1 = Trunc(bottom.z + kAlmostOne);
      // Steps x once per row. A low edge from x 4, z 2.25 to x 8.5, z 4.5 has slope 2 and rows 2
      // to 5. x moves to 5.5 at z 3 and 7.5 at z 4, so first becomes 4, 5, 7 and 7 for those rows.
      const float s = (bottom.x - top.x) / (bottom.z - top.z);
      ms_Quads.firstRow = std::min(ms_Quads.firstRow, std::clamp(r0, 0, std::max(maxRow, 0)));
      ms_Quads.lastRow = std::max(ms_Quads.lastRow, std::clamp(r1, 0, std::max(maxRow, 0)));
      take(lowSide, r0, convert(top.x));
      take(lowSide, r1, convert(bottom.x));
      float x = lowSide ? top.x : top.x + kAlmostOne;
      if (Trunc(bottom.z) > r0) x = std::fma(static_cast<float>(Trunc(top.z + kAlmostOne)) - top.z, s, x);
      take(lowSide, r0, Trunc(x));
      for (int32_t k = r0 + 1; k < r1; ++k) {
        take(lowSide, k, Trunc(x));
        if (k < r1 - 1) {
          x += s;
          take(lowSide, k, Trunc(x));
        }
      }
      take(lowSide, r1, Trunc(x));
    }
    for (int32_t k = ms_Quads.firstRow; k <= ms_Quads.lastRow; ++k) {
      ms_Quads.last[k] = std::max(ms_Quads.last[k], ms_Quads.first[k]);
      // The free camera gets one spare cell on each side, kept within the field.
      if (freeCamera) {
        if (ms_Quads.first[k] > 0) --ms_Quads.first[k];
        if (ms_Quads.last[k] < md_XCount - 1) ++ms_Quads.last[k];
      }
    }
    // A vertex row covers the quads of rows k and k + 1. Past lastRow the reset values 127 and 0
    // change neither the min nor the max.
    for (int32_t k = ms_Quads.firstRow; k <= ms_Quads.lastRow; ++k) {
      ms_Vertices.first[k] = std::min(ms_Quads.first[k], ms_Quads.first[k + 1]);
      ms_Vertices.last[k] = std::max(ms_Quads.last[k], ms_Quads.last[k + 1]);
    }
    ms_Vertices.firstRow = ms_Quads.firstRow;
    ms_Vertices.lastRow = std::min(ms_Quads.lastRow, md_ZCount);
  } else {
    ms_Vertices.firstRow = 127;
    ms_Vertices.lastRow = std::min(0, md_ZCount);
  }
  gei_ProjectionMatrix.AdjustProjection(furthest);
  return 1;
}

// Edge i runs from vertex i - 1 to vertex i, edge 0 from the last one. A positive result means p
// lies outside.
float CPolygon::IsOutsideOfPlane(_D3DVECTOR p, int32_t i) const {
  const _D3DVECTOR& vi = mVertices[i];
  const _D3DVECTOR& vj = mVertices[i == 0 ? md_Count - 1 : i - 1];
  return Cross(Sub(vi, vj), Sub(p, vj));
}

bool CPolygon::GetNewVertexOutsideStatus(_D3DVECTOR p) {
  md_OutsideCount = 0;
  for (int32_t i = 0; i < md_Count; ++i) {
    // A point exactly on an edge's line is not outside it.
    mOutside[i] = IsOutsideOfPlane(p, i) > 0 ? 1 : 0;
    md_OutsideCount += mOutside[i];
  }
  return md_OutsideCount > 0;
}

// Grows a convex outline one point at a time, judged by x and z only. The winding set by the third
// point must hold, since the outside test and the row walk both rely on its sign.
void CPolygon::AddVertex(_D3DVECTOR p) {
  if (md_Count == 0) {
    mVertices[md_Count++] = p;
    return;
  }
  if (md_Count == 1) {
    if (p.x == mVertices[0].x && p.z == mVertices[0].z) return;
    mVertices[md_Count++] = p;
    return;
  }
  if (md_Count == 2) {
    const _D3DVECTOR v0 = mVertices[0], v1 = mVertices[1];
    const float c = Cross(Sub(v1, v0), Sub(p, v0));
    if (c > 0) {
      // With (0, 0) and (1, 0) in x and z, a point (0, 1) gives c = 1, so it goes between them to
      // keep the winding.
      mVertices[1] = p;
      mVertices[2] = v1;
      md_Count = 3;
    } else if (c < 0) {
      mVertices[md_Count++] = p;
    } else {
      // All three are in line: t places p along v0 to v1, and only a point beyond an end replaces
      // that end. The two differ in x or z, so the divisor is not zero.
      const float t = v1.x == v0.x ? (p.z - v0.z) / (v1.z - v0.z) : (p.x - v0.x) / (v1.x - v0.x);
      if (t > 1)
        mVertices[1] = p;
      else if (t < 0)
        mVertices[0] = p;
    }
    return;
  }
  GetNewVertexOutsideStatus(p);
  if (md_OutsideCount == 0) return;
  // Beyond the room kept the point is dropped; the visible area never holds more than 13.
  if (md_OutsideCount == 1) {
    if (md_Count >= kMaxVertices) return;
    int32_t at = 0;
    while (!mOutside[at]) ++at;
    // Edge at ends in vertex at, so p goes in just before it and splits that edge in two.
    std::memmove(&mVertices[at + 1], &mVertices[at], sizeof(_D3DVECTOR) * (md_Count - at));
    mVertices[at] = p;
    ++md_Count;
    return;
  }
  // The outside edges form one run, possibly wrapping past the last vertex: find its start.
  int32_t top = md_Count - 1;
  while (!mOutside[top]) --top;
  int32_t start = top;
  while (start > 0 && mOutside[start - 1]) --start;
  // Vertices between two outside edges vanish. In a square with edges 3 and 0 outside, start is 3
  // and runEnd is vertex 0; vertex 3 goes, leaving p, 0, 1, 2.
  _D3DVECTOR vertices[kMaxVertices];
  uint8_t flags[kMaxVertices];
  for (int32_t i = 0; i < md_Count; ++i) {
    vertices[i] = mVertices[(start + i) % md_Count];
    flags[i] = mOutside[(start + i) % md_Count];
  }
  // The run's last outside vertex, the one the new point joins up to.
  const _D3DVECTOR runEnd = mVertices[(start + md_OutsideCount - 1) % md_Count];
  int32_t n = 0;
  mVertices[n++] = p;
  mVertices[n++] = runEnd;
  for (int32_t i = 1; i < md_Count; ++i)
    if (!flags[i] && n < kMaxVertices) mVertices[n++] = vertices[i];
  md_Count = n;
}

// u is the share of the way from b to a: for a.x 10, b.x 2 and x 4 it is 0.25. The result takes x
// itself, so rounding cannot move it off the bound.
_D3DVECTOR GenerateClipXVector(_D3DVECTOR a, _D3DVECTOR b, float x) {
  const float u = (x - b.x) / (a.x - b.x);
  if (!((u <= 1) && (u >= -1))) msl_assertion_failed("(f<=1) && (f>=-1)", "xn_gamut", 246);
  return {x, std::fma(a.y - b.y, u, b.y), std::fma(a.z - b.z, u, b.z)};
}

_D3DVECTOR GenerateClipZVector(_D3DVECTOR a, _D3DVECTOR b, float z) {
  const float u = (z - b.z) / (a.z - b.z);
  if (!((u <= 1) && (u >= -1))) msl_assertion_failed("(f<=1) && (f>=-1)", "xn_gamut", 259);
  return {std::fma(a.x - b.x, u, b.x), std::fma(a.y - b.y, u, b.y), z};
}

// Cuts against both bounds in one pass, going edge by edge from P to C in order, so the winding
// survives. An inside P is written, then any crossings. The crossing function runs only when the
// ends lie in different regions, so its divisor is not zero.
int ClipToSlab(const _D3DVECTOR* in, int count, _D3DVECTOR* out, int axis, float low, float high,
               ClipVectorFunction crossing) {
  if (count < 1) return 0;
  auto value = [axis](const _D3DVECTOR& v) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
  auto region = [&](const _D3DVECTOR& v) {
    const float a = value(v);
    // A point exactly on low counts as below it, yet is not lost: the crossing of an edge from
    // inside lands on that same point.
    return a <= low ? 0 : a > high ? 2 : 1;
  };
  int n = 0;
  for (int i = 0; i < count; ++i) {
    const _D3DVECTOR& P = in[i == 0 ? count - 1 : i - 1];
    const _D3DVECTOR& C = in[i];
    const int rp = region(P), rc = region(C);
    if (rp == 1) {
      out[n++] = P;
      if (rc == 0) out[n++] = crossing(C, P, low);
      if (rc == 2) out[n++] = crossing(C, P, high);
    } else if (rp == 0) {
      if (rc == 1) out[n++] = crossing(C, P, low);
      // An edge spanning the slab gives both crossings, nearest to P first: from -5 to 15 with
      // bounds 0 and 10 it writes 0, then 10.
      if (rc == 2) {
        out[n++] = crossing(C, P, low);
        out[n++] = crossing(C, P, high);
      }
    } else {
      if (rc == 1) out[n++] = crossing(C, P, high);
      if (rc == 0) {
        out[n++] = crossing(C, P, high);
        out[n++] = crossing(C, P, low);
      }
    }
  }
  return n;
}
