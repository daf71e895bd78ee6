// Which files can hold the game's icon, the choice between pictures, and the Mac resource forks.
#include "assets/formats/icon.h"

#include <gtest/gtest.h>

#include "tests/kit/icon_sources.h"

namespace kvl::assets {
namespace {

using kvl::test::BuildFork;
using kvl::test::FourCC;

// Depth is set over a finished picture whose pixels stay as they are, so two pictures of one size
// can differ in depth alone.
IconImage Picture(int w, int h, int depth) {
  IconImage image = kit::IconPicture(w, h);
  image.depth = depth;
  return image;
}

bool Decode(const std::vector<uint8_t>& bytes, IconImage& image) {
  return DecodeIcon(IconFile::ResourceFork, bytes.data(), bytes.size(), image);
}

// Pixels lie row by row, four bytes each: (1, 1) in a 32-wide picture starts at byte (32 + 1) * 4
// = 132. Nothing checks x and y, so they must lie inside the picture.
std::array<uint8_t, 4> PixelAt(const IconImage& image, int x, int y) {
  const uint8_t* p = &image.pixels[(static_cast<size_t>(y) * image.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// The fork flag picks the rule before the name does: Korvoland is a resource fork with the flag
// and nothing without it. For plain files both base name and extension must fit, in capitals or
// small letters.
TEST(IconChoice, FileKindsByName) {
  struct Case {
    const char* path;
    bool fork;
    IconFile kind;
  } cases[] = {
      {"Korvoland", true, IconFile::ResourceFork},
      {"Mac/Velloria Program", true, IconFile::ResourceFork},
      {"Korvoland", false, IconFile::None},  // no extension
      {"Data/KORVOLAND.EXE", false, IconFile::Exe},
      {"korvo.exe", false, IconFile::None},
      {"kvl.exe", false, IconFile::Exe},
      {"KVWORLD.exe", false, IconFile::Exe},
      {"setup.exe", false, IconFile::None},
      {"My Velloria Icon.ico", false, IconFile::Ico},
      {"x/kv.ico", false, IconFile::Ico},
      {"other.ico", false, IconFile::None},
      {"kvl.ico", true, IconFile::None},  // a fork counts only by its title
      {"disc/", false, IconFile::None},
      {"korvoland.icon", false, IconFile::None},  // the extension must have three letters
      {"korvoland.txt", false, IconFile::None},
      {"KORVO/kv.bmp", false, IconFile::None},  // only the last component is looked at
  };
  for (const Case& c : cases) EXPECT_EQ(IconFileKind(c.path, c.fork), c.kind) << c.path << (c.fork ? " (fork)" : "");
}

// Size means area, not width: 64 x 16 and 32 x 32 both have 1,024 pixels, so at equal depth
// neither beats the other. The comparison must be strict, or a later equal picture would push out
// the first.
TEST(IconChoice, MorePixelsThenGreaterDepthThenFirst) {
  struct Case {
    IconImage candidate, best;
    bool better;
  } cases[] = {
      {IconImage{}, IconImage{}, false},
      {IconImage{32, 32, 32, {}}, IconImage{}, false},  // no pixels: not usable
      {Picture(1, 1, 1), IconImage{}, true},
      {Picture(32, 32, 32), Picture(32, 32, 8), true},
      {Picture(32, 32, 8), Picture(32, 32, 32), false},
      {Picture(48, 48, 1), Picture(32, 32, 32), true},
      {Picture(64, 16, 8), Picture(32, 32, 8), false},
      {Picture(32, 32, 8), Picture(64, 16, 8), false},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(BetterIcon(cases[i].candidate, cases[i].best), cases[i].better) << "case " << i;
    IconImage best = cases[i].best;
    // Consider must agree with BetterIcon, so the expected picture is fixed before best can
    // change. The candidate goes in as a temporary, which leaves the table's own copy whole.
    const IconImage expected = cases[i].better ? cases[i].candidate : cases[i].best;
    Consider(best, IconImage(cases[i].candidate));
    EXPECT_EQ(best.pixels, expected.pixels) << "case " << i;
    // A candidate 32 wide without pixels equals an empty best by pixels alone; the width shows
    // that it was not taken.
    EXPECT_EQ(best.width, expected.width) << "case " << i;
  }
}

TEST(IconChoice, NothingDecodesFromNothing) {
  IconImage image = Picture(2, 2, 32);
  const uint8_t byte = 0;
  for (IconFile kind : {IconFile::None, IconFile::ResourceFork, IconFile::Ico, IconFile::Exe}) {
    EXPECT_FALSE(DecodeIcon(kind, &byte, 0, image));
    EXPECT_FALSE(DecodeIcon(kind, nullptr, 5, image));
  }
  EXPECT_EQ(image.width, 2) << "a refused source leaves the picture alone";
}

// A checkerboard 'ICN#' whose mask clears the top row, and an 'icl8' of palette indexes.
struct Classic32 {
  // A member initializer cannot take parentheses, and braces would mean a list holding the one
  // element 1024, hence the = form.
  std::vector<bool> icon = std::vector<bool>(1024), mask = std::vector<bool>(1024, true);
  std::vector<uint8_t> icl8 = std::vector<uint8_t>(1024);
  Classic32() {
    for (int i = 0; i < 1024; ++i) {
      icon[i] = (i / 32 + i % 32) % 2 == 0;
      mask[i] = i >= 32;
      // The cast wraps at 256, so rows 0 to 7 hold each palette index once, index p at (p % 32, p
      // / 32). Index 100 is at (4, 3).
      icl8[i] = static_cast<uint8_t>(i);
    }
  }
};

TEST(IconFork, ClassicEightBitWithTheMasksAlpha) {
  const Classic32 c;
  IconImage image;
  ASSERT_TRUE(Decode(BuildFork({{FourCC("ICN#"), 128, "", kit::IconWithMask(c.icon, c.mask)},
                                {FourCC("icl8"), 128, "", c.icl8}}),
                     image));
  EXPECT_EQ(image.width, 32);
  EXPECT_EQ(image.height, 32);
  EXPECT_EQ(image.depth, 8);
  // The system palette: white first, the colour cube without black, four ramps, then black.
  auto cube = [](int i) -> std::array<uint8_t, 3> {
    // Blue runs fastest, then green, then red, each from light to dark. Index 40 gives 40 / 36 =
    // 1, 40 / 6 % 6 = 0 and 40 % 6 = 4, so (204, 255, 51). Index 215 would be the cube's black;
    // the first ramp starts there instead.
    constexpr uint8_t levels[6] = {255, 204, 153, 102, 51, 0};
    return {levels[i / 36], levels[i / 6 % 6], levels[i % 6]};
  };
  EXPECT_EQ(PixelAt(image, 0, 0), (std::array<uint8_t, 4>{255, 255, 255, 0}));
  for (int index : {40, 100, 214}) {
    const auto rgb = cube(index);
    EXPECT_EQ(PixelAt(image, index % 32, index / 32), (std::array<uint8_t, 4>{rgb[0], rgb[1], rgb[2], 255})) << index;
  }
  // Each ramp has ten entries: red from 215, green from 225, blue from 235, grey from 245. So 244
  // is the darkest blue, and black follows the greys at 255.
  EXPECT_EQ(PixelAt(image, 215 % 32, 215 / 32), (std::array<uint8_t, 4>{238, 0, 0, 255}));
  EXPECT_EQ(PixelAt(image, 225 % 32, 225 / 32), (std::array<uint8_t, 4>{0, 238, 0, 255}));
  EXPECT_EQ(PixelAt(image, 244 % 32, 244 / 32), (std::array<uint8_t, 4>{0, 0, 17, 255}));
  EXPECT_EQ(PixelAt(image, 245 % 32, 245 / 32), (std::array<uint8_t, 4>{238, 238, 238, 255}));
  EXPECT_EQ(PixelAt(image, 255 % 32, 255 / 32), (std::array<uint8_t, 4>{0, 0, 0, 255}));
}

TEST(IconFork, AHalfLengthIconHasNoMask) {
  const Classic32 c;
  IconImage image;
  // IconBits gives the picture half alone, so the 'icl8' finds no mask and must come out opaque
  // rather than be refused.
  ASSERT_TRUE(Decode(BuildFork({{FourCC("ICN#"), 128, "", kit::IconBits(c.icon)}, {FourCC("icl8"), 128, "", c.icl8}}),
                     image));
  EXPECT_EQ(image.depth, 8);
  for (size_t i = 3; i < image.pixels.size(); i += 4) ASSERT_EQ(image.pixels[i], 255) << "pixel " << i / 4;

  // The 1-bit icon alone: black for set bits, white for clear ones, its own second half as mask.
  ASSERT_TRUE(Decode(BuildFork({{FourCC("ICN#"), 128, "", kit::IconWithMask(c.icon, c.mask)}}), image));
  EXPECT_EQ(image.depth, 1);
  EXPECT_EQ(PixelAt(image, 0, 1), (std::array<uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_EQ(PixelAt(image, 1, 1), (std::array<uint8_t, 4>{0, 0, 0, 255}));
  EXPECT_EQ(PixelAt(image, 1, 0)[3], 0);
}

TEST(IconFork, FourBitPaletteAndNibbleOrder) {
  // 16 x 16 pixels at half a byte each make 128 bytes, the high half being the left pixel. The
  // bytes left at 0 show as white.
  std::vector<uint8_t> ics4(128);
  ics4[0] = 0x3C;  // pixel 0: red (3), pixel 1: light grey (12)
  IconImage image;
  ASSERT_TRUE(Decode(BuildFork({{FourCC("ics4"), 128, "", ics4}}), image));
  EXPECT_EQ(image.width, 16);
  EXPECT_EQ(image.depth, 4);
  EXPECT_EQ(PixelAt(image, 0, 0), (std::array<uint8_t, 4>{221, 8, 6, 255}));
  EXPECT_EQ(PixelAt(image, 1, 0), (std::array<uint8_t, 4>{192, 192, 192, 255}));
  EXPECT_EQ(PixelAt(image, 2, 0), (std::array<uint8_t, 4>{255, 255, 255, 255}));
}

TEST(IconFork, IcnsWithIt32AndItsMaskWins) {
  const Classic32 c;
  const IconImage big = kit::IconPicture(128, 128, 3, kit::DiscIconClear);
  for (bool zeros : {true, false}) {
    std::vector<uint8_t> it32;
    if (zeros) it32 = {0, 0, 0, 0};
    const std::vector<uint8_t> packed = kit::PackedIcon32(big);
    it32.insert(it32.end(), packed.begin(), packed.end());
    IconImage image;
    // The fork also holds a 32 x 32 icon, so width 128 shows that the larger picture wins. The
    // three-byte 'ic09' comes before the 'it32' and must not end the search.
    ASSERT_TRUE(Decode(BuildFork({{FourCC("ICN#"), 128, "", kit::IconWithMask(c.icon, c.mask)},
                                  {FourCC("icl8"), 128, "", c.icl8},
                                  {FourCC("icns"), 128, "",
                                   kit::Icns({{FourCC("ic09"), {1, 2, 3}},
                                              {FourCC("it32"), it32},
                                              {FourCC("t8mk"), kit::AlphaMask(big)}})}}),
                       image));
    EXPECT_EQ(image.width, 128);
    EXPECT_EQ(image.depth, 32);
    EXPECT_EQ(image.pixels, big.pixels) << (zeros ? "led by four zero bytes" : "packed from its first byte");
  }
}

TEST(IconFork, Il32FromItsFirstByteWithEitherMask) {
  IconImage picture = kit::IconPicture(32, 32, 0, [](int x, int) { return x < 4; });
  std::vector<uint8_t> raw;  // plain red, green, blue: 3 x 32 x 32 bytes, the first of them 0
  for (size_t i = 0; i < picture.pixels.size(); i += 4) raw.insert(raw.end(), {picture.pixels[i], picture.pixels[i + 1], picture.pixels[i + 2]});
  // This gives the test its point: a leading 0 must be read as the first red value, not skipped
  // like the zero bytes before an 'it32'.
  ASSERT_EQ(raw[0], 0);
  std::vector<bool> icon(1024), mask(1024);
  for (int i = 0; i < 1024; ++i) mask[i] = i % 32 >= 4;

  IconImage image;
  // The 32-bit elements are read inside 'icns' resources; the family's 'ICN#' lends its mask.
  ASSERT_TRUE(Decode(BuildFork({{FourCC("icns"), 5, "", kit::Icns({{FourCC("il32"), raw}})},
                                {FourCC("ICN#"), 5, "", kit::IconWithMask(icon, mask)}}),
                     image));
  EXPECT_EQ(image.depth, 32);
  EXPECT_EQ(image.pixels, picture.pixels) << "the 1-bit mask gives the alpha";

  IconImage half = picture;
  // No 1-bit mask can give 128, so this value shows which mask was used when both are present.
  for (size_t i = 3; i < half.pixels.size(); i += 4) half.pixels[i] = 128;
  ASSERT_TRUE(Decode(BuildFork({{FourCC("icns"), 5, "", kit::Icns({{FourCC("il32"), raw}, {FourCC("l8mk"), kit::AlphaMask(half)}})},
                                {FourCC("ICN#"), 5, "", kit::IconWithMask(icon, mask)}}),
                     image));
  EXPECT_EQ(image.pixels, half.pixels) << "the 8-bit mask comes first";
  // Outside an 'icns' resource an 'il32' is not an icon type: only the 1-bit icon is read.
  ASSERT_TRUE(Decode(BuildFork({{FourCC("il32"), 5, "", raw}, {FourCC("ICN#"), 5, "", kit::IconWithMask(icon, mask)}}),
                     image));
  EXPECT_EQ(image.depth, 1);
}

TEST(IconFork, TiesGoToTheLowerId) {
  // Size and depth are equal, so the id decides. Ids are signed: -16455 comes before 128 though it
  // is listed second. Read as unsigned it would be 49081 and lose.
  const IconImage first = kit::IconPicture(16, 16, 1), second = kit::IconPicture(16, 16, 2);
  IconImage image;
  ASSERT_TRUE(Decode(BuildFork({{FourCC("icns"), 128, "", kit::Icns({{FourCC("is32"), kit::PackedIcon32(second)}})},
                                {FourCC("icns"), -16455, "", kit::Icns({{FourCC("is32"), kit::PackedIcon32(first)}})}}),
                     image));
  EXPECT_EQ(image.pixels, first.pixels);
}

TEST(IconFork, AShortPackedElementFallsBack) {
  const Classic32 c;
  std::vector<uint8_t> packed = kit::PackedIcon32(kit::IconPicture(32, 32, 4));
  // Half the packed data cannot fill the three colours, so the 'il32' is dropped whole and the
  // 'icl8' of the same id is used.
  packed.resize(packed.size() / 2);
  IconImage image;
  ASSERT_TRUE(Decode(BuildFork({{FourCC("icns"), 128, "", kit::Icns({{FourCC("il32"), packed}})},
                                {FourCC("icl8"), 128, "", c.icl8}}),
                     image));
  EXPECT_EQ(image.depth, 8);
}

TEST(IconFork, BrokenMapsRefuseTheWholeFork) {
  const Classic32 c;
  const std::vector<uint8_t> sound = BuildFork({{FourCC("icl8"), 128, "", c.icl8}, {FourCC("STR "), 1, "", {'a'}}});
  IconImage image;
  ASSERT_TRUE(Decode(sound, image));

  // Each change works on a fresh copy, so the damage does not add up. The 2-wide picture shows
  // that a refusal writes nothing.
  auto patched = [&](auto change) {
    std::vector<uint8_t> fork = sound;
    change(fork);
    IconImage untouched = kit::IconPicture(2, 2);
    EXPECT_FALSE(Decode(fork, untouched));
    EXPECT_EQ(untouched.width, 2);
  };
  // Bytes 8 to 11 hold the data area's length, high byte first. The data starts at byte 16 and the
  // map follows it. The first byte is widened because shifting it by 24 could overflow an int.
  const size_t mapAt = 16 + (size_t{sound[8]} << 24 | sound[9] << 16 | sound[10] << 8 | sound[11]);
  // The last reference list ends exactly at the map's end: one byte less of map, and it runs past.
  patched([](std::vector<uint8_t>& f) { f[15] -= 1; });
  // The map stores its type count less one, so 65535 wraps round to zero.
  patched([&](std::vector<uint8_t>& f) { f[mapAt + 28] = f[mapAt + 29] = 0xFF; });  // 65535: no types
  patched([](std::vector<uint8_t>& f) { f[15] = 29; });                               // a map under 30 bytes
  patched([](std::vector<uint8_t>& f) { f.resize(15); });
  patched([](std::vector<uint8_t>& f) { f[7] += 1; });                                // the map past the end
  EXPECT_FALSE(Decode(BuildFork({{FourCC("STR "), 1, "", {'a'}}}), image)) << "no icon resource";
}

TEST(IconFork, AResourcePastTheDataAreaIsSkipped) {
  const Classic32 c;
  std::vector<uint8_t> fork = BuildFork({{FourCC("icl8"), 128, "", c.icl8}, {FourCC("ics8"), 128, "", std::vector<uint8_t>(256, 3)}});
  // The 'ics8' resource's length now reaches past the data area: only the 'icl8' is read.
  const size_t secondAt = 16 + 4 + 1024;
  // Turns the length from 256 (0x100) into 4,096 (0x1000). The data would end at 1044 + 4 + 4096 =
  // 5144, while the data area ends at 1304.
  fork[secondAt + 2] = 0x10;
  IconImage image;
  ASSERT_TRUE(Decode(fork, image));
  EXPECT_EQ(image.width, 32);
}

}  // namespace
}  // namespace kvl::assets
