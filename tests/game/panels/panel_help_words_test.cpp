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
#include "game/interface/InterfaceWindow.h"
#include "game/panels/load_save_panels.h"
#include "game/panels/options_panel.h"
#include "game/panels/ui_main.h"
#include "studio/XnITable.h"
#include "tests/game/panels/park_screen_fixture.h"

namespace kvl::test {
namespace {

XnITable* HelpTable() {
  for (int i = 0; i < kTextTables; ++i)
    if (kTextTableSlots[i].id == 1007) return gText.mTables[i];
  return nullptr;
}

// The help rows of the window and every window under it, each with the first window that names it.
void HelpRowsOf(InterfaceWindow* window, const char* panel, std::map<int32_t, std::string>& rows) {
  for (; window; window = window->GetNext()) {
    for (const int32_t row : {window->mHelpId, window->mHelpId2})
      if (row >= 0) rows.try_emplace(row, std::string(panel) + ", window " + std::to_string(window->mId));
    HelpRowsOf(window->GetChild(), panel, rows);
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
                {"load", [] { return CreateLoadPanel(0), 1; }}};
  std::map<int32_t, std::string> rows;
  for (const auto& panel : panels) {
    if (panel.open) panel.open();
    UI_DispatchMessages(4096);
    HelpRowsOf(gUIRootWindow, panel.name, rows);
    UIMain_CheckPanel();
    UI_DispatchMessages(4096);
  }
  XnITable* help = HelpTable();
  ASSERT_NE(help, nullptr);
  EXPECT_GT(rows.size(), 100u);
  for (const auto& [row, where] : rows) {
    char16_t text[512] = {};
    help->FormatString(text, 512, static_cast<uint32_t>(row), static_cast<XnVTag*>(nullptr));
    const std::string words(text, text + std::char_traits<char16_t>::length(text));
    unsigned table = 0, number = 0;
    char tail = 0;
    EXPECT_FALSE(words.empty() || std::sscanf(words.c_str(), "T%u R%u%c", &table, &number, &tail) == 2)
        << "help row " << row << " (" << where << ") reads \"" << words << "\"";
  }
}

}  // namespace
}  // namespace kvl::test
