// Hit shapes of interface windows, and the fixed-point circle crossings the steering uses.
#pragma once

#include <cstdint>

class CoolRegion {
 public:
  CoolRegion() = default;
  virtual bool PointIn(int16_t x, int16_t y) const { return false; }
  virtual void Middle(int16_t* outX, int16_t* outY) const {}
  virtual void Shift(int16_t dx, int16_t dy) {}
  virtual void Adjust(int16_t dLeft, int16_t dTop, int16_t dRight, int16_t dBottom) {}
  virtual ~CoolRegion() = default;
  // Shapes never compare equal, not even to themselves.
  virtual bool operator==(const CoolRegion& other) const { return false; }
};

// Right and bottom are exclusive.
class CoolRect : public CoolRegion {
 public:
  CoolRect() = default;
  CoolRect(int16_t left, int16_t top, int16_t right, int16_t bottom)
      : left(left), top(top), right(right), bottom(bottom) {}
  CoolRect(const CoolRect& other) : CoolRegion(), left(other.left), top(other.top), right(other.right), bottom(other.bottom) {}
  CoolRect& operator=(const CoolRect& other) {
    left = other.left;
    top = other.top;
    right = other.right;
    bottom = other.bottom;
    return *this;
  }

  bool PointIn(int16_t x, int16_t y) const override;
  void Middle(int16_t* outX, int16_t* outY) const override;
  void Shift(int16_t dx, int16_t dy) override;
  void Adjust(int16_t dLeft, int16_t dTop, int16_t dRight, int16_t dBottom) override;

  void Get(int16_t* outLeft, int16_t* outTop, int16_t* outRight, int16_t* outBottom) const;
  void GetDims(int16_t* outWidth, int16_t* outHeight) const;
  void Set(int16_t l, int16_t t, int16_t r, int16_t b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  // Flags naming how the other rectangle overlaps this one; 0 for no overlap found.
  uint32_t RectIntersects(const CoolRect& other) const;
  bool SameAs(const CoolRect& o) const { return left == o.left && top == o.top && right == o.right && bottom == o.bottom; }

  int16_t left = 0, top = 0, right = 0, bottom = 0;
};

class CoolCircle : public CoolRegion {
 public:
  CoolCircle(int16_t x, int16_t y, int16_t radius) : x(x), y(y), radius(radius) {}
  bool PointIn(int16_t px, int16_t py) const override;
  void Shift(int16_t dx, int16_t dy) override;
  int16_t x, y, radius;
};

class CoolEllipse : public CoolRegion {
 public:
  CoolEllipse(int16_t x, int16_t y, int16_t radiusX, int16_t radiusY) : x(x), y(y), radiusX(radiusX), radiusY(radiusY) {}
  bool PointIn(int16_t px, int16_t py) const override;
  void Shift(int16_t dx, int16_t dy) override;
  int16_t x, y, radiusX, radiusY;
};

// Implicitly closed; owns a copy of its vertices (x, y pairs).
class CoolPoly : public CoolRegion {
 public:
  CoolPoly(int16_t count, const int16_t* pairs);
  ~CoolPoly() override;
  CoolPoly(const CoolPoly&) = delete;
  CoolPoly& operator=(const CoolPoly&) = delete;
  bool PointIn(int16_t px, int16_t py) const override;
  void Shift(int16_t dx, int16_t dy) override;
  int16_t count = 0;
  int16_t* vertices = nullptr;
};

// Two 16.16 components.
struct Vector2d {
  int32_t x;
  int32_t y;
};

inline constexpr int32_t kNoCrossing = static_cast<int32_t>(0x80000000u);

// The nearer crossing of a circle with the x axis, or kNoCrossing (a tangent counts as none).
int32_t xaxis_circle_intersect(const Vector2d& centre, int32_t radius);
// Distance along a unit direction from start to the nearer crossing of a circle, or kNoCrossing.
int32_t line_circle_intersect(const Vector2d& start, const Vector2d& direction, const Vector2d& centre, int32_t radius);
Vector2d* Vector2d_Dtor(Vector2d* vector, int flags);
