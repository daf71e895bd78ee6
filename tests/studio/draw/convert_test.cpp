/*
 * Checks pixel conversion between masked, palette and same-format images, from single pixels up to
 * whole rows and conversions inside one buffer. Expected values are either worked out by hand or
 * come from slower code: BruteMap searches the palette for every cell, and the last case compares
 * whole rows with Convert applied to one value at a time. XnRAConv::Move works on areas that carry
 * size, format, memory and pitch, whereas the converter classes are set up with Init and then work
 * on raw rows. An inverse map leads from masked colours back to palette indices.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <vector>

#include "studio/draw/MaskConverter.h"
#include "studio/draw/XnRaConvert.h"

namespace {

// Source pixels are read least significant byte first.
void PutLe(uint8_t* p, uint32_t bytes, uint32_t value) {
  for (uint32_t i = 0; i < bytes; ++i) p[i] = static_cast<uint8_t>(value >> (8 * i));
}

uint32_t MoveOne(const XnPixFormat& from, uint32_t value, const XnPixFormat& to, const XnPalette* palette = nullptr) {
  uint8_t in[4] = {}, out[4] = {};
  PutLe(in, from.BytesPerPixel(), value);
  XnRenderArea source({1, 1}, from, in, 0);
  XnRenderArea destination({1, 1}, to, out, 0);
  EXPECT_EQ(XnRAConv::Move(destination, source, palette), 0);
  return XnLoadPixel(out, to.BytesPerPixel());
}

TEST(Conversion, MaskedPixelsBetweenFormats) {
  // Narrow colour channels widen by repeating their top bits, so five set bits become 0xFF, while
  // the single alpha bit gives 0xC0. Narrowing drops low bits: 0x00F88408 shifted down by 3 a
  // channel gives 0x1F, 0x10 and 0x01, and with alpha filled the pixel is 0xFE01.
  const struct {
    const char* what;
    const XnPixFormat* from;
    uint32_t value;
    const XnPixFormat* to;
    uint32_t expected;
  } cases[] = {
      {"565 red widens to 0xFF", &gColourFormatRGB565, 0xF800, &gColourFormatXRGB8888, 0x00FF0000},
      {"565 white", &gColourFormatRGB565, 0xFFFF, &gColourFormatXRGB8888, 0x00FFFFFF},
      {"1555 alpha bit gives 0xC0", &gColourFormatARGB1555, 0x8000, &gColourFormatARGB8888, 0xC0000000},
      {"1555 0x1F blue widens to 0xFF", &gColourFormatARGB1555, 0x001F, &gColourFormatARGB8888, 0x000000FF},
      {"8888 to 1555 fills alpha, keeps top bits", &gColourFormatXRGB8888, 0x00F88408, &gColourFormatARGB1555,
       0x8000 | 0x1F << 10 | 0x10 << 5 | 0x01},
      {"8888 to 565 keeps top bits", &gColourFormatARGB8888, 0xFF8C4A21, &gColourFormatRGB565,
       (0x8Cu >> 3) << 11 | (0x4Au >> 2) << 5 | 0x21u >> 3},
      {"24 to RGBA8888 fills alpha", &XnPixFormat24, 0x112233, &gColourFormatRGBA8888, 0x112233FF},
      {"alpha kept from a source with alpha", &XnPixFormat32, 0x40112233, &gColourFormatRGBA8888, 0x11223340},
  };
  for (const auto& c : cases) EXPECT_EQ(MoveOne(*c.from, c.value, *c.to), c.expected) << c.what;
}

TEST(Conversion, PaletteToMask) {
  XnPalette palette[256] = {};
  // In 565 this entry has red 255 >> 3 = 31 and green 128 >> 2 = 32, so the pixel is 0xF800 |
  // 0x0400 = 0xFC00.
  palette[4] = {255, 128, 0, 0};
  EXPECT_EQ(MoveOne(XnPixFormat8, 4, gColourFormatRGB565, palette), 0xFC00u);
  EXPECT_EQ(MoveOne(XnPixFormat8, 0, gColourFormatARGB1555, palette), 0x8000u);  // always the alpha bit
  EXPECT_EQ(MoveOne(XnPixFormat8, 4, gColourFormatXRGB8888, palette), 0x00FF8000u);
  // A palette step without the palette writes nothing.
  uint8_t in = 4, out[2] = {0xAB, 0xCD};
  XnRenderArea source({1, 1}, XnPixFormat8, &in, 0), destination({1, 1}, gColourFormatRGB565, out, 0);
  EXPECT_EQ(XnRAConv::Move(destination, source, nullptr), -1);
  EXPECT_EQ(out[0], 0xAB);
}

TEST(Conversion, SameFormatCopiesTheOverlapAndMissingMemoryFails) {
  std::vector<uint8_t> a(4 * 3, 7), b(2 * 5, 1);
  XnRenderArea big({4, 3}, XnPixFormat8, a.data(), 0), small({2, 5}, XnPixFormat8, b.data(), 0);
  EXPECT_EQ(XnRAConv::Move(small, big, nullptr), 0);
  // The overlap is 2 wide and 3 high, so six bytes arrive and the last two rows keep their 1. A
  // pitch of 0 lays rows end to end.
  EXPECT_EQ(b, (std::vector<uint8_t>{7, 7, 7, 7, 7, 7, 1, 1, 1, 1}));
  EXPECT_EQ(XnRAConv::Move(big, big, nullptr), 0);
  XnRenderArea none({2, 2}, XnPixFormat8, nullptr, 0);
  EXPECT_EQ(XnRAConv::Move(none, big, nullptr), -1);
  EXPECT_EQ(XnRAConv::Move(big, none, nullptr), -1);
}

TEST(Conversion, InPlaceRowsShrinkForwardAndGrowBackward) {
  // 32 -> 16 bits in a buffer of pitch 400: the destination holds 200 pixels a row, 100 converted.
  std::vector<uint8_t> memory(400 * 2);
  for (int i = 0; i < 200; ++i) PutLe(&memory[4 * i], 4, 0x00F80000u | static_cast<uint32_t>(i));
  XnRenderArea source({100, 2}, gColourFormatXRGB8888, memory.data(), 400);
  // Both areas share the memory. Pixel x is read at byte 4 * x and written at 2 * x, so going
  // forward overwrites only pixels already read. Move also sets the destination's width from the
  // pitch: 400 / 2 = 200.
  XnRenderArea narrow({100, 2}, gColourFormatRGB565, memory.data(), 400);
  ASSERT_EQ(XnRAConv::Move(narrow, source, nullptr), 0);
  EXPECT_EQ(narrow.Width(), 200u);
  for (int x = 0; x < 100; ++x) ASSERT_EQ(XnLoadPixel(&memory[2 * x], 2), 0xF800u | (x >> 3)) << x;

  // 16 -> 32 bits in a buffer of pitch 200: 50 pixels a row, converted from the last one back.
  std::vector<uint8_t> small(200);
  for (int i = 0; i < 100; ++i) PutLe(&small[2 * i], 2, static_cast<uint32_t>(i));
  XnRenderArea from({100, 1}, gColourFormatRGB565, small.data(), 200);
  // Pixel x now lands on bytes 4 * x to 4 * x + 3, where source pixels 2 * x and 2 * x + 1 lie.
  // Starting at the front would destroy pixel 1 before it is read, so the row has to run
  // backwards. The width becomes 200 / 4 = 50.
  XnRenderArea wide({100, 1}, gColourFormatXRGB8888, small.data(), 200);
  ASSERT_EQ(XnRAConv::Move(wide, from, nullptr), 0);
  EXPECT_EQ(wide.Width(), 50u);
  for (int x = 0; x < 50; ++x) {
    const uint32_t blue5 = static_cast<uint32_t>(x) & 0x1F, green6 = static_cast<uint32_t>(x) >> 5;
    // For x = 33, green and blue are both 1 and widen to 4 and 8, so the pixel is 0x00000408.
    const uint32_t expected = (green6 << 2 | green6 >> 4) << 8 | (blue5 << 3 | blue5 >> 2);
    ASSERT_EQ(XnLoadPixel(&small[4 * x], 4), expected) << x;
  }
}

TEST(Conversion, ConvBufWidensARowFromItsLastPixel) {
  XnPalette palette[256] = {};
  for (int i = 0; i < 256; ++i) palette[i] = {static_cast<uint8_t>(i), 0, static_cast<uint8_t>(255 - i), 0};
  uint8_t row[40] = {};
  for (int i = 0; i < 10; ++i) row[i] = static_cast<uint8_t>(i * 20);
  CConverter converter;
  converter.Init(&gColourFormatXRGB8888, &XnPixFormat8, palette, 10);
  EXPECT_EQ(converter.m_kind, CConverter::kPalToMask);
  // Source and destination are the same 40 bytes, just enough for ten wide pixels. Index 20
  // becomes red 0x14 and blue 0xEB, which is 0x001400EB.
  converter.ConvBuf(row, row, 10);
  for (int i = 0; i < 10; ++i)
    EXPECT_EQ(XnLoadPixel(&row[4 * i], 4), static_cast<uint32_t>(i * 20) << 16 | (255 - i * 20)) << i;
  // The object is a local, so this call must not free it; the same address comes back with the
  // kind reset.
  EXPECT_EQ(CConverter_DtorBody(&converter, 0), &converter);
  EXPECT_EQ(converter.m_kind, CConverter::kNone);
}

// The nearest palette entry to each cell's centre by plain search, lower indices winning ties.
std::vector<uint8_t> BruteMap(const XnPalette* palette) {
  std::vector<uint8_t> map(32768);
  for (int r = 0; r < 32; ++r)
    for (int g = 0; g < 32; ++g)
      for (int b = 0; b < 32; ++b) {
        uint32_t best = ~0u;
        for (int i = 0; i < 256; ++i) {
          // A cell spans 8 values in each channel, so its centre lies 4 above its start.
          const int dr = palette[i].red - (r * 8 + 4), dg = palette[i].green - (g * 8 + 4),
                    db = palette[i].blue - (b * 8 + 4);
          const uint32_t d = static_cast<uint32_t>(dr * dr + dg * dg + db * db);
          if (d < best) {
            best = d;
            // Red takes the top five bits of the index, then green, then blue: cell 1, 2, 3 is
            // 1024 + 64 + 3 = 1091.
            map[r * 1024 + g * 32 + b] = static_cast<uint8_t>(i);
          }
        }
      }
  return map;
}

TEST(InverseMap, EqualsAPlainSearchFromEveryCellCentre) {
  std::mt19937 random(66);
  std::vector<uint32_t> distances(32768);
  std::vector<uint8_t> map(32768);
  for (int round = 0; round < 6; ++round) {
    XnPalette palette[256];
    // Crowded colours with repeats, so that ties come up, and colours spread wide.
    const int spread = round % 2 ? 256 : 24;
    // Even rounds draw multiples of 10 from 0 to 230, since 256 / 24 is 10 in whole numbers; odd
    // rounds draw from the full range of 0 to 255.
    for (auto& e : palette)
      e = {static_cast<uint8_t>(random() % spread * (256 / spread)), static_cast<uint8_t>(random() % spread * (256 / spread)),
           static_cast<uint8_t>(random() % spread * (256 / spread)), 0};
    CInverseMap().InvCMap(0, 256, palette, 5, distances.data(), map.data());
    ASSERT_EQ(map, BruteMap(palette)) << "round " << round;
  }
}

TEST(InverseMap, MaskToPaletteUsesTheMapAndRebuildsOnlyForANewPalette) {
  XnPalette palette[256];
  for (auto& e : palette) e = {0, 0, 255, 0};
  palette[7] = {255, 0, 0, 0};
  palette[2] = palette[5] = {0, 255, 0, 0};  // the same colour twice: 5 never comes out
  CMaskToPalConverter converter(gColourFormatXRGB8888, *palette);
  ASSERT_NE(converter.m_map, nullptr);
  uint8_t in[4], out = 0;
  PutLe(in, 4, 0x00FF0000);
  converter.ConvertLineUp(&out, in, 1);
  EXPECT_EQ(out, 7);
  PutLe(in, 4, 0x0000F000);
  converter.ConvertLineUp(&out, in, 1);
  EXPECT_EQ(out, 2);
  for (uint32_t cell = 0; cell < 32768; ++cell) ASSERT_NE(converter.m_map[cell], 5) << cell;

  // The same palette object changed in place: no rebuild, red still goes to 7.
  palette[7] = {0, 0, 0, 0};
  palette[9] = {255, 0, 0, 0};
  // A palette is recognised by its address and not by its content, so this Init keeps the old map.
  // Code that edits a palette in place goes on getting the old indices until it passes another
  // address.
  converter.Init(gColourFormatXRGB8888, *palette);
  PutLe(in, 4, 0x00FF0000);
  converter.ConvertLineUp(&out, in, 1);
  EXPECT_EQ(out, 7);
  // A copy at another address is a new palette: rebuilt.
  std::vector<XnPalette> copy(palette, palette + 256);
  converter.Init(gColourFormatXRGB8888, *copy.data());
  converter.ConvertLineUp(&out, in, 1);
  EXPECT_EQ(out, 9);

  EXPECT_EQ(converter.BruteFindColour(0, 255, 0), 2);
  EXPECT_EQ(converter.BruteFindColour(0, 0, 0), 7);  // an exact match ends the search
}

// Rows convert as their pixels do one by one: every 16-bit value, and spread 24- and 32-bit ones
// (single bits among them), between formats of every width, first pixel to last and back, from
// and to addresses at odd offsets, with row lengths that leave a remainder after wide steps.
TEST(Conversion, RowsEqualTheirPixelsOneByOne) {
  const XnPixFormat* formats[] = {&gColourFormatRGB565,   &gColourFormatARGB1555, &gColourFormatARGB4444,
                                  &gColourFormatRGB888,   &gColourFormatBGR888,   &gColourFormatXRGB8888,
                                  &gColourFormatARGB8888, &gColourFormatABGR8888, &gColourFormatRGBA8888};
  std::mt19937 random(5);
  for (const XnPixFormat* from : formats)
    for (const XnPixFormat* to : formats) {
      const uint32_t inBytes = from->BytesPerPixel(), outBytes = to->BytesPerPixel();
      std::vector<uint32_t> values;
      if (inBytes == 2) {
        for (uint32_t v = 0; v < 65536; ++v) values.push_back(v);
      } else {
        for (uint32_t bit = 0; bit < 8 * inBytes; ++bit) values.push_back(1u << bit);
        // Shifting a 32-bit value by 32 is undefined, so four-byte pixels get their mask directly.
        const uint32_t all = inBytes == 4 ? ~0u : (1u << (8 * inBytes)) - 1;
        for (int i = 0; i < 3001; ++i) values.push_back(static_cast<uint32_t>(random()) & all);
      }
      // Leaving out three values also keeps 3 * outBytes zero bytes behind the row, where the
      // check further down looks for stray writes. 16-bit sources give 65533 pixels, 5 more than a
      // multiple of eight; the wider ones leave 6.
      const int32_t count = static_cast<int32_t>(values.size()) - 3;  // not a multiple of eight
      std::vector<uint8_t> in(values.size() * inBytes + 1), up(values.size() * outBytes + 3),
          down(values.size() * outBytes + 3);
      for (size_t i = 0; i < values.size(); ++i) PutLe(&in[1 + i * inBytes], inBytes, values[i]);
      CMaskConverter converter;
      converter.Init(*from, *to);
      converter.ConvertLineUp(&up[3], &in[1], count);
      converter.ConvertLineDown(&down[3], &in[1], count);
      for (int32_t i = 0; i < count; ++i) {
        uint8_t expected[4] = {};
        // Converting a single value is the reference that both directions must match byte for
        // byte.
        XnStorePixel(expected, outBytes, converter.Convert(values[i]));
        ASSERT_EQ(std::memcmp(&up[3 + i * outBytes], expected, outBytes), 0)
            << from->bitsPerPixel << " to " << to->bitsPerPixel << " bits, value " << std::hex << values[i];
        ASSERT_EQ(std::memcmp(&down[3 + i * outBytes], expected, outBytes), 0) << "down, value " << values[i];
      }
      // Nothing written past the row.
      for (size_t b = 3 + count * outBytes; b < up.size(); ++b) ASSERT_EQ(up[b], 0) << b;
    }
  // Set up again for other formats, a converter converts as those formats say.
  CMaskConverter converter;
  converter.Init(gColourFormatRGB565, gColourFormatXRGB8888);
  converter.Init(gColourFormatARGB1555, gColourFormatXRGB8888);
  // These bytes are 0x7C00, full red in 1555 but red 15 and green 32 in 565, so settings left over
  // from the first Init would show in the result.
  const uint8_t in[2] = {0x00, 0x7C};
  uint8_t out[4] = {};
  converter.ConvertLineUp(out, in, 1);
  EXPECT_EQ(XnLoadPixel(out, 4) & 0xFFFFFF, 0xFF0000u);
}

}  // namespace
