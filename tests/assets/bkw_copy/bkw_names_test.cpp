// The sibling game's string bank decoded through its character map, over banks the content kit writes.
#include "assets/bkw_copy/bkw_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/kit/bkw_banks.h"

namespace kvl::assets {
namespace {

using namespace kit;

// Copies by iterator pair, so zero bytes inside the string survive; going through a C string would
// cut the file at the first one.
std::vector<uint8_t> BankBytes(const std::string& s) { return {s.begin(), s.end()}; }

// Each case sits as entry 1 behind a good entry 0 that decodes to "a". A broken entry must not
// fail the call: DecodeBkwStrings still returns true, and only that entry comes back with empty
// text and a false decoded flag.
TEST(BkwStringBank, DecodesEveryEntryOnItsOwn) {
  // Codes 1..3 map to 'a', 'b', 0; code 4 to an accented letter.
  const std::string map = BkwCharacterMap({'a', 'b', 0, 0xE9, 'c'});
  // Five codes need three padding bytes to reach a multiple of four, the four codes below need
  // none. The tag after each run is found only if the padding is counted correctly.
  const std::string five = BkwTextTag(std::string("\1\2\1\2\5", 5));
  const std::string four = BkwTextTag(std::string("\1\1\2\2", 4));
  struct Case {
    const char* what;
    std::string entry;
    bool decoded;
    std::string text;
  };
  // In the third case the 2 in the type 3 tag counts words, so the eight digits behind it are
  // skipped. The 9 in the type 5 tag has no bytes behind it and must not be taken as a length.
  const std::vector<Case> cases = {
      {"five codes, three bytes of padding", five + BkwTag(4, 0) + BkwEndTag(), true, "ababc"},
      {"four codes, no padding", four + BkwEndTag(), true, "aabb"},
      {"two runs and skipped words", BkwTextTag("\1") + BkwTag(3, 2) + "12345678" + BkwTag(5, 9) + BkwTag(6, 0) +
                                         BkwTextTag("\2") + BkwEndTag(),
       true, "ab"},
      {"only an end tag", BkwEndTag(), true, ""},
      {"code mapped to 0", BkwTextTag("\1\3") + BkwEndTag(), false, ""},
      {"code mapped above 127", BkwTextTag("\4") + BkwEndTag(), false, ""},
      {"code 0", BkwTextTag(std::string("\0", 1)) + BkwEndTag(), false, ""},
      {"code above N", BkwTextTag("\6") + BkwEndTag(), false, ""},
      {"unknown type 2", BkwTag(2, 0) + BkwEndTag(), false, ""},
      {"unknown type 7", BkwTag(7, 0) + BkwEndTag(), false, ""},
      {"no end tag", BkwTextTag("\1"), false, ""},
      {"run longer than the file", BkwTag(1, 400) + "\1", false, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    BkwStrings out;
    std::string error;
    ASSERT_TRUE(DecodeBkwStrings(BankBytes(BkwStringBank(77, {BkwTextTag("\1") + BkwEndTag(), c.entry})), BankBytes(map),
                                 out, error))
        << error;
    EXPECT_EQ(out.id, 77u);
    // Asserted, not just expected, because the lines below index both entries.
    ASSERT_EQ(out.strings.size(), 2u);
    EXPECT_EQ(out.strings[0], "a");
    EXPECT_EQ(out.strings[1], c.text);
    EXPECT_EQ(out.decoded[1], c.decoded);
  }
}

// The same out serves several calls, so each result has to replace the one before; comparing
// decoded as a whole vector also catches entries left over.
TEST(BkwStringBank, EdgesOfTheFiles) {
  BkwStrings out;
  std::string error;
  // N = 0: text never decodes, an entry of only an end tag does.
  ASSERT_TRUE(DecodeBkwStrings(BankBytes(BkwStringBank(1, {BkwTextTag("\1") + BkwEndTag(), BkwEndTag()})),
                               BankBytes(BkwCharacterMap({})), out, error));
  EXPECT_EQ(out.decoded, (std::vector<bool>{false, true}));

  // An offset pointing at the last 3 bytes of the file.
  std::string bank = BkwStringBank(1, {BkwEndTag()}) + "abc";
  // Byte 12 holds the first offset, which counts from byte 12 itself: four offset bytes plus a
  // four-byte end tag make 8, the place of "abc". Three bytes cannot hold a tag, so the entry
  // fails while the call succeeds.
  bank[12] = char(4 + 4);
  ASSERT_TRUE(DecodeBkwStrings(BankBytes(bank), BankBytes(BkwAsciiMap()), out, error));
  EXPECT_EQ(out.decoded, (std::vector<bool>{false}));
  // An offset far past the end.
  bank[15] = char(0x7F);
  // Byte 15 is the top byte of the little-endian offset, which is now 0x7F000008.
  ASSERT_TRUE(DecodeBkwStrings(BankBytes(bank), BankBytes(BkwAsciiMap()), out, error));
  EXPECT_EQ(out.decoded, (std::vector<bool>{false}));

  // M = 0.
  ASSERT_TRUE(DecodeBkwStrings(BankBytes(BkwStringBank(9, {})), BankBytes(BkwAsciiMap()), out, error));
  EXPECT_EQ(out.id, 9u);
  EXPECT_TRUE(out.strings.empty());

  struct Bad {
    std::string bank, map, error;
  };
  std::string cutMap = BkwAsciiMap();
  cutMap.pop_back();
  std::string tooMany = BkwStringBank(5, {BkwEndTag()});
  // Byte 8 is the low byte of the count. Three offsets would need 12 bytes, but only one offset
  // and one end tag, 8 bytes, follow the header.
  tooMany[8] = 3;
  const std::vector<Bad> bad = {
      {BkwStringBank(1, {}), "WMM", "the character map is not a WMMU file"},
      {BkwStringBank(1, {}), "XMMU" + BkwAsciiMap().substr(4), "the character map is not a WMMU file"},
      {BkwStringBank(1, {}), cutMap, "the character map is cut short"},
      {"WMST\1\0\0\0\0\0\0", BkwAsciiMap(), "the string bank is not a WMST file"},
      {"WMSX" + BkwStringBank(1, {}).substr(4), BkwAsciiMap(), "the string bank is not a WMST file"},
      {tooMany, BkwAsciiMap(), "the string bank's offsets run past its end"},
  };
  for (const Bad& b : bad) {
    // Stale values, so that a refusal is seen to clear both the strings and the id.
    out.strings = {"old"};
    out.id = 4;
    EXPECT_FALSE(DecodeBkwStrings(BankBytes(b.bank), BankBytes(b.map), out, error));
    EXPECT_EQ(error, b.error);
    EXPECT_TRUE(out.strings.empty());
    EXPECT_EQ(out.id, 0u);
  }
}

TEST(BkwStringBank, OnlyTheObjectNamesBankIsTaken) {
  BkwStrings out;
  std::string error, message;
  ASSERT_TRUE(DecodeBkwStrings(BankBytes(BkwObjectNamesBank("Magic Carpet")), BankBytes(BkwAsciiMap()), out, error));
  EXPECT_TRUE(IsBkwObjectNames(out, message));
  EXPECT_EQ(out.strings[0], "Magic Carpet");
  // The bank is now one string short but still has the right id, so the message is about the
  // count.
  out.strings.pop_back();
  EXPECT_FALSE(IsBkwObjectNames(out, message));
  EXPECT_EQ(message, "it has 555 strings, not 556");
  // Now both id and count are wrong, and the message names the id: it is checked first.
  out.id = 1021;
  EXPECT_FALSE(IsBkwObjectNames(out, message));
  EXPECT_EQ(message, "its id is 1021, not 1022");
}

}  // namespace
}  // namespace kvl::assets
