// The sign renderer over the GDI text calls with a DejaVu face: squeezing a long line, composing the
// lines, the output's orientation and pixel formats, and reading sign settings files the kit wrote.
#include "game/rides/sign_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <vector>

#include "base/config.h"
#include "base/game_switches.h"
#include "tests/kit/sign_files.h"
#include "tests/platform/font_fixture.h"

namespace {

namespace fs = std::filesystem;

// The variable exists so that the registration runs during static initialisation, before any test
// starts. GoogleTest owns the environment and deletes it.
testing::Environment* const gSignFonts =
    testing::AddGlobalTestEnvironment(new kvl::test::HostFonts({"DejaVuSans.ttf"}));

// The start-up's switch: sign settings files are read little-endian.
class SignTextSwitch : public testing::Environment {
 public:
  // No TearDown puts the switch back, so it stays on for every later test in the same program.
  void SetUp() override { gPortSignText = 1; }
};
testing::Environment* const gSignTextSwitch = testing::AddGlobalTestEnvironment(new SignTextSwitch);

// A device context of the game window, as the sign code takes one.
class SignDC {
 public:
  SignDC() : dc_(NS_Tessel::GetDC(nullptr)) {}
  ~SignDC() { NS_Tessel::ReleaseDC(nullptr, dc_); }
  // Lets a temporary SignDC() be passed straight to a call: it lives until the full expression
  // ends, so the handle is released only after the call returns.
  operator NS_Tessel::InternalHandle*() const { return dc_; }

 private:
  NS_Tessel::InternalHandle* dc_;
};

TrueTypeRender SignFace(int32_t height) {
  TrueTypeRender f;
  // In GDI a negative height asks for the character height, a positive one for the whole cell. The
  // tests pass -64.
  f.font.lfHeight = height;
  std::strcpy(f.font.lfFaceName, "DejaVu Sans");
  return f;
}

// Inked columns of a one-byte picture: first and one past the last.
std::pair<int, int> InkedColumns(const Bitmap& b) {
  // Goes column by column and leaves a column at its first inked pixel. A blank picture gives {-1,
  // -1}, which callers use to tell it from ink in column 0.
  int first = -1, end = -1;
  for (uint32_t x = 0; x < b.width; ++x)
    for (uint32_t y = 0; y < b.height; ++y)
      if (b.pixels[y * b.width + x]) {
        if (first < 0) first = static_cast<int>(x);
        end = static_cast<int>(x) + 1;
        break;
      }
  return {first, end};
}

void SolidTexture(PlasticShader& shader, uint8_t c1, uint8_t c2, uint8_t c3) {
  ASSERT_EQ(shader.texture.realloc(8, 256, 4), 1);
  for (uint32_t i = 0; i < 8 * 256; ++i) {
    const uint8_t texel[4] = {255, c1, c2, c3};
    std::memcpy(shader.texture.pixels + i * 4, texel, 4);
  }
  // Ambient light alone makes the drawn colour equal the texture, whatever the bevel's slope or
  // the light's direction, so tests can look for exact colours. Byte 0 of each texel is alpha,
  // here opaque.
  shader.ambient = 1;
  shader.diffuse = 0;
  shader.specular = 0;
}

fs::path WriteSignFile(const kvl::test::TempDir& dir, const std::string& name, const kvl::kit::SignSettings& s) {
  const fs::path path = dir.path() / name;
  kvl::test::WriteBytes(path, kvl::kit::SignFile(s));
  return path;
}

TEST(SignRender, ALongLineIsNarrowedAtFullHeight) {
  TrueTypeRender font = SignFace(-64);
  const SignDC dc;
  Bitmap shortLine, longLine;
  shortLine.realloc(256, 256, 1);
  longLine.realloc(256, 256, 1);
  ASSERT_EQ(font.render_font_unicode(dc, u"HI", shortLine), 1);
  // Each render overwrites first_row and end_row, so the short line's rows are copied before the
  // long line is drawn.
  const int shortTop = font.first_row, shortEnd = font.end_row;
  ASSERT_GE(shortTop, 0);
  ASSERT_EQ(font.render_font_unicode(dc, u"HIHIHIHIHIHIHIHIHIHIHIHIHIHIHI", longLine), 1);
  EXPECT_NEAR(font.first_row, shortTop, 1);
  EXPECT_NEAR(font.end_row, shortEnd, 1);
  // Width 0 lets GDI choose the face's natural proportions. Were the squeezed width left in the
  // record, the next line drawn with this font would come out narrow too.
  EXPECT_EQ(font.font.lfWidth, 0);  // the record keeps its own width
  const auto [first, end] = InkedColumns(longLine);
  EXPECT_GE(first, 0);
  EXPECT_GT(end - first, 128);  // squeezed to the picture, not shrunk to a dot
  const auto [shortFirst, shortLast] = InkedColumns(shortLine);
  // The second value is one past the last inked column, so half the sum is the middle of the ink,
  // compared with half of 256.
  EXPECT_NEAR((shortFirst + shortLast) / 2, 128, 4);  // centred

  // A line that fits at no width at all is drawn at width 1 instead of searching for ever.
  Bitmap tooLong;
  tooLong.realloc(32, 32, 1);
  const std::u16string endless(3000, u'W');
  EXPECT_EQ(font.render_font_unicode(dc, endless.c_str(), tooLong), 1);

  // An empty line clears the picture.
  EXPECT_EQ(font.render_font_unicode(dc, u"", longLine), 1);
  EXPECT_EQ(font.first_row, 0);
  EXPECT_EQ(font.end_row, 0);
  EXPECT_EQ(InkedColumns(longLine).first, -1);
}

// Both lines "H" at the same place, red and green: the one drawn last covers the other.
TEST(SignRender, TextOrderDecidesWhichLineIsOnTop) {
  for (uint32_t order : {0u, 1u}) {
    SignRenderer r;
    r.text_order = order;
    r.font1 = SignFace(-64);
    r.font2 = SignFace(-64);
    SolidTexture(r.shader1, 250, 0, 0);
    SolidTexture(r.shader2, 0, 250, 0);
    std::vector<uint32_t> d1(128 * 128), d2(128 * 128);
    sign_renderer_options o;
    o.line1 = u"H";
    o.line2 = u"H";
    o.destination1 = d1.data();
    o.destination2 = d2.data();
    ASSERT_EQ(r.sign_render(SignDC(), o), 1);
    int red = 0, green = 0;
    // The letter may fall in either destination or across both, so the colours are counted over
    // the two together.
    for (const auto* d : {&d1, &d2})
      for (uint32_t p : *d) {
        // Written reversed: colour bytes 3, 2, 1, then alpha.
        const uint8_t a = p >> 24, c1 = (p >> 16) & 0xFF, c2 = (p >> 8) & 0xFF;
        // Partly covered edge pixels may mix both colours, so only fully opaque ones are counted.
        if (a < 255) continue;
        red += c1 > 200 && c2 < 50;
        green += c2 > 200 && c1 < 50;
      }
    // Without this, a blank picture would pass the checks for a missing colour below.
    EXPECT_GT(red + green, 20) << order;
    // Same letter, face and place, so the upper line hides the lower one completely: order 0
    // leaves no red, order 1 no green.
    if (order == 0) EXPECT_EQ(red, 0) << "line 2 on top";
    else EXPECT_EQ(green, 0) << "line 1 on top";
  }
}

TEST(SignRender, AnEmptySecondLineAddsNoTextAndNoShadow) {
  auto render = [](const char16_t* second, int32_t shadow2) {
    SignRenderer r;
    r.font1 = SignFace(-64);
    r.font2 = SignFace(-64);
    SolidTexture(r.shader1, 200, 200, 200);
    SolidTexture(r.shader2, 10, 200, 10);
    r.shadow2_mode = shadow2;
    r.shadow2.opacity = 255;
    r.shadow2.grow = 4;
    // One buffer serves both outputs, the second starting at pixel 128 * 128 = 16384, so whole
    // renders can be compared with one ==.
    std::vector<uint32_t> d(2 * 128 * 128);
    sign_renderer_options o;
    o.line1 = u"Ride";
    o.line2 = second;
    o.destination1 = d.data();
    o.destination2 = d.data() + 128 * 128;
    // EXPECT rather than ASSERT, because ASSERT returns void and this lambda returns the pixels.
    EXPECT_EQ(r.sign_render(SignDC(), o), 1);
    return d;
  };
  const std::vector<uint32_t> alone = render(u"", 0);
  // Some pixel must be set, or the equality below could hold between two blank pictures.
  EXPECT_NE(std::count(alone.begin(), alone.end(), 0u), static_cast<long>(alone.size()));
  EXPECT_EQ(render(u"", 1), alone);
  // The counter-check: with real text in the second line, the same settings do change the picture.
  EXPECT_NE(render(u"Big", 1), alone);
}

TEST(SignRender, OutputIsUpsideDownInEitherFormat) {
  kvl::test::TempDir dir;
  kvl::kit::SignSettings s;
  s.background = true;
  s.backgroundPicture = kvl::kit::SolidSignPicture(256, 256, 0, 0, 0, 0);
  // Composite row 0: the left half (0xF0, 137, 69, 35) blends to (0xF0, 0x80, 0x40, 0x20).
  for (uint32_t x = 0; x < 256; ++x) {
    // Colours are multiplied by alpha: 137 * 240 / 255 is 128.9, kept as 0x80; 69 gives 0x40 and
    // 35 gives 0x20.
    const uint8_t pixel[4] = {0xF0, 137, 69, 35};
    std::memcpy(&s.backgroundPicture.pixels[x * 4], pixel, 4);
  }
  const fs::path path = WriteSignFile(dir, "bg.sgn", s);
  for (uint32_t format : {1u, 2u}) {
    SignRenderer r;
    ASSERT_EQ(r.sign_load_settings(path.c_str()), 1);
    std::vector<uint8_t> d1(128 * 128 * 4), d2(128 * 128 * 4);
    sign_renderer_options o;
    o.line1 = u"";
    o.line2 = u"";
    o.destination1 = d1.data();
    o.destination2 = d2.data();
    o.format = format;
    // Both lines are empty, so the background makes the whole picture and the call is made without
    // a device context.
    ASSERT_EQ(r.sign_render(nullptr, o), 1);
    const size_t pixel = format == 1 ? 4 : 2, row = 128 * pixel;
    for (const auto* d : {&d1, &d2}) {
      // Only composite row 0 has colour, and it must land in output row 127, so the 127 rows
      // before it are all zero.
      EXPECT_TRUE(std::all_of(d->begin(), d->begin() + 127 * row, [](uint8_t b) { return b == 0; })) << format;
      uint32_t last = 0;
      std::memcpy(&last, d->data() + 127 * row + 5 * pixel, pixel);
      // The 32-bit format puts alpha on top: F0, 80, 40, 20. The 16-bit one keeps the high four
      // bits of each and puts alpha last: 8, 4, 2, F. Copying two bytes into the zeroed word works
      // because the host is little-endian.
      EXPECT_EQ(last, format == 1 ? 0xF0804020u : 0x842Fu) << format;
    }
  }
}

TEST(SignRender, BackgroundsArePlainInVersion100AndWaveletAfter) {
  kvl::test::TempDir dir;
  for (int32_t version : {100, 101}) {
    kvl::kit::SignSettings s;
    s.version = version;
    // The two textures differ in size, so swapping them on loading would show in the width and
    // height checks.
    s.texture1 = kvl::kit::SolidSignPicture(4, 8, 255, 1, 2, 3);
    s.texture2 = kvl::kit::SolidSignPicture(2, 2, 255, 9, 9, 9);
    s.background = true;
    s.backgroundPicture = kvl::kit::SolidSignPicture(16, 16, 255, 128, 128, 128);
    const fs::path path = WriteSignFile(dir, "v" + std::to_string(version) + ".sgn", s);
    SignRenderer r;
    ASSERT_EQ(r.sign_load_settings(path.c_str()), 1) << version;
    EXPECT_EQ(r.version, version);
    EXPECT_EQ(r.shader1.texture.width, 4u);
    EXPECT_EQ(r.shader2.texture.height, 2u);
    ASSERT_EQ(r.background.width, 16u) << version;
    ASSERT_EQ(r.background.bpp, 4u);
    // A row is 16 * 4 = 64 bytes, so this is pixel (8, 8), the first colour byte after alpha.
    // Plain pixels must match exactly; wavelet coding loses a little, so 6 either way is allowed.
    EXPECT_NEAR(r.background.pixels[8 * 64 + 8 * 4 + 1], 128, version == 100 ? 0 : 6);
  }
}

TEST(SignRender, SettingsFromFilesAreCheckedBeforeUse) {
  kvl::test::TempDir dir;
  kvl::kit::SignSettings good;
  good.font1.file = "DejaVuSans.ttf";
  good.font2.file = "../../secret.ttf";
  good.texture1 = kvl::kit::SolidSignPicture(2, 2, 255, 1, 1, 1);
  good.texture2 = kvl::kit::SolidSignPicture(2, 2, 255, 1, 1, 1);
  const std::vector<uint8_t> bytes = kvl::kit::SignFile(good);
  SignRenderer r;
  ASSERT_EQ(r.sign_load_settings(WriteSignFile(dir, "good.sgn", good).c_str()), 1);
  EXPECT_STREQ(r.font1.file, "DejaVuSans.ttf");
  EXPECT_STREQ(r.font2.file, "");  // not a plain name in the font folder
  EXPECT_STREQ(r.font1.font.lfFaceName, "DejaVu Sans");
  EXPECT_EQ(r.font1.font.lfHeight, -64);

  // A name without its terminator, a texture cut short, an old version and a missing file.
  std::vector<uint8_t> unterminated = bytes;
  // Overwrites the whole name with 'a', leaving no zero byte to end it. The file is still
  // accepted; just the name is dropped, as the first case expects.
  std::fill(unterminated.begin() + 17 + 64, unterminated.begin() + 17 + 64 + 260, 'a');
  std::vector<uint8_t> cut(bytes.begin(), bytes.end() - 3);
  std::vector<uint8_t> huge = bytes;
  // With both sides this large, width * height * 4 wraps round to 4 in 32 bits, so a size worked
  // out that way would look like a tiny picture.
  const uint32_t side = 0x7FFFFFFF;
  std::memcpy(huge.data() + 889, &side, 4);
  std::memcpy(huge.data() + 893, &side, 4);
  std::vector<uint8_t> old = bytes;
  old[0] = 99;
  struct Case {
    std::vector<uint8_t> bytes;
    int result;
    const char* font1;
    bool texture2;
  };
  // How far loading got shows in what is left behind. The cut and the huge file fail after the
  // font name was read, so it stays set; the old version is refused before that. A result of 0 can
  // therefore leave a renderer partly filled.
  const Case cases[] = {{unterminated, 1, "", true},
                        {cut, 0, "DejaVuSans.ttf", false},
                        {huge, 0, "DejaVuSans.ttf", false},
                        {old, 0, "", false}};
  int n = 0;
  for (const Case& c : cases) {
    const fs::path path = dir.path() / ("case" + std::to_string(n++) + ".sgn");
    kvl::test::WriteBytes(path, c.bytes);
    SignRenderer bad;
    // The number was already raised when the path was made, so messages count from 1 while the
    // files count from 0: "1" means case0.sgn.
    EXPECT_EQ(bad.sign_load_settings(path.c_str()), c.result) << n;
    EXPECT_STREQ(bad.font1.file, c.font1) << n;
    EXPECT_EQ(bad.shader2.texture.pixels != nullptr, c.texture2) << n;
  }
  SignRenderer none;
  EXPECT_EQ(none.sign_load_settings((dir.path() / "missing.sgn").c_str()), 0);
  // A file that cannot be opened leaves the constructor's defaults in place.
  EXPECT_STREQ(none.font1.font.lfFaceName, "Arial Black");
  EXPECT_EQ(none.shader1.bevel_width, 3);
}

TEST(SignRender, FontsRegisterOnlyFromTheFontFolder) {
  kvl::test::TempDir dir;
  // A copy of the settings, put back on the last line. The checks between are all EXPECT, since a
  // failing ASSERT would return early and leave later tests with this temporary folder.
  const kvl::Config saved = kvl::config();
  kvl::config().gameFolder = dir.path() / "game";
  kvl::config().userFolder = dir.path() / "user";
  fs::create_directories(dir.path() / "user");
  // The DejaVu file is stored under a name of its own, so finding SignFace.ttf shows that it came
  // from this folder.
  kvl::test::WriteBytes(dir.path() / "game" / "Data" / "Fonts" / "SignFace.ttf",
                        kvl::test::FileBytes(kvl::test::kDejaVu / "DejaVuSans.ttf"));
  SignRenderer r;
  std::strcpy(r.font1.file, "SignFace.ttf");
  std::strcpy(r.font2.file, "SignFace.ttf");
  EXPECT_EQ(r.sign_install_fonts("KVL:Korvo Data:Data:Fonts"), 1);
  std::strcpy(r.font2.file, "Missing.ttf");
  // One missing file is enough for 0, even though the first font is there.
  EXPECT_EQ(r.sign_install_fonts("KVL:Korvo Data:Data:Fonts"), 0);
  SignRenderer defaults;
  EXPECT_EQ(defaults.sign_install_fonts("KVL:Korvo Data:Data:Fonts"), 0);
  kvl::config() = saved;
}

}  // namespace
