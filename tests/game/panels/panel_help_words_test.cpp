// Every help row that a window of the park screen's panels names reads as words in the kit's help
// table: each panel a key opens is built over the kit's park, and every window in the interface's
// tree then (shown or hidden, up or pressed) is asked for its rows. Where the pointer cannot reach
// a window in a scripted run, this still reads its help.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "game/game_text.h"
#include "game/input/key_actions.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/panels/coaster_panel.h"
#include "game/panels/load_save_panels.h"
#include "game/panels/options_panel.h"
#include "game/panels/ui_main.h"
#include "game/panels/year_end_panel.h"
#include "game/people/thoughts.h"
#include "game/postcards/postcard_address_book.h"
#include "game/postcards/postcard_panel.h"
#include "game/world/tag_system.h"
#include "studio/XnITable.h"
#include "studio/XnVTag.h"
#include "tests/game/panels/park_screen_fixture.h"
#include "tests/game/panels/status_panel_fixture.h"

namespace kvl::test {
namespace {

// The help rows of the window and every window under it, each with the first window that names it.
void HelpRowsOf(InterfaceWindow* window, const char* panel, std::map<int32_t, std::string>& rows) {
  for (; window; window = window->GetNext()) {
    for (const int32_t row : {window->mHelpId, window->mHelpId2})
      if (row >= 0) rows.try_emplace(row, std::string(panel) + ", window " + std::to_string(window->mId));
    HelpRowsOf(window->GetChild(), panel, rows);
  }
}

XnITable* TableOf(uint32_t id) {
  for (int i = 0; i < kTextTables; ++i)
    if (kTextTableSlots[i].id == id) return gText.mTables[i];
  return nullptr;
}

// Each row reads as words in the table: no empty row, no fill-in "T<table> R<row>".
void ExpectWords(uint32_t table, const std::map<int32_t, std::string>& rows) {
  XnITable* words = TableOf(table);
  ASSERT_NE(words, nullptr) << table;
  for (const auto& [row, where] : rows) {
    char16_t text[512] = {};
    // Values for the variables the rows take: a number or a name (1 to 7), an amount, so many of
    // so many.
    XnIntegerVTag v1(1, 3), v2(2, 30), v3(3, 500), v4(4, 2), v5(5, 12), v13(13, 4), v25(25, 1), v26(26, 2);
    XnUniStringVTag v6(6, u"Ride"), v7(7, u"Shop");
    words->FormatString(text, 512, static_cast<uint32_t>(row), static_cast<XnVTag*>(&v1), static_cast<XnVTag*>(&v2),
                        static_cast<XnVTag*>(&v3), static_cast<XnVTag*>(&v4), static_cast<XnVTag*>(&v5),
                        static_cast<XnVTag*>(&v6), static_cast<XnVTag*>(&v7), static_cast<XnVTag*>(&v13),
                        static_cast<XnVTag*>(&v25), static_cast<XnVTag*>(&v26), static_cast<XnVTag*>(nullptr));
    const std::string read(text, text + std::char_traits<char16_t>::length(text));
    unsigned t = 0, number = 0;
    char tail = 0;
    EXPECT_FALSE(read.empty() || std::sscanf(read.c_str(), "T%u R%u%c", &t, &number, &tail) == 2)
        << "row " << table << "/" << row << " (" << where << ") reads \"" << read << "\"";
  }
}

TEST_F(ParkScreen, EveryHelpRowThePanelsAKeyOpensNameReadsAsWords) {
  const struct {
    const char* name;
    int32_t (*open)();
  } panels[] = {{"main panel", nullptr},           {"ride list", Screen_BuyObject},   {"hire", Screen_BuyStaff},
                {"park status", Screen_ParkStatus}, {"attractions", Screen_AllItems},  {"staff", Screen_AllStaff},
                {"visitors", Screen_AllPeeps},      {"finance", Screen_Finance},      {"loans", Screen_Loans},
                {"staff costs", Screen_StaffCosts}, {"entry price", Screen_EntryPrice}, {"park map", Screen_Map},
                {"staff locator", Screen_StaffLoc}, {"visitor locator", Screen_PeepLoc},
                // The main menu (Escape) and the panels its items open.
                {"main menu", mainmenu},
                {"options", [] { return CreateOptionsPanel(), 1; }},
                {"save", [] { return CreateSavePanel(0), 1; }},
                {"load", [] { return CreateLoadPanel(0), 1; }},
                // The camera button's postcard and its address book.
                {"postcard", [] { return CreatePostcardPanel(), 1; }},
                {"address book", [] { return CreateAddressBook(), 1; }}};
  std::map<int32_t, std::string> rows;
  for (const auto& panel : panels) {
    if (panel.open) panel.open();
    UI_DispatchMessages(4096);
    HelpRowsOf(gUIRootWindow, panel.name, rows);
    UIMain_CheckPanel();
    UI_DispatchMessages(4096);
  }
  EXPECT_GT(rows.size(), 100u);
  ExpectWords(1007, rows);
}

// The tag system's notes that the game posts: the challenges' (offered, under way, won, lost) and
// the postcards'. The general tags are told only by the advisor, whose lines name none.
TEST_F(ParkScreen, EveryChallengeAndPostcardNoteReadsAsWords) {
  std::map<int32_t, std::string> rows;
  for (int i = 0; i < CTagTable::kEntries; ++i) {
    const TagTableElement& e = CTagTable::Entry(i);
    if (e.category == 4 || e.category == 5) rows.try_emplace(e.textRow, "tag " + std::to_string(e.id));
  }
  EXPECT_EQ(rows.size(), 33u * 4 + 3);
  ExpectWords(1002, rows);
}

// A window that keeps the text it is given.
class TextKeeper : public InterfaceWindow {
 public:
  TextKeeper() : InterfaceWindow(nullptr, UIATTR_SHOWN, 0, 0, 0, 100, 100) {}
  int32_t SetText(const char16_t* text) override {
    kept = text ? text : u"";
    return 1;
  }
  std::u16string kept;
};

// The rows the game looks up by numbers of its own rather than by a panel's window: every state an
// attraction's state line can show (the game's own table of them, through the function the panels
// and lists call), every thought a visitor can have, and the shops' four special ingredients.
TEST_F(ParkScreen, EveryStateThoughtAndIngredientTheGameNamesReadsAsWords) {
  TextKeeper line;
  for (int32_t state = 0; state < 27; ++state) {
    if (state == 4 || state == 10 || state == 16) continue;  // states the game never gives an attraction
    line.kept.clear();
    UIMain_SetObjectStateText(&line, state);
    const std::string read(line.kept.begin(), line.kept.end());
    unsigned t = 0, number = 0;
    char tail = 0;
    EXPECT_FALSE(read.empty() || std::sscanf(read.c_str(), "T%u R%u%c", &t, &number, &tail) == 2)
        << "state " << state << " reads \"" << read << "\"";
  }
  std::map<int32_t, std::string> thoughts, ingredients;
  for (int32_t thought = 0; thought < CThoughts::kThoughts; ++thought)
    thoughts.try_emplace(thought, "thought " + std::to_string(thought));
  ExpectWords(1003, thoughts);
  for (int32_t kind = 1; kind <= 4; ++kind) ingredients.try_emplace(kind - 1, "ingredient " + std::to_string(kind));
  ExpectWords(1001, ingredients);
}

// The rows of the interface's table that the panels' labels and titles are given, with the panel.
std::map<int32_t, std::string> gLabelRows;
const char* gLabelPanel = "";
int32_t NotingRowFormatter(char16_t* out, uint32_t capacity, uint32_t row, int32_t variable, int32_t value) {
  gLabelRows.try_emplace(static_cast<int32_t>(row), gLabelPanel);
  return UI_FormatRowFromTable(out, capacity, row, variable, value);
}

// The panels an attraction's click opens (a shop with and without an ingredient, a sideshow with and
// without a prize, a toilet, a staff room, a feature, an upgrade), the year-end panel and the coaster editor's
// tools: every help row their windows name and every label row they are given reads as words.
TEST_F(StatusPanels, EveryRowTheAttractionsYearEndAndCoasterPanelsNameReadsAsWords) {
  gUIRowFormatter = NotingRowFormatter;
  gLabelRows.clear();
  std::map<int32_t, std::string> help;
  const struct {
    const char* name;
    ObjectId type;
  } attractions[] = {{"shop", kShopType},       {"plain shop", kPlainShopType}, {"sideshow", kPrizeType},
                     {"no-prize sideshow", kNoPrizeType}, {"toilet", kToiletType}, {"staff room", kStaffRoomType},
                     {"feature", kFeatureType}, {"upgrade", kUpgradeType}};
  for (const auto& a : attractions) {
    gLabelPanel = a.name;
    UIMain_GotoStatusPanelForThing(Place(a.type));
    Refresh();
    HelpRowsOf(gUIRootWindow, a.name, help);
    UIMain_CheckPanel();
    UI_DispatchMessages(4096);
  }
  gLabelPanel = "year end";
  CreateYearEndPanel();
  UI_DispatchMessages(4096);
  HelpRowsOf(gUIRootWindow, "year end", help);
  RemoveYearEndPanel();
  UI_DispatchMessages(4096);
  // The coaster editor's tools; its special button names the loop or, on a water ride, the trough.
  ASSERT_NE(gCoasterPanel, nullptr);
  HelpRowsOf(gCoasterPanel, "coaster editor", help);
  help.try_emplace(306, "coaster editor, special button");
  help.try_emplace(308, "coaster editor, special button on water");
  gUIRowFormatter = NamingRowFormatter;
  // The customers of all who came by, which the shops' and sideshows' panels format themselves.
  gLabelRows.try_emplace(460, "customers of all who came by");
  EXPECT_GT(gLabelRows.size(), 20u);
  ExpectWords(1007, help);
  ExpectWords(1006, gLabelRows);
}

}  // namespace
}  // namespace kvl::test
