/*
 * Checks the conversion of game text and file names between bytes in the current code page, UTF-16
 * and UTF-8. The page is process-wide state that the text and name functions read, while the
 * encode and decode functions take a page as an argument. Text conversion replaces what it cannot
 * convert and, when narrowing, reports the loss; encode and decode fail instead; names that cannot
 * be converted stay unchanged. The fixture sets page 0 again after each test so that no page leaks
 * into the next.
 */
#include "host/code_pages.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class CodePages : public testing::Test {
 protected:
  void TearDown() override { kvl::SetGameCodePage(0); }
};

TEST_F(CodePages, LanguageRuleAndLeadBytes) {
  // Ids are matched as given: 17 yields 932, but 1041, which has the same low byte, yields 0.
  const std::pair<uint32_t, uint32_t> languages[] = {{1037, 1255}, {17, 932}, {1028, 950}, {1042, 949},
                                                     {2052, 936},  {1041, 0}, {1033, 0},   {2057, 0},
                                                     {1054, 0}};
  for (auto [id, page] : languages) EXPECT_EQ(kvl::CodePageOfLanguage(id), page) << id;
  kvl::UseCodePageOfLanguage(17);
  EXPECT_EQ(kvl::GameCodePage(), 932u);

  struct Row {
    uint32_t page;
    uint8_t byte;
    bool lead;
  };
  // The rows sit on the range edges. For 932 lead bytes run from 0x81 to 0x9F and from 0xE0 to
  // 0xFC; 1255 and 0 are single-byte pages without any.
  const Row rows[] = {{932, 0x81, true},  {932, 0x9F, true},  {932, 0xE0, true},  {932, 0xFC, true},
                      {932, 0x80, false}, {932, 0xA0, false}, {932, 0xDF, false}, {932, 0xFD, false},
                      {936, 0x81, true},  {949, 0xFE, true},  {950, 0x80, false}, {950, 0xFF, false},
                      {1255, 0x81, false}, {0, 0x81, false}};
  for (const Row& r : rows) EXPECT_EQ(kvl::IsLeadByte(r.page, r.byte), r.lead) << r.page << " " << int(r.byte);
}

TEST_F(CodePages, FirstPageWidensAndNarrowsBytewise) {
  EXPECT_EQ(kvl::WidenGameText("caf\xE9", 4), u"caf\u00E9");
  // The flag starts with the opposite value, so the call has to clear it and not merely leave it
  // alone.
  bool lossy = true;
  EXPECT_EQ(kvl::NarrowGameText(u"caf\u00E9", 4, '?', lossy), "caf\xE9");
  EXPECT_FALSE(lossy);
  // On page 0 a byte equals its code unit, so U+20AC has no byte and becomes the fill character.
  EXPECT_EQ(kvl::NarrowGameText(u"a\u20AC", 2, '#', lossy), "a#");
  EXPECT_TRUE(lossy);
  std::string out;
  EXPECT_FALSE(kvl::EncodeCodePage(0, u"\u20AC", out));
  EXPECT_EQ(kvl::NarrowGameText(u"", 0, '#', lossy), "");
  EXPECT_FALSE(lossy);
  EXPECT_EQ(kvl::WidenGameText("", 0), u"");
  EXPECT_TRUE(kvl::EncodeCodePage(0, u"", out));
  EXPECT_EQ(out, "");
}

TEST_F(CodePages, DoubleBytePageRoundTrips) {
  kvl::SetGameCodePage(932);
  EXPECT_EQ(kvl::WidenGameText("\x82\xA0", 2), u"\u3042");
  bool lossy = true;
  EXPECT_EQ(kvl::NarrowGameText(u"\u3042", 1, '?', lossy), "\x82\xA0");
  EXPECT_FALSE(lossy);
  // A lead byte at the end or before a NUL stands alone and does not decode.
  EXPECT_EQ(kvl::WidenGameText("a\x82", 2), u"a?");
  EXPECT_EQ(kvl::WidenGameText(std::string("\x82\0", 2).data(), 2), std::u16string(u"?\0", 2));
  // A failed pair gives "?" and its trail byte is read again on its own.
  EXPECT_EQ(kvl::WidenGameText("\x85\x5C", 2), u"?\\");
  // Surrogate halves are narrowed one at a time, so each is lost.
  EXPECT_EQ(kvl::NarrowGameText(u"\xD83D\xDE00", 2, '#', lossy), "##");
  EXPECT_TRUE(lossy);

  std::u16string text;
  // The pages passed here win over the current page, which is still 932.
  EXPECT_TRUE(kvl::DecodeCodePage(936, "\xC4\xE3", text));
  EXPECT_EQ(text, u"\u4F60");
  std::string bytes;
  EXPECT_TRUE(kvl::EncodeCodePage(1255, u"\u05D0", bytes));
  EXPECT_EQ(bytes, "\xE0");
}

TEST_F(CodePages, PageUnknownToIconvFailsEveryConversion) {
  kvl::SetGameCodePage(54321);
  std::string out;
  std::u16string text;
  EXPECT_FALSE(kvl::EncodeCodePage(54321, u"\u00E9", out));
  EXPECT_FALSE(kvl::DecodeCodePage(54321, "\xE9", text));
  bool lossy = false;
  // Plain ASCII survives even without a converter; the other unit is replaced.
  EXPECT_EQ(kvl::NarrowGameText(u"a\u00E9", 2, '#', lossy), "a#");
  EXPECT_TRUE(lossy);
  EXPECT_EQ(kvl::WidenGameText("a\xE9", 2), u"a?");
  // A file name is passed on byte for byte, since a replacement character would name a different
  // file.
  EXPECT_EQ(kvl::HostNameOf("caf\xE9").native(), "caf\xE9");
  EXPECT_EQ(kvl::GameNameOf("caf\xC3\xA9"), "caf\xC3\xA9");
}

TEST_F(CodePages, FileNamesBetweenGameBytesAndUtf8) {
  for (uint32_t page : {0u, 932u, 54321u}) {
    kvl::SetGameCodePage(page);
    EXPECT_EQ(kvl::HostNameOf("Data.TGA").native(), "Data.TGA");
    EXPECT_EQ(kvl::GameNameOf("Data.TGA"), "Data.TGA");
  }
  kvl::SetGameCodePage(0);
  EXPECT_EQ(kvl::GameNameOf("caf\xC3\xA9"), "caf\xE9");
  EXPECT_EQ(kvl::HostNameOf("caf\xE9").native(), "caf\xC3\xA9");
  // The UTF-8 test comes before the page, so these two bytes are not widened one by one.
  EXPECT_EQ(kvl::HostNameOf("caf\xC3\xA9").native(), "caf\xC3\xA9");  // already UTF-8
  EXPECT_EQ(kvl::GameNameOf("bad\xC3"), "bad\xC3");                  // not UTF-8: unchanged
  EXPECT_EQ(kvl::GameNameOf("over\xC0\xAF"), "over\xC0\xAF");        // overlong form refused
  EXPECT_EQ(kvl::GameNameOf("\xED\xA0\x80"), "\xED\xA0\x80");        // surrogate refused
  kvl::SetGameCodePage(932);
  // The bytes 82 A0 decode to U+3042, which is E3 81 82 in UTF-8, and the next line makes the same
  // trip back.
  EXPECT_EQ(kvl::HostNameOf("\x82\xA0.txt").native(), "\xE3\x81\x82.txt");
  EXPECT_EQ(kvl::GameNameOf("\xE3\x81\x82.txt"), "\x82\xA0.txt");
}

}  // namespace
