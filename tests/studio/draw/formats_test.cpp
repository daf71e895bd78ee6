/*
 * Packs 32-bit colours with alpha in the top byte into pixel formats and compares the results with
 * fixed values or with each other. Direct packing must agree with the general rule. The same
 * conversion is then checked as cached rotate-and-mask pairs and as per-channel shifts, both of
 * which move a channel's top bit from its source position to its destination. The last tests cover
 * the byte order of stored pixels and how formats are compared and sized.
 */
#include <gtest/gtest.h>

#include <bit>

#include "studio/draw/XnPixFormat.h"

namespace {

using wml::draw::CColour;
using wml::draw::PackByRule;
using wml::draw::XnMaskRotates;

const XnPixFormat kNoMasks = {0, 0, 0, 0, 32, 0};

TEST(PixelFormats, PackingIntoNamedFormats) {
  const struct {
    const char* what;
    uint32_t colour;
    const XnPixFormat* format;
    uint32_t expected;
  } cases[] = {
      {"white RGB565", 0xFFFFFFFF, &gColourFormatRGB565, 0xFFFF},
      {"white XRGB1555", 0xFFFFFFFF, &gColourFormatXRGB1555, 0x7FFF},
      {"white ARGB1555", 0xFFFFFFFF, &gColourFormatARGB1555, 0xFFFF},
      {"white ARGB4444", 0xFFFFFFFF, &gColourFormatARGB4444, 0xFFFF},
      {"white RGBA4444", 0xFFFFFFFF, &gColourFormatRGBA4444, 0xFFFF},
      {"white RGBA8888", 0xFFFFFFFF, &gColourFormatRGBA8888, 0xFFFFFFFF},
      {"RGBA8888: red on top, alpha low", 0x80402010, &gColourFormatRGBA8888, 0x40201080},
      {"ABGR8888: alpha, blue, green, red", 0x80402010, &gColourFormatABGR8888, 0x80102040},
      {"XRGB8888 drops alpha", 0x80402010, &gColourFormatXRGB8888, 0x00402010},
      {"BGR888", 0x80402010, &gColourFormatBGR888, 0x00102040},
      {"RGB565 keeps the top bits", 0xFF8C4A21, &gColourFormatRGB565, (0x8C >> 3) << 11 | (0x4A >> 2) << 5 | 0x21 >> 3},
      {"RGBA4444 takes each channel's top four bits", 0x80402010, &gColourFormatRGBA4444, 0x4218},
      {"no masks", 0x80402010, &kNoMasks, 0},
      {"palettised", 0xFFFFFFFF, &XnPixFormat8, 0},
  };
  // Both routes must meet the same literal, so an error they share still shows. The four bytes of
  // 0x80402010 differ, so a swapped channel changes the result.
  for (const auto& c : cases) {
    EXPECT_EQ(CColour(c.colour).GetFormattedValue(*c.format), c.expected) << c.what;
    EXPECT_EQ(PackByRule(c.colour, *c.format, nullptr), c.expected) << c.what;
  }
}

TEST(PixelFormats, FastPathsEqualTheGeneralRule) {
  const uint32_t colours[] = {0, 0xFFFFFFFF, 0x80402010, 0x12345678, 0xDEADBEEF, 0x7F8001FE, 0x01010101};
  for (const auto& named : gNamedPixFormats) {
    // Walks the whole table, so a format added to it is checked here without a new case.
    for (uint32_t colour : colours) {
      EXPECT_EQ(CColour(colour).GetFormattedValue(*named.format), PackByRule(colour, *named.format, nullptr))
          << named.name << " " << std::hex << colour;
    }
  }
}

TEST(PixelFormats, TheGeneralRuleFillsTheCache) {
  const XnPixFormat odd = {0x7C00, 0x03E0, 0x001F, 0x8000, 16, 1};  // not a named format: palettised
  CColour colour(0xFF00FF00);
  // Full alpha gives 0x8000 and full green 0x03E0; the palettised flag does not stop the masks
  // being used. This call must come before the cache is read below.
  EXPECT_EQ(colour.GetFormattedValue(odd), 0x83E0u);
  const XnMaskRotates& cache = colour.GetCache();
  // Red's top bit moves from 23 to 14, a right rotation of 9, and the mask keeps the five bits
  // that fit.
  EXPECT_EQ(cache.rotate[0], 9);
  EXPECT_EQ(cache.mask[0], 0x00F80000u);
  EXPECT_EQ(cache.rotate[3], 16);
  EXPECT_EQ(cache.mask[3], 0x80000000u);
  // The cache packs the same way.
  EXPECT_EQ(CColour(0xFF00FF00).GetFormattedValue(cache), 0x83E0u);
}

TEST(PixelFormats, RotationsBetweenLayouts) {
  EXPECT_EQ(XnMaskRotates::GetRightRotate2(23, 0xF800), 8u);
  // Moving bit 7 up to bit 15 is a left move of 8, written as a right rotation of 32 - 8 = 24. An
  // empty mask gives 0.
  EXPECT_EQ(XnMaskRotates::GetRightRotate2(7, 0xF800), 24u);
  EXPECT_EQ(XnMaskRotates::GetRightRotate2(23, 0), 0u);

  XnMaskRotates down{};
  down.Init(gColourFormatARGB8888, gColourFormatRGB565);
  EXPECT_EQ(down.rotate[0], 8);
  EXPECT_EQ(down.mask[0], 0x00F80000u);  // a narrower field keeps the top bits only
  EXPECT_EQ(down.mask[3], 0u);           // no alpha field to go to
  EXPECT_EQ(down.rotate[3], 0);
  // Red 0xFF gives 0xF800, green 0x80 gives 32 << 5 = 0x0400 and blue 0x40 gives 8.
  EXPECT_EQ(CColour(0xFFFF8040).GetFormattedValue(down) & 0xFFFF, 0xFC08u);

  XnMaskRotates up{};
  up.Init(gColourFormatRGB565, gColourFormatARGB8888);
  EXPECT_EQ(up.rotate[0], 24);
  EXPECT_EQ(up.mask[0], 0xF800u);  // a wider field keeps the whole source channel
  EXPECT_EQ(up.mask[3], 0u);
  // Full five-bit red becomes 0xF8, not 0xFF: the low bits are left zero.
  EXPECT_EQ(CColour(0xF800).GetFormattedValue(up), 0x00F80000u);
}

TEST(PixelFormats, PixelCapsShiftChannelsIntoPlace) {
  XnPixelCaps caps{};
  caps.Set(gColourFormatRGB565);
  // Shifts count from the channel's place in a 32-bit ARGB value: red's top bit goes from 23 to
  // 15, green's from 15 to 10.
  EXPECT_EQ(caps.red.right, 8);
  EXPECT_EQ(caps.green.right, 5);
  EXPECT_EQ(caps.blue.right, 3);
  EXPECT_EQ(caps.alpha.left, 0);
  EXPECT_EQ(caps.alpha.right, 0);
  EXPECT_EQ(caps.Pack(XnColour{0, 255, 255, 255, 0}), 0xFFFFu);

  caps.Set(gColourFormatRGBA8888);
  EXPECT_EQ(caps.red.left, 8);
  EXPECT_EQ(caps.alpha.right, 24);
  EXPECT_EQ(caps.Pack(XnColour{0x80, 0x40, 0x20, 0x10, 0}), 0x40201080u);
}

TEST(PixelFormats, StoredByteOrder) {
  const struct {
    uint32_t bytes;
    uint32_t value;
    uint8_t stored[4];
  } cases[] = {
      {4, 0x11223344, {0x11, 0x22, 0x33, 0x44}},
      {3, 0x00223344, {0x22, 0x33, 0x44, 0xEE}},
      {2, 0x1234, {0x34, 0x12, 0xEE, 0xEE}},
      {1, 0x56, {0x56, 0xEE, 0xEE, 0xEE}},
  };
  for (const auto& c : cases) {
    // The 0xEE filler shows that a store leaves the bytes after the pixel alone.
    uint8_t memory[4] = {0xEE, 0xEE, 0xEE, 0xEE};
    XnStorePixel(memory, c.bytes, c.value);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(memory[i], c.stored[i]) << c.bytes << " bytes, byte " << i;
    EXPECT_EQ(XnLoadPixel(memory, c.bytes), c.value) << c.bytes;
  }
}

TEST(PixelFormats, SameFormatRule) {
  XnPixFormat a = XnPixFormat8;
  a.palettised = 7;  // any non-zero value is palettised
  EXPECT_TRUE(a.SameAs(XnPixFormat8));
  EXPECT_TRUE(gColourFormatARGB8888.SameAs(gColourFormatARGB8888Default));
  EXPECT_FALSE(gColourFormatRGB888.SameAs(gColourFormatXRGB8888));  // depths differ
  EXPECT_EQ(gColourFormatRGB888.BytesPerPixel(), 3u);
  // Twelve bits round up to two whole bytes.
  EXPECT_EQ((XnPixFormat{0, 0, 0, 0, 12, 0}).BytesPerPixel(), 2u);
}

}  // namespace
