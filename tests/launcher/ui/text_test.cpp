/*
 * Checks the launcher's text engine from UTF-8 decoding through glyph atlases and font metrics to
 * wrapping, fitting and drawing. Each test builds its own Headless harness and takes the Text
 * under test from it, or builds a second Text on the same canvas to feed it bad fonts. Most
 * expected widths are measured with the same Text instead of being written as numbers, so the
 * tests hold the functions to agreeing with one another. Drawing is checked by counting lit
 * pixels, which makes wiping between draws part of the order of calls.
 */
#include "launcher/ui/text.h"

#include <array>
#include <chrono>
#include <string>
#include <vector>

#include "launcher/ui/font_data.h"
#include "tests/launcher/ui/headless.h"

namespace kvl::ui {
namespace {

using testing::Headless;

constexpr Style kBody{Face::NunitoRegular, 15};

// A sequence broken by a wrong byte gives one replacement for the bytes read so far, and the wrong
// byte is then decoded afresh: E2 82 41 gives FFFD and 41. A sequence that the end of the string
// cuts short is given up one byte at a time instead, so E2 82 alone gives two replacements, the
// second for the stray 82.
TEST(TextDecode, MalformedBytesBecomeReplacementCharacters) {
  Headless h;
  struct Case {
    std::string bytes;
    std::vector<uint32_t> want;
  } cases[] = {
      {"", {}},
      {"A\xC3\xA9", {0x41, 0xE9}},
      {"\xE2\x82\xAC", {0x20AC}},
      {"\xF0\x9F\x98\x80", {0x1F600}},
      {"\xC3\x28", {0xFFFD, 0x28}},
      {"\xE2\x82", {0xFFFD, 0xFFFD}},
      {"\xE2\x82\x41", {0xFFFD, 0x41}},
      {"\xF0\x9F\x98\x41", {0xFFFD, 0x41}},
      {"\x80\xBF", {0xFFFD, 0xFFFD}},
      {"\xF8\xFF", {0xFFFD, 0xFFFD}},
      {"\xC0\x80", {0}},  // overlong forms are taken as they come
  };
  for (const Case& c : cases) EXPECT_EQ(h.Txt().Decode(c.bytes), c.want) << c.bytes;

  // One-, two-, three- and four-byte forms must all survive the round trip. Malformed input does
  // not come back as it was: C3 28 is two bytes, but encodes as the three bytes of U+FFFD followed
  // by the bracket.
  std::string wellFormed = "ab\xC3\xA9\xE2\x80\x93\xF0\x9F\x98\x80";
  std::vector<uint32_t> cps = h.Txt().Decode(wellFormed);
  EXPECT_EQ(Encode(cps, 0, cps.size()), wellFormed);
  std::vector<uint32_t> bad = h.Txt().Decode("\xC3\x28");
  EXPECT_EQ(Encode(bad, 0, bad.size()), "\xEF\xBF\xBD(");
}

// The versions are read out of the embedded font data, so replacing a font means changing them
// here and in the licence rows test, which expects the same two numbers.
TEST(TextFaces, EmbeddedFontsLoadWithTheirVersions) {
  Headless h;
  Text& t = h.Txt();
  EXPECT_EQ(t.error, "");
  for (const auto& f : t.faces) EXPECT_NE(f, nullptr);
  EXPECT_EQ(t.FontVersion(Face::FredokaBold), "2.001");
  EXPECT_EQ(t.FontVersion(Face::FredokaSemiBold), "2.001");
  EXPECT_EQ(t.FontVersion(Face::NunitoRegular), "3.602");
  EXPECT_EQ(t.FontVersion(Face::NunitoBold), "3.602");
  EXPECT_GT(fontdata::kNunitoBoldSize, 1000u);
}

TEST(TextFaces, UnreadableFontDegradesItsStyles) {
  Headless h;
  static const unsigned char kJunk[64] = {1, 2, 3};
  std::span<const unsigned char> good(fontdata::kFredokaBold, fontdata::kFredokaBoldSize);
  // The spans go in the order of Face, so junk lands in the slots of Fredoka SemiBold (1) and
  // Nunito Bold (3). Slot 2 gets Fredoka's bytes in place of Nunito's, which does no harm because
  // the test needs it to load and nothing more.
  Text t(*h.canvas, {good, std::span<const unsigned char>(kJunk), good,
                     std::span<const unsigned char>(kJunk, 4)});
  EXPECT_EQ(t.error, "cannot read the font Nunito Bold");  // the last failure is named
  EXPECT_EQ(t.faces[1], nullptr);
  EXPECT_EQ(t.faces[3], nullptr);
  Style broken{Face::NunitoBold, 13};
  EXPECT_EQ(t.Get(broken), nullptr);
  // Without a face the line height falls back to 1.3 times the size (13 * 1.3 = 16.9) and the
  // ascent to the size itself, so layouts keep their rows. Text measures 0 wide, hence anything
  // fits: Fit cuts nothing and Wrap breaks at line feeds alone.
  EXPECT_FLOAT_EQ(t.LineHeight(broken), 16.9f);
  EXPECT_FLOAT_EQ(t.Ascent(broken), 13);
  EXPECT_EQ(t.Width(broken, "hello"), 0);
  EXPECT_EQ(t.Draw(broken, 10, 10, "hello", {255, 255, 255, 255}), 0);
  EXPECT_EQ(t.Fit(broken, "a long text", 1, false), "a long text");
  EXPECT_EQ(t.Wrap(broken, "one two three\nfour", 1),
            (std::vector<std::string>{"one two three", "four"}));
  EXPECT_EQ(t.FontVersion(Face::FredokaSemiBold), "");
  // A failed Get must not leave an empty atlas behind under its key.
  EXPECT_TRUE(t.atlases.empty());
  EXPECT_EQ(h.Lit(0, 0, 400, 300), 0);
}

// An atlas is keyed by the face's index and the size in pixels, which is the style's size times
// the canvas density, rounded. Size 13.4 therefore shares the atlas of 13, while 13 at density 2
// needs one of 26 pixels.
TEST(TextAtlas, KeysByFaceAndPixelSize) {
  Headless h;
  Text& t = h.Txt();
  ASSERT_NE(t.Get({Face::NunitoRegular, 1}), nullptr);
  EXPECT_EQ(t.atlases.count({2, 4}), 1u);  // raised to the 4-pixel minimum
  Text::Atlas* a13 = t.Get({Face::NunitoRegular, 13});
  EXPECT_EQ(t.Get({Face::NunitoRegular, 13.4f}), a13);
  EXPECT_NE(t.Get({Face::NunitoBold, 13}), a13);
  h.canvas->Begin(2);
  Text::Atlas* a26 = t.Get({Face::NunitoRegular, 13});
  EXPECT_NE(a26, a13);
  EXPECT_EQ(a26->density, 2);
  h.canvas->Begin(1);
  // The earlier pointer must still be good after other atlases were added and the density went
  // there and back. The four keys by now are {2, 4}, {2, 13}, {3, 13} and {2, 26}.
  EXPECT_EQ(t.Get({Face::NunitoRegular, 13}), a13);
  EXPECT_EQ(t.atlases.size(), 4u);
  EXPECT_NE(a13->texture, nullptr);
}

TEST(TextMetrics, LineHeightFromTheFontsMetricsAtAnyDensity) {
  Headless h;
  Text& t = h.Txt();
  const FontFace& f = *t.faces[2];
  // The scale for an em of one pixel is one over the units per em, so its inverse gives the font's
  // own unit. The descent is negative below the baseline, which is why it is subtracted in the
  // next line.
  float unitsPerEm = 1.0f / stbtt_ScaleForMappingEmToPixels(&f.info, 1);
  float want = 13 * (f.ascent - f.descent + f.lineGap) / unitsPerEm;
  EXPECT_NEAR(t.LineHeight(style::kSmall), want, 1e-3);
  // The atlas now has twice the pixels, but the metrics stay in points, so a layout does not shift
  // when the window moves to a denser display.
  h.canvas->Begin(2);
  EXPECT_NEAR(t.LineHeight(style::kSmall), want, 1e-3);
  EXPECT_NEAR(t.Ascent(style::kSmall), 13 * f.ascent / unitsPerEm, 1e-3);
}

// Width counts a line feed like any other code point without a glyph; splitting at line feeds is
// the work of Wrap.
TEST(TextMetrics, UnshownCodePointsMeasureAsQuestionMarks) {
  Headless h;
  Text& t = h.Txt();
  float q = t.Width(kBody, "?");
  // Were the question mark itself 0 wide, the comparisons below would pass without showing
  // anything.
  ASSERT_GT(q, 0);
  for (const char* s : {"\t", "\r", "\n", "\xE2\x82\xAC", "\xEF\xBF\xBD", "\x7F", "\xC2\x80"}) {
    EXPECT_FLOAT_EQ(t.Width(kBody, s), q) << s;
  }
  EXPECT_EQ(t.Width(kBody, ""), 0);
  EXPECT_GT(t.Width(kBody, "WWW"), t.Width(kBody, "iii"));
}

// The space at a break is dropped, as are leading and trailing ones, while a double space inside a
// line stays. Empty text still gives one line, and a closing line feed gives an empty line after
// it, so the number of lines is never 0.
TEST(TextWrap, BreaksAtSpacesAndLineFeeds) {
  Headless h;
  Text& t = h.Txt();
  // This is the exact width of three words, so the case that uses it also shows that a line
  // measuring just the limit is not broken.
  float three = t.Width(kBody, "aaa bbb ccc");
  float wide = 1000;
  struct Case {
    std::string text;
    float width;
    std::vector<std::string> want;
  } cases[] = {
      {"", wide, {""}},
      {"a\n\nb", wide, {"a", "", "b"}},
      {"word\n", wide, {"word", ""}},
      {"aaa bbb ccc ddd", three, {"aaa bbb ccc", "ddd"}},
      {"one  two", wide, {"one  two"}},
      {" lead", wide, {"lead"}},
      {"trail ", wide, {"trail"}},
  };
  for (const Case& c : cases) EXPECT_EQ(t.Wrap(kBody, c.text, c.width), c.want) << c.text;
}

TEST(TextWrap, OverlongWordIsCutIntoPiecesThatFit) {
  Headless h;
  Text& t = h.Txt();
  float w = t.Width(kBody, "abcd");
  std::vector<std::string> lines = t.Wrap(kBody, "abcdefghij xy", w);
  ASSERT_GE(lines.size(), 3u);
  std::string joined;
  // The last line is left out because it holds the rest of the cut word and the word after it.
  for (size_t i = 0; i + 1 < lines.size(); ++i) {
    EXPECT_LE(t.Width(kBody, lines[i]), w) << lines[i];
    EXPECT_FALSE(lines[i].empty());
    joined += lines[i];
  }
  // The word's last piece continues the line that the next word joins.
  EXPECT_EQ(lines.back().substr(lines.back().size() - 3), " xy");
  EXPECT_EQ(joined + lines.back(), "abcdefghij xy");
  // A single code point wider than the width still goes out, alone.
  std::vector<std::string> narrow = t.Wrap(kBody, "WW", 1);
  ASSERT_GE(narrow.size(), 2u);
  EXPECT_EQ(narrow[0], "W");
  EXPECT_EQ(narrow[1], "W");
  EXPECT_GE(t.Wrap(kBody, "ab", -5).size(), 2u);  // a negative width still ends
}

// A cut piece is the longest prefix that measures within the width, as measuring each prefix from
// the whole word down finds it (kerned pairs, malformed bytes and unshown letters included); and a
// word of a few thousand characters, such as a pasted path, is cut in the time of a frame, not of
// many seconds.
TEST(TextWrap, CutPiecesAreTheLongestPrefixesThatFitEvenForVeryLongWords) {
  Headless h;
  Text& t = h.Txt();
  // A slow but plain model of the cutting, for Wrap to be compared with. It keeps at least one
  // code point in each piece, so it moves on even when nothing fits.
  const auto longestFitting = [&](const std::string& word, float w) {
    std::vector<std::string> pieces;
    std::string line = word;
    while (!line.empty() && t.Width(kBody, line) > w) {
      std::vector<uint32_t> cps = t.Decode(line);
      size_t k = cps.size();
      while (k > 1 && t.Width(kBody, Encode(cps, 0, k)) > w) --k;
      // Pieces and remainder are both encoded again from code points, so a malformed byte shows up
      // in them as U+FFFD, and Wrap has to return the same.
      pieces.push_back(Encode(cps, 0, k));
      line = Encode(cps, k, cps.size());
    }
    pieces.push_back(line);  // what is left, empty when the last cut took it all
    return pieces;
  };
  std::string kerned;
  for (int i = 0; i < 12; ++i) kerned += "AVTaWo.\xC3\xA9\xE2\x82\xAC\xC3\x28";
  // At width 1 each piece is a single code point, and the last cut leaves an empty remainder that
  // counts as a line of its own.
  for (const float w : {1.0f, 31.0f, 57.5f, 120.0f}) {
    EXPECT_EQ(t.Wrap(kBody, kerned, w), longestFitting(kerned, w)) << w;
  }

  std::string path = "/";
  // The path has no spaces, so Wrap sees one word of at least 4090 characters and must cut it
  // again and again. The model above is not run on it, since it measures nearly the whole rest for
  // each piece.
  for (int i = 0; path.size() < 4090; ++i) path += "folder" + std::to_string(i) + "/";
  const auto started = std::chrono::steady_clock::now();
  const std::vector<std::string> lines = t.Wrap(kBody, path, 600);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
  std::string joined;
  for (const std::string& line : lines) {
    EXPECT_LE(t.Width(kBody, line), 600) << line;
    joined += line;
  }
  EXPECT_EQ(joined, path);
  EXPECT_LT(seconds, 1.0) << lines.size() << " lines";
}

TEST(TextFit, CutsAtTheEndOrInTheMiddle) {
  Headless h;
  Text& t = h.Txt();
  std::string name = "a_rather_long_file_name_that_goes_on.bin";
  EXPECT_EQ(t.Fit(kBody, name, 10000, false), name);
  // The dots are wider than this limit and still go out whole, so Fit can return more than the
  // width asked for.
  EXPECT_EQ(t.Fit(kBody, name, t.Width(kBody, "..") , false), "...");
  float w = t.Width(kBody, name) / 2;
  std::string end = t.Fit(kBody, name, w, false);
  EXPECT_LE(t.Width(kBody, end), w + 0.5f);
  EXPECT_EQ(end.substr(end.size() - 3), "...");
  // Finding the text at position 0 with rfind limited to 0 means that the name starts with it.
  EXPECT_EQ(name.rfind(end.substr(0, end.size() - 3), 0), 0u);
  std::string mid = t.Fit(kBody, name, w, true);
  size_t dots = mid.find("...");
  ASSERT_NE(dots, std::string::npos);
  std::string head = mid.substr(0, dots), tail = mid.substr(dots + 3);
  EXPECT_FALSE(head.empty());
  EXPECT_FALSE(tail.empty());
  EXPECT_EQ(name.rfind(head, 0), 0u);
  EXPECT_EQ(name.substr(name.size() - tail.size()), tail);
  // Once the dots have their share, the tail may take at most half of what is left; the half point
  // allows for rounding.
  float room = w - t.Width(kBody, "...");
  EXPECT_LE(t.Width(kBody, tail), room * 0.5f + 0.5f);
}

TEST(TextDraw, GlyphsLandWhereMeasured) {
  Headless h;
  Text& t = h.Txt();
  EXPECT_EQ(t.Draw(kBody, 10, 10, "", {255, 255, 255, 255}), 0);
  EXPECT_EQ(h.Lit(0, 0, 400, 300), 0);
  float w = t.Draw(kBody, 20, 30, "Hello", {255, 255, 255, 255});
  EXPECT_FLOAT_EQ(w, t.Width(kBody, "Hello"));
  int lh = static_cast<int>(t.LineHeight(kBody)) + 1;
  EXPECT_GT(h.Lit(20, 30, 21 + static_cast<int>(w), 30 + lh), 20);
  EXPECT_EQ(h.Lit(0, 0, 400, 29), 0);
  EXPECT_EQ(h.Lit(22 + static_cast<int>(w), 0, 400, 300), 0);

  // The pixels of "Hello" would otherwise be counted in the checks that follow.
  h.Wipe();
  float spacing = 3;
  // Empty text still takes up one line, and the spacing is added after the last line too.
  EXPECT_FLOAT_EQ(t.DrawWrapped(kBody, 0, 0, 100, "", {255, 255, 255, 255}, spacing),
                  t.LineHeight(kBody) + spacing);
  EXPECT_FLOAT_EQ(t.DrawWrapped(kBody, 0, 0, 1000, "a\nb\nc", {255, 255, 255, 255}, 0),
                  3 * t.LineHeight(kBody));

  h.Wipe();
  t.DrawCentred(kBody, {100, 100, 200, 40}, "Mid", {255, 255, 255, 255});
  // The box is split at its middle, x 200. The letters are not symmetrical, so the halves may
  // differ by a third of their sum: 60 against 30 would just pass.
  int left = h.Lit(100, 100, 200, 140), right = h.Lit(200, 100, 300, 140);
  EXPECT_GT(left, 0);
  EXPECT_NEAR(left, right, (left + right) / 3);

  h.Wipe();
  t.DrawOutlined(kBody, 50, 50, "o", {255, 0, 0, 255}, {0, 0, 255, 255}, 0);
  Rgba c{};
  bool anyBlue = false;
  for (int y = 50; y < 70; ++y) {
    for (int x = 50; x < 60; ++x) {
      c = h.Pixel(x, y);
      // Blue without any red is outline that the fill did not touch. With all copies at one place
      // the fill has to be drawn last to leave none.
      if (c.b > 0 && c.r == 0) anyBlue = true;
    }
  }
  EXPECT_FALSE(anyBlue);  // thickness 0: the fill copy covers every outline copy
}

}  // namespace
}  // namespace kvl::ui
