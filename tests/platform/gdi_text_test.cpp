/*
 * Checks how a requested style becomes a font: which folders and files supply faces, which face a
 * name picks, and how the result measures and draws. Several expectations are computed directly
 * with stb_truetype and compared. The list of added faces, the log-once memory, the file held last
 * and the cache of shared fonts outlive a single test. Tests therefore add faces under names
 * others do not depend on, ask for exact PostScript names, or reset the log memory first.
 */
#include "platform/gdi_text_stb.h"

#include <gtest/gtest.h>
#include <stb_truetype.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "host/resource_fork.h"
#include "tests/kit/fork_builder.h"
#include "tests/platform/font_fixture.h"

namespace {

namespace fs = std::filesystem;
using kvl::gdi_text::Font;
using kvl::gdi_text::Style;
using kvl::test::FileBytes;
using kvl::test::TempDir;
using kvl::test::WriteBytes;

// Fills the font folder that SystemFaces reads. DejaVu Sans is there as regular, bold and bold
// oblique but not as plain oblique, a gap the face choice tests rely on.
class ScanFonts : public kvl::test::HostFonts {
 public:
  ScanFonts() : HostFonts({"DejaVuSans.ttf", "DejaVuSans-Bold.ttf", "DejaVuSans-BoldOblique.ttf"}) {}
  void AddFiles(const fs::path& fonts) override {
    // Upper-case extension in a sub-folder: taken. Wrong extension and oversized files: not.
    fs::create_directories(fonts / "sub");
    fs::copy_file(kvl::test::kDejaVu / "DejaVuSansMono.ttf", fonts / "sub" / "MONO.TTF");
    fs::copy_file(kvl::test::kDejaVu / "DejaVuSerif.ttf", fonts / "serif.ttf.bak");
    // A real font grown to 70,000,000 bytes below, so its size is the reason it is left out, not
    // its name or its first bytes.
    fs::copy_file(kvl::test::kDejaVu / "DejaVuSerif-Bold.ttf", fonts / "big.ttf");
    fs::resize_file(fonts / "big.ttf", 70u * 1000 * 1000);
  }
};

testing::Environment* const gFonts = testing::AddGlobalTestEnvironment(new ScanFonts);

// Takes a plain function pointer, so the lambdas passed in cannot capture. That is why tests keep
// the values they share with them in static locals.
std::string Captured(void (*run)()) {
  testing::internal::CaptureStderr();
  run();
  return testing::internal::GetCapturedStderr();
}

// The search resumes one character after each hit, so overlapping matches count too.
size_t Count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Defaults to an upright face of normal weight, 20 high, with character set 0, so each test spells
// out just what it varies.
Style Request(const std::string& name, int height = 20, int weight = 400, bool italic = false, int charSet = 0) {
  Style s;
  s.name = name;
  s.height = height;
  s.weight = weight;
  s.italic = italic;
  s.charSet = charSet;
  return s;
}

TEST(FontFolders, FollowTheEnvironment) {
  struct Case {
    const char* home;
    const char* dataHome;
    const char* dataDirs;
    std::vector<std::string> expected;
  };
  // The first row has an empty entry, which is skipped, and a trailing slash, which is dropped:
  // "/a::/b/" gives /a/fonts and /b/fonts. An empty XDG_DATA_HOME counts as unset and falls back
  // to the folder below HOME. Without HOME and XDG_DATA_HOME no user folder is listed.
  const Case cases[] = {
      {"/h", nullptr, "/a::/b/", {"/usr/share/fonts", "/usr/local/share/fonts", "/a/fonts", "/b/fonts",
                                   "/h/.local/share/fonts", "/h/.fonts"}},
      {"/h", "", nullptr, {"/usr/share/fonts", "/usr/local/share/fonts", "/h/.local/share/fonts", "/h/.fonts"}},
      {"/h", "/d", nullptr, {"/usr/share/fonts", "/usr/local/share/fonts", "/d/fonts", "/h/.fonts"}},
      {nullptr, nullptr, "/x", {"/usr/share/fonts", "/usr/local/share/fonts", "/x/fonts"}},
  };
  // Copied into strings because setenv may invalidate the pointers getenv returned. All three
  // variables have to be set when the test starts, as a string cannot be built from null.
  const std::string home = getenv("HOME"), data = getenv("XDG_DATA_HOME"), dirs = getenv("XDG_DATA_DIRS");
  for (const Case& c : cases) {
    // A null value removes the variable, which is a different case from setting it to an empty
    // string.
    auto set = [](const char* name, const char* value) { value ? setenv(name, value, 1) : unsetenv(name); };
    set("HOME", c.home);
    set("XDG_DATA_HOME", c.dataHome);
    set("XDG_DATA_DIRS", c.dataDirs);
    EXPECT_EQ(kvl::gdi_text::FontFolders(), c.expected) << (c.home ? c.home : "no HOME");
  }
  // Put back because the environment belongs to the whole process and later tests run in it too.
  setenv("HOME", home.c_str(), 1);
  setenv("XDG_DATA_HOME", data.c_str(), 1);
  setenv("XDG_DATA_DIRS", dirs.c_str(), 1);
}

TEST(SystemFaces, TakeFontExtensionsCaseBlindAndSkipOthers) {
  std::vector<std::string> families;
  for (const auto& f : kvl::gdi_text::SystemFaces()) {
    families.push_back(f.family);
    EXPECT_FALSE(f.bytes) << "system faces hold no bytes";
    EXPECT_FALSE(f.path.empty());
  }
  // Regular, bold and bold oblique share one family name.
  EXPECT_EQ(std::count(families.begin(), families.end(), "DejaVu Sans"), 3);
  // Comes from sub/MONO.TTF, so both the sub-folder and the upper-case extension were accepted.
  EXPECT_EQ(std::count(families.begin(), families.end(), "DejaVu Sans Mono"), 1);
  // Covers both rejected files: the one ending in .bak and the oversized one are DejaVu Serif
  // faces.
  EXPECT_EQ(std::count(families.begin(), families.end(), "DejaVu Serif"), 0);
}

TEST(AddFontFile, ReadsTheResourceForkBesideAnEmptyFileOnce) {
  TempDir dir;
  const fs::path file = dir / "SignFont";
  WriteBytes(file, {});
  // The fork holds three resources, but the FOND is not an sfnt and adds nothing, so the answer is
  // 2.
  WriteBytes(fs::path(file.string() + ".rsrc"),
             kvl::test::BuildFork({{kvl::test::FourCC("FOND"), 1, "", {1, 2}},
                                   {kvl::test::FourCC("sfnt"), 300, "", FileBytes(kvl::test::kDejaVu / "DejaVuSansMono-Bold.ttf")},
                                   {kvl::test::FourCC("sfnt"), 301, "", FileBytes(kvl::test::kDejaVu / "DejaVuSerif-Italic.ttf")}}));
  // Static so that the lambdas without captures can reach it; the same goes for the counter.
  static std::string path;
  path = file.string();
  static int added = 0;
  const std::string log = Captured([] { added = kvl::gdi_text::AddFontFile(path); });
  EXPECT_EQ(added, 2);
  EXPECT_NE(log.find("gdi: font file " + path + " (sfnt 300 of its resource fork): family \"DejaVu Sans Mono\""),
            std::string::npos) << log;
  EXPECT_NE(log.find(" (sfnt 301 of its resource fork): family \"DejaVu Serif\", name \"DejaVu Serif Italic\", "
                     "PostScript \"DejaVuSerif-Italic\""),
            std::string::npos) << log;
  const auto& faces = kvl::gdi_text::Faces();
  ASSERT_GE(faces.size(), 2u);
  // Faces are appended in the order of their resources: the bold mono from 300 is last but one,
  // the italic serif from 301 is last.
  EXPECT_TRUE(faces[faces.size() - 2].bold);
  EXPECT_TRUE(faces.back().italic);
  // An added face keeps its font bytes in memory, unlike a system face, which has just a path.
  EXPECT_TRUE(faces.back().bytes);

  // Again: the first answer, nothing read or logged.
  fs::remove(fs::path(path + ".rsrc"));
  // With the fork gone, a second read could not find any faces, so the answer 2 must come from
  // what was remembered for this path.
  EXPECT_EQ(Captured([] { added = kvl::gdi_text::AddFontFile(path); }), "");
  EXPECT_EQ(added, 2);
}

TEST(AddFontFile, FilesWithoutFacesGiveZeroAndLogOnce) {
  TempDir dir;
  static std::vector<std::string> paths;
  // Three ways to fail: a file with content that is not a font, an empty file beside a malformed
  // fork, and a well-formed fork whose sfnt is five bytes long.
  paths = {(dir / "plain.txt").string(), (dir / "badfork").string(), (dir / "notfont").string()};
  WriteBytes(paths[0], {'h', 'i'});
  WriteBytes(paths[1], {});
  WriteBytes(paths[1] + ".rsrc", {0, 1, 2});  // malformed fork
  WriteBytes(paths[2], {});
  WriteBytes(paths[2] + ".rsrc", kvl::test::BuildFork({{kvl::test::FourCC("sfnt"), 9, "", {0, 1, 0, 0, 5}}}));
  const std::string log = Captured([] {
    // The second round gives 0 again but must not log again, hence the counts of 1 below.
    for (int round = 0; round < 2; ++round) {
      for (const std::string& p : paths) EXPECT_EQ(kvl::gdi_text::AddFontFile(p), 0) << p;
    }
  });
  EXPECT_EQ(Count(log, "gdi: AddFontResource: no faces in " + paths[0]), 1u) << log;
  EXPECT_EQ(Count(log, "gdi: AddFontResource: no sfnt resource in " + paths[1] + ".rsrc"), 1u) << log;
  EXPECT_EQ(Count(log, "gdi: AddFontResource: sfnt resource 9 of " + paths[2] + " is not a font stb_truetype can read"),
            1u) << log;
  // The third file logs two different lines: one for the unreadable resource and one because no
  // usable sfnt was left.
  EXPECT_EQ(Count(log, "no sfnt resource in " + paths[2] + ".rsrc"), 1u) << log;
}

TEST(FontCreate, FaceChoiceOrder) {
  struct Case {
    const char* name;
    int weight;
    bool italic;
    const char* family;
    bool bold;
    bool italicFace;
  };
  // The steps are PostScript name, full name, family with the closest style, then the fallback
  // family. In the row asking for weight 400 and italic no face fits fully, and the matching
  // weight outweighs the matching slant, so the regular face wins.
  const Case cases[] = {
      {"DejaVuSans-Bold", 400, false, "DejaVu Sans", true, false},      // PostScript name first, whatever the style
      {"dejavu sans bold oblique", 400, false, "DejaVu Sans", true, true},  // full name
      {"DejaVu Sans", 700, false, "DejaVu Sans", true, false},
      {"DejaVu Sans", 400, true, "DejaVu Sans", false, false},  // regular scores 2, bold italic 1
      {"DejaVu Sans", 700, true, "DejaVu Sans", true, true},
      {"Arial Black", 400, false, "DejaVu Sans", false, false},  // fallback family
  };
  for (const Case& c : cases) {
    auto font = Font::Create(Request(c.name, 20, c.weight, c.italic));
    ASSERT_TRUE(font) << c.name;
    EXPECT_EQ(font->FamilyName(), c.family) << c.name;
    // The family is passed in lower case, and bold starts at weight 700: 400 > 699 is false, 700 >
    // 699 is true.
    const kvl::gdi_text::Face* face =
        kvl::gdi_text::FindFace(kvl::gdi_text::SystemFaces(), "dejavu sans", c.weight > 699, c.italic);
    // The style is compared only for rows that ask by family. The others are settled by an exact
    // name or by the fallback, which this lookup does not go through.
    if (std::string(c.name) == "DejaVu Sans") {
      ASSERT_TRUE(face);
      EXPECT_EQ(face->bold, c.bold) << c.name;
      EXPECT_EQ(face->italic, c.italicFace) << c.name;
    }
  }
}

TEST(FontCreate, LogsFallbackAndStyleOncePerName) {
  // Without this, a fallback logged by an earlier test could already have used up its single line.
  kvl::gdi_text::ForgetLoggedOnceForTests();
  const std::string log = Captured([] {
    for (int i = 0; i < 3; ++i) {
      EXPECT_TRUE(Font::Create(Request("No Such Sign Face")));
      // The PostScript name fixes the bold upright face, so the italic asked for cannot be given,
      // and that is logged once for the three rounds.
      EXPECT_TRUE(Font::Create(Request("DejaVuSans-Bold", 20, 400, true)));
    }
  });
  EXPECT_EQ(Count(log, "gdi: no font named \"No Such Sign Face\", using \"DejaVu Sans\""), 1u) << log;
  EXPECT_EQ(Count(log, "gdi: \"DejaVuSans-Bold\" has no bold or italic variant, drawn regular"), 1u) << log;
}

TEST(FontCreate, AddedFacesComeBeforeSystemFaces) {
  TempDir dir;
  WriteBytes(dir / "Own.ttf", FileBytes(kvl::test::kDejaVu / "DejaVuSans-Oblique.ttf"));
  // The added face stays in the process after the folder is gone, so from here on the DejaVu Sans
  // family also has an oblique face.
  ASSERT_EQ(kvl::gdi_text::AddFontFile((dir / "Own.ttf").string()), 1);
  auto font = Font::Create(Request("DejaVu Sans", 20, 400, true));
  ASSERT_TRUE(font);
  // The system folder has no oblique face: only the added one is italic.
  const kvl::gdi_text::Face* face = kvl::gdi_text::FindFace(kvl::gdi_text::Faces(), "dejavu sans", false, true);
  ASSERT_TRUE(face);
  EXPECT_TRUE(face->italic);
}

// Text is often measured through a font made for the call: the file read last stays held after its
// font goes, so the next font of the face does not read it again (here it could not: it is gone).
TEST(FontCreate, TheFileReadLastStaysHeldAfterItsFontGoes) {
  const kvl::gdi_text::Face* face = kvl::gdi_text::FindFace(kvl::gdi_text::SystemFaces(), "dejavu sans", true, true);
  ASSERT_TRUE(face);
  const fs::path path = face->path, aside = path.string() + ".aside";
  // The font is a temporary and is destroyed at the end of this statement; what remains is the
  // file data held behind it.
  ASSERT_TRUE(Font::Create(Request("DejaVuSans-BoldOblique")));
  // Moving the file away makes a second read impossible, so the next Create succeeds only from the
  // held data.
  fs::rename(path, aside);
  auto again = Font::Create(Request("DejaVuSans-BoldOblique"));
  // Moved back before the assertion, so that a failure here does not take the face away from later
  // tests.
  fs::rename(aside, path);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->FamilyName(), "DejaVu Sans");
}

TEST(FontCreate, HeightsAndMeasuring) {
  auto zero = Font::Create(Request("DejaVu Sans", 0));
  auto twelve = Font::Create(Request("DejaVu Sans", 12));
  auto up = Font::Create(Request("DejaVu Sans", 20));
  auto down = Font::Create(Request("DejaVu Sans", -20));
  ASSERT_TRUE(zero && twelve && up && down);
  const auto* text = reinterpret_cast<const uint8_t*>("Sign text");
  // Height 0 stands for the default, which measures the same as 12.
  EXPECT_EQ(zero->Advance(text, 9), twelve->Advance(text, 9));
  // The sign of the height makes no difference: 20 and -20 give the same font.
  EXPECT_EQ(up->Advance(text, 9), down->Advance(text, 9));
  EXPECT_EQ(up->Ascent(), down->Ascent());
  EXPECT_GT(up->Advance(text, 9), twelve->Advance(text, 9));
  EXPECT_GT(up->AverageWidth(), 0);
  EXPECT_EQ(up->Advance(text, 0), 0);
  // Null text measures 0 even with a length of 5, so the pointer must be checked before the length
  // is used.
  EXPECT_EQ(up->Advance(nullptr, 5), 0);
  // A height from a file may be any 32-bit number: fonts stop at a height whose metrics an int holds.
  auto tallest = Font::Create(Request("DejaVu Sans", 65536));
  // INT32_MIN has no positive counterpart in 32 bits, -65537 lies just past the limit, and 1 << 20
  // is 1048576. All of them must end up with the metrics of height 65536.
  for (int32_t height : {INT32_MAX, INT32_MIN, -65537, 1 << 20}) {
    auto huge = Font::Create(Request("DejaVu Sans", height));
    ASSERT_TRUE(huge && tallest) << height;
    EXPECT_EQ(huge->Ascent(), tallest->Ascent()) << height;
    EXPECT_EQ(huge->AverageWidth(), tallest->AverageWidth()) << height;
  }
  EXPECT_GT(tallest->Ascent(), up->Ascent());
}

TEST(FontCreate, CodePageFollowsTheCharacterSet) {
  const std::vector<uint8_t> bytes = FileBytes(kvl::test::kDejaVu / "DejaVuSans.ttf");
  stbtt_fontinfo info;
  ASSERT_TRUE(stbtt_InitFont(&info, bytes.data(), 0));
  // Works out the expected advance from the font itself: the width in font units times the scale
  // for an em of 100 pixels, the height requested below.
  auto advanceOf = [&](int codePoint) {
    int advance = 0, lsb = 0;
    stbtt_GetGlyphHMetrics(&info, stbtt_FindGlyphIndex(&info, codePoint), &advance, &lsb);
    return advance * stbtt_ScaleForMappingEmToPixels(&info, 100);
  };
  // If both characters had the same width, the comparisons below would pass with the wrong code
  // page too.
  ASSERT_NE(advanceOf(0x0410), advanceOf(0x00BF));
  // One byte with two meanings: Windows-1251, chosen by character set 204, reads 0xC0 as U+0410,
  // while the default set reads it as U+00BF.
  const uint8_t c0 = 0xC0;
  auto cyrillic = Font::Create(Request("DejaVu Sans", 100, 400, false, 204));
  auto roman = Font::Create(Request("DejaVu Sans", 100));
  EXPECT_NEAR(cyrillic->Advance(&c0, 1), advanceOf(0x0410), 1e-3);
  EXPECT_NEAR(roman->Advance(&c0, 1), advanceOf(0x00BF), 1e-3);
  // The table starts at byte 0x80, so 0x98 is entry 24. Windows-1251 leaves that byte unassigned,
  // hence the replacement character.
  EXPECT_EQ(kvl::gdi_text::kCp1251High[0x98 - 0x80], 0xFFFD);
}

TEST(FontDraw, TwoLevelCoverageClippedAndUnderlined) {
  auto font = Font::Create(Request("DejaVu Sans", 20));
  ASSERT_TRUE(font);
  const int w = 60, h = 30;
  const auto* text = reinterpret_cast<const uint8_t*>("HI");
  std::vector<uint8_t> buffer(w * h, 0);
  font->Draw(buffer.data(), 0, h, 2, font->Ascent(), 1.0, text, 2);
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0), w * h);  // width 0: nothing
  font->Draw(buffer.data(), w, h, 2, font->Ascent(), 1.0, text, 2);
  const auto marked = std::count(buffer.begin(), buffer.end(), 255);
  EXPECT_GT(marked, 20);
  // Marked and unmarked pixels add up to the whole buffer, so no in-between coverage was written.
  EXPECT_EQ(marked + std::count(buffer.begin(), buffer.end(), 0), w * h);

  // Starting left of the buffer: only the second letter shows, where it shows from x 2 plus the pen.
  std::vector<uint8_t> clipped(w * h, 0);
  const double firstAdvance = font->Advance(text, 1);
  // Moves the first letter out to the left. If its advance were 15.2, x would be 2 - 15 - 1 = -14
  // and the second letter would start near x 1.
  font->Draw(clipped.data(), w, h, 2 - static_cast<int>(firstAdvance) - 1, font->Ascent(), 1.0, text, 2);
  EXPECT_GT(std::count(clipped.begin(), clipped.end(), 255), 0);
  EXPECT_LT(std::count(clipped.begin(), clipped.end(), 255), marked);

  Style underlined = Request("DejaVu Sans", 20);
  underlined.underline = true;
  auto under = Font::Create(underlined);
  std::vector<uint8_t> lined(w * h, 0);
  under->Draw(lined.data(), w, h, 2, under->Ascent(), 1.0, text, 2);
  // Some row is marked from x to x + the advance, which the text alone does not fill.
  const int to = static_cast<int>(std::lround(under->Advance(text, 2) + 2));
  // Counts rows that are filled from x 2 up to the advance with the underline but not without it,
  // so a bar of the H cannot pass for the line.
  int fullRows = 0;
  for (int r = 0; r < h; ++r) {
    bool full = true, plainFull = true;
    for (int c = 2; c < to; ++c) {
      full = full && lined[r * w + c] == 255;
      plainFull = plainFull && buffer[r * w + c] == 255;
    }
    fullRows += full && !plainFull;
    // Column "to" is the first one past the advance. It must look the same with and without
    // underline, in each row.
    EXPECT_EQ(lined[r * w + to], buffer[r * w + to]) << "the line ends at the advance";
  }
  EXPECT_GE(fullRows, 1);
}

// Only the part of a tall glyph on the picture is rasterized: what lands there matches the whole
// glyph rasterized and cut, wherever the picture cuts it (above, below, through or beside it).
TEST(FontDraw, TallGlyphsCutByThePictureMatchTheWholeGlyph) {
  const int px = 1500;
  // Named by its PostScript name: faces other tests add to the family do not take its place.
  auto font = Font::Create(Request("DejaVuSans-Bold", px));
  ASSERT_TRUE(font);
  const std::vector<uint8_t> bytes = FileBytes(kvl::test::kDejaVu / "DejaVuSans-Bold.ttf");
  stbtt_fontinfo info;
  ASSERT_TRUE(stbtt_InitFont(&info, bytes.data(), 0));
  const float scale = stbtt_ScaleForMappingEmToPixels(&info, static_cast<float>(px));
  const int glyph = stbtt_FindGlyphIndex(&info, 'B');
  int left = 0, top = 0, right = 0, bottom = 0;
  // The box is relative to the pen position on the baseline with y growing downwards, so top is
  // negative for a letter standing on the line.
  stbtt_GetGlyphBitmapBoxSubpixel(&info, glyph, scale, scale, 0, 0, &left, &top, &right, &bottom);
  const int gw = right - left, gh = bottom - top;
  std::vector<uint8_t> whole(static_cast<size_t>(gw) * gh);
  // The reference: the whole glyph with 256 levels of coverage, from which each expected picture
  // is cut.
  stbtt_MakeGlyphBitmapSubpixel(&info, whole.data(), gw, gh, gw, scale, scale, 0, 0, glyph);

  // The glyph's rightmost inked pixel, for a picture that cuts through its right edge.
  int edgeRow = 0, edgeColumn = -1;
  for (int row = 0; row < gh; ++row)
    for (int col = 0; col < gw; ++col)
      if (whole[static_cast<size_t>(row) * gw + col] >= 128 && col > edgeColumn) edgeRow = row, edgeColumn = col;
  const int w = 64, h = 48;
  // Glyph pixel (col, row) lands at x + left + col, baseline + top + row. For "top rows" the glyph
  // starts at row 48 - 20 = 28, so 20 rows show. For "right edge" the rightmost inked pixel lands
  // at column 54, row 24. For "below the picture" the glyph starts at row 53, past the last row,
  // 47.
  const struct {
    const char* where;
    int x, baseline;
  } cases[] = {
      {"top rows", -left - 10, h - top - 20},        {"bottom rows", -left - 10, -bottom + 30},
      {"middle rows", -left - gw / 3, -top - gh / 2}, {"right edge", -left - edgeColumn + w - 10, -top - edgeRow + h / 2},
      {"below the picture", 0, h - top + 5},          {"above the picture", 0, -bottom - 5},
      {"right of the picture", w + 5 - left, -top - gh / 2},
  };
  const auto* text = reinterpret_cast<const uint8_t*>("B");
  for (const auto& c : cases) {
    std::vector<uint8_t> drawn(w * h, 0), expected(w * h, 0);
    font->Draw(drawn.data(), w, h, c.x, c.baseline, 1.0, text, 1);
    for (int row = 0; row < gh; ++row)
      for (int col = 0; col < gw; ++col) {
        const int by = c.baseline + top + row, bx = c.x + left + col;
        // Applies the two-level rule to the reference: coverage of 128 or more becomes 255,
        // anything less stays 0.
        if (by >= 0 && by < h && bx >= 0 && bx < w && whole[static_cast<size_t>(row) * gw + col] >= 128)
          expected[by * w + bx] = 255;
      }
    EXPECT_EQ(drawn, expected) << c.where;
    // The three cases with "picture" in their name lie wholly outside and must draw nothing. The
    // others must mark something, or two empty buffers would count as a match.
    EXPECT_EQ(std::count(drawn.begin(), drawn.end(), 255) > 0, std::string(c.where).find("picture") == std::string::npos)
        << c.where;
  }
}

// A style's font is made once and shared until a font file is added.
TEST(FontShared, SameStyleSameFontUntilAFileIsAdded) {
  auto first = Font::Shared(Request("DejaVu Sans", 33));
  auto again = Font::Shared(Request("DejaVu Sans", 33));
  auto other = Font::Shared(Request("DejaVu Sans", 34));
  ASSERT_TRUE(first && other);
  // Compares the pointers, so it checks for one shared object and not merely for two equal fonts.
  EXPECT_EQ(first, again);
  EXPECT_NE(first, other);
  // Many other styles push it out: the cache is bounded.
  for (int height = 40; height < 60; ++height) ASSERT_TRUE(Font::Shared(Request("DejaVu Sans", height)));
  // Twenty other heights, 40 to 59, have been requested since, so the entry for 33 is gone and a
  // new font is made.
  EXPECT_NE(Font::Shared(Request("DejaVu Sans", 33)), first);

  auto before = Font::Shared(Request("DejaVu Sans", 35));
  EXPECT_EQ(Font::Shared(Request("DejaVu Sans", 35)), before);
  TempDir dir;
  // An oblique face of another family: the faces other tests ask for stay as they were.
  WriteBytes(dir / "Shared.ttf", FileBytes(kvl::test::kDejaVu / "DejaVuSansMono-Oblique.ttf"));
  ASSERT_EQ(kvl::gdi_text::AddFontFile((dir / "Shared.ttf").string()), 1);
  // An added file may hold a better match for a style that was already resolved, so fonts made
  // earlier are no longer handed out, even when the new face is of another family.
  EXPECT_NE(Font::Shared(Request("DejaVu Sans", 35)), before);
}

}  // namespace
