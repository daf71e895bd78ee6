/*
 * Builds the chat panel of an online visit from layout scripts, fills its contact and message
 * lists, and turns clicks and keys into calls on OnlineControl(). CreateOnlinePanel has to run
 * first: it builds the window tree and attaches the handlers, and the other functions find their
 * windows by id and do nothing when one is absent. One contacts list serves both the players view
 * and the buddies view, and gOnlineContactsBusy decides which updates reach it. A clicked contact
 * row travels through OnlinePanelSubPanelMsg and ContactMenu, which opens one of two menus, and
 * ButtonsMenuMsg then runs the chosen command. The panel and gOnlineWindow take turns on the
 * screen, and the functions that swap them also move the keyboard, except around a postcard.
 */
#include "game/visits/chat_panel.h"

#include <cstring>

#include "game/input/key_tables.h"
#include "game/input/mouse.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceListControl2.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/interface/UI_Units.h"
#include "game/panels/help_window.h"
#include "game/panels/main_menus.h"
#include "game/panels/ui_main.h"
#include "game/postcards/postcard_panel.h"
#include "game/shell/korvoland.h"
#include "game/visits/online_control.h"

InterfaceWindow* gOnlinePanel = nullptr;
InterfaceWindow* gOnlineWindow = nullptr;
uint8_t gOnlinePanelShown = 0;
// While nonzero, ToggleOnlinePanel and ChatGoFullScreen return at once. LockChatPanelOff sets it
// and the next CreateOnlinePanel clears it.
uint8_t gOnlineBlockToggle = 0;
// Which view the contacts list holds: 0 for the players, 1 for the buddies. Set it before
// refilling the list, since the add, remove and update functions test it.
int32_t gOnlineContactsBusy = 0;
// The edit line writes straight into this buffer and the Return key sends from it. The array has
// one unit more than the length given to SetStaticTextArea.
char16_t gOnlineEditText[kOnlineEditUnits + 1] = {};
// The underlay of the menu for contacts that are buddies. The next pointer is the same for all
// other contacts.
InterfaceWindow* gOnlineWindowE90 = nullptr;
InterfaceWindow* gOnlineWindowE8c = nullptr;
// The underlay of the menu that is open now, or null. It is a second pointer to one of the two
// menu underlays, so it must be cleared whenever that window goes away.
InterfaceWindow* gOnlineWord88 = nullptr;
InterfaceWindow* gOnlineWord80 = nullptr;
InterfaceWindow* gOnlineSavedWindow84 = nullptr;
// Chat lines are wrapped by the widths of gOnlineEditFontIndex but drawn in gContactsFontIndex, so
// change the two together. gContactsMaxRows limits the received lines, not the contacts.
int32_t gContactsFontIndex = 7, gOnlineEditFontIndex = 7, gContactsMaxRows = 20;

namespace {

// Window messages first, then key codes, then the shortcut, mouse mode, cursor and attribute
// values used below. kAttrTwoState is the same value as the decimal 17 in the panel's script.
enum : int32_t {
  kMsgClose = 4,
  kMsgShow = 6,
  kMsgGone = 20,
  kMsgKbGained = 31,
  kMsgKbLost = 32,
  kMsgCommand = 256,
  kMsgChoice = 257,
  kMsgRowClicked = 1026,
  kMsgRowFormat = 1027,
  kMsgClick = 65542,
  kMsgKeyUp = 65547,
  kKeyTab = 9,
  kKeyReturn = 13,
  kKeyF4 = 115,
  kMenuShortcut = 0,
  kTargetMode = 9,
  kTargetCursor = 19,
  kAttrTwoState = 0x11,
};

// The order is fixed by ContactColour: not a buddy, buddy offline, buddy online, buddy in the
// park.
constexpr ChatColour kContactColours[4] = {{255, 255, 255}, {254, 48, 48}, {81, 137, 239}, {0, 226, 6}};
constexpr ChatColour kMessageColours[8] = {{0, 226, 6},   {255, 255, 255}, {81, 137, 239}, {254, 48, 48},
                                           {255, 255, 255}, {81, 137, 239}, {254, 48, 48},  {240, 255, 0}};

// Each menu keeps the name its buttons act on.
char16_t gBuddyMenuName[256] = {};
char16_t gOtherMenuName[256] = {};

// Built on the first call and kept, so the returned reference stays valid. Each Window stays open
// until its End, and that nesting is the tree OnlineChild walks: moving an End moves a control to
// another parent and its lookup then returns null.
const std::vector<int16_t>& OnlinePanelScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kOnlinePanelRootId, {0, 0, 2048, 1536});
    s.Window(1, 0x1, kOnlinePanelBodyId, {0, 0, 2048, 1536}).Frame("!chatpanel");
    s.HitPoly({{61, 30}, {61, 1493}, {2002, 1493}, {1998, 1147}, {543, 1147}, {543, 39}});
    // The contacts with the view switch and the three buttons.
    s.Window(7, 145, kOnlineContactsId, {61, 30, 539, 1333});
    s.Columns({{53, 423}}).ListRect({53, 162, 423, 1300}).ClientRect({53, 162, 423, 1300});
    s.ListScrollBar({457, 213, 516, 1270}).Help(-1).Help2(-1).Client("!slider");
    s.ScrollUp({456, 145, 516, 206}).Help(-1).Help2(-1).End();
    s.Thumb({448, 294, 516, 361}).Help(-1).Help2(-1).End();
    s.ScrollDown({456, 1271, 516, 1332}).Help(-1).Help2(-1).End();
    s.End();  // the scroll bar
    s.Window(8, 17, kOnlineViewSwitchId, {129, 28, 347, 130});
    s.Window(2, 17, kOnlinePlayersButtonId, {129, 28, 232, 130}).Frame("b_players").End();
    s.Window(2, 17, kOnlineBuddiesButtonId, {244, 28, 347, 130}).Frame("b_buddies").End();
    s.End();  // the view switch
    // Attribute 17 makes a button that stays down, and ContactListHandler reads the new state from
    // the command. Vote and postcard use 1, as they only fire once per press.
    s.Window(2, 17, kOnlineEarmuffsId, {346, 1357, 500, 1511}).Frame("b_earmuffs").End();
    s.Window(2, 1, kOnlineVoteId, {187, 1357, 341, 1511}).Frame("b_vote").End();
    s.Window(2, 1, kOnlinePostcardId, {29, 1357, 183, 1511}).Frame("b_postcard").End();
    s.End();  // the contacts
    // The received lines, holding the edit line.
    s.Window(7, 1, kOnlineMessagesId, {543, 1150, 2005, 1426});
    s.Columns({{562, 1884}}).ListRect({562, 1175, 1884, 1390}).ClientRect({562, 1175, 1884, 1390});
    s.ListScrollBar({1928, 1176, 1987, 1412}).Help(-1).Help2(-1).Client("!slider");
    s.Thumb({1920, 1201, 1987, 1268}).Help(-1).Help2(-1).End();
    s.End();  // the scroll bar
    // Stays inside the received lines because KeyboardChild and OnlineChild search for the edit
    // line there.
    s.Window(5, 1, kOnlineEditId, {561, 1441, 1979, 1486}).ClientRect({561, 1441, 1979, 1486}).End();
    s.End();  // the received lines
    s.End();  // the body
    s.End();  // the root
    s.End();  // the script
    return s.words;
  }();
  return words;
}

struct MenuButton {
  int32_t id;
  UIScriptWords::Rect rect;
  int32_t help, help2;
  uint32_t attributes;
};

// The underlay covers the whole screen so that a click beside the menu reaches ButtonsUnderlayMsg
// and can close it. The panel starts at 0, 0 because ContactMenu moves it to the mouse on each
// opening.
std::vector<int16_t> MenuScript(int32_t underlay, int32_t panel, int16_t width, const std::vector<MenuButton>& buttons) {
  UIScriptWords s;
  s.Window(1, 0x1, underlay, {0, 0, 2048, 1536});
  s.Window(1, 0x1, panel, {0, 0, width, 192}).Frame("!frame");
  // Only the two-state ignore buttons carry a second help number; the others pass -1.
  for (const MenuButton& b : buttons) s.Create(2, b.attributes, b.id, b.rect).Help(b.help).Help2(b.help2).End();
  s.End();  // the menu panel
  s.End();  // the underlay
  s.End();  // the script
  return s.words;
}

const std::vector<int16_t>& BuddyMenuScript() {
  static const std::vector<int16_t> words = MenuScript(kBuddyMenuUnderlayId, kBuddyMenuPanelId, 1170,
                                                       {{kBuddyMenuIgnoreId, {29, 22, 183, 176}, 410, 411, kAttrTwoState},
                                                        {kBuddyMenuGotoId, {199, 22, 353, 176}, 417, -1, 1},
                                                        {kBuddyMenuLocateId, {369, 22, 522, 176}, 416, -1, 1},
                                                        {kBuddyMenuPageId, {538, 22, 692, 176}, 415, -1, 1},
                                                        {kBuddyMenuBlackMarkId, {708, 22, 861, 176}, 414, -1, 1},
                                                        {kBuddyMenuRemoveBuddyId, {973, 22, 1127, 176}, 413, -1, 1}});
  return words;
}

const std::vector<int16_t>& OtherMenuScript() {
  static const std::vector<int16_t> words = MenuScript(kOtherMenuUnderlayId, kOtherMenuPanelId, 825,
                                                       {{kOtherMenuIgnoreId, {29, 22, 183, 176}, 410, 411, kAttrTwoState},
                                                        {kOtherMenuGotoId, {199, 22, 353, 176}, 417, -1, 1},
                                                        {kOtherMenuBlackMarkId, {385, 22, 538, 176}, 414, -1, 1},
                                                        {kOtherMenuAddBuddyId, {648, 22, 801, 176}, 412, -1, 1}});
  return words;
}

// Turns the font's pixel height into layout units of 1536 to the screen and adds 4 units. A font
// 16 pixels high on a screen of 768 gives 16 * 1536 / 768 + 4 = 36. Without a font the row is 4
// units high, and an unset screen height counts as 1536, which also avoids a division by zero.
int16_t RowHeight() {
  const InterfaceFontWrapper* font = GetFontTableEntry(gContactsFontIndex);
  const int32_t height = font ? font->GetHeight() : 0;
  const int32_t screen = gUIRealScreenHeight > 0 ? gUIRealScreenHeight : 1536;
  return static_cast<int16_t>(height * 1536 / screen + 4);
}

InterfaceWindow* ContactsLCFormat(InterfaceListControl2* list) {
  InterfaceWindow* row = new InterfaceWindow(list, UIATTR_SHOWN, 0, 0, 0, 100, RowHeight());
  row->SetCallbackFunction(ContactsLCEntryHandler);
  return row;
}

InterfaceWindow* MessagesLCFormat(InterfaceListControl2* list) {
  InterfaceWindow* row = new InterfaceWindow(list, UIATTR_SHOWN, 0, 0, 0, 100, RowHeight());
  row->SetCallbackFunction(MessagesLCEntryHandler);
  return row;
}

// Rows start white; the entry handlers set the real colour when kMsgRowFormat arrives.
void RowPostFormat(InterfaceListControl2*, InterfaceWindow* row) {
  if (!row) return;
  row->SetClientDrawObject(new InterfaceTextObjectSprite);
  row->SetFont(GetFontTableEntry(gContactsFontIndex));
  row->SetFontColour(255, 255, 255, 255);
}

// WhatAmI() gives the type number used in the scripts: 2 is a button, 5 the edit line, 7 a list, 8
// the view switch. The test must come before the cast, since GetWindow returns only the base type.
InterfaceButton* Button(InterfaceWindow* window) {
  return window && window->WhatAmI() == 2 ? static_cast<InterfaceButton*>(window) : nullptr;
}

InterfaceEditBox* EditLine() {
  InterfaceWindow* w = KeyboardChild(gOnlinePanel);
  return w && w->WhatAmI() == 5 ? static_cast<InterfaceEditBox*>(w) : nullptr;
}

bool Shown(const InterfaceWindow* window) { return window && (window->GetAttr() & UIATTR_SHOWN) != 0; }

// The modifier keys sit in bits 16 to 23 of the message's second value: 0x00040000 gives 4. The
// unsigned cast keeps a negative value from being shifted with its sign.
int16_t Modifiers(int32_t second) { return static_cast<int16_t>((static_cast<uint32_t>(second) >> 16) & 0xFF); }

bool TargetMode() { return gMouseMode && gMouseMode->GetMode() == kTargetMode; }

// Row i of a list (0 first) carrying `text`, or -1.
int32_t RowOf(InterfaceListControl2* list, const char16_t* text) {
  return list && text ? list->FindString(text, 1) : -1;
}

// `data` stays with the row: the status for a contact, the style for a chat line. The entry
// handlers pick the colour from it. No search for an equal name is made, so adding a name twice
// asks for two rows.
void AddRow(InterfaceListControl2* list, const char16_t* text, int32_t data) {
  if (!list || !text) return;
  LCWord cell;
  cell.whole = 0;
  cell.text = text;
  list->AddItem(&cell, data, -1, 1);
}

void RemoveRow(InterfaceListControl2* list, const char16_t* name) {
  const int32_t row = RowOf(list, name);
  if (row >= 0) list->RemoveItem(row);
}

// Replaces the row's data in place, so the contact keeps its position in the list. A name that is
// not listed is ignored, not added.
void UpdateRow(InterfaceListControl2* list, const char16_t* name, int32_t status) {
  const int32_t row = RowOf(list, name);
  if (row < 0) return;
  list->SetData(row, status);
  list->UpdateDisplay();
}

// The edit line lets go first, then the panel captures. OnlineEditMsg turns the shortcut key
// tables back on when the edit line reports the loss of the keyboard.
void PanelTakesKeyboard() {
  if (InterfaceEditBox* edit = EditLine()) edit->UnCaptureKb(0);
  if (gOnlinePanel) gOnlinePanel->CaptureKb(0);
}

}  // namespace

// The order of the tests matters. Anyone who is not a buddy is white even when in the park, and a
// buddy with both the park and the online bit gets the park colour.
ChatColour ContactColour(int32_t status) {
  if (!(status & kStatusBuddy)) return kContactColours[0];
  if (status & kStatusInPark) return kContactColours[3];
  if (status & kStatusOnline) return kContactColours[2];
  return kContactColours[1];
}

// The unsigned cast keeps the index within 0 to 7 for any style: 9 gives 1, and -1 becomes
// 4294967295, which gives 7.
ChatColour MessageColour(int32_t style) { return kMessageColours[static_cast<uint32_t>(style) % 8u]; }

// Cuts the text into rows by character, not by word, and each row stays strictly narrower than
// `width`. With a width of 10, characters 4 wide go two to a row, since a third would make 12,
// while characters 5 wide go one to a row, since 5 + 5 already reaches 10. Empty text gives no
// rows.
std::vector<std::u16string> ChatWrapLine(std::u16string_view text, int32_t width,
                                         const std::function<int32_t(char16_t)>& charWidth) {
  std::vector<std::u16string> rows;
  size_t start = 0;
  while (start < text.size()) {
    // A character as wide as the column by itself could never be placed: the rest is dropped.
    if (charWidth(text[start]) >= width) break;
    int32_t used = 0;
    size_t end = start;
    // Takes at least one character, because the test above has shown that the first one fits. The
    // outer loop therefore moves on with every pass and must end.
    while (end < text.size()) {
      const int32_t w = charWidth(text[end]);
      if (used + w >= width) break;
      used += w;
      ++end;
    }
    rows.emplace_back(text.substr(start, end - start));
    start = end;
  }
  return rows;
}

// Follows the nesting of the panel script: the two lists hang on the body, the edit line on the
// received lines, the view buttons on their group. Any other id is looked up among the contacts'
// children, so a new control placed elsewhere needs its own branch.
InterfaceWindow* OnlineChild(int32_t id) {
  InterfaceWindow* body = gOnlinePanel ? gOnlinePanel->GetWindow(kOnlinePanelBodyId) : nullptr;
  if (!body) return nullptr;
  if (id == kOnlineContactsId || id == kOnlineMessagesId) return body->GetWindow(id);
  if (id == kOnlineEditId) {
    InterfaceWindow* lines = body->GetWindow(kOnlineMessagesId);
    return lines ? lines->GetWindow(kOnlineEditId) : nullptr;
  }
  InterfaceWindow* contacts = body->GetWindow(kOnlineContactsId);
  if (!contacts) return nullptr;
  if (id == kOnlinePlayersButtonId || id == kOnlineBuddiesButtonId) {
    InterfaceWindow* group = contacts->GetWindow(kOnlineViewSwitchId);
    return group ? group->GetWindow(id) : nullptr;
  }
  return contacts->GetWindow(id);
}

InterfaceListControl2* OnlineContactsList() {
  InterfaceWindow* w = OnlineChild(kOnlineContactsId);
  return w && w->WhatAmI() == 7 ? static_cast<InterfaceListControl2*>(w) : nullptr;
}

InterfaceListControl2* OnlineMessagesList() {
  InterfaceWindow* w = OnlineChild(kOnlineMessagesId);
  return w && w->WhatAmI() == 7 ? static_cast<InterfaceListControl2*>(w) : nullptr;
}

// Takes the panel as an argument instead of reading gOnlinePanel, and returns null as soon as one
// level of the path is missing.
InterfaceWindow* KeyboardChild(InterfaceWindow* panel) {
  InterfaceWindow* body = panel ? panel->GetWindow(kOnlinePanelBodyId) : nullptr;
  InterfaceWindow* lines = body ? body->GetWindow(kOnlineMessagesId) : nullptr;
  return lines ? lines->GetWindow(kOnlineEditId) : nullptr;
}

// Does nothing when a panel already exists or there is no root window, so a repeated call neither
// builds a second tree nor resets the state of the visit.
void CreateOnlinePanel() {
  if (gOnlinePanel || !gUIRootWindow) return;
  gOnlineContactsBusy = 0;
  // A refusal blocked the panel for that visit only; a new visit starts with nothing to bring back.
  gOnlineBlockToggle = 0;
  gOnlineSavedWindow84 = nullptr;
  const std::vector<int16_t>& script = OnlinePanelScript();
  gOnlinePanel = gUIRootWindow->Build(script.data(), static_cast<int32_t>(script.size()), OnlinePanelMsg);
  if (gOnlinePanel) {
    if (InterfaceWindow* body = gOnlinePanel->GetWindow(kOnlinePanelBodyId))
      body->SetCallbackFunction(OnlinePanelSubPanelMsg);
    if (InterfaceListControl2* contacts = OnlineContactsList()) {
      contacts->SetColumnFormatsAll(ContactsLCFormat, RowPostFormat);
      contacts->SetColumnType(0, LCTYPE_TEXT);
      contacts->SetSelectionObject(DrawObjectLibrary::FindDrawObject("hilight"));
      contacts->SetCallbackFunction(ContactListHandler);
      // Matches gOnlineContactsBusy, set to 0 above: the pressed button and the view the list
      // accepts must agree from the start.
      if (InterfaceWindow* group = contacts->GetWindow(kOnlineViewSwitchId); group && group->WhatAmI() == 8)
        static_cast<InterfaceCheckButtons*>(group)->SetCurrent(kOnlinePlayersButtonId);
    }
    if (InterfaceListControl2* lines = OnlineMessagesList()) {
      lines->SetColumnFormatsAll(MessagesLCFormat, RowPostFormat);
      lines->SetColumnType(0, LCTYPE_TEXT);
    }
    if (InterfaceEditBox* edit = EditLine()) {
      edit->SetCallbackFunction(OnlineEditMsg);
      edit->SetClientDrawObject(new InterfaceCursorPosTextObjectSprite);
      edit->SetFont(GetFontTableEntry(gOnlineEditFontIndex));
      edit->SetFontColour(255, 255, 255, 255);
      // From here on the typed text lives in gOnlineEditText, which is where OnlineEditMsg reads
      // it on Return.
      edit->SetStaticTextArea(gOnlineEditText, kOnlineEditUnits);
      edit->SetCursorDrawObject(DrawObjectLibrary::FindDrawObject("hilight"));
      edit->_SetText(u"", 0);
    }
    gOnlinePanelShown = 1;
    gGameWindowCentreX = static_cast<int32_t>(gScreenCentreX);
    gGameWindowCentreY = static_cast<int32_t>(gScreenCentreY);
    gGameWindowHalfWidth = static_cast<int32_t>(gViewCentreX);
    gGameWindowHalfHeight = static_cast<int32_t>(gViewCentreY);
    UI_HearWholeScreen(gOnlinePanel);
  }
  // Both contact menus wait hidden and out of the window tree until a contact is clicked.
  for (auto [script, menu, panelId] :
       {std::tuple{&BuddyMenuScript(), &gOnlineWindowE90, kBuddyMenuPanelId},
        std::tuple{&OtherMenuScript(), &gOnlineWindowE8c, kOtherMenuPanelId}}) {
    InterfaceWindow* underlay = gUIRootWindow->Build(script->data(), static_cast<int32_t>(script->size()), ButtonsUnderlayMsg);
    *menu = underlay;
    // A menu that could not be built stays null, and ContactMenu then opens nothing for that kind
    // of contact.
    if (!underlay) continue;
    underlay->Show(0);
    // ContactMenu links the underlay under the contacts list when it has no parent, and
    // HideButtonsMenu takes it out again.
    underlay->unlink();
    if (InterfaceWindow* panel = underlay->GetWindow(panelId)) panel->SetCallbackFunction(ButtonsMenuMsg);
    UI_HearWholeScreen(underlay);
  }
  gOnlineWord88 = nullptr;
  // The counterpart of the panel, spanning the whole screen: it is shown while the panel is
  // hidden. It shares OnlinePanelMsg with the panel.
  gOnlineWindow = gUIRootWindow->CreateObject(1, 0, kOnlineWindowId, 0, 0, static_cast<int16_t>(gUIUnitWidth - 1),
                                              static_cast<int16_t>(gUIUnitHeight - 1));
  if (gOnlineWindow) {
    UI_AddFullWindow(gOnlineWindow);
    gOnlineWindow->SetCallbackFunction(OnlinePanelMsg);
  }
  MoveHelpText(-1, 10);
  ResetOnlineParkView();
}

// Only sends the close message; the window pointers are not cleared here.
void RemoveOnlinePanel() {
  if (gOnlinePanel) UI_SendMessage(gOnlinePanel, kMsgClose, 0, 0);
}

// Wraps the text to the column, adds each piece as a row with the same style, trims old rows and
// selects the newest.
void OnlineReceiveString(const char16_t* text, int32_t style) {
  InterfaceListControl2* list = OnlineMessagesList();
  if (!gOnlinePanel || !list || !text) return;
  int16_t left = 0, right = 0;
  list->GetColumnPos(0, &left, &right);
  // The column is in units of 2048 to the screen width, while character widths are in pixels. A
  // column from 562 to 1884 is 1322 units, which on a screen 1024 pixels wide is 661 pixels.
  const int32_t width = (right - left) * gUIRealScreenWidth / 2048;
  const InterfaceFontWrapper* font = GetFontTableEntry(gOnlineEditFontIndex);
  const auto charWidth = [font](char16_t c) { return font ? font->GetCharWidth(c) : 0; };
  for (const std::u16string& row : ChatWrapLine(text, width, charWidth)) AddRow(list, row.c_str(), style);
  // Once the count reaches gContactsMaxRows, the oldest rows go from the top until no more than
  // kChatRowsKept remain.
  if (list->GetCount() >= gContactsMaxRows)
    while (list->GetCount() > kChatRowsKept) list->RemoveItem(0);
  // Rows count from 0, so the last is the count less one. The test keeps an empty list from being
  // given -1.
  if (list->GetCount() > 0) list->SetCurrent(list->GetCount() - 1);
}

// The contact functions act only in the players view and the buddy functions below only in the
// buddies view. Changes for the view not on display are dropped here, and ContactListHandler asks
// for a complete refill when the view is switched.
void OnlineAddContact(const char16_t* name, int32_t status) {
  if (gOnlineContactsBusy == 0) AddRow(OnlineContactsList(), name, status);
}
void OnlineRemoveContact(const char16_t* name) {
  if (gOnlineContactsBusy == 0) RemoveRow(OnlineContactsList(), name);
}
void OnlineUpdateContact(const char16_t* name, int32_t status) {
  if (gOnlineContactsBusy == 0) UpdateRow(OnlineContactsList(), name, status);
}
void OnlineAddBuddy(const char16_t* name, int32_t status) {
  if (gOnlineContactsBusy == 1) AddRow(OnlineContactsList(), name, status);
}
void OnlineRemoveBuddy(const char16_t* name) {
  if (gOnlineContactsBusy == 1) RemoveRow(OnlineContactsList(), name);
}
void OnlineUpdateBuddy(const char16_t* name, int32_t status) {
  if (gOnlineContactsBusy == 1) UpdateRow(OnlineContactsList(), name, status);
}

void EarmuffsButtonDown(bool down) {
  if (InterfaceButton* button = Button(OnlineChild(kOnlineEarmuffsId))) button->SetState(down ? 1 : 0, 1);
}

// ContactListHandler calls it right after a vote, so the button cannot send another until
// something enables it again.
void DisableVoteButton(bool disable) {
  if (InterfaceWindow* button = OnlineChild(kOnlineVoteId)) button->Enable(disable ? 0 : 1);
}

// Hides the panel even when the toggle is already blocked, which ToggleOnlinePanel and
// ChatGoFullScreen would refuse. The keyboard goes to the full window, as a hidden panel should
// not keep it.
void LockChatPanelOff() {
  if (gOnlinePanel) gOnlinePanel->Show(0);
  if (gOnlineWindow) {
    gOnlineWindow->Show(1);
    gOnlineWindow->CaptureKb(0);
  }
  gOnlineBlockToggle = 1;
}

// Empties the list before asking for the users, or the old rows would stay beside the new ones.
// gOnlineContactsBusy must already be 0, since OnlineAddContact drops names otherwise.
void FillContactList() {
  if (InterfaceListControl2* list = OnlineContactsList()) list->RemoveAllItems();
  OnlineControl()->UpdateUserList();
}

void FillBuddyList() {
  if (InterfaceListControl2* list = OnlineContactsList()) list->RemoveAllItems();
  OnlineControl()->UpdateBuddyList();
}

// Remembers which window to bring back after the postcard: gOnlineWord80 if set, else the panel if
// it is shown, else the full window. ChatReinstateAfterPostcard uses the answer once.
void ChatPrePostCard() {
  if (gOnlineWord80)
    gOnlineSavedWindow84 = gOnlineWord80;
  else if (Shown(gOnlinePanel))
    gOnlineSavedWindow84 = gOnlinePanel;
  else
    gOnlineSavedWindow84 = gOnlineWindow;
}

// Goes one way only: when the panel is already hidden nothing happens, where ToggleOnlinePanel
// would bring it back.
void ChatGoFullScreen() {
  if (!Shown(gOnlinePanel) || gOnlineBlockToggle) return;
  gOnlinePanel->Show(0);
  if (gOnlineWindow) {
    gOnlineWindow->Show(1);
    gOnlineWindow->CaptureKb(0);
  }
}

// Clears the saved window first, so a second call without a new ChatPrePostCard does nothing. If
// the saved window is not the panel, the panel is the one hidden.
void ChatReinstateAfterPostcard() {
  InterfaceWindow* back = gOnlineSavedWindow84;
  gOnlineSavedWindow84 = nullptr;
  if (!back) return;
  InterfaceWindow* other = back == gOnlinePanel ? gOnlineWindow : gOnlinePanel;
  if (other) other->Show(0);
  back->Show(1);
}

// Needs both windows, since hiding one without the other to show would leave neither. The keyboard
// follows the swap: to the full window when the panel goes, to the edit line when it comes back.
void ToggleOnlinePanel() {
  if (gOnlineBlockToggle || !gOnlinePanel || !gOnlineWindow) return;
  if (Shown(gOnlinePanel)) {
    gOnlinePanel->Show(0);
    gOnlineWindow->Show(1);
    gOnlineWindow->CaptureKb(0);
    return;
  }
  gOnlineWindow->Show(0);
  gOnlinePanel->Show(1);
  if (InterfaceEditBox* edit = EditLine()) edit->CaptureKb(0);
  EnsureOnlineMouse();
  if (TargetMode()) gOnlinePanel->setCursor(kTargetCursor);
}

// Opens the menu for the contact in `row`, counted from 0, at the mouse. Rows out of range, rows
// without text and the player's own name open nothing.
void ContactMenu(int32_t row) {
  InterfaceListControl2* list = OnlineContactsList();
  if (!list || row < 0 || row >= list->GetCount()) return;
  // Starts at 0 so that a row without data is treated as a contact who is neither a buddy nor
  // ignored.
  int32_t status = 0;
  list->GetData(row, &status);
  LCWord cell;
  cell.whole = 0;
  list->GetItem(row, 0, &cell);
  const char16_t* name = cell.text;
  if (!name || OnlineControl()->IsThisMe(name)) return;
  const bool buddy = (status & kStatusBuddy) != 0;
  InterfaceWindow* underlay = buddy ? gOnlineWindowE90 : gOnlineWindowE8c;
  InterfaceWindow* panel = underlay ? underlay->GetWindow(buddy ? kBuddyMenuPanelId : kOtherMenuPanelId) : nullptr;
  if (!panel) return;
  // Only one menu may be open. HideButtonsMenu sets gOnlineWord88 to null, so the new underlay
  // must be stored after it, not before.
  if (gOnlineWord88 && gOnlineWord88 != underlay) HideButtonsMenu();
  gOnlineWord88 = underlay;
  if (!underlay->GetParent()) list->link(underlay, 1, 0);
  int16_t x = 0, y = 0;
  UI_GetMouseXY(&x, &y);
  CoolRect at;
  panel->GetPosition(&at);
  // ShiftPosition takes a distance, not a place: with the mouse at x 300 and the panel's left edge
  // at 120 it moves by 180. The panel's top left corner lands on the mouse from wherever the last
  // opening left it.
  panel->ShiftPosition(static_cast<int16_t>(x - at.left), static_cast<int16_t>(y - at.top));
  underlay->setZ(static_cast<int16_t>(underlay->mDepth + 4));
  underlay->Show(1);
  underlay->CaptureKb(0);
  // Relies on the ignore button's id being the menu panel's id plus 3 in both menus. Renumbering
  // the ids breaks this without a compile error; the button would just not show the contact's
  // state.
  const int32_t ignoreId = (buddy ? kBuddyMenuPanelId : kOtherMenuPanelId) + 3;
  if (InterfaceButton* ignore = Button(panel->GetWindow(ignoreId))) ignore->SetState((status & kStatusIgnored) ? 1 : 0, 1);
  char16_t* kept = buddy ? gBuddyMenuName : gOtherMenuName;
  size_t n = 0;
  // Copies at most 255 units and leaves room for the closing zero; longer names are cut. Both
  // buffers have the same size, so one bound serves for either.
  for (; name[n] && n + 1 < std::size(gBuddyMenuName); ++n) kept[n] = name[n];
  kept[n] = 0;
  // Hands over a pointer to the static buffer, not to the row's text, so the name is still there
  // for ButtonsMenuMsg if the row is removed while the menu is open.
  panel->setExtraParam(0, kept);
}

// Hides the menu and takes it out of the tree without destroying it, so the next click can reuse
// it. The panel gets the keyboard that ContactMenu gave to the underlay.
void HideButtonsMenu() {
  if (InterfaceWindow* underlay = gOnlineWord88) {
    underlay->Show(0);
    underlay->unlink();
  }
  gOnlineWord88 = nullptr;
  if (gOnlinePanel) gOnlinePanel->CaptureKb(0);
}

// For a row click the second value is the row number, which ContactMenu checks against the list.
int32_t OnlinePanelSubPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == kMsgRowClicked) ContactMenu(second);
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t ContactListHandler(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == kMsgChoice) {
    // Set before the refill below, because the add functions compare it with the view they serve.
    gOnlineContactsBusy = first == kOnlinePlayersButtonId ? 0 : 1;
    if (gOnlineContactsBusy == 0)
      FillContactList();
    else
      FillBuddyList();
  } else if (message == kMsgCommand) {
    if (first == kOnlineEarmuffsId) {
      // The second value is the button's new state: 1 when it was pressed down, anything else when
      // it was released.
      if (second == 1)
        OnlineControl()->EarmuffsOn();
      else
        OnlineControl()->EarmuffsOff();
    } else if (first == kOnlineVoteId) {
      OnlineControl()->VoteForThisPark();
      DisableVoteButton(true);
    } else if (first == kOnlinePostcardId) {
      UI_DoPostcard();
    }
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// Serves both menus. Their buttons have separate ids but share most commands, and the name comes
// from the panel's extra parameter, so the right buffer is used without asking which menu is open.
int32_t ButtonsMenuMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == kMsgCommand) {
    // A local copy keeps the name steady during the command, even if the call leads to the menu's
    // buffer being written again. It is zeroed first, so it is always terminated, and it stays
    // empty when no name was kept.
    char16_t name[256] = {};
    if (const auto* kept = static_cast<const char16_t*>(window->getExtraParam(0)))
      for (size_t n = 0; kept[n] && n + 1 < std::size(name); ++n) name[n] = kept[n];
    COnlineControl* control = OnlineControl();
    switch (first) {
      case kBuddyMenuBlackMarkId:
      case kOtherMenuBlackMarkId: control->BlackMark(name); break;
      case kBuddyMenuGotoId:
      case kOtherMenuGotoId: control->Goto(name); break;
      case kBuddyMenuIgnoreId:
      case kOtherMenuIgnoreId:
        if (second == 1)
          control->IgnoreOn(name);
        else
          control->IgnoreOff(name);
        break;
      case kBuddyMenuRemoveBuddyId: control->BuddyOff(name); break;
      case kBuddyMenuLocateId: control->Locate(name); break;
      case kBuddyMenuPageId: control->Page(name); break;
      case kOtherMenuAddBuddyId: control->BuddyOn(name); break;
      default: break;
    }
    // Runs after the command for every button, including an id the switch does not know.
    HideButtonsMenu();
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t ButtonsUnderlayMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == kMsgClick && window == gOnlineWord88) {
    // Only a click beside the menu panel closes it; the panel's buttons close it after their command.
    InterfaceWindow* panel = window->GetChild();
    // The click position is packed in the second value, x in the high 16 bits and y in the low 16:
    // 0x012C0050 is x 300, y 80. The panel is the underlay's only child in the script, so GetChild
    // finds it.
    CoolRect at;
    const bool onPanel = panel && panel->GetPosition(&at) &&
                         at.PointIn(static_cast<int16_t>(second >> 16), static_cast<int16_t>(second & 0xFFFF));
    if (!onPanel) HideButtonsMenu();
  } else if (message == kMsgGone) {
    // Drops the pointers to a window that is going away, so that ContactMenu and HideButtonsMenu
    // do not use it afterwards. An open menu is held by two of them, hence the separate tests.
    if (window == gOnlineWindowE90) gOnlineWindowE90 = nullptr;
    if (window == gOnlineWindowE8c) gOnlineWindowE8c = nullptr;
    if (window == gOnlineWord88) gOnlineWord88 = nullptr;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// Switches the shortcut tables off while the edit line has the keyboard, so typed letters do not
// also act as game shortcuts. Return and Tab are used up here and answer 0; other messages go on
// to the default handler.
int32_t OnlineEditMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == kMsgKbGained) {
    UIMain_DisableAllKeyTables();
  } else if (message == kMsgKbLost) {
    UIMain_EnableAllKeyTables();
  } else if (message == kMsgKeyUp) {
    const int16_t modifiers = Modifiers(second);
    if (first == kKeyReturn && modifiers == 0) {
      // Sends before clearing, since gOnlineEditText is the edit line's own buffer and _SetText
      // empties the line.
      OnlineControl()->SendText(gOnlineEditText);
      if (window->WhatAmI() == 5) static_cast<InterfaceEditBox*>(window)->_SetText(u"", 0);
      return 0;
    }
    if (first == kKeyTab) {
      PanelTakesKeyboard();
      return 0;
    }
    // With the toggle blocked, F4 is not swallowed: it falls through to the shortcut search like
    // any other key.
    if (first == kKeyF4 && modifiers == 0 && !gOnlineBlockToggle) {
      ToggleOnlinePanel();
    } else if (gKeyTableShortcuts &&
               gKeyTableShortcuts->Search(static_cast<int16_t>(first), modifiers) == kMenuShortcut) {
      // The panel takes the keyboard before the menu opens, so the edit line no longer receives
      // the keys. In target mode the shortcut only leaves that mode and restores the cursor; the
      // main menu needs a second press.
      PanelTakesKeyboard();
      EnsureOnlineMouse();
      if (TargetMode()) {
        CMouse::Get()->AssignMouseMode(new CMMOnline);
        if (gOnlineWindow) gOnlineWindow->setCursor(0);
      } else {
        CreateMainMenu(0);
      }
    }
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// On kMsgRowFormat the second value is the contact's status. The colour is set before the default
// handler runs.
int32_t ContactsLCEntryHandler(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == kMsgRowFormat) {
    const ChatColour c = ContactColour(second);
    window->SetFontColour(c.r, c.g, c.b, 255);
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// The same for chat lines, where the second value is the style given to OnlineReceiveString.
int32_t MessagesLCEntryHandler(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == kMsgRowFormat) {
    const ChatColour c = MessageColour(second);
    window->SetFontColour(c.r, c.g, c.b, 255);
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kChatPanelLayoutNote{"chat", [] {
  // The scripts are built on first use, so they are ready whenever this function is called, even
  // before a panel exists. The returned vectors are copies.
  return std::vector<std::vector<int16_t>>{
      OnlinePanelScript(),
      BuddyMenuScript(),
      OtherMenuScript()};
}};
