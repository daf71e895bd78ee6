// The sign filters: bevel rings, the blur's taps, a shrunk shadow and the light from straight above.
#include "game/rides/sign_filters.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// A one-byte picture with a filled rectangle.
void FilterMask(Bitmap& b, uint32_t w, uint32_t h, uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
  // Fills columns x0 to x1 - 1 and rows y0 to y1 - 1. Nothing else is written, so the tests count
  // on realloc handing back zeroed bytes. A failed ASSERT leaves only this helper, not the calling
  // test.
  ASSERT_EQ(b.realloc(w, h, 1), 1);
  for (uint32_t y = y0; y < y1; ++y)
    for (uint32_t x = x0; x < x1; ++x) b.pixels[y * w + x] = 255;
}

// Gives the first byte of a pixel; rows follow each other without padding.
uint8_t FilterAt(const Bitmap& b, uint32_t x, uint32_t y) { return b.pixels[(y * b.width + x) * b.bpp]; }

TEST(SignFilters, BevelRingsRiseInwardAndPictureEdgesDoNotErode) {
  Bitmap mask, heights;
  FilterMask(mask, 30, 30, 5, 5, 25, 25);
  heights.realloc(30, 30, 1);
  PlasticShader shader;
  shader.bevel(mask, 3, heights);
  // Along the middle row: outside 0, then the rings 0, 67, 190 and the inside 255.
  const uint8_t expected[] = {0, 0, 0, 0, 0, 0, 67, 190, 255, 255, 255};
  // The mask starts at column 5, yet that outermost letter pixel is still 0. A width of 3 makes
  // rings at 5, 6 and 7, and the full height begins at 8.
  for (uint32_t x = 0; x < 11; ++x) EXPECT_EQ(FilterAt(heights, x, 15), expected[x]) << x;
  EXPECT_EQ(FilterAt(heights, 24, 15), 0);
  EXPECT_EQ(FilterAt(heights, 22, 22), 190);

  Bitmap full;
  FilterMask(full, 8, 8, 0, 0, 8, 8);
  heights.realloc(8, 8, 1);
  shader.bevel(full, 3, heights);
  // The mask touches all four borders and has no empty pixel, so no ring may form: beyond the
  // picture does not count as outside the letter.
  for (uint32_t i = 0; i < 64; ++i) EXPECT_EQ(heights.pixels[i], 255) << i;
}

TEST(SignFilters, BlurTapsAndTheirReach) {
  struct Case {
    double radius;
    size_t taps;
    int half;
    uint32_t firstLit, lastLit;  // of a single bright pixel at 10 along a row
  };
  // Reach and tap count are checked apart: radius 1.0 lights 10 - 2 to 10 + 2, while radius 0.4
  // has four taps but reaches just one pixel each way.
  const Case cases[] = {{1.0, 5, 2, 8, 12}, {0.4, 4, 1, 9, 11}};
  for (const Case& c : cases) {
    std::vector<double> taps;
    int half = -1;
    BlurTaps(c.radius, taps, half);
    EXPECT_EQ(taps.size(), c.taps) << c.radius;
    EXPECT_EQ(half, c.half) << c.radius;
    Bitmap row;
    ASSERT_EQ(row.realloc(21, 3, 1), 1);
    // All three rows are lit alike, so mixing between rows cannot decide which columns of the
    // middle row light up.
    for (uint32_t y = 0; y < 3; ++y) row.pixels[y * 21 + 10] = 255;
    blur(row, c.radius);
    std::vector<uint32_t> lit;
    for (uint32_t x = 0; x < 21; ++x)
      if (FilterAt(row, x, 1)) lit.push_back(x);
    ASSERT_FALSE(lit.empty());
    EXPECT_EQ(lit.front(), c.firstLit) << c.radius;
    EXPECT_EQ(lit.back(), c.lastLit) << c.radius;
  }
  Bitmap untouched;
  FilterMask(untouched, 4, 4, 1, 1, 3, 3);
  blur(untouched, 0);
  EXPECT_EQ(FilterAt(untouched, 1, 1), 255);
  EXPECT_EQ(FilterAt(untouched, 0, 0), 0);
}

TEST(SignFilters, ShadowShrinkClearsEdgeColumnsAndMovesByItsOffset) {
  Bitmap mask, out;
  FilterMask(mask, 10, 10, 0, 0, 10, 10);
  ShadowGlow shrink;
  // Here the picture's border does erode, unlike in the bevel: the mask fills all ten columns, and
  // two steps clear 0 and 1 on the left and 8 on the right.
  shrink.grow = -2;
  ASSERT_EQ(shrink.shadow_glow(mask, out), 1);
  for (uint32_t x = 0; x < 2; ++x) EXPECT_EQ(FilterAt(out, x, 5), 0) << x;
  EXPECT_EQ(FilterAt(out, 2, 5), 255);
  EXPECT_EQ(FilterAt(out, 8, 5), 0);

  Bitmap dot;
  FilterMask(dot, 10, 10, 4, 4, 5, 5);
  ShadowGlow moved;
  moved.offset_x = 2;
  moved.offset_y = -3;
  moved.grow = 1;
  ASSERT_EQ(moved.shadow_glow(dot, out), 1);
  // The dot at (4, 4) moves by (2, -3) to (6, 1), and growing by one step also reaches its
  // diagonal neighbour (7, 2). The old place stays 0 because the output holds the shadow alone.
  EXPECT_EQ(FilterAt(out, 6, 1), 255);
  EXPECT_EQ(FilterAt(out, 7, 2), 255);
  EXPECT_EQ(FilterAt(out, 4, 4), 0);

  Bitmap empty;
  // The output still holds the previous shadow, so this shows that a failed call drops the old
  // pixels.
  EXPECT_EQ(moved.shadow_glow(empty, out), 0);
  EXPECT_EQ(out.pixels, nullptr);
}

TEST(SignFilters, LightFromAboveShadesFlatLettersWithTheirTexture) {
  PlasticShader shader;
  FilterMask(shader.text, 16, 16, 0, 0, 16, 16);
  ASSERT_EQ(shader.texture.realloc(4, 32, 4), 1);
  for (uint32_t i = 0; i < 4 * 32; ++i) {
    const uint8_t texel[4] = {255, 200, 100, 50};
    std::memcpy(shader.texture.pixels + i * 4, texel, 4);
  }
  shader.ambient = 0;
  shader.diffuse = 1;
  shader.specular = 0;
  // At 90 degrees the light has no sideways part, so the direction below can be any number.
  shader.light_elevation = 90;
  shader.light_direction = 137;
  shader.inked_height = 16;
  shader.first_inked_row = 0;
  Bitmap flat;
  FilterMask(flat, 16, 16, 0, 0, 16, 16);
  shader.plastic_shade(flat);
  ASSERT_EQ(shader.colour.bpp, 4u);
  // Flat everywhere, the last column and row too: diffuse 1 gives the texture itself.
  for (uint32_t at : {0u, 5u * 16 + 7, 15u, 255u}) {
    const uint8_t* p = shader.colour.pixels + at * 4;
    EXPECT_EQ(p[0], 255) << at;
    EXPECT_NEAR(p[1], 200, 1) << at;
    EXPECT_NEAR(p[2], 100, 1) << at;
    EXPECT_NEAR(p[3], 50, 1) << at;
  }
}

TEST(SignFilters, SizesFromFilesAreKeptWithinThePicture) {
  Bitmap picture;
  picture.realloc(40, 20, 1);
  // The limit is the longer side, 40 and not 20, and steps keep their sign. A radius has no
  // negative range, so negative values and NaN become 0.
  EXPECT_EQ(ClampSignSteps(1000000, picture), 40);
  EXPECT_EQ(ClampSignSteps(-1000000, picture), -40);
  EXPECT_EQ(ClampSignSteps(3, picture), 3);
  EXPECT_EQ(ClampSignRadius(1e30f, picture), 40.0f);
  EXPECT_EQ(ClampSignRadius(-2.0f, picture), 0.0f);
  EXPECT_EQ(ClampSignRadius(std::nanf(""), picture), 0.0f);
}

}  // namespace
