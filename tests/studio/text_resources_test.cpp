// The resource index and manager, code-page tables and string tables over language folders made
// by the tests under a temporary game folder.
#include <gtest/gtest.h>

#include <climits>
#include <string>

#include "studio/StaticUnicodeBuffer.h"
#include "studio/XnIFont.h"
#include "studio/XnITable.h"
#include "studio/XnIUnicodeToMB.h"
#include "studio/XnTextResourceManager.h"
#include "tests/host/roots_fixture.h"
#include "tests/studio/text_files.h"

namespace kvl::test {
namespace {

// Writes whole language folders below the test's game folder and loads them through one manager.
// Language writes the index and File the resources it names; Latin1Language adds a working
// converter pair, and Opened then opens the root and picks the language. Files have to be written
// before the calls that load them. The manager is new for each test, because its root can be
// opened once in its life.
class TextResourcesTest : public RootsTest {
 protected:
  void Language(const std::string& name, const std::vector<IndexEntry>& entries) {
    Put(game(), "data/Language/" + name + "/ResIdx.dat", IndexFile(entries));
  }
  void File(const std::string& language, const std::string& name, const std::string& content) {
    Put(game(), "data/Language/" + language + "/" + name, content);
  }
  // A language with the Latin-1 converters (ids 1 and 2) and the given extra entries.
  void Latin1Language(const std::string& name, std::vector<IndexEntry> extra = {}) {
    // Ids must rise through the index, so the extra entries need ids above 2, in order.
    std::vector<IndexEntry> entries{{1, kResMBToUnicode, "mb2u.tab"}, {2, kResUnicodeToMB, "u2mb.tab"}};
    entries.insert(entries.end(), extra.begin(), extra.end());
    Language(name, entries);
    File(name, "mb2u.tab", Latin1MBToUnicode());
    File(name, "u2mb.tab", Latin1UnicodeToMB());
  }
  XnTextResourceManager& Opened(const std::string& language) {
    // EXPECT and not ASSERT, because a fatal assertion can only be used in a function that returns
    // void.
    EXPECT_EQ(manager_.Open("data:Language:"), 0);
    EXPECT_EQ(manager_.SetLanguage(language.c_str()), 0);
    return manager_;
  }
  // Loads the converters first, as the game does, so that tables find them.
  XnITable* Table(uint32_t id) {
    XnIMBToUnicode* mb = nullptr;
    XnIUnicodeToMB* uni = nullptr;
    // The reference is given back at once. The index keeps its own, so the converter stays loaded
    // for the table to find.
    if (manager_.GetResource(&mb, 1) == 0) mb->Release();
    if (manager_.GetResource(&uni, 2) == 0) uni->Release();
    XnITable* table = nullptr;
    EXPECT_EQ(manager_.GetResource(&table, id), 0);
    return table;
  }

  XnTextResourceManager manager_;
};

TEST_F(TextResourcesTest, IndexRefusesIdsThatDoNotRiseAndFindsByBinarySearch) {
  Language("Dup", {{5, 3, "a"}, {7, 3, "b"}, {7, 3, "c"}});
  Language("Good", {{5, 3, "a"}, {7, 1, "b"}, {9, 3, "c"}});
  ASSERT_EQ(manager_.Open("data:Language:"), 0);
  EXPECT_EQ(manager_.SetLanguage("Dup"), -1);
  EXPECT_EQ(manager_.GetIndex(), nullptr);
  ASSERT_EQ(manager_.SetLanguage("Good"), 0);
  XnIResourceIndex* index = manager_.GetIndex();
  // 8 falls between two ids, 4 below the first and 10 above the last: the three ways a search can
  // miss.
  EXPECT_EQ(index->GetItem(8), nullptr);
  EXPECT_EQ(index->GetResourceType(nullptr), kResNone);
  for (uint32_t id : {5u, 7u, 9u}) ASSERT_NE(index->GetItem(id), nullptr) << id;
  EXPECT_EQ(index->GetItem(4), nullptr);
  EXPECT_EQ(index->GetItem(10), nullptr);
  EXPECT_EQ(index->GetResourceType(index->GetItem(7)), kResUnicodeToMB);
}

TEST_F(TextResourcesTest, ANameThatCannotBeJoinedKeepsTheLanguageInUse) {
  Latin1Language("English");
  XnTextResourceManager& manager = Opened("English");
  XnIResourceIndex* index = manager.GetIndex();
  ASSERT_NE(index, nullptr);
  // Both names fail before the index in use is dropped, so the same index object stays and still
  // hands out its converter.
  EXPECT_EQ(manager.SetLanguage(std::string(600, 'x').c_str()), -1);
  EXPECT_EQ(manager.SetLanguage(nullptr), -1);
  EXPECT_EQ(manager.GetIndex(), index);
  XnIMBToUnicode* converter = nullptr;
  ASSERT_EQ(manager.GetResource(&converter, 1), 0);
  converter->Release();
  // A folder that is missing is a load that failed: the index is gone, as every failed load leaves it.
  EXPECT_EQ(manager.SetLanguage("Nowhere"), -1);
  EXPECT_EQ(manager.GetIndex(), nullptr);
}

TEST_F(TextResourcesTest, CountOfZeroClosesTheRootForGood) {
  Latin1Language("English");
  Put(game(), "data/Language/Empty/ResIdx.dat", std::string("WMRI") + std::string(4, '\0'));
  ASSERT_EQ(manager_.Open("data:Language:"), 0);
  // Unlike an index with repeated ids, a count of zero also closes the root: a good language is
  // refused afterwards, and so is a second Open.
  EXPECT_EQ(manager_.SetLanguage("Empty"), -1);
  EXPECT_EQ(manager_.SetLanguage("English"), -1);
  EXPECT_EQ(manager_.Open("data:Language:"), -1);
}

TEST_F(TextResourcesTest, OpenSucceedsOnceInTheManagersLife) {
  Latin1Language("English");
  ASSERT_EQ(manager_.Open("data:Language:"), 0);
  // The refused second call leaves the open root alone, so the language still loads. Close does
  // not make Open possible again.
  EXPECT_EQ(manager_.Open("data:Language:"), -1);
  EXPECT_EQ(manager_.SetLanguage("English"), 0);
  EXPECT_EQ(manager_.Close(), 0);
  EXPECT_EQ(manager_.Open("data:Language:"), -1);
  EXPECT_EQ(manager_.SetLanguage("English"), -1);
  XnTextResourceManager missing;
  EXPECT_EQ(missing.Open("data:Nowhere:"), -1);
}

TEST_F(TextResourcesTest, DamagedIndexesAreRefused) {
  Latin1Language("English");
  ASSERT_EQ(manager_.Open("data:Language:"), 0);
  // The file is 26 bytes: magic, count at 4, one 12-byte record at 8, and "a.tab" with its
  // terminator at 20. The name offset at 14 counts from the first record, so it is 12. In the
  // cases s[4] = 2 asks for 24 bytes of records where 18 bytes follow the header, s[7] makes a
  // count whose size in bytes does not fit 32 bits, and s[14] = 127 points past the data.
  const std::string good = IndexFile({{1, 3, "a.tab"}});
  const struct {
    const char* what;
    std::string content;
  } cases[] = {
      {"short header", "WMRI"},
      {"wrong magic", "XMRI" + good.substr(4)},
      {"count past the data", [&] { std::string s = good; s[4] = 2; return s; }()},
      {"huge count", [&] { std::string s = good; s[7] = '\x7f'; return s; }()},
      {"name offset past the data", [&] { std::string s = good; s[14] = '\x7f'; return s; }()},
      {"unterminated name", good.substr(0, good.size() - 1)},
  };
  for (const auto& c : cases) {
    Put(game(), "data/Language/Bad/ResIdx.dat", c.content);
    EXPECT_EQ(manager_.SetLanguage("Bad"), -1) << c.what;
    EXPECT_EQ(manager_.GetIndex(), nullptr) << c.what;
  }
}

TEST_F(TextResourcesTest, NamesThatAreNoPlainFileNameAreNotOpened) {
  Latin1Language("English", {{10, kResTable, "../English/t.tab"},
                             {11, kResTable, "sub:t.tab"},
                             {12, kResTable, ".."},
                             {13, kResTable, "t.tab"}});
  // The names of 10 and 11 lead to files that exist and carry matching ids, so those failures come
  // from the names and not from a missing file or a wrong id.
  File("English", "t.tab", TableFile(10, {Literal("x")}));
  Put(game(), "data/Language/English/sub/t.tab", TableFile(11, {Literal("x")}));
  Opened("English");
  for (uint32_t id : {10u, 11u, 12u}) {
    // A non-null value that is never dereferenced shows that a failed call sets the pointer to
    // null.
    XnITable* table = reinterpret_cast<XnITable*>(1);
    EXPECT_EQ(manager_.GetResource(&table, id), -1) << id;
    EXPECT_EQ(table, nullptr);
  }
  for (const char* name : {"a/b", "a\\b", "a:b", ".", "..", ""}) EXPECT_FALSE(XnIResourceIndex::IsPlainFileName(name)) << name;
  // Dots are refused just as the whole names "." and ".."; leading dots as in "..x" and blanks are
  // accepted.
  for (const char* name : {"t.tab", "..x", "font 1.fnt"}) EXPECT_TRUE(XnIResourceIndex::IsPlainFileName(name)) << name;
}

TEST_F(TextResourcesTest, WrongKindsMissingIdsAndTypeFiveGiveNull) {
  Latin1Language("English", {{20, 5, "five.bin"}, {21, 9, "nine.bin"}, {22, kResTable, "absent.tab"}});
  File("English", "five.bin", "x");
  File("English", "nine.bin", "x");
  Opened("English");
  XnITable* table = reinterpret_cast<XnITable*>(1);
  EXPECT_EQ(manager_.GetResource(&table, 2), -1);  // listed as UTF-16 to code page
  EXPECT_EQ(table, nullptr);
  XnIResourceIndex* index = manager_.GetIndex();
  // 20 and 21 exist as files but have types that make no object, 22 names a file that is absent,
  // and 99 is not in the index, so GetItem passes null on.
  for (uint32_t id : {20u, 21u, 22u, 99u}) {
    XnResource* resource = reinterpret_cast<XnResource*>(1);
    EXPECT_EQ(index->GetResource(index->GetItem(id), &resource), -1) << id;
    EXPECT_EQ(resource, nullptr) << id;
  }
}

TEST_F(TextResourcesTest, OneObjectPerEntryReleasedOnceByEachHolder) {
  Latin1Language("English", {{1006, kResTable, "ui.tab"}});
  File("English", "ui.tab", TableFile(1006, {Join({Literal("Hello"), {0}})}));
  Opened("English");
  XnIMBToUnicode* converter = nullptr;  // tables find the code page when it was loaded first
  ASSERT_EQ(manager_.GetResource(&converter, 1), 0);
  converter->Release();
  XnIResourceIndex* index = manager_.GetIndex();
  XnResource* early = reinterpret_cast<XnResource*>(1);
  // This call hands out what is loaded already and loads nothing itself, so the entry's resource
  // stays null.
  EXPECT_EQ(index->GetPreOpenedResource(index->GetItem(1006), &early), -1);
  EXPECT_EQ(early, nullptr);
  EXPECT_EQ(index->GetItem(1006)->resource, nullptr);

  XnITable* first = nullptr;
  XnITable* second = nullptr;
  ASSERT_EQ(manager_.GetResource(&first, 1006), 0);
  ASSERT_EQ(manager_.GetResource(&second, 1006), 0);
  EXPECT_EQ(first, second);
  EXPECT_EQ(first->m_refCount, 3);  // the index's and the two callers'
  EXPECT_EQ(first->Release(), 2);
  // Closing drops the index's reference; the one behind second is the last, and keeps the table
  // usable until it is released.
  manager_.Close();
  EXPECT_EQ(manager_.GetIndex(), nullptr);
  char16_t out[8];
  EXPECT_EQ(second->FormatString(out, 8, 0, nullptr), 0);  // still valid after the index went
  EXPECT_EQ(std::u16string(out), u"Hello");
  EXPECT_EQ(second->Release(), 0);
}

TEST_F(TextResourcesTest, CodePageTablesConvertBothWays) {
  // S = 128: lead bytes 0x81 and up; the table runs to 0x83 0x01 (index 638).
  std::u16string table(638, u'\0');
  for (int i = 0; i < 128; ++i) table[i] = static_cast<char16_t>(i + 1);
  table[128] = u'\x4E00';
  table[383] = u'\x4E8C';
  // Values are stored low byte first: 0x0181 stands for the bytes 0x81 0x01.
  Node low{0x4E00, 0, 0x4E00, 16, {0x0181}};
  Node high{0x4E8C, 0, 0x4E8C, 0, {0x0182}};
  Node ascii{0x0001, 0, 0x007F, 0, {}};
  for (int c = 1; c <= 0x7F; ++c) ascii.values.push_back(static_cast<uint16_t>(c));
  // first node covers U+0001..U+007F; above it U+4E00, above that U+4E8C
  ascii.above = static_cast<uint16_t>(8 + 2 * ascii.values.size());
  // A distance counts bytes from the start of its node, 8 for the header and 2 per value. ascii
  // has 127 values, so low begins at 8 + 254 = 262, and high comes 10 bytes after that, which
  // replaces the 16 set above.
  low.above = 10;
  Latin1Language("Far");
  File("Far", "mb2u.tab", MBToUnicodeFile(128, 0x83, 0x01, table));
  File("Far", "u2mb.tab", UnicodeToMBFile({ascii, low, high}));
  Opened("Far");
  XnIMBToUnicode* toUnicode = nullptr;
  XnIUnicodeToMB* toMB = nullptr;
  ASSERT_EQ(manager_.GetResource(&toUnicode, 1), 0);
  ASSERT_EQ(manager_.GetResource(&toMB, 2), 0);
  EXPECT_EQ(toUnicode->m_tableLength, 638);
  // The index works out as 128 + (lead - 129) * 255 + trail - 1: 0x81 0x01 is 128, 0x82 0x01 is
  // 383, and 0x83 0x01 would be 638, the table length, so it is the first code outside.
  EXPECT_EQ(toUnicode->CodeIndex(0x81, 0x01), 128);
  EXPECT_EQ(toUnicode->CodeIndex(0x82, 0x01), 383);

  char16_t wide[8];
  // The literals are split because in "\x01b" the b would be read as one more hex digit.
  EXPECT_EQ(toUnicode->ConvertString(wide, "a\x81\x01" "b\x82\x01", 8), 0);
  EXPECT_EQ(std::u16string(wide), u"a\x4E00" u"b\x4E8C");
  // A lead byte right before the end keeps the terminator.
  EXPECT_EQ(toUnicode->ConvertString(wide, "ab\x81", 8), 0);
  EXPECT_EQ(std::u16string(wide), u"ab");
  // Codes past the table are character 0.
  EXPECT_EQ(toUnicode->ConvertString(wide, "\xF0\x01", 8), 0);
  EXPECT_EQ(wide[0], 0);

  EXPECT_EQ(toMB->LocateValue(u'a'), static_cast<uint32_t>('a'));
  EXPECT_EQ(toMB->LocateValue(u'\x4E8C'), 0x0182u);
  // The walk goes above from ascii to low and from low to high; U+4E01 is under high, whose below
  // distance is 0, so there is no code.
  EXPECT_EQ(toMB->LocateValue(u'\x4E01'), 0u);
  EXPECT_EQ(toMB->LocateValue(0), 0u);  // below the first node, whose below distance is 0
  char bytes[8];
  EXPECT_EQ(toMB->ConvertString(bytes, u"a\x4E00" u"b", 8), 0);
  EXPECT_EQ(std::string(bytes), "a\x81\x01" "b");
  // Room for n - 2 code bytes: "ab" fits in 4, the two-byte code after it does not.
  EXPECT_EQ(toMB->ConvertString(bytes, u"ab\x4E00", 5), 0);
  EXPECT_EQ(std::string(bytes), "ab");
  EXPECT_EQ(toMB->ConvertString(bytes, u"a\x0100" u"b", 8), 0);
  EXPECT_EQ(bytes[0], 'a');
  EXPECT_EQ(bytes[1], 0);  // no code: a zero byte
  toUnicode->Release();
  toMB->Release();
}

TEST_F(TextResourcesTest, SingleByteCodePageAndCutOutput) {
  Latin1Language("English");
  Opened("English");
  XnIMBToUnicode* toUnicode = nullptr;
  ASSERT_EQ(manager_.GetResource(&toUnicode, 1), 0);
  EXPECT_EQ(toUnicode->m_tableLength, 255);
  EXPECT_FALSE(toUnicode->IsLeadByte(0xFF));
  EXPECT_EQ(toUnicode->CodeIndex(0xFF, 0), 254);
  char16_t out[4];
  // Three characters and the terminator need 4. With room for 3 the text is cut to two characters,
  // still terminated, and the cut is reported.
  EXPECT_EQ(toUnicode->ConvertString(out, "abc", 3), -1);
  EXPECT_EQ(std::u16string(out), u"ab");
  EXPECT_EQ(toUnicode->ConvertString(out, "abc", 4), 0);
  EXPECT_EQ(std::u16string(out), u"abc");
  toUnicode->Release();
}

TEST_F(TextResourcesTest, DamagedOrRefusedCodePageTablesAreNotHandedOut) {
  // The range 1 to 200 needs 200 values and has three. jumpsPast is 10 bytes long and points 400
  // bytes on.
  Node runsPast{1, 0, 200, 0, {1, 2, 3}};
  Node jumpsPast{1, 0, 1, 400, {1}};
  Latin1Language("English", {{30, 0, "wmmh.tab"}, {31, 0, "short.tab"}, {32, 1, "past.tab"},
                             {33, 1, "jump.tab"}, {34, 1, "empty.tab"}, {35, 0, "tiny.tab"}});
  File("English", "wmmh.tab", MBToUnicodeFile(255, 0, 1, Latin1Table(), "WMMH"));
  File("English", "short.tab", MBToUnicodeFile(255, 0, 1, u"abc"));
  File("English", "past.tab", UnicodeToMBFile({runsPast}));
  File("English", "jump.tab", UnicodeToMBFile({jumpsPast}));
  File("English", "empty.tab", "WMUM");
  File("English", "tiny.tab", "WMMU");
  Opened("English");
  for (uint32_t id : {30u, 31u, 35u}) {
    XnIMBToUnicode* table = reinterpret_cast<XnIMBToUnicode*>(1);
    EXPECT_EQ(manager_.GetResource(&table, id), -1) << id;
    EXPECT_EQ(table, nullptr);
  }
  for (uint32_t id : {32u, 33u, 34u}) {
    XnIUnicodeToMB* table = reinterpret_cast<XnIUnicodeToMB*>(1);
    EXPECT_EQ(manager_.GetResource(&table, id), -1) << id;
    EXPECT_EQ(table, nullptr);
  }
}

TEST_F(TextResourcesTest, RowsFormatWithTagsFoundFromTheFirst) {
  // The low byte of a word is its operation and the upper bits its argument: 1 is a literal with
  // its byte count, 2 a variable with its number, 3 a list of parameters with its count, and 0
  // ends the row.
  const std::vector<Row> rows = {
      Literal("Hello"),                                                                       // 0
      Join({Literal("n="), {Variable(3)}, Literal(","), {Variable(3)}, {0}}),                 // 1
      Join({Literal("before"), {Variable(2)}, Literal("after"), {0}}),                        // 2
      Join({{Variable(1)}, {0}}),                                                             // 3
      Join({{0x00070006, Variable(9), Variable(9), 0}}),                                      // 4
      Join({Literal("x"), {0x000000FF}}),                                                     // 5 unknown op
      Join({{(2u << 8) | 3, 11, 22, 0x00000104, 0x00050005, Variable(1), 0}}),                // 6 options
      Join({Literal("a"), {Variable(1)}, {Variable(2)}, {0}}),                                // 7
      {(100u << 8) | 1, 0x41414141},                                                          // 8 literal past the data
  };
  std::vector<Row> withEnds = rows;
  withEnds[0].push_back(0);
  Latin1Language("English", {{1006, kResTable, "ui.tab"}});
  File("English", "ui.tab", TableFile(1006, withEnds));
  Opened("English");
  XnITable* table = Table(1006);
  ASSERT_NE(table, nullptr);
  ASSERT_NE(table->m_mbToUnicode, nullptr);
  ASSERT_NE(table->m_unicodeToMB, nullptr);
  char16_t out[64];

  EXPECT_EQ(table->FormatString(out, 64, 0, nullptr), 0);
  EXPECT_EQ(std::u16string(out), u"Hello");
  ASSERT_NE(table->GetConstString(0), nullptr);
  EXPECT_STREQ(table->GetConstString(0), "Hello");
  EXPECT_EQ(table->GetConstString(1), nullptr);
  EXPECT_EQ(table->GetConstString(99), nullptr);
  EXPECT_EQ(rows[0].size(), 3u);  // a 5-byte literal takes two words after its operation word

  XnIntegerVTag three(3, 42);
  EXPECT_EQ(table->FormatString(out, 64, 1, &three, nullptr), 0);
  EXPECT_EQ(std::u16string(out), u"n=42,42");

  XnIntegerVTag one(1, 5);
  // No tag has number 2, so formatting stops there. The text already written stays, and the
  // literal after it is not reached.
  EXPECT_EQ(table->FormatString(out, 64, 2, &one, nullptr), -1);
  EXPECT_EQ(std::u16string(out), u"before");

  const struct {
    XnVTag* tag;
    std::u16string expected;
  } kinds[] = {
      {new XnIntegerVTag(1, INT_MIN), u"-2147483648"},
      {new XnDoubleVTag(1, 2.5), u"2.500000"},
      {new XnUniStringVTag(1, u"w\x00E9"), u"w\x00E9"},
      {new XnMBStringVTag(1, "m\xE9"), u"m\x00E9"},
  };
  for (const auto& k : kinds) {
    EXPECT_EQ(table->FormatString(out, 64, 3, k.tag, nullptr), 0);
    EXPECT_EQ(std::u16string(out), k.expected);
    delete k.tag;
  }
  // Tags in any order; a pointer without the tag magic ends the search.
  XnUniStringVTag a(1, u"A");
  XnMBStringVTag b(2, "B");
  EXPECT_EQ(table->FormatString(out, 64, 7, &b, &a, nullptr), 0);
  EXPECT_EQ(std::u16string(out), u"aAB");
  // The search for variable 2 meets the zeros before b and stops, so "B" is missing although its
  // tag was passed.
  uint32_t notATag[4] = {0, 0, 0, 0};
  EXPECT_EQ(table->FormatString(out, 64, 7, &a, reinterpret_cast<XnVTag*>(notATag), &b, nullptr), -1);
  EXPECT_EQ(std::u16string(out), u"aA");

  EXPECT_EQ(table->FormatString(out, 64, 5, nullptr), -1);
  EXPECT_EQ(std::u16string(out), u"x");
  // Row 8 claims 100 bytes where 4 are left, and row 99 is not in the table; after the latter the
  // output is empty and not the text of an earlier call.
  EXPECT_EQ(table->FormatString(out, 64, 8, nullptr), -1);
  EXPECT_EQ(table->FormatString(out, 64, 99, nullptr), -1);
  EXPECT_EQ(out[0], 0);

  // Cut output is no failure; code-page output through the other converter.
  EXPECT_EQ(table->FormatString(out, 4, 0, nullptr), 0);
  EXPECT_EQ(std::u16string(out), u"Hel");
  char bytes[64];
  XnUniStringVTag accented(3, u"\x00E9");
  EXPECT_EQ(table->FormatString(bytes, 64, 1, &accented, nullptr), 0);
  EXPECT_EQ(std::string(bytes), "n=\xE9,\xE9");
  table->Release();
}

// Records the options each variable receives.
class OptionsTag : public XnVTag {
 public:
  explicit OptionsTag(uint32_t number) : XnVTag(number) {}
  int32_t Format(CStaticBuffer&, XnVarFormat& format) override {
    // params is kept as a bare pointer, so the test reads through it before it releases the table.
    seen.push_back(format);
    return 0;
  }
  std::vector<XnVarFormat> seen;
};

TEST_F(TextResourcesTest, OptionsReachTheNextVariableOnly) {
  // 0x00070006 is operation 6 with 7 in the upper half, seen as optionA. In the second row
  // operation 3 lists the parameters 11 and 22, 0x00000104 is operation 4 with 1 for optionC, and
  // 0x00050005 is operation 5 with 5 for optionB.
  const std::vector<Row> rows = {
      {0x00070006, Variable(9), Variable(9), 0},
      {(2u << 8) | 3, 11, 22, 0x00000104, 0x00050005, Variable(9), 0},
  };
  Latin1Language("English", {{7, kResTable, "t.tab"}});
  File("English", "t.tab", TableFile(7, rows));
  Opened("English");
  XnITable* table = Table(7);
  ASSERT_NE(table, nullptr);
  OptionsTag tag(9);
  char16_t out[8];
  ASSERT_EQ(table->FormatString(out, 8, 0, &tag, nullptr), 0);
  ASSERT_EQ(tag.seen.size(), 2u);
  EXPECT_EQ(tag.seen[0].optionA, 7);
  // The second variable has no options before it and gets the defaults, so what the first one
  // received is not carried over.
  EXPECT_EQ(tag.seen[1].optionA, 0xFFFF);
  EXPECT_EQ(tag.seen[1].params, nullptr);
  tag.seen.clear();
  ASSERT_EQ(table->FormatString(out, 8, 1, &tag, nullptr), 0);
  ASSERT_EQ(tag.seen.size(), 1u);
  ASSERT_NE(tag.seen[0].params, nullptr);
  EXPECT_EQ(tag.seen[0].params[0], 11u);
  EXPECT_EQ(tag.seen[0].params[1], 22u);
  EXPECT_EQ(tag.seen[0].optionC, 1u);
  EXPECT_EQ(tag.seen[0].optionB, 5);
  table->Release();
}

TEST_F(TextResourcesTest, DamagedTablesAreRefused) {
  // After the 12-byte header come the row offsets, counted from the end of the header. In the
  // cases with one empty row 8 bytes follow the header: s[8] = 9 asks for nine offsets, 36 bytes,
  // and s[12] = 8 puts the row just past the end.
  const std::string good = TableFile(40, {Join({Literal("ok"), {0}})});
  const struct {
    uint32_t id;
    std::string content;
  } cases[] = {
      {41, TableFile(40, {Join({Literal("ok"), {0}})})},                         // id differs from the index
      {42, "WMST"},                                                              // short header
      {43, "XMST" + good.substr(4)},                                             // wrong magic
      {44, [&] { std::string s = TableFile(44, {{0}}); s[8] = 9; return s; }()},  // rows past the data
      {45, [&] { std::string s = TableFile(45, {{0}}); s[12] = 8; return s; }()}, // offset past the data
  };
  std::vector<IndexEntry> entries;
  for (const auto& c : cases) entries.push_back({c.id, kResTable, "t" + std::to_string(c.id)});
  Latin1Language("English", entries);
  for (const auto& c : cases) File("English", "t" + std::to_string(c.id), c.content);
  Opened("English");
  for (const auto& c : cases) {
    XnITable* table = reinterpret_cast<XnITable*>(1);
    EXPECT_EQ(manager_.GetResource(&table, c.id), -1) << c.id;
    EXPECT_EQ(table, nullptr) << c.id;
  }
}

TEST(StaticBufferTest, TwoByteCodesGoWholeAndTheTerminatorAlwaysFits) {
  XnIUnicodeToMB converter;
  // Eight bytes of header and two values of two bytes, written straight into the converter. 'B'
  // becomes 0x81 0x01.
  converter.m_nodes.assign(8 + 4, 0);
  const uint16_t node[6] = {0x41, 0, 0x42, 0, 0x0041, 0x0181};  // 'A' one byte, 'B' two bytes
  std::memcpy(converter.m_nodes.data(), node, sizeof node);
  char out[4];
  {
    CStaticMBBuffer buffer(out, out + 4, &converter);
    // A, A and the two bytes of B leave no room, so Close has to take a code back to place the
    // terminator.
    buffer.AppendUnicode(u"AAB", -1);  // fills all four bytes
    buffer.Close();
  }
  // Full: the last code goes whole, so no lead byte is left without its trail.
  EXPECT_EQ(std::string(out), "AA");
  {
    CStaticMBBuffer buffer(out, out + 4, &converter);
    buffer.AppendUnicode(u"AAAB", -1);
    // After three A one byte is left, too few for B, so the buffer is marked full and Close puts
    // the terminator there.
    EXPECT_TRUE(buffer.m_full);
    buffer.Close();
  }
  EXPECT_EQ(std::string(out), "AAA");
  EXPECT_EQ(converter.m_refCount, 1);
}

}  // namespace
}  // namespace kvl::test
