/*
 * Builds Targa pictures in memory, loads them with XnGraphicFileLoader and compares the resulting
 * pixels, palettes and return codes with values worked out from the source pixels. Make supplies a
 * picture with its top row first, TgaPicture encodes it in the wanted type and row order, and
 * Shown tells which colour each pixel must have after loading. LoadInto serves the tests that only
 * need 8-bit pixels and a known background. The last fixture goes through named files under a
 * project directory instead of memory.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "studio/QdFile.h"
#include "studio/draw/BromGLL.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/pictures.h"

namespace {

using kvl::kit::Rgba;
using kvl::kit::TgaOptions;
using kvl::kit::TgaPicture;
using wml::FileSystem::CMemFile;

// An in-memory file placed at its start, ready for one read. Many tests write MemFile(bytes).get()
// as an argument: the temporary lives until the end of that full expression, so the reference must
// not be kept beyond it.
struct MemFile {
  CMemFile file;
  explicit MemFile(const std::vector<uint8_t>& bytes) {
    file.Open(4096);
    // An empty vector may have a null data pointer, so nothing is written for it.
    if (!bytes.empty()) file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    // Writing leaves the position behind the last byte, and the loader reads from the current
    // position.
    file.Seek(0, 0);
  }
  wml::FileSystem::CFile& get() { return file; }
};

// A channel level every depth keeps exactly: five bits widened the way the converter widens them.
uint8_t FromFive(int five) { return static_cast<uint8_t>((five & 31) << 3 | (five & 31) >> 2); }

// Pixel (x, y) is pixels[y * width + x], whatever row order the file will use. The map is filled
// only for types 1 and 9.
struct Picture {
  int width, height;
  std::vector<Rgba> pixels;  // top row first
  std::vector<Rgba> map;
};

// Mapped and grey pictures carry an index or level in .r.
Picture Make(int type, int bits, int width, int height) {
  Picture p{width, height, {}, {}};
  // Sixteen entries whose three channels differ, so swapped channels show. Entry 1 is {16, 247,
  // 41}, from the five-bit values 2, 30 and 5; larger products wrap at 32.
  if (type == 1 || type == 9)
    for (int i = 0; i < 16; ++i) p.map.push_back({FromFive(i * 2), FromFive(31 - i), FromFive(i * 5), 0});
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Steps of 7 across and 11 down give neighbours different levels even after wrapping at 32,
      // so a shifted or mirrored row is noticed. Pixel (1, 0) has k = 7 and becomes red 57, green
      // 132, blue 222.
      const int k = x * 7 + y * 11;
      if (type == 1 || type == 9)
        p.pixels.push_back({static_cast<uint8_t>((x + 5 * y) % 16), 0, 0, 0});
      else if (type == 3 || type == 11)
        p.pixels.push_back({FromFive(k), 0, 0, 0});
      else
        p.pixels.push_back(
            {FromFive(k), FromFive(k + 9), FromFive(k + 20), static_cast<uint8_t>(bits == 32 && x % 2 == 0 ? 255 : 0)});
    }
  return p;
}

// The colour a pixel of the picture shows, as 0xAARRGGBB; pictures without alpha are opaque.
uint32_t Shown(const Picture& p, int type, int bits, int x, int y) {
  const Rgba& v = p.pixels[y * p.width + x];
  // The pixel's .r is an index here, and the colour comes from the map.
  if (type == 1 || type == 9) {
    const Rgba& e = p.map[v.r];
    return 0xFF000000u | e.r << 16 | e.g << 8 | e.b;
  }
  if (type == 3 || type == 11) return 0xFF000000u | v.r << 16 | v.r << 8 | v.r;
  // Make stores alpha 0 for every depth below 32, yet such pictures must come out opaque, so the
  // stored alpha counts only at 32 bits.
  return static_cast<uint32_t>(bits == 32 ? v.a : 255) << 24 | v.r << 16 | v.g << 8 | v.b;
}

TEST(TgaLoader, EveryTypeDepthAndRowOrderIntoEveryTargetDepth) {
  const struct {
    int type, bits;
  } kinds[] = {{1, 8}, {9, 8}, {3, 8}, {11, 8}, {2, 15}, {2, 16}, {2, 24}, {2, 32}, {10, 16}, {10, 24}, {10, 32}};
  const XnPixFormat* colourTargets[] = {&gColourFormatRGB565, &gColourFormatARGB1555, &gColourFormatXRGB1555,
                                        &gColourFormatXRGB8888, &gColourFormatRGBA8888};
  // Eleven kinds in four row orders make 44 pictures. The 8-bit kinds go into six formats and the
  // others into five, 236 loads in all. Width 5 and height 3 are both odd, so flipping has a
  // middle column and a middle row to keep.
  for (const auto& kind : kinds)
    for (bool topDown : {false, true})
      for (bool rightToLeft : {false, true}) {
        const Picture picture = Make(kind.type, kind.bits, 5, 3);
        TgaOptions options;
        options.type = kind.type;
        options.bits = kind.bits;
        options.topDown = topDown;
        options.rightToLeft = rightToLeft;
        options.map = picture.map;
        const std::vector<uint8_t> bytes = TgaPicture(5, 3, options, picture.pixels);
        std::vector<const XnPixFormat*> targets(std::begin(colourTargets), std::end(colourTargets));
        // Only 8-bit pictures have an index or level that can be stored unchanged in an 8-bit
        // target.
        if (kind.bits == 8) targets.push_back(&XnPixFormat8);
        for (const XnPixFormat* format : targets) {
          SCOPED_TRACE(testing::Message() << "type " << kind.type << " bits " << kind.bits << " top-down " << topDown
                                          << " right-to-left " << rightToLeft << " into " << format->bitsPerPixel
                                          << " bits, red mask 0x" << std::hex << format->redMask);
          MemFile file(bytes);
          XnGraphicFileLoader loader;
          // Made without memory; AllocMemory supplies the buffer that Load requires, and
          // FreeMemory gives it back.
          XnRenderArea target({5, 3}, *format, nullptr, 0);
          ASSERT_EQ(target.AllocMemory(), 0);
          // Receives the picture's size but no pixels, so its memory stays null even after a
          // successful load.
          XnRenderArea described;
          ASSERT_EQ(loader.Load(target, file.get(), &described), 0);
          EXPECT_EQ(described.Width(), 5u);
          EXPECT_EQ(described.m_memory, nullptr);
          for (int y = 0; y < 3; ++y)
            for (int x = 0; x < 5; ++x) {
              const uint32_t got = XnLoadPixel(target.PixelAt(x, y), format->BytesPerPixel());
              // A palettised target must hold the raw index or level. The other targets must hold
              // the shown colour packed into their own format.
              const uint32_t expected = format->palettised ? picture.pixels[y * 5 + x].r
                                                           : wml::draw::PackByRule(Shown(picture, kind.type, kind.bits, x, y),
                                                                                   *format, nullptr);
              ASSERT_EQ(got, expected) << x << "," << y;
            }
          target.FreeMemory();
        }
      }
}

TEST(TgaLoader, RecognitionByFooterOrHeader) {
  TgaOptions options;
  options.footer = true;
  std::vector<uint8_t> withFooter = TgaPicture(2, 2, options, std::vector<Rgba>(4));
  // Byte 16 of the header is the pixel depth.
  withFooter[16] = 7;  // no depth a header may have: the footer alone makes it a picture
  EXPECT_NE(XnTGALoader::ValidImage(MemFile(withFooter).get()), 0);
  // The last byte of the footer is a zero and the one before it is the final character of the
  // signature. With that spoiled and the depth still wrong, neither way of recognition is left.
  withFooter[withFooter.size() - 2] = '!';
  EXPECT_EQ(XnTGALoader::ValidImage(MemFile(withFooter).get()), 0);

  options.footer = false;
  const std::vector<uint8_t> plain = TgaPicture(2, 2, options, std::vector<Rgba>(4));
  MemFile file(plain);
  XnGraphicFileLoader loader;
  EXPECT_NE(loader.IsValid(file.get()), 0);
  // The header is 18 bytes, so 17 are one too few.
  EXPECT_EQ(XnTGALoader::ValidImage(MemFile(std::vector<uint8_t>(plain.begin(), plain.begin() + 17)).get()), 0);
  std::vector<uint8_t> badType = plain;
  badType[2] = 5;
  EXPECT_EQ(XnTGALoader::ValidImage(MemFile(badType).get()), 0);
}

TEST(TgaLoader, HeaderRefusalsAndWhatPasses) {
  // One good mapped picture is the base, and each case below spoils a single property of it, so a
  // refusal can be put down to that property.
  TgaOptions options;
  options.type = 1;
  options.bits = 8;
  options.map.assign(4, Rgba{1, 2, 3, 0});
  const std::vector<uint8_t> mapped = TgaPicture(2, 2, options, std::vector<Rgba>(4));
  // Takes its bytes by value, which leaves the base picture untouched and lets calls be nested to
  // set both halves of a two-byte field.
  const auto header = [](std::vector<uint8_t> bytes, size_t at, uint8_t value) {
    bytes[at] = value;
    return bytes;
  };
  // Two-byte fields have the low byte first: 1 and 1 at offsets 5 and 6 give 257 map entries, and
  // 0x01, 0x20 give 8193 pixels. The map takes 4 * 3 = 12 bytes after the 18 of the header, and
  // the cut one keeps 7 of them.
  const struct {
    const char* what;
    std::vector<uint8_t> bytes;
  } refused[] = {
      {"image type 4", header(mapped, 2, 4)},
      {"image type 12", header(mapped, 2, 12)},
      {"colour map type 2", header(mapped, 1, 2)},
      {"a mapped picture without a map", header(mapped, 1, 0)},
      {"more than 256 map entries", header(header(mapped, 5, 1), 6, 1)},
      {"16-bit map entries", header(mapped, 7, 16)},
      {"depth 12", header(mapped, 16, 12)},
      {"wider than 8192", header(header(mapped, 12, 0x01), 13, 0x20)},
      {"taller than 8192", header(header(mapped, 14, 0x01), 15, 0x20)},
      {"a map cut short", std::vector<uint8_t>(mapped.begin(), mapped.begin() + 18 + 7)},
      {"a header cut short", std::vector<uint8_t>(mapped.begin(), mapped.begin() + 17)},
  };
  for (const auto& r : refused) {
    XnGraphicFileLoader loader;
    // A size that no case contains, so a write to the area before the refusal would be seen.
    XnRenderArea out({9, 9}, XnPixFormat8, nullptr, 0);
    EXPECT_EQ(loader.ReadHeader(MemFile(r.bytes).get(), &out), -1) << r.what;
    EXPECT_EQ(out.Width(), 9u) << r.what << ": the output area is left alone";
  }
  XnGraphicFileLoader loader;
  EXPECT_EQ(loader.ReadHeader(MemFile(header(mapped, 2, 0)).get(), nullptr), 0) << "type 0 passes";
  // 0x00, 0x20 is exactly 8192, which is still allowed. The file has far fewer pixels than that,
  // but reading the header does not need them.
  EXPECT_EQ(loader.ReadHeader(MemFile(header(header(mapped, 12, 0), 13, 0x20)).get(), nullptr), 0) << "8192 wide";
  // The file is good here; the load fails because the target has no memory to write to.
  XnRenderArea noMemory({2, 2}, XnPixFormat8, nullptr, 0);
  EXPECT_EQ(loader.Load(noMemory, MemFile(mapped).get(), nullptr), -1);
}

TEST(TgaLoader, ColourMapsAndGreyPictures) {
  TgaOptions options;
  options.type = 1;
  options.bits = 8;
  for (int i = 0; i < 16; ++i) options.map.push_back({static_cast<uint8_t>(i), static_cast<uint8_t>(100 + i), 200, 0});
  XnGraphicFileLoader loader;
  // Filled with a marker, so the entries beyond the map read as zero below only if the loader
  // cleared them.
  std::memset(loader.m_palette, 0x55, sizeof loader.m_palette);
  XnRenderArea out;
  ASSERT_EQ(loader.ReadHeader(MemFile(TgaPicture(1, 1, options, {{3, 0, 0, 0}})).get(), &out), 0);
  EXPECT_EQ(loader.m_hasPalette, 1u);
  EXPECT_TRUE(out.m_format.SameAs(XnPixFormat8));
  // Targa files store map entries blue first, so the loader has to turn each one round.
  for (int i = 0; i < 16; ++i) {
    EXPECT_EQ(loader.m_palette[i].red, i) << "red first, as the palette wants";
    EXPECT_EQ(loader.m_palette[i].green, 100 + i);
    EXPECT_EQ(loader.m_palette[i].blue, 200);
  }
  for (int i = 16; i < 256; ++i) ASSERT_EQ(loader.m_palette[i].red | loader.m_palette[i].blue, 0) << i;

  // A grey or true-colour picture carrying a map has it skipped and gets no palette.
  for (int type : {3, 2}) {
    // The 16 map entries stay in the options, so the file still carries 48 bytes of map before its
    // pixel.
    options.type = type;
    options.bits = type == 3 ? 8 : 24;
    XnGraphicFileLoader other;
    ASSERT_EQ(other.ReadHeader(MemFile(TgaPicture(1, 1, options, {{9, 9, 9, 0}})).get(), &out), 0) << type;
    EXPECT_EQ(other.m_hasPalette, 0u);
    XnRenderArea target({1, 1}, gColourFormatXRGB8888, nullptr, 0);
    ASSERT_EQ(target.AllocMemory(), 0);
    // A fresh file, because reading the header has moved the position in the first one. If the map
    // were not skipped, its first entry would be taken for the pixel: 0x0064C8 for true colour
    // instead of 0x090909.
    ASSERT_EQ(other.Load(target, MemFile(TgaPicture(1, 1, options, {{9, 9, 9, 0}})).get(), nullptr), 0);
    EXPECT_EQ(XnLoadPixel(target.m_memory, 4), 0x00090909u) << type;
    target.FreeMemory();
  }
}

// Reads a picture into a target filled with 0xEE first.
std::vector<uint8_t> LoadInto(const std::vector<uint8_t>& bytes, uint32_t width, uint32_t height, int32_t* result) {
  std::vector<uint8_t> memory(width * height, 0xEE);
  // A pitch of 0 lays the rows directly behind one another, so the returned bytes can be indexed
  // as y * width + x.
  XnRenderArea target({width, height}, XnPixFormat8, memory.data(), 0);
  XnGraphicFileLoader loader;
  *result = loader.Load(target, MemFile(bytes).get(), nullptr);
  return memory;
}

TEST(TgaLoader, TargetsOfOtherSizesAndShortFiles) {
  std::vector<Rgba> pixels;
  for (int i = 0; i < 20; ++i) pixels.push_back({static_cast<uint8_t>(i), 0, 0, 0});  // 5 x 4, index = position
  // Both row orders matter when the target is shorter. A bottom-up file starts with rows 3 and 2,
  // which a target of two rows has to pass over before anything is stored. Run-length rows cannot
  // be skipped by a fixed number of bytes, hence type 11 beside type 3.
  for (bool topDown : {false, true})
    for (int type : {3, 11}) {
      TgaOptions options;
      options.type = type;
      options.bits = 8;
      options.topDown = topDown;
      const std::vector<uint8_t> bytes = TgaPicture(5, 4, options, pixels);
      SCOPED_TRACE(testing::Message() << "top-down " << topDown << " type " << type);
      int32_t result = 0;
      // Shorter and narrower: the top-left 3 x 2.
      EXPECT_EQ(LoadInto(bytes, 3, 2, &result), (std::vector<uint8_t>{0, 1, 2, 5, 6, 7}));
      EXPECT_EQ(result, 0);
      // Wider and taller: old pixels right of and below the picture.
      const std::vector<uint8_t> wide = LoadInto(bytes, 6, 5, &result);
      EXPECT_EQ(result, 0);
      // Inside the picture each value is its position, so (2, 3) holds 17; column 5 and row 4 keep
      // the old 0xEE.
      for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 6; ++x) ASSERT_EQ(wide[y * 6 + x], x < 5 && y < 4 ? y * 5 + x : 0xEE) << x << "," << y;
    }
  // A file that ends within the pixels keeps the rows read.
  TgaOptions options;
  options.type = 3;
  options.bits = 8;
  // Top row first, so the rows that survive the cut are the upper ones.
  options.topDown = true;
  std::vector<uint8_t> bytes = TgaPicture(5, 4, options, pixels);
  // The header, two whole rows of 5 and 3 bytes of the third.
  bytes.resize(18 + 5 * 2 + 3);
  int32_t result = -1;
  const std::vector<uint8_t> cut = LoadInto(bytes, 5, 4, &result);
  EXPECT_EQ(result, 0);
  EXPECT_EQ(std::vector<uint8_t>(cut.begin(), cut.begin() + 10), std::vector<uint8_t>(bytes.begin() + 18, bytes.begin() + 28));
  // The broken third row leaves no trace: its 3 bytes are not stored, and the load still reports
  // success.
  EXPECT_EQ(std::vector<uint8_t>(cut.begin() + 10, cut.end()), std::vector<uint8_t>(10, 0xEE));
}

TEST(TgaLoader, RunLengthPacketsStopAtTheRowEnd) {
  // Grey, 3 wide, 2 rows, top row first: a run of 5 and a literal packet of 4 each cross a row end.
  std::vector<uint8_t> bytes = {0, 0, 11, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3, 0, 2, 0, 8, 0x20};
  // The high bit marks a run and the low seven bits hold the count less one. 0x84, 7 is five
  // sevens, of which three fill the row and two are dropped. 0x03 announces four literals: 1, 2
  // and 3 fill the second row and the 4 is left over.
  const std::vector<uint8_t> packets = {0x84, 7, 0x03, 1, 2, 3, 4};
  bytes.insert(bytes.end(), packets.begin(), packets.end());
  int32_t result = -1;
  EXPECT_EQ(LoadInto(bytes, 3, 2, &result), (std::vector<uint8_t>{7, 7, 7, 1, 2, 3}));
  EXPECT_EQ(result, 0);
  // A packet that ends exactly at a row end: the next row starts with a fresh packet.
  bytes.resize(18);
  // Three fives fill the first row exactly. The second row is made of two packets, a run of one 6
  // and the two literals 8 and 9.
  const std::vector<uint8_t> exact = {0x82, 5, 0x80, 6, 0x01, 8, 9};
  bytes.insert(bytes.end(), exact.begin(), exact.end());
  EXPECT_EQ(LoadInto(bytes, 3, 2, &result), (std::vector<uint8_t>{5, 5, 5, 6, 8, 9}));
}

TEST(TgaLoader, OddWidthsRightToLeftKeepTheMiddlePixel) {
  TgaOptions options;
  options.type = 3;
  options.bits = 8;
  options.topDown = true;
  options.rightToLeft = true;
  std::vector<uint8_t> bytes = TgaPicture(3, 1, options, {{1, 0, 0, 0}, {2, 0, 0, 0}, {3, 0, 0, 0}});
  // Confirms first that the file really holds the row reversed; otherwise the load below could
  // pass without any mirroring.
  EXPECT_EQ(std::vector<uint8_t>(bytes.begin() + 18, bytes.end()), (std::vector<uint8_t>{3, 2, 1}));
  int32_t result = -1;
  // The outer pixels change places and the 2 stays where it is.
  EXPECT_EQ(LoadInto(bytes, 3, 1, &result), (std::vector<uint8_t>{1, 2, 3}));
}

class TgaByName : public kvl::test::RootsTest {
 protected:
  void SetUp() override {
    // The base fixture prepares the directories, so it runs before the project directory is set.
    RootsTest::SetUp();
    QdFile_SetProjectDir("KVL:Korvo Data:");
  }
};

TEST_F(TgaByName, ReadHeaderAndLoadOpenTheNamedFile) {
  TgaOptions options;
  options.type = 3;
  options.bits = 8;
  const std::vector<uint8_t> bytes = TgaPicture(2, 1, options, {{4, 0, 0, 0}, {5, 0, 0, 0}});
  // Stored with a slash but opened below as ui:cursor.tga: the colon separates folders in the
  // names the loader takes.
  Put(game(), "ui/cursor.tga", std::string(bytes.begin(), bytes.end()));
  XnGraphicFileLoader loader;
  XnRenderArea area;
  // The order a caller needs: the header gives the area its size and format, AllocMemory makes a
  // buffer to match, and Load then opens the file again by name to fill it.
  ASSERT_EQ(loader.ReadHeader("ui:cursor.tga", nullptr, &area), 0);
  EXPECT_EQ(area.Width(), 2u);
  ASSERT_EQ(area.AllocMemory(), 0);
  ASSERT_EQ(loader.Load(area, "ui:cursor.tga", nullptr, nullptr), 0);
  EXPECT_EQ(area.m_memory[0], 4);
  EXPECT_EQ(area.m_memory[1], 5);
  area.FreeMemory();
  EXPECT_EQ(loader.ReadHeader("ui:missing.tga", nullptr, &area), -1);
  EXPECT_EQ(loader.Load(area, "ui:missing.tga", "", nullptr), -1);
}

}  // namespace
