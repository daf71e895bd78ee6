/*
 * Tests points against rectangles, circles, ellipses and polygons, and solves two fixed-point
 * circle crossings. Each shape works in its own int16_t coordinates, widened to int32_t for the
 * sums and wrapped back when stored. PointIn is strict at the far side or rim, and RectIntersects
 * is built on it. The crossing functions keep no state and report a miss as kNoCrossing.
 */
#include "game/interface/CoolRegion.h"

#include <cstring>

#include "game/interface/FixedMaths.h"

namespace {
// Coordinates are stored as 16 bits and wrap there.
int16_t Wrap(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(static_cast<uint32_t>(v))); }
int32_t Wrapping(int64_t v) { return static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(v))); }
}  // namespace

bool CoolRect::PointIn(int16_t x, int16_t y) const { return left <= x && top <= y && x < right && y < bottom; }

void CoolRect::Middle(int16_t* outX, int16_t* outY) const {
  // The shift rounds the half width down: left -3 and right 4 give 7 >> 1 = 3, so the middle is 0.
  // A null output is skipped.
  if (outX) *outX = Wrap(left + ((int32_t{right} - left) >> 1));
  if (outY) *outY = Wrap(top + ((int32_t{bottom} - top) >> 1));
}

void CoolRect::Shift(int16_t dx, int16_t dy) {
  left = Wrap(left + dx);
  right = Wrap(right + dx);
  top = Wrap(top + dy);
  bottom = Wrap(bottom + dy);
}

// The four edges move independently and nothing keeps left below right, so an over-shrunk
// rectangle contains no point.
void CoolRect::Adjust(int16_t a, int16_t b, int16_t c, int16_t d) {
  left = Wrap(left + a);
  top = Wrap(top + b);
  right = Wrap(right + c);
  bottom = Wrap(bottom + d);
}

void CoolRect::Get(int16_t* l, int16_t* t, int16_t* r, int16_t* b) const {
  if (l) *l = left;
  if (t) *t = top;
  if (r) *r = right;
  if (b) *b = bottom;
}

void CoolRect::GetDims(int16_t* w, int16_t* h) const {
  // A span over 32767 wraps: left -20000 and right 20000 give 40000, stored as -25536.
  if (w) *w = Wrap(right - left);
  if (h) *h = Wrap(bottom - top);
}

// The low four bits name corners of the other rectangle found inside this one: 1 top left, 2 top
// right, 4 bottom left, 8 bottom right. The next four name its edges: 0x10 top, 0x20 bottom, 0x40
// left, 0x80 right. So 0x51 is the top left corner with its top and left edges.
uint32_t CoolRect::RectIntersects(const CoolRect& other) const {
  const int32_t L = left, T = top, R = right, B = bottom;
  const int32_t l = other.left, t = other.top, r = other.right, b = other.bottom;
  if (L == l && T == t && R == r && B == b) return 0x200;
  const CoolRegion& o = other;
  const CoolRegion& self = *this;
  // This rectangle lies within the other: 0,0,10,10 against -5,-5,20,20 tests (1,1) and (9,9) and
  // returns 0x100.
  if (o.PointIn(Wrap(L + 1), Wrap(T + 1)) && o.PointIn(Wrap(R - 1), Wrap(B - 1))) return 0x100;
  uint32_t flags = 0;
  if (self.PointIn(other.left, other.top)) flags = 0x51;
  if (self.PointIn(other.right, other.top)) flags |= 0x92;
  if (self.PointIn(other.right, other.bottom)) flags |= 0xA8;
  if (self.PointIn(other.left, other.bottom)) return flags | 0x64;
  if (flags & 0xF) return flags;
  // With no corner inside, the two can still cross like a plus sign. A left or right edge then
  // counts only if the other rectangle spans this one's full height.
  if (l > L) {
    if (t > T || b < B) return 0;
    if (l < R) flags |= 0x40;
    if (L < r && r < R) flags |= 0x80;
    return flags;
  }
  if (r < R) {
    if (t > T || b < B) return 0;
    if (L < r) flags |= 0x80;
    return flags;
  }
  if (t > T) {
    if (t < B) flags |= 0x10;
    if (T < b && b < B) flags |= 0x20;
  } else if (T < b && b < B) {
    flags |= 0x20;
  }
  return flags;
}

bool CoolCircle::PointIn(int16_t px, int16_t py) const {
  int32_t dx = int32_t{px} - x, dy = int32_t{py} - y;
  // The rim is outside: with radius 5, the offset (3,4) gives 25 < 25, which fails.
  return dx * dx + dy * dy < int32_t{radius} * radius;
}

void CoolCircle::Shift(int16_t dx, int16_t dy) {
  x = Wrap(x + dx);
  y = Wrap(y + dy);
}

bool CoolEllipse::PointIn(int16_t px, int16_t py) const {
  int32_t dy = int32_t{py} - y;
  // Scales the x offset so the ellipse becomes a circle of radiusY. With radii 20 and 10, the
  // offset (10,8) becomes (5,8), and 89 < 100 is inside. A zero radiusX skips the division.
  int32_t t = radiusX == 0 ? 0 : ((int32_t{px} - x) * radiusY) / radiusX;
  return t * t + dy * dy < int32_t{radiusY} * radiusY;
}

void CoolEllipse::Shift(int16_t dx, int16_t dy) {
  x = Wrap(x + dx);
  y = Wrap(y + dy);
}

CoolPoly::CoolPoly(int16_t n, const int16_t* pairs) : count(n) {
  if (n > 0 && pairs) {
    vertices = new int16_t[size_t(n) * 2];
    std::memcpy(vertices, pairs, size_t(n) * 4);
  } else {
    // A null source empties the polygon, and a zero or negative n is kept, which the other methods
    // treat as empty.
    count = n > 0 ? 0 : n;
  }
}

CoolPoly::~CoolPoly() { delete[] vertices; }

bool CoolPoly::PointIn(int16_t px, int16_t py) const {
  if (count <= 0 || !vertices) return false;
  const int32_t x = px, y = py;
  // Starting from the last vertex supplies the closing edge.
  int32_t prevX = vertices[(count - 1) * 2], prevY = vertices[(count - 1) * 2 + 1];
  bool prevAbove = prevY >= y;
  bool inside = false;
  for (int i = 0; i < count; ++i) {
    int32_t curX = vertices[i * 2], curY = vertices[i * 2 + 1];
    bool curAbove = curY >= y;
    if (curAbove != prevAbove) {
      // Compares cross products to see whether the edge passes to the right of the point, without
      // dividing. Each such crossing flips inside, so an odd number means the point is within.
      bool c = (prevX - curX) * (curY - y) >= (curX - x) * (prevY - curY);
      if (c == curAbove) inside = !inside;
    }
    prevX = curX;
    prevY = curY;
    prevAbove = curAbove;
  }
  return inside;
}

void CoolPoly::Shift(int16_t dx, int16_t dy) {
  if (count <= 0 || !vertices) return;
  for (int i = 0; i < count; ++i) {
    vertices[i * 2] = Wrap(vertices[i * 2] + dx);
    vertices[i * 2 + 1] = Wrap(vertices[i * 2 + 1] + dy);
  }
}

int32_t xaxis_circle_intersect(const Vector2d& centre, int32_t radius) {
  const int32_t x = centre.x, y = centre.y;
  const int32_t sy = y >> 18, sx = x >> 18;
  const int32_t s = Wrapping(int64_t{sy} * sy + int64_t{sx} * sx);
  const int32_t q = Wrapping(-int64_t{x} * 2);
  const int32_t d = Wrapping(int64_t{FixMul(q, q)} + 4 * int64_t{Wrapping(int64_t{FixMul(radius, radius)} - s)});
  if (d <= 0) return kNoCrossing;
  return Wrapping(-int64_t{q} - int64_t{isqrt(static_cast<uint32_t>(d))}) >> 1;
}

int32_t line_circle_intersect(const Vector2d& start, const Vector2d& dir, const Vector2d& centre, int32_t radius) {
  const int32_t dx = Wrapping(int64_t{start.x} - centre.x), dy = Wrapping(int64_t{start.y} - centre.y);
  const int32_t a = Wrapping(int64_t{FixMul(dir.y, dir.y)} + FixMul(dir.x, dir.x));
  const int32_t b = Wrapping(2 * (int64_t{FixMul(dir.y, dy)} + FixMul(dir.x, dx)));
  const int32_t c = Wrapping(int64_t{FixMul(dy, dy)} + FixMul(dx, dx) - FixMul(radius, radius));
  const int32_t d = Wrapping(int64_t{FixMul(b, b)} - 4 * int64_t{FixMul(a, c)});
  if (d <= 0) return kNoCrossing;
  const int32_t r = static_cast<int32_t>(isqrt(static_cast<uint32_t>(d)));
  const int32_t p = Wrapping(int64_t{r} - b);
  // The roots are halved but never divided by a, which is why the direction must have unit length.
  // A circle behind the start gives a negative result.
  const int32_t m = Wrapping(-int64_t{b} - r);
  return p < m ? (p >> 1) : (m >> 1);
}

Vector2d* Vector2d_Dtor(Vector2d* vector, int flags) {
  // A flags value of zero or less leaves the memory with the caller; after a positive one the
  // returned pointer must not be read.
  if (vector && flags > 0) delete vector;
  return vector;
}
