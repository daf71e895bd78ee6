/*
 * Checks the shapes' point, middle, move and overlap arithmetic, then the 16.16 fixed-point
 * helpers, against worked values. Each test builds its own shapes on the stack and shares no state
 * with the others, so their order does not matter. The larger sets of cases are tables walked by
 * one loop, whose label tells which row failed. Most rows sit on a boundary, where a changed
 * comparison or rounding shows first.
 */
#include <gtest/gtest.h>

#include "game/interface/CoolRegion.h"
#include "game/interface/FixedMaths.h"

namespace {

// The shape is borrowed from the test's locals and called through the base type, so each row also
// checks that PointIn reaches the derived shape.
struct PointCase {
  const char* what;
  const CoolRegion* shape;
  int16_t x, y;
  bool inside;
};

TEST(HitShapes, PointsOnAndInsideTheEdges) {
  // Left and top edges belong to a rectangle, right and bottom do not: x = 0 is in, x = 10 is out.
  // Zero-width and reversed rectangles therefore contain nothing, as their corners are not swapped
  // into order.
  const CoolRect rect(0, 0, 10, 10);
  const CoolRect zeroWidth(5, 0, 5, 10);
  const CoolRect reversed(10, 10, 0, 0);
  // The boundary itself is outside: for (3, 4), 9 + 16 = 25 equals the squared radius, while (3,
  // 3) gives 18 and is inside.
  const CoolCircle circle(0, 0, 5);
  const CoolEllipse ellipse(0, 0, 10, 5);
  // With an x radius of 0 the x coordinate stops mattering, and only y strictly between -10 and 10
  // is inside.
  const CoolEllipse band(0, 0, 0, 10);
  // Vertices are x, y pairs, so six numbers make three corners. The slope is x + y = 10: (2, 2)
  // sums to 4 and is inside, (8, 8) sums to 16 and is not.
  const int16_t triangle[] = {0, 0, 10, 0, 0, 10};
  const CoolPoly poly(3, triangle);
  const CoolPoly empty(0, nullptr);
  const CoolRegion base;
  const PointCase cases[] = {
      {"rect top-left corner", &rect, 0, 0, true},
      {"rect last inner point", &rect, 9, 9, true},
      {"rect right edge", &rect, 10, 5, false},
      {"rect bottom edge", &rect, 5, 10, false},
      {"zero-width rect", &zeroWidth, 5, 5, false},
      {"reversed rect", &reversed, 5, 5, false},
      {"circle boundary", &circle, 3, 4, false},
      {"circle inside", &circle, 3, 3, true},
      {"ellipse boundary on the x axis", &ellipse, 10, 0, false},
      {"ellipse boundary on the y axis", &ellipse, 0, 5, false},
      {"ellipse inside", &ellipse, 9, 0, true},
      {"x radius 0: far along x, inside the band", &band, 1000, 9, true},
      {"x radius 0: on the band's edge", &band, -700, 10, false},
      {"x radius 0: below the band", &band, 0, -10, false},
      {"triangle inside", &poly, 2, 2, true},
      {"triangle outside the slope", &poly, 8, 8, false},
      {"polygon without vertices", &empty, 0, 0, false},
      {"the base shape", &base, 0, 0, false},
  };
  for (const PointCase& c : cases) EXPECT_EQ(c.shape->PointIn(c.x, c.y), c.inside) << c.what;
}

TEST(HitShapes, MiddleShiftAdjustAndEquality) {
  struct {
    CoolRect rect;
    int16_t x, y;
  } middles[] = {{{0, 0, 5, 5}, 2, 2}, {{-5, -5, 0, 0}, -3, -3}, {{10, 20, 11, 21}, 10, 20}};
  for (auto& m : middles) {
    // Starting values no row expects, so a Middle that writes nothing fails.
    int16_t x = 99, y = 99;
    m.rect.Middle(&x, &y);
    EXPECT_EQ(x, m.x);
    EXPECT_EQ(y, m.y);
  }

  CoolCircle circle(1, 2, 3);
  int16_t untouchedX = 7, untouchedY = 8;
  circle.Middle(&untouchedX, &untouchedY);
  EXPECT_EQ(untouchedX, 7);
  circle.Shift(10, 20);
  EXPECT_EQ(circle.x, 11);
  EXPECT_EQ(circle.y, 22);
  EXPECT_EQ(circle.radius, 3);

  CoolRect rect(0, 0, 10, 10);
  rect.Adjust(1, 2, 3, 4);
  EXPECT_TRUE(rect.SameAs(CoolRect(1, 2, 13, 14)));
  rect.Shift(32767, 0);  // wraps at 16 bits
  // Adjust left this edge at 1, and 1 + 32767 = 32768 does not fit in an int16_t.
  EXPECT_EQ(rect.left, -32768);

  CoolPoly empty(0, nullptr);
  empty.Shift(5, 5);
  EXPECT_EQ(empty.count, 0);

  // The operator answers false even for a shape and itself, so comparing coordinates takes SameAs.
  EXPECT_FALSE(rect == rect);
  EXPECT_FALSE(circle == circle);
}

TEST(HitShapes, RectIntersectsFlags) {
  // Flags describe other relative to self. The top-corner values 0x51 and 0x92 both contain 0x10,
  // the value for a top edge inside alone, and all four corners together make 0xFF.
  struct {
    const char* what;
    CoolRect self, other;
    uint32_t flags;
  } cases[] = {
      {"identical", {0, 0, 10, 10}, {0, 0, 10, 10}, 0x200},
      {"inside another, edges touching", {0, 0, 5, 5}, {0, 0, 10, 10}, 0x100},
      {"inside another", {2, 2, 5, 5}, {0, 0, 10, 10}, 0x100},
      {"only a shared edge", {0, 0, 10, 10}, {10, 0, 20, 10}, 0},
      {"apart", {0, 0, 10, 10}, {30, 30, 40, 40}, 0},
      {"other's top-left corner inside", {0, 0, 10, 10}, {5, 5, 15, 15}, 0x51},
      {"other's top-right corner inside", {0, 0, 10, 10}, {-5, 5, 5, 15}, 0x92},
      {"other wholly inside", {0, 0, 20, 20}, {5, 5, 10, 10}, 0x51 | 0x92 | 0xA8 | 0x64},
      {"other spans this horizontally, top inside", {0, 0, 10, 10}, {-5, 5, 15, 20}, 0x10},
  };
  for (const auto& c : cases) EXPECT_EQ(c.self.RectIntersects(c.other), c.flags) << c.what;
}

TEST(FixedPoint, MultiplyRoundsAndSaturates) {
  EXPECT_EQ(FixMul(0x18000, 0x20000), 0x30000);  // 1.5 x 2
  EXPECT_EQ(FixMul(-0x18000, 0x20000), -0x30001);  // negative products round down by the half unit
  EXPECT_EQ(FixMul(1, 0x8000), 1);    // half a unit rounds away from zero
  EXPECT_EQ(FixMul(-1, 0x8000), -1);
  EXPECT_EQ(FixMul(0x7FFFFFFF, 0x7FFFFFFF), 0x7FFFFFFF);
  EXPECT_EQ(FixMul(0x7FFFFFFF, -0x7FFFFFFF), INT32_MIN);
  EXPECT_EQ(isqrt(0), 0u);
  EXPECT_EQ(isqrt(99), 9u);
  EXPECT_EQ(isqrt(0xFFFFFFFFu), 65535u);
}

TEST(FixedPoint, CircleCrossings) {
  // Arguments are a point on the line, its direction, the circle's centre and its radius. In the
  // case expecting 327425, the centre is at 5 * 65536 = 327680 and the root takes off only 255 raw
  // units.
  const int32_t one = 0x10000;
  // A tangent counts as no crossing.
  EXPECT_EQ(line_circle_intersect({0, 0}, {one, 0}, {-5 * one, one}, one), kNoCrossing);
  EXPECT_EQ(line_circle_intersect({0, 0}, {one, 0}, {5 * one, 3 * one}, one), kNoCrossing);
  EXPECT_EQ(xaxis_circle_intersect({0, 0}, 0), kNoCrossing);
  EXPECT_EQ(xaxis_circle_intersect({0, 64 * one}, 0), kNoCrossing);
  // The steering's crossing values, square root taken of the 16.16 discriminant as it stands.
  EXPECT_EQ(line_circle_intersect({0, 0}, {one, 0}, {5 * one, 0}, one), 327425);
  const int32_t front = xaxis_circle_intersect({3 * one, 0}, one);
  EXPECT_NE(front, kNoCrossing);
  EXPECT_LT(front, 3 * one);
  EXPECT_EQ(Vector2d_Dtor(nullptr, 1), nullptr);
}

}  // namespace
