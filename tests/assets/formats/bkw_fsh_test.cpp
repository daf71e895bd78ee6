// FSH textures of the sibling game decoded into 32-bit pixels and written as TGA, over textures the
// content kit writes.
#include "assets/formats/bkw_fsh.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/bkw_fsh.h"
#include "tests/kit/bytes.h"

namespace kvl::assets {
namespace {

using kit::BkwFsh;
using kit::BkwFshSpec;
using kit::BkwPaletteForm;

// Four different indexes and the alphas FF, 80, 00 and FF make a lost alpha, a swapped channel or
// a misplaced pixel show up. Most cases below change just a few fields of this spec.
BkwFshSpec TwoByTwo() {
  BkwFshSpec s;
  s.width = 2;
  s.height = 2;
  s.indexes = {0, 1, 2, 3};
  s.palette = {0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0};
  return s;
}

// Lowest byte first: 0xFF102030 becomes 30 20 10 FF, which is blue, green, red, alpha.
std::vector<uint8_t> Bgra(uint32_t argb) {
  return {static_cast<uint8_t>(argb), static_cast<uint8_t>(argb >> 8), static_cast<uint8_t>(argb >> 16),
          static_cast<uint8_t>(argb >> 24)};
}

std::vector<uint8_t> PixelsOf(const std::vector<uint32_t>& argb) {
  std::vector<uint8_t> out;
  for (uint32_t v : argb) {
    const std::vector<uint8_t> p = Bgra(v);
    out.insert(out.end(), p.begin(), p.end());
  }
  return out;
}

TEST(BkwFsh, DecodesEachPaletteFormAndPixelStorage) {
  struct Case {
    const char* what;
    BkwFshSpec spec;
    std::vector<uint32_t> pixels;  // 0xAARRGGBB, rows from the top
  };
  std::vector<Case> cases;
  cases.push_back({"32-bit palette as stored", TwoByTwo(), {0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0}});
  {
    BkwFshSpec s = TwoByTwo();
    s.compressed = true;
    cases.push_back({"RefPack-compressed pixels", s, {0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0}});
  }
  {
    BkwFshSpec s = TwoByTwo();
    s.form = BkwPaletteForm::Rgb24;
    s.palette = {0x102030, 0x405060, 0x708090, 0xA0B0C0};
    cases.push_back({"24-bit palette stored red first, opaque", s,
                     {0xFF102030, 0xFF405060, 0xFF708090, 0xFFA0B0C0}});
  }
  {
    BkwFshSpec s = TwoByTwo();
    s.form = BkwPaletteForm::Packed16;
    // 0x7FFF white without alpha, 0x8000 black with it; 0x0421 has 1 in each channel.
    s.palette = {0x7FFF, 0x8000, 0x0421, 0x801F};
    // Five bits widen to the full range: 1 becomes 8 and 31 becomes 255, where a plain shift by
    // three would stop at 248. The top bit alone sets alpha, to 0 or 255.
    cases.push_back({"16-bit palette widened", s, {0x00FFFFFF, 0xFF000000, 0x00080808, 0xFF0000FF}});
  }
  {
    BkwFshSpec s = TwoByTwo();
    // With 16 entries, index 16 is the first past the end and 200 is far past it, while 15 reaches
    // the last entry directly, so three pixels share its colour.
    s.palette.resize(16, 0xFF000000);
    s.palette[15] = 0xFF0F0F0F;
    s.indexes = {200, 16, 15, 0};
    cases.push_back({"an index past the palette takes its last entry", s,
                     {0xFF0F0F0F, 0xFF0F0F0F, 0xFF0F0F0F, 0xFF102030}});
  }
  {
    BkwFshSpec s = TwoByTwo();
    s.between = {kit::BkwFshBlock(0x70, {'n', 'a', 'm', 'e'}), kit::BkwFshBlock(0x6F, std::vector<uint8_t>(20, 7))};
    cases.push_back({"blocks of other kinds stepped over", s, {0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0}});
  }
  {
    BkwFshSpec s = TwoByTwo();
    s.indexes.push_back(9);  // more pixel bytes than the size needs
    cases.push_back({"spare pixel bytes", s, {0xFF102030, 0x80405060, 0x00708090, 0xFFA0B0C0}});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint8_t> file = BkwFsh(c.spec);
    ASSERT_TRUE(IsBkwFsh(file));
    BkwImage image;
    std::string error;
    ASSERT_TRUE(DecodeBkwFsh(file, image, error)) << error;
    EXPECT_EQ(image.width, c.spec.width);
    EXPECT_EQ(image.height, c.spec.height);
    EXPECT_EQ(image.pixels, PixelsOf(c.pixels));
  }
}

TEST(BkwFsh, RefusesWhatItCannotRead) {
  struct Case {
    const char* what;
    std::vector<uint8_t> file;
    std::string message;
  };
  std::vector<Case> cases;
  const std::vector<uint8_t> good = BkwFsh(TwoByTwo());
  {
    std::vector<uint8_t> f = good;
    f[0] = 'X';
    cases.push_back({"wrong magic", f, "not a SHPI texture"});
    // One byte short of the 16-byte header. The next case has the whole header but lacks the last
    // byte of the entry offset, which sits at 20 to 23.
    cases.push_back({"too short", std::vector<uint8_t>(good.begin(), good.begin() + 15), "not a SHPI texture"});
    cases.push_back({"no entry table", std::vector<uint8_t>(good.begin(), good.begin() + 23), "SHPI texture with no entry"});
  }
  {
    std::vector<uint8_t> f = good;
    kit::Put32(f, 8, 0);
    cases.push_back({"entry count 0", f, "SHPI texture with no entry"});
  }
  {
    std::vector<uint8_t> f = good;
    // This leaves 15 bytes after the offset, one too few for a 16-byte block header.
    kit::Put32(f, 20, static_cast<uint32_t>(f.size() - 15));
    cases.push_back({"entry offset past the end", f, "SHPI entry offset past the end"});
  }
  {
    BkwFshSpec s = TwoByTwo();
    s.code = 0x7D;
    cases.push_back({"a code it does not know", BkwFsh(s), "SHPI entry code 0x7D (only 8-bit paletted images are known)"});
    // Compression is bit 7 of the code, so 0x7D becomes 0xFD, and the message shows the byte as
    // stored.
    s.compressed = true;
    cases.push_back({"compressed, bit 7 shown", BkwFsh(s), "SHPI entry code 0xFD (only 8-bit paletted images are known)"});
  }
  // The longest side allowed is 4096, and 0 is refused too. Four pixel bytes would also be too few
  // for 4097 x 1, so the message shows that the size is checked first.
  for (auto [w, h] : {std::pair{4097, 1}, std::pair{1, 4097}, std::pair{0, 2}, std::pair{2, 0}}) {
    BkwFshSpec s = TwoByTwo();
    s.width = static_cast<uint16_t>(w);
    s.height = static_cast<uint16_t>(h);
    cases.push_back({"impossible size", BkwFsh(s), "SHPI entry with an impossible size"});
  }
  {
    std::vector<uint8_t> f = good;
    // The first block starts at 24, after the header and one entry; its code is byte 0 and the low
    // byte of its distance is byte 1.
    f[24 + 1] = 0xF0;  // the image block's distance runs past the file
    cases.push_back({"block past the end", f, "SHPI entry block past the end"});
    f[24 + 1] = 8;  // ends within its own header
    cases.push_back({"block inside its header", f, "SHPI entry block past the end"});
  }
  {
    BkwFshSpec s = TwoByTwo();
    s.indexes.resize(3);
    cases.push_back({"too few pixels", BkwFsh(s), "SHPI entry has fewer pixels than its size says"});
    s.compressed = true;
    cases.push_back({"too few pixels after RefPack", BkwFsh(s), "SHPI entry has fewer pixels than its size says"});
    // The spec is still compressed here. Spare raw bytes are passed over, but unpacking has a
    // limit, and 17 is one more than it allows.
    s.indexes.assign(17, 0);  // 2 x 2 rounds up to 16
    cases.push_back({"more than the rounded-up size", BkwFsh(s), "the RefPack stream unpacks to more than the limit"});
  }
  {
    BkwFshSpec s = TwoByTwo();
    s.withPalette = false;
    cases.push_back({"only block runs to the end", BkwFsh(s), "SHPI image without a palette"});
    s.between = {kit::BkwFshBlock(0x70, {'x'})};
    cases.push_back({"no palette after other blocks", BkwFsh(s), "SHPI image without a palette"});
    std::vector<uint8_t> f = BkwFsh(s);
    // A block with one data byte is 17 bytes long, so it starts 17 before the end. The 16 zero
    // bytes added next leave room for another header, so the search ends because of the distance
    // and not because the file does.
    f[f.size() - 17 + 1] = 0;  // the last block's distance 0 ends the search
    f.resize(f.size() + 16, 0);
    cases.push_back({"a block of distance 0", f, "SHPI image without a palette"});
  }
  {
    BkwFshSpec s = TwoByTwo();
    s.palette.clear();
    cases.push_back({"empty palette", BkwFsh(s), "SHPI image without a palette"});
    std::vector<uint8_t> f = good;
    // The palette is the last thing in the file, so dropping one byte cuts into its final entry.
    f.pop_back();
    cases.push_back({"palette cut off", f, "SHPI palette past the end"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BkwImage image;
    // The preset width, like the preset TGA bytes below, shows that a refusal leaves the caller's
    // output as it was.
    image.width = 9;
    std::string error;
    EXPECT_FALSE(DecodeBkwFsh(c.file, image, error));
    EXPECT_EQ(error, c.message);
    EXPECT_EQ(image.width, 9u);
    std::vector<uint8_t> tga = {1, 2, 3};
    std::string tgaError;
    EXPECT_FALSE(BkwFshToTga(c.file, tga, tgaError));
    EXPECT_EQ(tgaError, c.message);
    EXPECT_EQ(tga, (std::vector<uint8_t>{1, 2, 3}));
  }
}

// At 4096 x 4096 the pixels alone would take 16777216 bytes, one more than 24 bits can hold.
TEST(BkwFsh, LargestSideDecodes) {
  // A block's distance has 24 bits, so a paletted image this wide cannot be very tall as well.
  for (auto [w, h] : {std::pair{4096, 4}, std::pair{4, 4096}}) {
    SCOPED_TRACE(w);
    for (bool compressed : {false, true}) {
      BkwFshSpec s;
      s.width = static_cast<uint16_t>(w);
      s.height = static_cast<uint16_t>(h);
      s.compressed = compressed;
      s.indexes.assign(size_t{4096} * 4, 1);
      // Only the last pixel takes entry 0, so the output starts with blue 2 and its last pixel
      // with blue 1. Both shapes have 16384 pixels, which makes 65536 bytes.
      s.indexes.back() = 0;
      s.palette = {0xFF000001, 0xFF000002};
      BkwImage image;
      std::string error;
      ASSERT_TRUE(DecodeBkwFsh(BkwFsh(s), image, error)) << error;
      ASSERT_EQ(image.pixels.size(), size_t{4096} * 4 * 4);
      EXPECT_EQ(image.pixels[0], 2);
      EXPECT_EQ(image.pixels[image.pixels.size() - 4], 1);
    }
  }
}

TEST(BkwFsh, TgaIsWrittenBottomRowFirst) {
  std::vector<uint8_t> tga;
  std::string error;
  ASSERT_TRUE(BkwFshToTga(BkwFsh(TwoByTwo()), tga, error)) << error;
  ASSERT_EQ(tga.size(), 34u);
  // These 18 bytes and 4 pixels of 4 bytes make 34. Type 2 is uncompressed true colour; the final
  // 8 declares eight alpha bits and leaves the top-down bit clear, so the rows are swapped while
  // the order within a row stays.
  const std::vector<uint8_t> header = {0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 2, 0, 32, 8};
  EXPECT_EQ(std::vector<uint8_t>(tga.begin(), tga.begin() + 18), header);
  EXPECT_EQ(std::vector<uint8_t>(tga.begin() + 18, tga.end()),
            PixelsOf({0x00708090, 0xFFA0B0C0, 0xFF102030, 0x80405060}));

  BkwImage empty;
  empty.width = 3;
  // An image without pixels still gets its full header.
  EXPECT_EQ(EncodeBkwTga32(empty).size(), 18u);
}

}  // namespace
}  // namespace kvl::assets
