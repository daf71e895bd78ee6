/*
 * Exercises the drawing layer at two levels: the points, vertices and indices it computes, and the
 * pixels that reach the surface. Geometry tests inspect the canvas's queues or a returned outline
 * directly, while pixel tests draw through a Headless fixture and read the surface back. Segments
 * wait in the canvas's queue until a filled shape or a flush sends them on, so a pixel read
 * straight after a segment shows nothing yet. Most pixel probes sit close to an edge, where a
 * wrong radius, width or clamp would show.
 */
#include "launcher/ui/draw.h"

#include <cmath>
#include <limits>

#include "tests/launcher/ui/headless.h"

namespace kvl::ui {
namespace {

using testing::Headless;
using testing::Near;

constexpr Rgba kRed{255, 0, 0, 255};
constexpr Rgba kBlue{0, 0, 255, 255};
constexpr Rgba kWhite{255, 255, 255, 255};

// Factors outside 0 to 1 give the nearer end colour: -1 yields a and 2 yields b.
TEST(Colour, MixClampsAndRoundsHalvesUp) {
  Rgba a{10, 20, 30, 40}, b{110, 120, 130, 140};
  struct Case {
    float t;
    Rgba want;
  } cases[] = {{-1, a}, {0, a}, {2, b}, {1, b}, {0.5f, {60, 70, 80, 90}}};
  for (const Case& c : cases) {
    Rgba got = Mix(a, b, c.t);
    EXPECT_EQ(got.r, c.want.r) << c.t;
    EXPECT_EQ(got.a, c.want.a) << c.t;
  }
  // Halfway between 0 and 255 is 127.5, so 128 in each channel shows rounding up, where truncation
  // would give 127.
  Rgba half = Mix({0, 0, 0, 0}, {255, 255, 255, 255}, 0.5f);
  EXPECT_EQ(half.r, 128);
  EXPECT_EQ(half.g, 128);
  EXPECT_EQ(half.b, 128);
  EXPECT_EQ(half.a, 128);
  // Channels are divided by 255, so 51 becomes 0.2.
  SDL_FColor f = ToFColor({255, 0, 51, 255});
  EXPECT_FLOAT_EQ(f.r, 1);
  EXPECT_FLOAT_EQ(f.b, 0.2f);
}

TEST(Canvas, BeginTakesOnlyPositiveScales) {
  Headless h;
  // NaN fails every ordered comparison, so a check written as scale <= 0 would let it through. All
  // three bad values end up as scale 1.
  for (float bad : {0.0f, -2.0f, std::numeric_limits<float>::quiet_NaN()}) {
    h.canvas->Begin(bad);
    EXPECT_EQ(h.canvas->scale, 1);
  }
  h.canvas->Begin(2);
  float sx = 0, sy = 0;
  SDL_GetRenderScale(h.renderer, &sx, &sy);
  EXPECT_EQ(sx, 2);
  EXPECT_EQ(sy, 2);
}

// The cases agree with one segment per 2.5 device pixels of radius, kept between 2 and 24: radius
// 10 at scale 2 is 20 device pixels and gives 8, while radius 100 would give 40 and is capped.
TEST(Canvas, SegmentsPerQuarterFollowRadiusInDevicePixels) {
  Headless h;
  struct Case {
    float scale, radius;
    int want;
  } cases[] = {{1, 2.5f, 2}, {1, 10, 4}, {2, 10, 8}, {1, 100, 24}, {1, 0, 2}};
  for (const Case& c : cases) {
    h.canvas->Begin(c.scale);
    EXPECT_EQ(h.canvas->Segments(c.radius), c.want) << c.radius << " at " << c.scale;
  }
}

TEST(Canvas, ContourClampsRadiusAndRunsClockwise) {
  // The point already in the vector must vanish, since Contour replaces the contents and does not
  // append.
  std::vector<Point> out = {{1, 1}};
  // Radius 50 is cut to 20, half the shorter side. Two segments make three points per corner, so
  // four corners give 12, starting at the left end of the top-left arc, (0, 20).
  Canvas::Contour({0, 0, 100, 40}, 50, 2, out);
  ASSERT_EQ(out.size(), 12u);
  EXPECT_NEAR(out[0].x, 0, 1e-4);
  EXPECT_NEAR(out[0].y, 20, 1e-4);
  EXPECT_NEAR(out[2].x, 20, 1e-4);  // top of the top-left arc
  EXPECT_NEAR(out[2].y, 0, 1e-4);
  EXPECT_NEAR(out[3].x, 80, 1e-4);  // the top-right arc starts at its top
  Canvas::Contour({0, 0, 10, 10}, 3, -1, out);
  EXPECT_TRUE(out.empty());
  Canvas::Contour({5, 5, 10, 10}, 0, 3, out);
  ASSERT_EQ(out.size(), 16u);
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(out[static_cast<size_t>(i)].x, 5);  // zero radius: a corner's points coincide
    EXPECT_EQ(out[static_cast<size_t>(i)].y, 5);
  }
}

TEST(Canvas, SegmentGeometry) {
  Headless h;
  // A segment this short has no usable direction, so nothing is queued for it.
  h.canvas->Segment({0, 0}, {0.00005f, 0}, 3, kRed);
  EXPECT_TRUE(h.canvas->vertices.empty());
  h.canvas->Segment({0, 10}, {20, 10}, 0.4f, kRed);
  // Four vertices across the line at each of its two ends make 8; the three strips between them
  // take two triangles each, hence 18 indices.
  ASSERT_EQ(h.canvas->vertices.size(), 8u);
  ASSERT_EQ(h.canvas->indices.size(), 18u);
  // The normal of a rightward line points down: edge 0.7 and core 0 on each side.
  EXPECT_NEAR(h.canvas->vertices[0].position.y, 10.7f, 1e-5);
  EXPECT_NEAR(h.canvas->vertices[1].position.y, 10.0f, 1e-5);
  EXPECT_NEAR(h.canvas->vertices[3].position.y, 9.3f, 1e-5);
  EXPECT_EQ(h.canvas->vertices[0].color.a, 0);
  EXPECT_EQ(h.canvas->vertices[1].color.a, 1);
}

TEST(Canvas, EmptyShapeLeavesQueuedLinesPendingAndFlushEmptiesEverything) {
  Headless h;
  h.canvas->Segment({10, 10}, {50, 10}, 4, kRed);
  h.canvas->FillRound({10, 20, 0, 10}, 3, kBlue);
  EXPECT_EQ(h.canvas->vertices.size(), 8u);
  // The line is queued but not yet submitted, so its area of the surface is still black.
  EXPECT_EQ(h.Lit(0, 0, 60, 30), 0);
  h.canvas->FillRound({100, 100, 10, 10}, 3, kBlue);  // flushes the line with it
  EXPECT_TRUE(h.canvas->vertices.empty());
  EXPECT_TRUE(h.canvas->indices.empty());
  EXPECT_TRUE(Near(h.Pixel(30, 10), kRed));
  // A lone vertex without indices forms no triangle, yet Submit must still drop it, or it would
  // shift into the next batch.
  h.canvas->Vertex({1, 1}, kRed);
  h.canvas->Submit();
  EXPECT_TRUE(h.canvas->vertices.empty());
}

TEST(Canvas, FilledShapesPixels) {
  Headless h;
  h.canvas->FillRound({20, 20, 60, 40}, 12, kRed);
  EXPECT_TRUE(Near(h.Pixel(50, 40), kRed));
  EXPECT_TRUE(Near(h.Pixel(21, 40), kRed));             // straight side is filled to the edge
  EXPECT_TRUE(Near(h.Pixel(20, 20), {0, 0, 0, 255}));   // the rounded corner is left out
  EXPECT_TRUE(Near(h.Pixel(85, 40), {0, 0, 0, 255}));

  h.canvas->VerticalGradient({100, 20, 40, 100}, kRed, kBlue);
  Rgba top = h.Pixel(120, 21), bottom = h.Pixel(120, 118);
  EXPECT_GT(top.r, 240);
  EXPECT_GT(bottom.b, 240);

  h.canvas->FillTriangle({200, 20}, {260, 20}, {200, 80}, kWhite);
  EXPECT_TRUE(Near(h.Pixel(210, 30), kWhite));
  // Inside the triangle's bounding box but past its slanted side: the offsets 55 and 55 add up to
  // 110, beyond the 60 that the side allows.
  EXPECT_TRUE(Near(h.Pixel(255, 75), {0, 0, 0, 255}));

  h.canvas->FillCircle(320, 60, 20, kBlue);
  EXPECT_TRUE(Near(h.Pixel(320, 60), kBlue));
  // The offset of 17 on both axes is about 24 from the centre, outside the radius of 20 though
  // inside the circle's bounding box.
  EXPECT_TRUE(Near(h.Pixel(303, 43), {0, 0, 0, 255}));
}

TEST(Canvas, OutlinedAndGradientShapes) {
  Headless h;
  h.canvas->Outlined({20, 20, 80, 60}, 4, 8, kWhite, kRed);
  EXPECT_TRUE(Near(h.Pixel(60, 22), kRed));
  EXPECT_TRUE(Near(h.Pixel(60, 50), kWhite));
  // The border is wider than the radius: the inner part keeps square corners.
  EXPECT_TRUE(Near(h.Pixel(29, 29), kWhite));

  h.canvas->FillRoundGradient({150, 20, 40, 100}, 10, kRed, kBlue);
  // Row 70 is the middle of the span from 20 to 120, so both colours contribute about half.
  Rgba mid = h.Pixel(170, 70);
  EXPECT_NEAR(mid.r, 128, 6);
  EXPECT_NEAR(mid.b, 128, 6);
}

TEST(Canvas, PolylineEndsInDiscs) {
  Headless h;
  h.canvas->Polyline({}, 4, kRed);
  EXPECT_EQ(h.Lit(0, 0, 400, 300), 0);
  // A single point has no segment, but its end disc of radius 5 still covers (50, 53).
  h.canvas->Polyline({{50, 50}}, 10, kRed);
  EXPECT_TRUE(Near(h.Pixel(50, 50), kRed));
  EXPECT_TRUE(Near(h.Pixel(50, 53), kRed));
  h.canvas->Polyline({{100, 100}, {200, 100}}, 6, kBlue);
  EXPECT_TRUE(Near(h.Pixel(150, 100), kBlue));
  EXPECT_TRUE(Near(h.Pixel(98, 100), kBlue));  // the end disc reaches past the line's end
}

TEST(Canvas, DashedOutlineAlternatesDashesAndGaps) {
  Headless h;
  // Along the straight top side the pattern of 10-point dashes and 10-point gaps shows.
  h.canvas->DashedRound({20, 20, 300, 100}, 0, 4, 10, 10, kRed);
  int runs = 0;
  bool lit = false;
  // With a period of 20, the 300-point side holds 15 dashes; the bounds below leave room for
  // blended edges.
  for (int x = 22; x < 318; ++x) {
    bool now = h.Pixel(x, 20).r > 128;
    if (now && !lit) ++runs;
    lit = now;
  }
  EXPECT_GE(runs, 13);
  EXPECT_LE(runs, 16);
  EXPECT_TRUE(Near(h.Pixel(25, 20), kRed));     // starts with a dash at the outline's start
  EXPECT_TRUE(Near(h.Pixel(70, 70), {0, 0, 0, 255}));

  // Lit counts over the whole surface next, so the first outline has to go.
  h.Wipe();
  h.canvas->DashedRound({20, 20, 100, 100}, 10, 2, 0, 10, kRed);
  EXPECT_EQ(h.Lit(0, 0, 400, 300), 0);
  h.canvas->DashedRound({20, 20, 100, 100}, 10, 4, 12, 0, kRed);  // abutting dashes
  // With radius 10 the straight part of the top runs from 30 to 110; the range stays clear of both
  // corners.
  for (int x = 35; x < 105; ++x) EXPECT_GT(h.Pixel(x, 20).r, 128) << x;
  h.canvas->DashedRound({20, 20, 100, 100}, 10, 2, 0, 0, kRed);  // nothing to step through
}

}  // namespace
}  // namespace kvl::ui
