// Pixel buffers: each format read and written, conversions with their statistics, flipping, the
// transparent colour and reading out as RGBA.
#include "platform/upixels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using KellsUtilities::UPixels;

// The pixel value a one-pixel buffer of a format reads, taken through a 32-bit ARGB conversion.
uint32_t ReadOne(int32_t code, const std::vector<uint8_t>& bytes, const KellsUtilities::UPixel* palette = nullptr) {
  // The buffer constructor is handed writable memory, so the const bytes are copied into a vector
  // that outlives the conversion.
  std::vector<uint8_t> memory = bytes;
  UPixels source(code, memory.data(), 1, 1, -1, palette);
  // With a null data pointer the buffer makes its own memory, which GetData returns.
  UPixels target(UPixels::k32ARGB, 1, 1, nullptr);
  EXPECT_TRUE(target.Convert(source, true));
  const uint8_t* p = static_cast<uint8_t*>(target.GetData());
  // Putting the value together byte by byte makes the result 0xAARRGGBB on any host byte order.
  return static_cast<uint32_t>(p[0]) << 24 | p[1] << 16 | p[2] << 8 | p[3];
}

// The bytes a one-pixel buffer of a format holds after a pixel value is written into it.
std::vector<uint8_t> WriteOne(int32_t code, uint32_t value, size_t size) {
  // The inverse of the assembly in ReadOne: alpha goes first in memory, then red, green and blue.
  uint8_t argb[4] = {static_cast<uint8_t>(value >> 24), static_cast<uint8_t>(value >> 16),
                     static_cast<uint8_t>(value >> 8), static_cast<uint8_t>(value)};
  UPixels source(UPixels::k32ARGB, argb, 1, 1, -1, nullptr);
  UPixels target(code, 1, 1, nullptr);
  EXPECT_TRUE(target.Convert(source, false));
  const uint8_t* p = static_cast<uint8_t*>(target.GetData());
  // The size must not exceed the format's bytes per pixel, since the target holds just one pixel.
  return std::vector<uint8_t>(p, p + size);
}

// A 4-bit channel widens by a shift, not by repeating the nibble: host word 0xF00F has red F and
// alpha F, and reads as 0xF0F00000, not 0xFFFF0000.
TEST(UPixels, EachFormatReadsAndWrites) {
  struct Case {
    int32_t code;
    std::vector<uint8_t> bytes;  // as stored
    uint32_t value;              // as read
  } cases[] = {
      {UPixels::k16RGBA, {0x0F, 0xF0}, 0xF0F00000},        // host word 0xF00F
      {UPixels::k16RGBA, {0x8F, 0x88}, 0xF0808080},        // host word 0x888F
      {UPixels::k16BGRA, {0x12, 0x3F}, 0xF0302010},        // blue 1, green 2, red 3, alpha F
      {UPixels::k24RGB, {1, 2, 3}, 0xFF010203},
      {UPixels::k24BGR, {1, 2, 3}, 0xFF030201},
      {UPixels::k32ARGB, {1, 2, 3, 4}, 0x01020304},
      {UPixels::k32RGBA, {1, 2, 3, 4}, 0x04010203},
      {UPixels::k32BGRA, {1, 2, 3, 4}, 0x04030201},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ReadOne(c.code, c.bytes), c.value) << c.code;
    // The round trip is exact because the 16-bit rows hold only values with zero low nibbles.
    EXPECT_EQ(WriteOne(c.code, c.value, c.bytes.size()), c.bytes) << c.code;
  }
  // Writing keeps only each channel's high nibble in the 16-bit formats.
  EXPECT_EQ(WriteOne(UPixels::k16RGBA, 0xFF808080, 2), (std::vector<uint8_t>{0x8F, 0x88}));
}

// The alpha byte stored in a palette entry is not used: entry 1 stores 0x7F yet reads as 0xFF.
// Without a palette an index reads as opaque black.
TEST(UPixels, IndexedReadsItsPaletteAndWritesNothing) {
  const uint8_t entries[] = {0x00, 0xFF, 0x00, 0xFF, 0x7F, 0x10, 0x20, 0x30};  // alpha, red, green, blue
  const auto* palette = reinterpret_cast<const KellsUtilities::UPixel*>(entries);
  EXPECT_EQ(ReadOne(UPixels::k8Indexed, {1}, palette), 0xFF102030u);  // the default alpha
  EXPECT_EQ(ReadOne(UPixels::k8Indexed, {1}, nullptr), 0xFF000000u);

  uint8_t index = 0;
  // Index 0 selects the entry FF, 00, FF, which equals the transparent colour, so the pixel comes
  // out with alpha 0 and its colour kept.
  UPixels source(UPixels::k8Indexed, &index, 1, 1, -1, palette);
  source.SetTransparentColour(0x00FF00FF);
  UPixels target(UPixels::k32ARGB, 1, 1, nullptr);
  ASSERT_TRUE(target.Convert(source, true));
  EXPECT_EQ(memcmp(target.GetData(), "\x00\xFF\x00\xFF", 4), 0);
  // Convert still succeeds here, as WriteOne expects, but the target's byte stays at the zero it
  // started with.
  EXPECT_EQ(WriteOne(UPixels::k8Indexed, 0xFFFFFFFF, 1), (std::vector<uint8_t>{0}));
}

TEST(UPixels, TransparentColourOf24BitPixels) {
  // The two pixels differ by one in blue, so only an exact match turns transparent.
  uint8_t pixels[] = {255, 0, 255, 255, 0, 254};
  UPixels source(UPixels::k24RGB, pixels, 2, 1, -1, nullptr);
  source.SetTransparentColour(0x00FF00FF);
  UPixels target(UPixels::k32ARGB, 2, 1, nullptr);
  ASSERT_TRUE(target.Convert(source, true));
  const uint8_t expected[] = {0x00, 0xFF, 0x00, 0xFF, 0xFF, 0xFF, 0x00, 0xFE};
  EXPECT_EQ(memcmp(target.GetData(), expected, 8), 0);
  uint8_t rgba[8];
  // Reading out as RGBA applies the same transparent colour as Convert, with alpha moved to the
  // last byte.
  KellsUtilities::UPixelsReadRGBA(source, rgba, 2, 1);
  const uint8_t read[] = {255, 0, 255, 0, 255, 0, 254, 255};
  EXPECT_EQ(memcmp(rgba, read, 8), 0);
}

// Alpha runs from 0 to 255, red is constant, green alternates between 0 and 100, and blue stays 0,
// so each statistic has a different known result.
TEST(UPixels, AlphaCountAndAverages) {
  std::vector<uint8_t> argb(256 * 4);
  for (int i = 0; i < 256; ++i) {
    argb[i * 4] = static_cast<uint8_t>(i);
    argb[i * 4 + 1] = 200;
    argb[i * 4 + 2] = static_cast<uint8_t>(i % 2 ? 100 : 0);
  }
  UPixels source(UPixels::k32ARGB, argb.data(), 256, 1, -1, nullptr);
  UPixels target(UPixels::k32RGBA, 256, 1, nullptr);
  target.SetAlphaThreshold(240);
  ASSERT_TRUE(target.Convert(source, true));
  // Only alphas above the threshold count: 241 to 255 are 15 values, while including 240 would
  // give 16.
  EXPECT_EQ(target.GetAlphaCount(), 15);
  uint8_t r = 0, g = 0, b = 0, a = 0;
  target.GetAverages(&r, &g, &b, &a);
  // The alphas add up to 32640, and 32640 / 256 = 127.5 is cut down to 127.
  EXPECT_EQ(a, 127);
  EXPECT_EQ(r, 200);
  EXPECT_EQ(g, 50);
  EXPECT_EQ(b, 0);
  // Without keeping statistics they stay as they were.
  source.SetData(UPixels::k32ARGB, nullptr, 4, 1, -1, nullptr);
  ASSERT_TRUE(target.Convert(source, false));
  EXPECT_EQ(target.GetAlphaCount(), 15);
}

TEST(UPixels, SizesFlippingAndMissingImplementations) {
  UPixels source(UPixels::k32ARGB, 32, 32, nullptr);
  memset(source.GetData(), 0xAB, 32 * 32 * 4);
  UPixels small(UPixels::k32ARGB, 16, 16, nullptr);
  // A target smaller than the source is refused whole, and its statistics stay at zero.
  EXPECT_FALSE(small.Convert(source, true));
  EXPECT_EQ(small.GetAlphaCount(), 0);
  UPixels large(UPixels::k32ARGB, 64, 64, nullptr);
  ASSERT_TRUE(large.Convert(source, true));
  // Only the 1024 pixels copied from the source are counted, not the target's 4096.
  EXPECT_EQ(large.GetAlphaCount(), 32 * 32);
  const uint8_t* p = static_cast<uint8_t*>(large.GetData());
  // The offset is row * 64 * 4 + column * 4. Pixel (31, 31) is the last one copied; its right
  // neighbour and the row below must still be zero.
  EXPECT_EQ(p[31 * 64 * 4 + 31 * 4], 0xAB);
  EXPECT_EQ(p[31 * 64 * 4 + 32 * 4], 0);
  EXPECT_EQ(p[32 * 64 * 4], 0);

  uint8_t rows[] = {1, 2, 3, 4, 5, 6, 7, 8};  // two rows of one ARGB pixel
  UPixels flipped(UPixels::k32ARGB, rows, 1, 2, -1, nullptr);
  flipped.SetFlipped(true);
  UPixels upright(UPixels::k32ARGB, 1, 2, nullptr);
  ASSERT_TRUE(upright.Convert(flipped, false));
  // The flipped buffer's last row in memory is read first.
  EXPECT_EQ(memcmp(upright.GetData(), "\x05\x06\x07\x08\x01\x02\x03\x04", 8), 0);

  // A buffer with one of these codes has no memory, its setters do nothing harmful, and converting
  // fails in both directions.
  for (int32_t code : {0, 2, 3, 6, 12, 13, -1}) {
    UPixels none(code, 4, 4, nullptr);
    EXPECT_EQ(none.GetData(), nullptr) << code;
    none.SetAlphaDefault(1);
    none.SetTransparentColour(2);
    EXPECT_FALSE(none.Convert(source, true));
    EXPECT_FALSE(large.Convert(none, true));
    // The nines show that the zeros are written by the call and were not there before.
    uint8_t out[8] = {9, 9, 9, 9, 9, 9, 9, 9};
    KellsUtilities::UPixelsReadRGBA(none, out, 2, 1);
    EXPECT_EQ(memcmp(out, "\0\0\0\0\0\0\0\0", 8), 0);
  }
  UPixels empty;
  EXPECT_EQ(empty.GetData(), nullptr);
}

TEST(UPixels, ReadRGBAPadsOutsideTheBufferWithZeros) {
  uint8_t argb[] = {0x80, 1, 2, 3};
  UPixels source(UPixels::k32ARGB, argb, 1, 1, -1, nullptr);
  uint8_t out[2 * 2 * 4];
  memset(out, 0x55, sizeof out);
  KellsUtilities::UPixelsReadRGBA(source, out, 2, 2);
  // The one real pixel has its alpha moved from first to last; the other twelve bytes of the array
  // are zero by initialisation.
  const uint8_t expected[16] = {1, 2, 3, 0x80};
  EXPECT_EQ(memcmp(out, expected, sizeof out), 0);
}

}  // namespace
