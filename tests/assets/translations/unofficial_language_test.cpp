// The checks of a fan translation's tables, fonts and paths, and the detection of its language and
// of the edition its character map belongs to, over files the content kit writes.
#include "assets/translations/unofficial_language.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "assets/containers/types.h"
#include "tests/kit/font.h"
#include "tests/kit/text_resources.h"

namespace kvl::assets {
namespace {

using kit::TextOp;

// Bytes above 0x7F keep their value, and zero bytes inside the string are copied too. A bare
// literal is cut at its first zero byte, because it becomes a std::string on the way in.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// The lines are identical, so a case built with this turns on the number of lines and not on what
// they say.
std::vector<std::vector<TextOp>> Lines(size_t count, const std::string& text = "x") {
  return std::vector<std::vector<TextOp>>(count, {TextOp{1, text}});
}

// Receives what CheckTable tallies. The byte counts start at zero through the braces, so a byte
// that does not occur reads as 0.
struct Tallies {
  std::set<uint8_t> used;
  ByteCounts counts{};
  LetterUses uses;
};

// Folds the result and the error text into one string, so a case needs a single expected value.
// Tallies start empty on each call, and `out` is filled even when the table is refused.
std::string Check(const std::string& name, const std::string& file, Tallies* out = nullptr) {
  Tallies t;
  std::string error;
  const bool ok = CheckTable(name, Bytes(file), t.used, t.counts, t.uses, error);
  if (out) *out = t;
  return ok ? "ok" : error;
}

// Uses operations 1 to 6 in one table. Operation 1 carries the text, so the tallies below follow
// from its strings alone.
TEST(TranslationTable, KitTableOfEveryOperationPassesAndIsTallied) {
  const std::string file = kit::OperationTable(
      1009, {{TextOp{1, "Ab"}, TextOp{2, "", 5}, TextOp{1, "bb\xE9"}},
             {TextOp{3, "", 2}, TextOp{4, "", 0}, TextOp{5, "", 0}, TextOp{6, "", 0}, TextOp{1, "\x01\xE9"}},
             {TextOp{1, "\xE9"}},
             {TextOp{1, "\xE9 \xE9"}}});
  // The game's table count for this table is 4, which the writer's lines make.
  Tallies t;
  // An assertion that ends the test, since the tallies mean little for a table that was refused.
  ASSERT_EQ(Check("themenames.str", file, &t), "ok");
  // One from "Ab" and two from "bb\xE9". The counts go by occurrence, unlike the uses checked
  // below, which go by line.
  EXPECT_EQ(t.counts['b'], 3u);
  EXPECT_EQ(t.counts[0xE9], 5u);
  EXPECT_EQ(t.counts[0x01], 1u);
  EXPECT_EQ(t.used, (std::set<uint8_t>{' ', 'A', 'b', 0xE9}));  // control bytes are no letters
  // Indexing adds an empty entry when the letter was not recorded, so a missing tally shows up as
  // failed expectations on an empty list and a zero.
  const Uses& e = t.uses[0xE9]["themenames.str"];
  // Line numbers start at 1 and not at the table's index 0.
  EXPECT_EQ(e.lines, (std::vector<uint32_t>{1, 2, 3, 4}));
  EXPECT_EQ(e.count, 4u);  // twice in line 4 counts once
  EXPECT_EQ(t.uses['b']["themenames.str"].count, 1u);
}

// Starts from tables that pass and damages one thing in each, so that the message can be tied to
// that damage.
TEST(TranslationTable, Refusals) {
  std::string literalOfFive = kit::OperationTable(1001, Lines(4, "abcde"));
  // Cuts the 4-byte end word and the 3 bytes that pad "abcde" to 8. The letters themselves are all
  // still there, so a check that looked at the text alone would miss the damage.
  std::string shortLiteral = literalOfFive.substr(0, literalOfFive.size() - 4 - 3);  // last line: 5 of 8 bytes
  std::string offsetInTable = kit::OperationTable(1001, Lines(4));
  offsetInTable[12] = 4;  // line 1 would start inside the offset table
  std::string unaligned = kit::OperationTable(1001, Lines(4));
  // 17 is not a multiple of four, while the lines are made of 4-byte words.
  unaligned[12] = 17;
  std::string pastEnd = kit::OperationTable(1001, Lines(4));
  // The offset's second byte: 0x10 there makes the offset at least 4096, far beyond a file of four
  // one-letter lines.
  pastEnd[13] = 0x10;
  // The first three lines are empty, so cutting the end of the file reaches the block of the last
  // line and leaves the others whole.
  std::string blockPastEnd = kit::OperationTable(1001, {{}, {}, {}, {TextOp{3, "", 99}}});
  blockPastEnd.resize(blockPastEnd.size() - 8);  // the end word and one word of the block
  // The name and the number in the file must agree: ingredient.str passes with 1001 and is refused
  // with 1002. Some tables accept more than one line count, such as 473 or 474 for uitext.str. The
  // number in brackets in the message is the count found in the file. The table cut to 20 bytes
  // keeps 8 of its 16 bytes of offsets, and operation 7 lies outside the 1 to 6 that pass above.
  const struct {
    const char* name;
    std::string file;
    std::string expected;
  } cases[] = {
      {"readme.str", kit::OperationTable(1001, Lines(4)), "readme.str: not a supported game text table"},
      {"ingredient.str", kit::OperationTable(1002, Lines(4)), "ingredient.str: not a supported game text table"},
      {"ingredient.str", "WMST", "ingredient.str: not a supported game text table"},
      {"uitext.str", kit::OperationTable(1006, Lines(474)), "ok"},
      {"uitext.str", kit::OperationTable(1006, Lines(473)), "ok"},
      {"uitext.str", kit::OperationTable(1006, Lines(472)),
       "uitext.str: its line count differs from the game's (472)"},
      {"chat_commands.str", kit::OperationTable(1008, Lines(176)), "ok"},
      {"chat_commands.str", kit::OperationTable(1008, Lines(182)), "ok"},
      {"keyboard.str", kit::OperationTable(1020, Lines(20)), "keyboard.str: its line count differs from the game's (20)"},
      {"ingredient.str", kit::OperationTable(1001, Lines(4)).substr(0, 20), "ingredient.str: truncated offset table"},
      {"ingredient.str", literalOfFive, "ok"},
      {"ingredient.str", shortLiteral, "ingredient.str: a string is damaged or unterminated"},
      {"ingredient.str", offsetInTable, "ingredient.str: invalid string offset"},
      {"ingredient.str", unaligned, "ingredient.str: invalid string offset"},
      {"ingredient.str", pastEnd, "ingredient.str: invalid string offset"},
      {"ingredient.str", kit::OperationTable(1001, {{TextOp{7, "", 0}}, {}, {}, {}}),
       "ingredient.str: a string is damaged or unterminated"},
      {"ingredient.str", blockPastEnd, "ingredient.str: a string is damaged or unterminated"},
      {"ingredient.str", kit::OperationTable(1001, Lines(4), true),
       "ingredient.str: a string is damaged or unterminated"},
  };
  // Many cases share the name ingredient.str, so the file size is printed as well to help find the
  // one that failed.
  for (const auto& c : cases) EXPECT_EQ(Check(c.name, c.file), c.expected) << c.name << " " << c.file.size();
}

// A glyph's index equals its code, which lets the tests write glyphs[65] for 'A'. Only the code is
// set, and the other fields keep the kit's defaults.
std::vector<kit::Glyph> Glyphs(size_t count) {
  std::vector<kit::Glyph> glyphs(count);
  for (size_t i = 0; i < count; ++i) glyphs[i].code = static_cast<uint16_t>(i);
  return glyphs;
}

// Works like Check, but for a font. The `undrawn` set is replaced and not added to, so one set can
// serve several calls in a row.
std::string FontCheck(const std::string& name, const std::string& file, const std::set<uint8_t>& used,
                      bool general, std::set<uint8_t>* undrawn = nullptr) {
  std::set<uint8_t> out;
  std::string error;
  const bool ok = CheckFont(name, Bytes(file), used, general, out, error);
  if (undrawn) *undrawn = out;
  return ok ? "ok" : error;
}

TEST(TranslationFont, KitFontsOfEveryCodingPassAndUndrawnLettersAreListed) {
  // Codes 0 to 69 take in the space (32), 'A' (65), 'B' (66) and 'C' (67), which are the letters
  // the test names as used.
  std::vector<kit::Glyph> glyphs = Glyphs(70);
  glyphs[10].coding = kit::GlyphCoding::kRaw;
  glyphs[11].coding = kit::GlyphCoding::kOneBit;
  glyphs[12].width = 3;
  glyphs[12].height = 2;
  // Six values for 3 x 2 pixels. The coverage must hold width times height values, so change the
  // three together.
  glyphs[12].coverage = {0, 0, 15, 7, 7, 7};  // a run of the run-length form
  glyphs[65].width = 10;                       // 'A' has pixels but draws nothing
  glyphs[65].height = 12;
  // 120 is 10 x 12. The faint coverage of 3 and the advance of 0 are set together, and the test
  // expects 'A' in the list for the pair.
  glyphs[65].coverage.assign(120, 3);
  glyphs[65].advance = 0;
  glyphs[66].width = 0;  // 'B' has no pixels at all
  glyphs[66].height = 0;
  glyphs[66].coverage.clear();
  // The space is among the used bytes, yet the list expected below leaves it out: a space without
  // an advance is not reported.
  glyphs[32].advance = 0;  // the space
  const std::string font = kit::Font(12, glyphs);
  const std::set<uint8_t> used = {' ', 'A', 'B', 'C'};
  std::set<uint8_t> undrawn;
  ASSERT_EQ(FontCheck("arial12.wm4", font, used, true, &undrawn), "ok");
  EXPECT_EQ(undrawn, (std::set<uint8_t>{'A', 'B'}));
  // The same font with 'C' as the one used letter: 'A' and 'B' still draw nothing, but letters the
  // text does not use are not listed.
  ASSERT_EQ(FontCheck("arial12.wm4", font, {'C'}, true, &undrawn), "ok");
  EXPECT_TRUE(undrawn.empty());
  // With `general` false the font is still checked for damage, but its undrawn letters are not
  // listed, although the used set is the one that gave 'A' and 'B' above.
  ASSERT_EQ(FontCheck("date12.wm4", font, used, false, &undrawn), "ok");
  EXPECT_TRUE(undrawn.empty());
}

// Patches single bytes of fonts the kit wrote, so the positions below depend on the kit's layout:
// 8 bytes of header, a 4-byte offset for each glyph, then the glyphs.
TEST(TranslationFont, Refusals) {
  const std::string good = kit::Font(12, Glyphs(4));
  std::string zeroHeight = good;
  zeroHeight[5] = 0;
  std::string badOffset = good;
  // Makes the first glyph's offset 2, which points into the header.
  badOffset[8] = 2;
  badOffset[9] = badOffset[10] = badOffset[11] = 0;
  std::string flags = good;
  // The first glyph follows the four offsets: 8 + 4 * 4 = 24.
  const size_t glyph0 = 8 + 4 * 4;
  flags[glyph0 + 12] = 4;
  // Two glyphs are enough here, and the one under test comes last, so the last byte of the file
  // belongs to its data.
  std::vector<kit::Glyph> one = Glyphs(2);
  one[1].coding = kit::GlyphCoding::kRunLength;
  one[1].width = 8;
  one[1].coverage.assign(8, 15);
  std::string noEnd = kit::Font(12, one);
  noEnd[noEnd.size() - 1] = 0x11;  // the end mark becomes pixels
  std::vector<kit::Glyph> raw = Glyphs(2);
  raw[1].coding = kit::GlyphCoding::kRaw;
  raw[1].width = 4;
  // Four pixels at four bits each make the 2 bytes that the patched length below falls short of.
  raw[1].coverage.assign(4, 15);
  std::string shortRaw = kit::Font(12, raw);
  // Reads the second entry of the offset table, at byte 12, low byte first. Two of its four bytes
  // are enough for fonts this small. The casts matter where char is signed: a byte of 0x80 or more
  // would otherwise turn negative and spoil the sum.
  auto secondGlyph = [](const std::string& f) {
    return size_t{static_cast<uint8_t>(f[12])} | size_t{static_cast<uint8_t>(f[13])} << 8;
  };
  shortRaw[secondGlyph(shortRaw) + 4] = 1;  // data length 1 of 2 pixel bytes
  std::vector<kit::Glyph> bits = Glyphs(2);
  bits[1].coding = kit::GlyphCoding::kOneBit;
  bits[1].width = 40;
  // Forty pixels at one bit each need 5 bytes.
  bits[1].coverage.assign(40, 15);
  std::string shortBits = kit::Font(12, bits);
  shortBits[secondGlyph(shortBits) + 4] = 1;  // 8 bits for 40 pixels
  // "F4M" is too short for a header, while "XXXX" replaces the first four bytes of a font that is
  // otherwise good. The file cut to 20 bytes lacks the last of its four offsets.
  const struct {
    std::string file;
    std::string expected;
  } cases[] = {
      {good, "ok"},
      {"F4M", "f.wm4: damaged font"},
      {"XXXX" + good.substr(4), "f.wm4: damaged font"},
      {zeroHeight, "f.wm4: damaged font"},
      {good.substr(0, 8 + 4 * 3), "f.wm4: truncated font"},
      {badOffset, "f.wm4: invalid glyph offset"},
      {flags, "f.wm4: damaged glyph data"},
      {noEnd, "f.wm4: damaged compressed glyph"},
      {shortRaw, "f.wm4: truncated glyph pixels"},
      {shortBits, "f.wm4: truncated one-bit glyph"},
  };
  // The used set is empty, so no letter can influence the result and the cases test the structure
  // alone.
  for (const auto& c : cases) EXPECT_EQ(FontCheck("f.wm4", c.file, {}, true), c.expected) << c.expected;
}

TEST(TranslationPaths, SafePathsAndGeneralFonts) {
  // One slash at the end is accepted, two are not. An empty part, "." and ".." are refused, and so
  // are a leading slash, a colon, a backslash, a tab and line breaks.
  const struct {
    const char* path;
    bool safe;
  } paths[] = {{"data/Language/English/uitext.str", true},
               {"data/init/", true},
               {"", false},
               {"/data", false},
               {"data//uitext.str", false},
               {"data/./x", false},
               {"data/../x", false},
               {"..", false},
               {"data/a:b", false},
               {"data\\x", false},
               {"a\tb", false},
               {"a\nb", false},
               {"a\rb", false},
               {"data/init//", false}};
  for (const auto& p : paths) EXPECT_EQ(SafePath(p.path), p.safe) << p.path;
  // The size in the name counts as well as the family: matisse24 is general and matisse36 is not.
  // A name needs something before the extension, and the extension must be .wm4.
  const struct {
    const char* name;
    bool general;
  } fonts[] = {{"arial12.wm4", true}, {".wm4", false},          {"date12.wm4", false},
               {"cash8.wm4", false},  {"matisse36.wm4", false}, {"matisse24.wm4", true},
               {"arial12.str", false}};
  for (const auto& f : fonts) EXPECT_EQ(GeneralFont(f.name), f.general) << f.name;
}

// Entry b - 1 holds the code of byte b, and byte 0 has no entry. The counter is 16 bits wide
// because an 8-bit one would wrap from 255 to 0 and the loop would not end.
std::vector<uint8_t> IdentityMap() {
  std::vector<uint16_t> codes;
  for (uint16_t b = 1; b <= 255; ++b) codes.push_back(b);
  return Bytes(kit::CodePageMap(codes));
}

// Cases come in pairs that differ by a letter or two around a limit. The first two differ by one
// 0xF3: 1000 against 1000 'a' takes the Latin tests, 1001 the Cyrillic ones. The Latin tallies are
// filled up with 'a' to round totals, so shares can be read off: 3 of 1000 is 0.3 %, 39 of 10000
// is 0.39 %. Keep the total when changing a count.
TEST(TranslationLanguage, TalliesAsTable) {
  const struct {
    const char* what;
    std::vector<std::pair<uint8_t, uint64_t>> tally;
    std::string language;
  } cases[] = {
      {"c = d takes the Latin tests",
       {{'a', 1000}, {0xF3, 1000}, {0xB3, 12}, {0xB9, 5}, {0x9C, 1}}, "Polish"},
      {"c < d takes the Cyrillic tests", {{'a', 1000}, {0xF3, 1001}, {0xB3, 12}, {0xB9, 5}, {0x9C, 1}}, ""},
      {"Cyrillic of 200 letters", {{0xE0, 50}, {0xEE, 140}, {0xFB, 10}}, "Russian"},
      {"Cyrillic of 199 letters", {{0xE0, 50}, {0xEE, 139}, {0xFB, 10}}, ""},
      {"short u with rare I", {{0xE0, 300}, {0xEE, 600}, {0xA2, 5}, {0xB3, 20}, {0xE8, 4}}, "Belarusian"},
      {"short u without rare I", {{0xE0, 300}, {0xEE, 600}, {0xA2, 5}, {0xB3, 20}, {0xE8, 5}}, ""},
      {"Ukrainian letters", {{0xE0, 300}, {0xEE, 600}, {0xB3, 100}}, "Ukrainian"},
      {"Bulgarian hard sign", {{0xE0, 300}, {0xEE, 600}, {0xFA, 100}}, "Bulgarian"},
      {"Latin of 1000", {{'a', 990}, {0xB3, 6}, {0xB9, 3}, {0x9C, 1}}, "Polish"},
      {"Latin of 999", {{'a', 989}, {0xB3, 6}, {0xB9, 3}, {0x9C, 1}}, ""},
      {"L stroke at 0.3 % stops before Czech", {{'a', 986}, {0xB3, 3}, {0xF8, 5}, {0xEC, 5}, {0xF9, 1}}, ""},
      {"Czech", {{'a', 989}, {0xF8, 5}, {0xEC, 5}, {0xF9, 1}}, "Czech"},
      {"R caron at 0.39 %", {{'a', 9920}, {0xF8, 39}, {0xEC, 40}, {0xF9, 1}}, ""},
      {"R caron at 0.4 %", {{'a', 9919}, {0xF8, 40}, {0xEC, 40}, {0xF9, 1}}, "Czech"},
      {"Turkish", {{'a', 925}, {0xFD, 60}, {0xFE, 10}, {0xF0, 5}}, "Turkish"},
  };
  for (const auto& c : cases) {
    ByteCounts counts{};
    for (const auto& [b, n] : c.tally) counts[b] = n;
    EXPECT_EQ(TextLanguage(counts, IdentityMap()), c.language) << c.what;
  }
  // A map of three bytes is too short to read, and the answer is then no language, although the
  // tally has 600 letters.
  ByteCounts russian{};
  russian[0xE0] = 500;
  russian[0xFB] = 100;
  EXPECT_EQ(TextLanguage(russian, Bytes("WMM")), "");
}

// "the" stands for the common words and "park" for the rest. With 90 parks there are 100 words and
// exactly one in ten is common, so that case sits on both limits at once.
TEST(TranslationLanguage, EnglishTextNeedsAHundredWords) {
  // Writes a uitext.str of two lines. CheckTable would refuse that count, but EnglishText is
  // expected to read it.
  auto tables = [](int park, const std::string& extra) {
    std::string text;
    for (int i = 0; i < 10; ++i) text += "the ";
    for (int i = 0; i < park; ++i) text += "park ";
    return std::map<std::string, std::vector<uint8_t>>{
        {"uitext.str", Bytes(kit::OperationTable(1006, {{TextOp{1, text}}, {TextOp{1, extra}}}))}};
  };
  EXPECT_FALSE(EnglishText(tables(89, ""), {}));
  EXPECT_TRUE(EnglishText(tables(90, ""), {}));
  EXPECT_TRUE(EnglishText(tables(90, ""), IdentityMap()));
  // The text has 10 x 3 + 90 x 4 = 390 plain letters, so a single foreign one already weighs too
  // much.
  EXPECT_FALSE(EnglishText(tables(90, "\xE9"), {}));  // one foreign letter in under 500 letters
  // 10 common words of 210 are under 5 %.
  EXPECT_FALSE(EnglishText(tables(200, ""), {}));     // common words under one in ten
}

TEST(TranslationLetters, LettersAndWhereTheyAreUsed) {
  std::vector<uint16_t> codes;
  for (uint16_t b = 1; b <= 250; ++b) codes.push_back(b);
  // The code of byte 0x42 sits at index 0x41, since the map starts at byte 1.
  codes[0x42 - 1] = 0x0141;  // a code above 0xFF
  const std::vector<uint8_t> map = Bytes(kit::CodePageMap(codes));
  // Both kinds of blank are named by number alone, as a quoted blank would tell the reader
  // nothing.
  EXPECT_EQ(Letter(0x20, map), "byte 0x20");
  EXPECT_EQ(Letter(0xA0, map), "byte 0xA0");
  EXPECT_EQ(Letter(0x41, map), "byte 0x41 (\"A\")");
  EXPECT_EQ(Letter(0xE9, map), "byte 0xE9 (\"\xC3\xA9\")");
  // A code above 0xFF is not shown as a character, even though the map has an entry for it.
  EXPECT_EQ(Letter(0x42, map), "byte 0x42");
  EXPECT_EQ(Letter(0xFB, map), "byte 0xFB");  // past the map's 250 entries
  EXPECT_EQ(Letter(0x41, {}), "byte 0x41");

  // The candidate holds pointers to these entries, so they have to outlive it. Its keys are lower
  // case, while the messages take the file name from the entry's path, hence UITEXT.str below.
  Entry ui{"Pack/UITEXT.str"}, items{"Pack/ITEMS.str"};
  Candidate candidate;
  candidate.files = {{"uitext.str", &ui}, {"items.str", &items}};
  LetterUses uses;
  uses[0x80]["uitext.str"] = {{12}, 1};
  // Two line numbers are kept out of a count of 4, which gives "and 2 others".
  uses[0x81]["uitext.str"] = {{3, 7}, 4};
  uses[0x8D]["uitext.str"] = {{5}, 1};
  uses[0x8D]["items.str"] = {{9}, 1};
  uses[0x90]["uitext.str"] = {{1}, 1};
  EXPECT_EQ(Used(0x81, uses, candidate), "UITEXT.str lines 3, 7 and 2 others");
  EXPECT_EQ(Used(0x41, uses, candidate), "");
  // The number passed with this map is that of the fonts checked. Byte 0x80 is missing from 3 of
  // 3, so the message says that no font draws it instead of naming them.
  std::map<uint8_t, std::vector<std::string>> undrawn = {
      {0x80, {"A.wm4", "B.wm4", "C.wm4"}}, {0x81, {"A.wm4", "B.wm4"}}, {0x8D, {"A.wm4"}}};
  const std::string three =
      "no font in it draws byte 0x80, used in UITEXT.str line 12; A.wm4 and B.wm4 do not draw byte 0x81, used in "
      "UITEXT.str lines 3, 7 and 2 others; A.wm4 does not draw byte 0x8D, used in ITEMS.str line 9 and UITEXT.str "
      "line 5";
  EXPECT_EQ(Undrawn(undrawn, 3, uses, candidate, map), three);
  // A fourth letter is counted at the end of the message and not described.
  undrawn[0x90] = {"A.wm4"};
  EXPECT_EQ(Undrawn(undrawn, 3, uses, candidate, map), three + "; and 1 other letters");
  // rfind with position 0 tests how the message begins. The font that was named when there were
  // three is now the sole one, so the wording changes.
  EXPECT_EQ(Undrawn({{0x8D, {"A.wm4"}}}, 1, uses, candidate, map).rfind("no font in it draws byte 0x8D", 0), 0u);
  // Up to two fonts are named, as for 0x81 above. With five of six, the first is named and the
  // other four are counted.
  EXPECT_EQ(Undrawn({{0x90, {"A.wm4", "B.wm4", "C.wm4", "D.wm4", "E.wm4"}}}, 6, uses, candidate, map),
            "A.wm4 and 4 other fonts do not draw byte 0x90, used in UITEXT.str line 1");
  EXPECT_EQ(Undrawn({}, 3, uses, candidate, map), "");
}

std::vector<uint8_t> EditionMap(bool european) { return Bytes(kit::CodePageMap(kit::EditionCodes(european))); }

// Converts the US map to the European one and back. Getting the first map again shows that nothing
// is lost on the way.
TEST(TranslationCodePage, OtherEditionAndBack) {
  std::vector<uint8_t> eur, eurReverse, back, backReverse;
  ASSERT_TRUE(OtherCodePage(EditionMap(false), eur, eurReverse));
  EXPECT_EQ(eur, EditionMap(true));
  ASSERT_TRUE(OtherCodePage(eur, back, backReverse));
  EXPECT_EQ(back, EditionMap(false));
  // The kit's manifest holds the two editions' maps and reverse maps.
  EXPECT_EQ(Origin(eur), "the European edition's");
  EXPECT_EQ(Origin(eurReverse), "the European edition's");
  EXPECT_EQ(Origin(backReverse), "the US edition's");
  EXPECT_EQ(Origin(EditionMap(false)), "the US edition's");
  EXPECT_EQ(Origin(Bytes("both editions")), "");
  EXPECT_EQ(Origin(Bytes("no edition")), "");

  // Marker values: a refused conversion must leave both outputs as they were, which is checked
  // after the three refusals.
  std::vector<uint8_t> out = {1}, reverse = {2};
  std::vector<uint16_t> codes = kit::EditionCodes(true);
  // Index 20 is byte 21, where a converted European map has U+2019. With another code there the
  // map is not accepted as either edition's.
  codes[20] = 0x2018;
  EXPECT_FALSE(OtherCodePage(Bytes(kit::CodePageMap(codes)), out, reverse));
  EXPECT_FALSE(OtherCodePage(Bytes(kit::CodePageMap(std::vector<uint16_t>(250, 65))), out, reverse));
  std::vector<uint8_t> truncated = EditionMap(false);
  truncated.pop_back();
  EXPECT_FALSE(OtherCodePage(truncated, out, reverse));
  EXPECT_EQ(out, std::vector<uint8_t>{1});
  EXPECT_EQ(reverse, std::vector<uint8_t>{2});

  // Converts when the wanted edition is the one the map does not belong to. A map that already
  // fits, or an edition that is not known, gives false.
  EXPECT_TRUE(FittingCodePage(EditionMap(false), "the European edition's", out, reverse));
  EXPECT_FALSE(FittingCodePage(EditionMap(false), "the US edition's", out, reverse));
  // Sets the marker again, because the successful call above has overwritten it.
  out = {1};
  EXPECT_FALSE(FittingCodePage(EditionMap(false), "", out, reverse));
  EXPECT_EQ(out, std::vector<uint8_t>{1});
}

// Pins the reverse map byte for byte. A code that several bytes share keeps the lowest: 'A' gives
// byte 1 and not 3, and 'Z', which fills the rest of the map, gives byte 4.
TEST(TranslationCodePage, ReverseMapTreeAndACodeTwice) {
  // Codes 'A' twice (bytes 1 and 3), 'B' (byte 2) and 'Z' (byte 4), then U+2019 at 21 after conversion.
  std::vector<uint16_t> codes(248, 'Z');
  codes[0] = 'A';
  codes[1] = 'B';
  codes[2] = 'A';
  std::vector<uint8_t> map, reverse;
  // 0x0102 has two different bytes, so the checks below also catch a swapped order.
  ASSERT_TRUE(OtherCodePage(Bytes(kit::CodePageMap(codes, 0x0102)), map, reverse));
  EXPECT_EQ(map[4], 2);  // the game's field is kept
  EXPECT_EQ(map[5], 1);
  // Runs: A..B (bytes 1, 2), Z (byte 4), U+2019 (byte 21); the root is Z with A..B left and U+2019 right.
  const std::vector<uint8_t> expected = {'W', 'M', 'U', 'M',
                                         'Z', 0, 10, 0, 'Z', 0, 22, 0, 4, 0,
                                         'A', 0, 0, 0, 'B', 0, 0, 0, 1, 0, 2, 0,
                                         0x19, 0x20, 0, 0, 0x19, 0x20, 0, 0, 21, 0};
  // The root's links 10 and 22 count from behind the four-letter mark. A run takes 8 bytes plus 2
  // for each code, so the root's 10 bytes put A..B at 10, and its 12 bytes put U+2019 at 22. A
  // link of 0 means no child.
  EXPECT_EQ(reverse, expected);
}

}  // namespace
}  // namespace kvl::assets
