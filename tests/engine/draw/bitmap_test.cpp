// Bitmaps: fills, swaps, blends and the box filter, and both block kinds written by the content kit
// and read back through the engine's file callbacks.
#include "engine/draw/bitmap.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "engine/draw/wavelet.h"
#include "tests/kit/bitmaps.h"
#include "tests/kit/bytes.h"

namespace {

std::vector<uint8_t> PixelBytes(const Bitmap& b) {
  return {b.pixels, b.pixels + static_cast<size_t>(b.width) * b.height * b.bpp};
}

// Loads a block from memory through the stdio file callbacks.
template <typename Load>
int LoadFrom(std::vector<uint8_t> block, Load load) {
  if (block.empty()) block.push_back(0);
  FILE* file = fmemopen(block.data(), block.size(), "rb");
  const int result = load(file);
  std::fclose(file);
  return result;
}

TEST(Bitmap, FillsSwapsBlendsAndShrinks) {
  Bitmap four, one;
  ASSERT_TRUE(four.realloc(2, 1, 4));
  ASSERT_TRUE(one.realloc(3, 1, 1));
  four.colour_fill(10, 20, 30, 40);
  one.colour_fill(10, 20, 30, 40);
  EXPECT_EQ(PixelBytes(four), (std::vector<uint8_t>{40, 10, 20, 30, 40, 10, 20, 30}));
  EXPECT_EQ(PixelBytes(one), (std::vector<uint8_t>{40, 40, 40}));

  Bitmap swizzled;
  swizzled.realloc(1, 1, 4);
  const uint8_t order[4] = {1, 2, 3, 4};
  std::copy(order, order + 4, swizzled.pixels);
  swizzled.swizzle_for_vorlex();
  EXPECT_EQ(PixelBytes(swizzled), (std::vector<uint8_t>{4, 3, 2, 1}));

  // 4 x 2 into 2 x 1: the average of the two horizontal averages, truncating at each step.
  Bitmap wide, small;
  wide.realloc(4, 2, 4);
  const uint8_t rows[2][4] = {{1, 4, 10, 21}, {2, 6, 30, 40}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x)
      for (int c = 0; c < 4; ++c) wide.pixels[(y * 4 + x) * 4 + c] = static_cast<uint8_t>(rows[y][x] + c);
  small.realloc(2, 1, 4);
  EXPECT_EQ(wide.descimate(&small), 1);
  // Column 0: (1+4)/2 = 2, (2+6)/2 = 4 -> 3; column 1: (10+21)/2 = 15, (30+40)/2 = 35 -> 25.
  EXPECT_EQ(PixelBytes(small), (std::vector<uint8_t>{3, 4, 5, 6, 25, 26, 27, 28}));

  // 3 x 1 into 2 x 1: widths 1 and 2.
  Bitmap three, two;
  three.realloc(3, 1, 4);
  const uint8_t values[3] = {9, 20, 40};
  for (int x = 0; x < 3; ++x)
    for (int c = 0; c < 4; ++c) three.pixels[x * 4 + c] = values[x];
  two.realloc(2, 1, 4);
  three.descimate(&two);
  EXPECT_EQ(PixelBytes(two), (std::vector<uint8_t>{9, 9, 9, 9, 30, 30, 30, 30}));

  // A mask value of 255 moves 0 to 254, (255 x 255) / 256.
  Bitmap mask, target;
  mask.realloc(1, 1, 1);
  mask.pixels[0] = 255;
  target.realloc(2, 2, 4);
  mask.alphablt(&target, 1, 1);
  EXPECT_EQ(PixelBytes(target), (std::vector<uint8_t>{0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 254, 254, 254, 254}));

  // A 4-byte source: alpha takes the larger, colours move by the source alpha (rounding down).
  Bitmap source;
  source.realloc(1, 1, 4);
  const uint8_t s[4] = {128, 200, 0, 100};
  std::copy(s, s + 4, source.pixels);
  Bitmap onto;
  onto.realloc(1, 1, 4);
  const uint8_t d[4] = {50, 100, 100, 100};
  std::copy(d, d + 4, onto.pixels);
  source.alphablt(&onto, 0, 0);
  EXPECT_EQ(PixelBytes(onto), (std::vector<uint8_t>{128, 150, 50, 100}));

  // Colour through a mask: intensity 128 halves both the colour and the coverage.
  Bitmap painted;
  painted.realloc(1, 1, 4);
  mask.colourblt(&painted, 128, 200, 100, 0);
  EXPECT_EQ(PixelBytes(painted), (std::vector<uint8_t>{127, 49, 24, 0}));

  Bitmap shade, under;
  shade.realloc(2, 1, 1);
  shade.pixels[0] = 5, shade.pixels[1] = 200;
  under.realloc(3, 1, 1);
  under.pixels[0] = 9, under.pixels[1] = 9, under.pixels[2] = 7;
  shade.shadowblend(&under);
  EXPECT_EQ(PixelBytes(under), (std::vector<uint8_t>{9, 200, 7}));

  // The same size again only clears.
  uint8_t* before = four.pixels;
  EXPECT_EQ(four.realloc(2, 1, 4), 1);
  EXPECT_EQ(four.pixels, before);
  EXPECT_EQ(PixelBytes(four), std::vector<uint8_t>(8, 0));
}

TEST(Bitmap, RawBlocksReadBackAndBadOnesLeaveItEmpty) {
  const std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18};
  Bitmap b;
  ASSERT_EQ(LoadFrom(kvl::kit::BitmapBlock(3, 2, 3, pixels), [&](FILE* f) { return b.load(f); }), 1);
  EXPECT_EQ(b.width, 3u);
  EXPECT_EQ(b.height, 2u);
  EXPECT_EQ(b.bpp, 3u);
  EXPECT_EQ(PixelBytes(b), pixels);

  std::vector<uint8_t> huge;
  kvl::kit::Put32(huge, 0x80000000u);
  kvl::kit::Put32(huge, 0x80000000u);
  kvl::kit::Put32(huge, 4);
  const std::vector<std::vector<uint8_t>> bad = {
      kvl::kit::BitmapBlock(3, 2, 3, {1, 2, 3}),        // short pixels
      kvl::kit::BitmapBlock(2, 2, 2, std::vector<uint8_t>(8)),  // depth 2
      kvl::kit::BitmapBlock(4097, 1, 1, std::vector<uint8_t>(4097)),
      huge,                                              // a size past 32 bits
      {1, 0, 0},                                         // a short head
  };
  for (const auto& block : bad) {
    Bitmap kept;
    kept.realloc(2, 2, 4);
    EXPECT_EQ(LoadFrom(block, [&](FILE* f) { return kept.load(f); }), 0);
    EXPECT_EQ(kept.pixels, nullptr);
    EXPECT_EQ(kept.width + kept.height + kept.bpp, 0u);
  }
}

TEST(Bitmap, WaveletBlocksReadBackThroughTheDecoder) {
  CWavelet* wavelet = CWavelet::Instance();
  ASSERT_NE(wavelet, nullptr);
  const int w = 32, h = 32;
  std::vector<kvl::kit::Rgba> pixels(w * h);
  // The encoder keeps colour differences at half resolution: they are constant in each 2 x 2 block,
  // while brightness (the same step on all three channels) and alpha vary by pixel.
  for (int i = 0; i < w * h; ++i) {
    const int bx = i % w / 2, by = i / w / 2, step = (i % 2) * 4;
    pixels[i] = {static_cast<uint8_t>(40 + 4 * bx + step), static_cast<uint8_t>(90 + 2 * by + step),
                 static_cast<uint8_t>(150 - 3 * bx - by + step), static_cast<uint8_t>(i / 4)};
  }
  for (uint32_t depth : {1u, 3u, 4u}) {
    SCOPED_TRACE(depth);
    Bitmap b;
    ASSERT_EQ(LoadFrom(kvl::kit::WaveletBitmapBlock(w, h, depth, pixels),
                       [&](FILE* f) { return b.load_wavelet(f, wavelet); }),
              1);
    ASSERT_EQ(b.bpp, depth);
    for (int i = 0; i < w * h; ++i) {
      const kvl::kit::Rgba& p = pixels[i];
      const uint8_t* q = b.pixels + i * depth;
      if (depth == 1) {
        EXPECT_NEAR(q[0], p.r, 2);  // written as grey from .r
        continue;
      }
      const uint8_t* colour = depth == 4 ? q + 1 : q;  // blue, green, red as the decoder writes them
      EXPECT_NEAR(colour[0], p.b, 3);
      EXPECT_NEAR(colour[1], p.g, 3);
      EXPECT_NEAR(colour[2], p.r, 3);
      if (depth == 4) {
        EXPECT_NEAR(q[0], p.a, 2);
      }
    }
  }
  // A data size past the block leaves the bitmap empty.
  std::vector<uint8_t> cut = kvl::kit::WaveletBitmapBlock(w, h, 3, pixels);
  cut.resize(cut.size() - 5);
  Bitmap b;
  EXPECT_EQ(LoadFrom(cut, [&](FILE* f) { return b.load_wavelet(f, wavelet); }), 0);
  EXPECT_EQ(b.pixels, nullptr);
  wavelet->Release();
}

}  // namespace
