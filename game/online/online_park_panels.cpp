/*
 * Runs two panels built on the lobby window: a search for parks by owner name, and the list of
 * parks in the selected city. Each asks the online system for records, passing a callback, and
 * turns the answer into rows of a list control. A row carries an integer key, which PortParkRows
 * maps back to the park when the row is chosen, so that the details panel can open on top. The
 * maps hold plain pointers to the records, and are cleared when a list is refilled and when its
 * panel is destroyed.
 */
#include "game/online/online_park_panels.h"

#include <cstdio>
#include <vector>

#include "base/log.h"
#include "game/game_text.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/lobby/lobby.h"
#include "game/lobby/lobby_advisor.h"
#include "game/lobby/lobby_globe.h"
#include "game/lobby/lobby_screens.h"
#include "game/online/online_system.h"
#include "game/panels/panel_lists.h"
#include "game/panels/ui_text.h"
#include "game/save/master_save.h"
#include "game/shell/game_object.h"
#include "studio/XnITable.h"
#include "studio/XnVTag.h"

InterfaceWindow* gOnlineParkFindPanel = nullptr;
InterfaceWindow* gOnlineParkListPanel = nullptr;
// The search reads the owner name from this buffer, which the edit box is given as its text area.
// It holds 15 characters and a terminator.
char16_t gFindPanelPlayerName[16] = {};
PortParkRows gOnlineParkFindRows;
PortParkRows gOnlineParkListRows;

namespace {

enum : int32_t {
  kMsgClose = 4,
  kMsgDestroyed = 20,
  kMsgKbCaptured = 31,
  kMsgCommand = 256,
  kMsgRowChosen = 1024,
  kMsgReturn = 2050,
  kMsgKeyUp = 65547,
  kKeyEscape = 27,
  kListFont = 7,
  kHeadingFont = 8,
  // Row data that marks the searching row. It differs from 0, used for the row saying there are no
  // parks, and from park keys, which start at 1.
  kRowSearchingData = -1,
};

// The close functions run when the player leaves by the exit button or Escape. Closing through the
// Remove functions does not call them.
void (*gFindClose)() = nullptr;
void (*gListClose)() = nullptr;
// Zero means not worked out yet. RowFormat fills the height in for the first row and later rows
// reuse it, also after the panel is opened again.
int16_t gFindRowHeight = 0;
int16_t gListRowHeight = 0;

CLBScreenComponentAdvisor* Advisor() { return gLobbyScreens ? gLobbyScreens->mAdvisor : nullptr; }
void ClearAdvisor() {
  if (CLBScreenComponentAdvisor* advisor = Advisor()) advisor->ClearAll();
}

InterfaceWindow* LobbyWindow() { return gLobby ? gLobby->mWindow : nullptr; }

const std::vector<int16_t>& FindScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kParkFindPanelId, {108, 30, 1940, 1007}).FrameHash(0x4b1c0a31);
    s.Create(2, 0x1, -2, {1808, 820, 1891, 903}).Help(2).Help2(-1).Frame("b_exit").End();
    s.Create(2, 0x11, kParkFindSearchId, {1179, 810, 1332, 964}).Help(388).Help2(389).FrameHash(0x2f9e51c4).End();
    s.Create(5, 0x1, kParkFindNameId, {380, 839, 1122, 938}).Help(387).Help2(-1).Frame("!frame")
        .ClientRect({412, 865, 1090, 909}).End();
    s.Create(7, 0x91, kParkFindListId, {196, 164, 1735, 800}).Help(390).Help2(-1).FrameHash(0x641524bf);
    // Six columns, in the order in which AddParkRow fills its cells with a city: name, theme,
    // city, rank, value 6, value 7.
    s.Columns({{230, 555}, {568, 873}, {885, 1166}, {1179, 1369}, {1384, 1497}, {1517, 1623}})
        .ListRect({232, 308, 1632, 779}).ClientRect({232, 308, 1632, 779});
    s.ListScrollBar({1650, 246, 1709, 697}).Help(-1).Help2(-1).Client("!slider").ClientRect({1650, 246, 1709, 697});
    s.ScrollUp({1650, 181, 1710, 241}).Help(-1).Help2(-1).FrameHash(0x1bf11a8a).End();
    s.ScrollDown({1650, 700, 1710, 760}).Help(-1).Help2(-1).FrameHash(0x17d4fb0f).End();
    s.Thumb({1642, 313, 1709, 380}).Help(-1).Help2(-1).FrameHash(0x86cb3e31).End();
    s.End();  // the scroll bar
    const UIScriptWords::Rect headings[] = {{225, 180, 560, 286},  {565, 180, 876, 286},   {881, 180, 1170, 286},
                                            {1175, 180, 1372, 286}, {1377, 180, 1504, 286}, {1509, 180, 1631, 286}};
    // The help rows run from 381 to 386 and must agree with the first help row that
    // CreateOnlineParkFindPanel gives to Headings.
    for (int16_t c = 0; c < 6; ++c) s.Header(c, headings[c]).Help(381 + c).Help2(-1).End();
    s.End();  // the list
    s.Window(1, 0x1, kParkFindTitleId, {758, 74, 1230, 154}).End();
    s.End();
    s.End();  // the script
    return s.words;
  }();
  return words;
}

const std::vector<int16_t>& ListScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kParkListPanelId, {248, 30, 1800, 1007}).FrameHash(0xf76e431a);
    s.Create(7, 0x91, kParkListListId, {349, 192, 1584, 828}).Help(380).Help2(-1).FrameHash(0x641524bf);
    // One column fewer than the search list. The city is left out because the parks shown were
    // requested for a single city.
    s.Columns({{383, 696}, {713, 1011}, {1025, 1217}, {1229, 1350}, {1364, 1479}})
        .ListRect({370, 330, 1483, 805}).ClientRect({370, 330, 1483, 805});
    s.ListScrollBar({1508, 274, 1567, 725}).Help(-1).Help2(-1).Client("!slider").ClientRect({1508, 274, 1567, 725});
    s.ScrollUp({1507, 209, 1567, 269}).Help(-1).Help2(-1).FrameHash(0x1bf11a8a).End();
    s.ScrollDown({1507, 728, 1567, 788}).Help(-1).Help2(-1).FrameHash(0x17d4fb0f).End();
    s.Thumb({1500, 341, 1567, 408}).Help(-1).Help2(-1).FrameHash(0x86cb3e31).End();
    s.End();  // the scroll bar
    const UIScriptWords::Rect headings[] = {{372, 212, 702, 317},   {707, 212, 1017, 317}, {1022, 212, 1220, 317},
                                            {1225, 212, 1355, 317}, {1360, 212, 1484, 317}};
    // Help rows 375 to 379, the same range that CreateOnlineParkListPanel gives to Headings.
    for (int16_t c = 0; c < 5; ++c) s.Header(c, headings[c]).Help(375 + c).Help2(-1).End();
    s.End();  // the list
    s.Create(2, 0x1, -2, {1671, 820, 1754, 903}).Help(2).Help2(-1).Frame("b_exit").End();
    s.Window(1, 0x1, kParkListTitleId, {767, 67, 1239, 146}).End();
    s.End();
    s.End();  // the script
    return s.words;
  }();
  return words;
}

// Null while the panel is down. An answer that arrives after the player has closed the search
// therefore finds no list and is dropped.
InterfaceListControl2* FindList() { return gOnlineParkFindPanel ? UI_FindList(gOnlineParkFindPanel, kParkFindListId) : nullptr; }
InterfaceListControl2* ParkList() { return gOnlineParkListPanel ? UI_FindList(gOnlineParkListPanel, kParkListListId) : nullptr; }

// Gives empty text when the theme list is absent or does not know the park's theme, so the row is
// still added with a blank cell.
std::u16string ThemeText(const CFSOnlinePark& park) {
  const CFSOnlineSystemThemeList* themes = CFSOnlineSystem::Instance()->mThemeList.get();
  const char* name = themes ? themes->ReturnOnlineThemeName(park.theme) : nullptr;
  std::u16string out;
  if (name) gGame.GetLocalisedThemeName(name, out);
  return out;
}

std::u16string CityText(const CFSOnlinePark& park) {
  const CFSOnlineCity* city = ReturnCityInfo(CFSOnlineSystem::Instance()->mCityList.get(), park.city);
  return city && city->name.m_text ? std::u16string(city->name.m_text) : std::u16string();
}

// One park's row: name, theme, (city), rank, value 6, value 7.
void AddParkRow(InterfaceListControl2* list, PortParkRows& rows, const CFSOnlinePark& park, bool withCity,
                bool redraw) {
  // The cells below hold bare pointers into these strings, so the strings must live until AddItem
  // has returned.
  const std::u16string name = OnlineShownText(park.name.m_text);
  const std::u16string theme = ThemeText(park);
  const std::u16string city = CityText(park);
  LCWord cells[6];
  // Clearing the cells first leaves the sixth at 0 when the city is left out and only five are
  // filled.
  for (LCWord& cell : cells) cell.whole = 0;
  int c = 0;
  cells[c++].text = name.c_str();
  cells[c++].text = theme.c_str();
  // Leaving the city out moves the numbers one column to the left: rank is cell 3 with it and cell
  // 2 without.
  if (withCity) cells[c++].text = city.c_str();
  cells[c++].number = park.rank;
  cells[c++].number = park.value6;
  cells[c++].number = park.value7;
  // The row stores a key instead of the pointer. Redrawing is asked for by the caller, which does
  // so for the last park and not for each row.
  list->AddItem(cells, rows.Key(&park), -1, redraw ? 1 : 0);
}

// Adds a message row to the search list. The data is 0 or kRowSearchingData, never a park key, so
// choosing the row opens nothing.
void AddTextRow(InterfaceListControl2* list, int32_t row, int32_t data) {
  const char16_t* text = UIMain_GetString(static_cast<uint32_t>(row));
  LCWord cells[6];
  for (LCWord& cell : cells) cell.whole = 0;
  cells[0].text = text ? text : u"";
  // The second and third columns of the search list are text columns too, so they get empty
  // strings instead of null pointers. The number cells stay 0.
  cells[1].text = u"";
  cells[2].text = u"";
  list->AddItem(cells, data, -1, 1);
}

void Headings(InterfaceListControl2* list, int columns, int32_t firstText, int32_t firstHelp) {
  // Heading buttons have window ids from 16 up, and texts and help rows follow the column in step.
  // Column 2 of the search list is window 18, text row 302 and help row 383.
  for (int c = 0; c < columns; ++c)
    if (InterfaceWindow* button = list->GetWindow(16 + c)) {
      const char16_t* text = UIMain_GetString(static_cast<uint32_t>(firstText + c));
      MAKECOLUMNBUTTON(button, text ? text : u"", kHeadingFont, 255, 239, 0, firstHelp + c);
    }
}

void SetUpList(InterfaceListControl2* list, LCCreateFunction format, LCPostFunction post, int columns,
               int textColumns) {
  list->SetColumnFormatsAll(format, post);
  // The text columns come first and the rest hold numbers. With 6 and 3, as in the search list,
  // name, theme and city are text, while rank and the two values are numbers.
  for (int c = 0; c < columns; ++c) list->SetColumnType(c, c < textColumns ? LCTYPE_TEXT : LCTYPE_NUMBER);
  list->SetSelectionObject(DrawObjectLibrary::FindDrawObject("hilight"));
}

InterfaceWindow* RowFormat(InterfaceListControl2* list, int16_t* height, int columns) {
  if (*height == 0) *height = UI_ListFontRowHeight(kListFont);
  auto* row = new InterfaceWindow(list, 0x1, 0, 0, 0, 100, *height);
  // The row window itself serves as the first cell, so only the others are created, with ids from
  // 2 up. Six columns give ids 2 to 6, which the post-format functions look up.
  for (int c = 1; c < columns; ++c) row->CreateObject(1, 0x1, 1 + c, 0, 0, 100, *height);
  return row;
}

void Cell(InterfaceWindow* cell, InterfaceTextObjectSprite* object, bool centred) {
  if (!cell) return;
  cell->SetClientDrawObject(object);
  cell->SetFont(GetFontTableEntry(kListFont));
  cell->SetFontColour(255, 255, 255, 255);
  if (centred) cell->SetFontJust(1, 1);
}

InterfaceEditBox* SearchBox() {
  InterfaceWindow* box = gOnlineParkFindPanel ? gOnlineParkFindPanel->GetWindow(kParkFindNameId) : nullptr;
  // The kind is checked first because the cast is unchecked. Null also covers a closed panel and a
  // missing box.
  return box && box->WhatAmI() == 5 ? static_cast<InterfaceEditBox*>(box) : nullptr;
}

InterfaceButton* SearchButton() {
  InterfaceWindow* button = gOnlineParkFindPanel ? gOnlineParkFindPanel->GetWindow(kParkFindSearchId) : nullptr;
  // The cast accepts a null window and gives null for one that is not a button, so callers test
  // just the result.
  return dynamic_cast<InterfaceButton*>(button);
}

}  // namespace

// Each call hands out a new key, even for a park that already has one. Only the pointer is kept,
// so the park must outlive its entry.
int32_t PortParkRows::Key(const CFSOnlinePark* park) {
  // 0 and -1 mean the search list's own rows.
  if (next_ <= 0) next_ = 1;
  const int32_t key = next_++;
  parks_[key] = park;
  return key;
}

// An unknown key gives null, and the panels then open no details.
const CFSOnlinePark* PortParkRows::Park(int32_t key) const {
  const auto it = parks_.find(key);
  return it == parks_.end() ? nullptr : it->second;
}

// Filters a copy, so the received text keeps its wording. Null becomes an empty string, and with
// the filter off the text passes unchanged.
std::u16string OnlineShownText(const char16_t* received) {
  std::u16string text = received ? received : u"";
  if (MasterSave()->IsSwearFilterOn()) MasterSave()->Filter(text, true);
  return text;
}

// ---- Search ----

void CreateOnlineParkFindPanel(void (*close)()) {
  if (gOnlineParkFindPanel || !LobbyWindow()) return;
  const std::vector<int16_t>& words = FindScript();
  InterfaceWindow* panel = LobbyWindow()->Build(words.data(), static_cast<int32_t>(words.size()), OnlineParkFindPanelMsg);
  if (!panel) return;
  // SearchBox and FindList look their windows up through this global, so it has to be set before
  // the panel is filled.
  gOnlineParkFindPanel = panel;
  gFindClose = close;
  gOnlineParkFindRows.Clear();
  if (InterfaceEditBox* box = SearchBox()) {
    box->SetClientDrawObject(new InterfaceCursorPosTextObjectSprite);
    box->SetFont(GetFontTableEntry(6));
    // The limit of 15 leaves the last of the 16 elements for the terminator. The area is set
    // before SetText, which puts the player's own login name in as the first name to search for.
    box->SetStaticTextArea(gFindPanelPlayerName, 15);
    box->SetCursorDrawObject(DrawObjectLibrary::FindDrawObject("hilight"));
    box->SetText(CFSOnlineSystem::Instance()->GetLoginCustomerName());
    box->CaptureKb(0);
  }
  if (InterfaceListControl2* list = FindList()) {
    SetUpList(list, OnlineParkFindLCFormat, OnlineParkFindLCPostFormat, 6, 3);
    Headings(list, 6, 300, 381);
    // The list starts with the row for no parks, since nothing has been searched yet. Its data of
    // 0 makes a click on it do nothing.
    AddTextRow(list, kRowNoParks, 0);
  }
  char16_t title[256] = {};
  if (XnITable* table = gText.mUIText())
    table->FormatString(title, 255, kRowParkFindTitle, static_cast<XnVTag*>(nullptr));
  UIMain_SetTitleText(panel, kParkFindTitleId, title);
  if (CLBScreenComponentAdvisor* advisor = Advisor()) advisor->Add(kAdvisorParkFind, 1);
  kvl::LogRawF("interface: online park search panel up");
}

void RemoveOnlineParkFindPanel() {
  ClearAdvisor();
  if (gOnlineParkFindPanel) UI_SendMessage(gOnlineParkFindPanel, kMsgClose, 0, 0);
}

InterfaceWindow* OnlineParkFindLCFormat(InterfaceListControl2* list) { return RowFormat(list, &gFindRowHeight, 6); }

void OnlineParkFindLCPostFormat(InterfaceListControl2*, InterfaceWindow* row) {
  if (!row) return;
  // The row is its own first cell, so the name is drawn on it directly and, unlike the other
  // cells, is not centred.
  Cell(row, new InterfaceTextObjectSprite, false);
  Cell(row->GetWindow(2), new InterfaceTextObjectSprite, true);
  Cell(row->GetWindow(3), new InterfaceTextObjectSprite, true);
  Cell(row->GetWindow(4), UI_MakeRankTextObject(nullptr), true);
  Cell(row->GetWindow(5), new InterfaceNumberTextObject, true);
  Cell(row->GetWindow(6), new InterfaceNumberTextObject, true);
  // Cells 5 and 6 hold the number objects for value 6 and value 7, and start at 0.
  for (int id : {5, 6})
    if (InterfaceWindow* cell = row->GetWindow(id)) cell->SetValue(0);
}

void FindParksPostGetPlayerParksCallbackFn(int32_t status, const void*, void* records) {
  // A failure leaves the searching row: the list has told the player.
  if (status == 0 && records) FillOnlineParkFindList(*static_cast<std::vector<CFSOnlinePark*>*>(records));
}

// Replaces whatever the list shows, including the searching row. Rows and keys are cleared
// together so that no key is left pointing to a record from an earlier answer.
void FillOnlineParkFindList(const std::vector<CFSOnlinePark*>& parks) {
  InterfaceListControl2* list = FindList();
  if (!list) return;
  list->RemoveAllItems();
  gOnlineParkFindRows.Clear();
  if (parks.empty()) {
    AddTextRow(list, kRowNoParks, 0);
  } else {
    // Null records are skipped, and only the last index asks for a redraw, so a long answer does
    // not redraw the list for each park.
    for (size_t i = 0; i < parks.size(); ++i)
      if (parks[i]) AddParkRow(list, gOnlineParkFindRows, *parks[i], true, i + 1 == parks.size());
  }
  // Releasing the button to state 0 also makes the Return key work again, as the panel's handler
  // starts a search only from that state.
  if (InterfaceButton* button = SearchButton()) button->SetState(0, 1);
}

// Writes the percentage next to the searching text. It changes nothing when the panel is closed or
// the list is empty.
void UpdateParkFindPanelProgress(int32_t percent) {
  InterfaceListControl2* list = FindList();
  if (!list || list->GetCount() == 0) return;
  int32_t data = 0;
  list->GetData(0, &data);
  // Once results or the message for no parks have replaced the searching row, late progress must
  // not overwrite them.
  if (data != kRowSearchingData) return;
  char text[32];
  std::snprintf(text, sizeof text, "%d %%", static_cast<int>(percent));
  const std::u16string wide(text, text + std::char_traits<char>::length(text));
  LCWord cells[6];
  for (LCWord& cell : cells) cell.whole = 0;
  cells[1].text = wide.c_str();
  // The mask has one bit per column. Here 1u << 1 is 2, which selects the second cell alone, so
  // the searching text in the first stays although its new cell is empty.
  list->ChangeItem(0, cells, 1u << 1, 1);
}

int32_t OnlineParkFindPanelMsg(InterfaceWindow* window, int32_t message, int32_t a, int32_t b) {
  switch (message) {
    case kMsgDestroyed:
      if (window == gOnlineParkFindPanel) {
        gOnlineParkFindPanel = nullptr;
        gOnlineParkFindRows.Clear();
        // The panel held the keyboard through its edit box, so the lobby takes it back.
        if (InterfaceWindow* lobby = LobbyWindow()) lobby->CaptureKb(0);
      }
      break;
    case kMsgKbCaptured:
      // When the panel itself is given the keyboard, it passes it on to the edit box so that
      // typing goes there.
      if (InterfaceEditBox* box = SearchBox()) box->CaptureKb(0);
      break;
    case kMsgCommand:
      if (a == kParkFindSearchId) {
        // Only the command with value 1 starts a search. The Return key posts the same value, so
        // both ways meet here.
        if (b != 1) break;
        const std::u16string owner = gFindPanelPlayerName;
        CFSOnlineSystem::Instance()->mOwnerParkList->GetList(owner.c_str(), FindParksPostGetPlayerParksCallbackFn,
                                                              nullptr);
        if (InterfaceListControl2* list = FindList()) {
          list->RemoveAllItems();
          gOnlineParkFindRows.Clear();
          // This data value is what lets UpdateParkFindPanelProgress recognise the row and write
          // the percentage into it.
          AddTextRow(list, kRowSearching, kRowSearchingData);
        }
        break;
      }
      if (a != -2) break;
      [[fallthrough]];
    case kMsgKeyUp:
      // The exit button falls through to here with its id in a, so the key is compared only for a
      // key message.
      if (message == kMsgKeyUp && a != kKeyEscape) break;
      {
        // Read before the close message, so the right function is called even if handling that
        // message changes gFindClose.
        void (*close)() = gFindClose;
        ClearAdvisor();
        UI_SendMessage(window, kMsgClose, 0, 0);
        if (close) close();
        return 0;
      }
    case kMsgRowChosen: {
      InterfaceListControl2* list = FindList();
      // The row index is in b, and -1 means that no row is chosen.
      if (!list || b == -1) break;
      int32_t data = 0;
      list->GetData(b, &data);
      // The list's own rows, for no parks and for searching, have no park behind them.
      if (data == 0 || data == kRowSearchingData) return 0;
      // The search panel becomes the parent of the details. No close function is passed, so
      // leaving the details simply returns to the search.
      if (const CFSOnlinePark* park = gOnlineParkFindRows.Park(data))
        CreateOnlineParkInfoPanel(*park, window, nullptr, GeneralParkDownloadCompleteCallback, nullptr);
      return 0;
    }
    case kMsgReturn: {
      InterfaceButton* button = SearchButton();
      // State 0 means that no search is under way. Setting it to 1 below makes further Return
      // presses do nothing until FillOnlineParkFindList releases the button.
      if (button && button->GetState() == 0) {
        // Posted rather than sent, so the search starts after this handler has finished, along the
        // same path as a click on the button.
        UI_PostMessage(window, kMsgCommand, kParkFindSearchId, 1);
        button->SetState(1, 1);
        // With the whole name selected, the next typed character replaces it.
        if (InterfaceEditBox* box = SearchBox()) box->SelectAll();
      }
      break;
    }
    default: break;
  }
  return window->CallDefaultWindowHandler(message, a, b);
}

// ---- The park list ----

void CreateOnlineParkListPanel(void (*close)()) {
  if (gOnlineParkListPanel || !LobbyWindow()) return;
  const std::vector<int16_t>& words = ListScript();
  InterfaceWindow* panel = LobbyWindow()->Build(words.data(), static_cast<int32_t>(words.size()), OnlineParkListPanelMsg);
  if (!panel) return;
  gOnlineParkListPanel = panel;
  gListClose = close;
  gOnlineParkListRows.Clear();
  if (InterfaceListControl2* list = ParkList()) {
    // Five columns, of which name and theme are text; rank and the two values are numbers.
    SetUpList(list, OnlineParkListLCFormat, OnlineParkListLCPostFormat, 5, 2);
    Headings(list, 5, 294, 375);
  }
  // The request comes after the panel and its list are in place, because the callback finds the
  // list through the global and may run before GetList returns.
  CFSOnlineSystem::Instance()->mCityParkList->GetList(gOnlineParkSelection.id, OnlineParkListPostGetAllParksInCityCallbackFn,
                                                      nullptr);
  // The request may have failed at once and closed the panel.
  if (!gOnlineParkListPanel) return;
  char16_t title[256] = {};
  if (XnITable* table = gText.mUIText()) {
    // The selected city's name goes into the title as tag 15.
    XnUniStringVTag city(15, gOnlineParkSelection.nameText);
    table->FormatString(title, 255, kRowParkListTitle, static_cast<XnVTag*>(&city), static_cast<XnVTag*>(nullptr));
  }
  UIMain_SetTitleText(panel, kParkListTitleId, title);
  panel->CaptureKb(0);
  if (CLBScreenComponentAdvisor* advisor = Advisor()) advisor->Add(kAdvisorParkList, 1);
  kvl::LogRawF("interface: online park list panel up");
}

void RemoveOnlineParkListPanel() {
  // Stops the online system's processing before the window goes, and does so even when no panel is
  // up.
  CFSOnlineSystem::Instance()->StopProcessing();
  ClearAdvisor();
  if (gOnlineParkListPanel) UI_SendMessage(gOnlineParkListPanel, kMsgClose, 0, 0);
}

InterfaceWindow* OnlineParkListLCFormat(InterfaceListControl2* list) { return RowFormat(list, &gListRowHeight, 5); }

// Without a city column the rank is cell 3 here, and the number objects sit in cells 4 and 5. The
// theme is left uncentred, unlike in the search list.
void OnlineParkListLCPostFormat(InterfaceListControl2*, InterfaceWindow* row) {
  if (!row) return;
  Cell(row, new InterfaceTextObjectSprite, false);
  Cell(row->GetWindow(2), new InterfaceTextObjectSprite, false);
  Cell(row->GetWindow(3), UI_MakeRankTextObject(nullptr), true);
  Cell(row->GetWindow(4), new InterfaceNumberTextObject, true);
  Cell(row->GetWindow(5), new InterfaceNumberTextObject, true);
  for (int id : {4, 5})
    if (InterfaceWindow* cell = row->GetWindow(id)) cell->SetValue(0);
}

// Status 0 with records fills the list. Anything else stops the processing and closes the panel,
// and this can happen while CreateOnlineParkListPanel is still running, which is why that function
// checks the global after its request.
void OnlineParkListPostGetAllParksInCityCallbackFn(int32_t status, const void*, void* records) {
  if (status == 0 && records) {
    FillParkList(*static_cast<std::vector<CFSOnlinePark*>*>(records));
    return;
  }
  CFSOnlineSystem::Instance()->StopProcessing();
  ClearAdvisor();
  // Closed without its close function.
  gListClose = nullptr;
  if (gOnlineParkListPanel) UI_SendMessage(gOnlineParkListPanel, kMsgClose, 0, 0);
}

// An empty answer leaves the list without rows; there is no message row as in the search. The
// final UpdateDisplay refreshes the list in that case too.
void FillParkList(const std::vector<CFSOnlinePark*>& parks) {
  InterfaceListControl2* list = ParkList();
  if (!list) return;
  list->RemoveAllItems();
  gOnlineParkListRows.Clear();
  for (size_t i = 0; i < parks.size(); ++i)
    if (parks[i]) AddParkRow(list, gOnlineParkListRows, *parks[i], false, i + 1 == parks.size());
  list->UpdateDisplay();
}

int32_t OnlineParkListPanelMsg(InterfaceWindow* window, int32_t message, int32_t a, int32_t b) {
  switch (message) {
    case kMsgDestroyed:
      if (window == gOnlineParkListPanel) {
        gOnlineParkListPanel = nullptr;
        gOnlineParkListRows.Clear();
        if (InterfaceWindow* lobby = LobbyWindow()) lobby->CaptureKb(0);
      }
      break;
    case kMsgCommand:
    case kMsgKeyUp:
      // The exit button and Escape leave in the same way. Other commands and keys go on to the
      // default handler.
      if ((message == kMsgCommand && a == -2) || (message == kMsgKeyUp && a == kKeyEscape)) {
        void (*close)() = gListClose;
        // The request is stopped before the panel closes, so a player who leaves early does not
        // keep it running.
        CFSOnlineSystem::Instance()->StopProcessing();
        ClearAdvisor();
        UI_SendMessage(window, kMsgClose, 0, 0);
        if (close) close();
        return 0;
      }
      break;
    case kMsgRowChosen: {
      InterfaceListControl2* list = ParkList();
      if (!list || b == -1) break;
      // Zero is not a park key, so if no data is read, the lookup below finds nothing and no
      // details open.
      int32_t data = 0;
      list->GetData(b, &data);
      if (const CFSOnlinePark* park = gOnlineParkListRows.Park(data))
        CreateOnlineParkInfoPanel(*park, window, nullptr, GeneralParkDownloadCompleteCallback, nullptr);
      return 0;
    }
    default: break;
  }
  return window->CallDefaultWindowHandler(message, a, b);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kOnlineParkLayoutNote{"online parks", [] {
  // Both scripts are given here. Calling the two functions builds their words if neither panel has
  // been opened yet.
  return std::vector<std::vector<int16_t>>{
      FindScript(),
      ListScript()};
}};
