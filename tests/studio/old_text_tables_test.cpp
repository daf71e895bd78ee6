/*
 * Checks how language folders from an older build are completed from a base language that carries
 * the later build's marker. Folder writes a whole language folder to disk, and its row texts name
 * their folder and original row number, so a merged table shows where each row came from. Each
 * test opens a manager, selects a language, fetches tables through Table and hands them to
 * OldTextTable, which either swaps the pointer for a fuller table or leaves it alone. OldTextDone
 * ends the base language between such runs.
 */
#include "studio/old_text_tables.h"

#include <gtest/gtest.h>

#include "studio/XnIFont.h"
#include "studio/XnIUnicodeToMB.h"
#include "tests/host/roots_fixture.h"
#include "tests/studio/text_files.h"

namespace kvl::test {
namespace {

// Row i reads as the prefix and i, followed by a zero; "O206" is thus row 206 of the folder whose
// name starts with O.
std::vector<Row> Rows(const std::string& prefix, uint32_t count) {
  std::vector<Row> rows;
  for (uint32_t i = 0; i < count; ++i) rows.push_back(Join({Literal(prefix + std::to_string(i)), {0}}));
  return rows;
}

class OldTextTablesTest : public RootsTest {
 protected:
  // Ends the base language before the fixture takes its folders down, so the next test starts
  // without one.
  void TearDown() override {
    OldTextDone();
    RootsTest::TearDown();
  }
  // A language folder: converters, tables 1006 and 1008 and two fonts.
  void Folder(const std::string& name, bool laterBuild, uint32_t rows1006, uint32_t rows1008,
              const std::string& fontName) {
    const std::string at = "data/Language/" + name + "/";
    std::vector<IndexEntry> entries{{1, kResMBToUnicode, "mb2u.tab"},
                                    {2, kResUnicodeToMB, "u2mb.tab"},
                                    {1006, kResTable, "ui.tab"},
                                    {1008, kResTable, "chat.tab"},
                                    {1050, kResRLE4bitFont, fontName}};
    // Only this marker entry tells a later build from an older one; the row counts are chosen
    // separately by the caller.
    if (laterBuild) entries.push_back({kLaterBuildMarkerId, kResRLE4bitFont, "extra.fnt"});
    Put(game(), at + "ResIdx.dat", IndexFile(entries));
    Put(game(), at + "mb2u.tab", Latin1MBToUnicode());
    Put(game(), at + "u2mb.tab", Latin1UnicodeToMB());
    // Only the first letter of the folder name goes into the rows, so folders used together need
    // different initials.
    Put(game(), at + "ui.tab", TableFile(1006, Rows(name.substr(0, 1), rows1006)));
    Put(game(), at + "chat.tab", TableFile(1008, Rows(name.substr(0, 1), rows1008)));
    Put(game(), at + fontName, SmallFontFile());
    if (laterBuild) Put(game(), at + "extra.fnt", SmallFontFile());
  }
  // Fetches converter 1 ahead of the table and drops that reference at once. The caller has to
  // release the table it gets back.
  XnITable* Table(XnTextResourceManager& manager, uint32_t id) {
    XnIMBToUnicode* mb = nullptr;
    if (manager.GetResource(&mb, 1) == 0) mb->Release();
    XnITable* table = nullptr;
    EXPECT_EQ(manager.GetResource(&table, id), 0);
    return table;
  }
  static std::u16string Row(XnITable* table, uint32_t row) {
    char16_t out[32];
    EXPECT_EQ(table->FormatString(out, 32, row, nullptr), 0);
    return out;
  }
};

TEST_F(OldTextTablesTest, OlderBuildTablesGetTheBaseLanguagesRows) {
  Folder("English", true, 474, 182, "Font.fnt");
  Folder("Old", false, 473, 176, "FONT.FNT");
  XnTextResourceManager manager;
  ASSERT_EQ(manager.Open("data:Language:"), 0);
  ASSERT_EQ(manager.SetLanguage("Old"), 0);
  XnITable* ui = Table(manager, 1006);
  XnITable* chat = Table(manager, 1008);
  // On success the pointer is replaced, so from here ui is the completed table and the Release at
  // the end applies to that one.
  ASSERT_TRUE(OldTextTable(manager, &ui, 1006, "UITEXT::TableID"));
  ASSERT_TRUE(OldTextTable(manager, &chat, 1008, "CHAT_COMMANDS::TableID"));
  EXPECT_EQ(ui->GetRowCount(), 474u);
  EXPECT_EQ(Row(ui, 206), u"O206");
  // Table 1006 lacks one row in the middle. Rows up to 206 keep their place, 207 comes from
  // English, and later ones move up by one: 300 shows old row 299, and 473 shows 472, the last of
  // the 473 old rows.
  EXPECT_EQ(Row(ui, 207), u"E207");
  EXPECT_EQ(Row(ui, 300), u"O299");
  EXPECT_EQ(Row(ui, 473), u"O472");
  EXPECT_EQ(chat->GetRowCount(), 182u);
  EXPECT_EQ(Row(chat, 175), u"O175");
  // Table 1008 lacks its last six rows, 176 to 181, so nothing moves and 176 + 6 gives 182.
  for (uint32_t row = 176; row < 182; ++row) {
    const std::string expected = "E" + std::to_string(row);
    EXPECT_EQ(Row(chat, row), std::u16string(expected.begin(), expected.end()));
  }
  EXPECT_EQ(Row(chat, 181), u"E181");
  // Not one of the two cases: left alone.
  XnITable* same = ui;
  EXPECT_FALSE(OldTextTable(manager, &same, 1007, "x"));
  EXPECT_EQ(same, ui);

  EXPECT_TRUE(OldTextIndex(manager));
  XnIFont* font = nullptr;
  ASSERT_TRUE(OldTextFont(manager, &font, 1050));
  XnIFont* own = nullptr;
  ASSERT_EQ(manager.GetResource(&own, 1050), 0);
  EXPECT_EQ(font, own);  // the language's font of the same name, case apart
  own->Release();
  font->Release();
  // Resources stay valid past the end of the base language.
  OldTextDone();
  EXPECT_EQ(Row(ui, 207), u"E207");
  ui->Release();
  chat->Release();
}

TEST_F(OldTextTablesTest, LaterBuildFoldersAndMissingBasesChangeNothing) {
  Folder("English", true, 474, 182, "font.fnt");
  Folder("Later", true, 474, 182, "font.fnt");
  Folder("Old", false, 473, 176, "font.fnt");
  XnTextResourceManager later;
  ASSERT_EQ(later.Open("data:Language:"), 0);
  ASSERT_EQ(later.SetLanguage("Later"), 0);
  // The selected language carries the marker itself, so it needs no base and its table stays the
  // same object.
  EXPECT_FALSE(OldTextIndex(later));
  XnITable* ui = Table(later, 1006);
  XnITable* before = ui;
  EXPECT_FALSE(OldTextTable(later, &ui, 1006, "UITEXT::TableID"));
  EXPECT_EQ(ui, before);
  ui->Release();
  // Ends the first manager's run before English is written again, so that the search for a base
  // starts afresh.
  OldTextDone();

  // Neither English nor American lists the marker: no base.
  Folder("English", false, 474, 182, "font.fnt");
  XnTextResourceManager old;
  ASSERT_EQ(old.Open("data:Language:"), 0);
  ASSERT_EQ(old.SetLanguage("Old"), 0);
  EXPECT_FALSE(OldTextIndex(old));
  ui = Table(old, 1006);
  before = ui;
  EXPECT_FALSE(OldTextTable(old, &ui, 1006, "UITEXT::TableID"));
  EXPECT_EQ(ui, before);
  ui->Release();
}

TEST_F(OldTextTablesTest, BaseTableOfTheWrongSizeIsNotUsed) {
  // English does not exist here, so American is found as the base. Its table has 475 rows where
  // 474 are needed, and this alone makes the table call fail while the index call succeeds.
  Folder("American", true, 475, 182, "font.fnt");
  Folder("Old", false, 473, 176, "font.fnt");
  XnTextResourceManager old;
  ASSERT_EQ(old.Open("data:Language:"), 0);
  ASSERT_EQ(old.SetLanguage("Old"), 0);
  EXPECT_TRUE(OldTextIndex(old));  // American is the base
  XnITable* ui = Table(old, 1006);
  XnITable* before = ui;
  EXPECT_FALSE(OldTextTable(old, &ui, 1006, "UITEXT::TableID"));
  EXPECT_EQ(ui, before);
  // A refused call must leave the reference count as it was, so that the one Release below still
  // balances Table.
  EXPECT_EQ(ui->m_refCount, 2);
  ui->Release();
}

}  // namespace
}  // namespace kvl::test
