/*
 * Shows the player's stored mail addresses in a panel over the postcard panel, and puts chosen or
 * newly typed ones into the postcard's recipient field. CreateAddressBook builds the window from a
 * layout script and fills the list; AddressBookMsg then turns list and button messages into
 * additions and removals. Each row carries a number rather than its text: the entry's place in the
 * user's book, or kParkContact for the visited park's contact, and AddressRowText turns that
 * number back into an address. The helpers find the list and name box through gAddressBookPanel,
 * so it must be set before they are used, and a change to the book must be followed by a refill.
 */
#include "game/postcards/postcard_address_book.h"

#include <string>
#include <vector>

#include "base/log.h"
#include "game/game_text.h"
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
#include "game/online/online_system.h"
#include "game/panels/dialogs.h"
#include "game/panels/panel_rows.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/postcards/outbox.h"
#include "game/postcards/postcard_panel.h"
#include "game/save/user_info.h"
#include "game/shell/game_type.h"
#include "studio/XnITable.h"
#include "studio/XnVTag.h"

InterfaceWindow* gAddressBookPanel = nullptr;
// The name box edits this buffer directly, and NewEntryInAddressBook reads the typed address from
// it. Its 64 units are kRowUnits characters plus the terminating zero, so the two sizes must
// change together.
char16_t gAddressBookName[64] = {};

namespace {

// kParkContact shares the row data with book positions; these count up from 0, so -1 can't collide
// with one.
enum : int32_t {
  kMsgClose = 4,
  kMsgDestroyed = 20,
  kMsgCommand = 256,
  kMsgPicked = 1024,
  kMsgSelected = 1025,
  kMsgKey = 65547,
  kAdvice = 308,
  kTitleRow = 212,
  kNotAnAddressRow = 213,
  kRemoveQuestionRow = 215,
  kParkContactRow = 289,
  kListFont = 7,
  kRowUnits = 63,
  kParkContact = -1,
};

// In layout units; 0 means not worked out yet. AddressRowFormat sets it for the first row and
// reuses it for later ones.
int16_t gAddressRowHeight = 0;

// Built on the first call and kept, since both the panel and the layout note at the end of the
// file use it. The kinds 7 and 5 given to the list and the name box are the values AddressBookList
// and NameBox compare with WhatAmI() before they cast. The okay button has id -1, which
// AddressBookMsg takes as the command to close.
const std::vector<int16_t>& AddressBookScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kAddressBookPanelId, {312, 4, 1736, 807}).Frame("!frame");
    s.Window(1, 0x1, kAddressBookTitleId, {517, 48, 1453, 127}).End();
    s.Create(7, 0x81, kAddressBookListId, {651, 166, 1488, 619}).Help(327).Help2(-1).Frame("!f_plain");
    s.Columns({{675, 1385}}).ListRect({675, 193, 1385, 587}).ClientRect({675, 193, 1385, 587});
    s.ListScrollBar({1400, 193, 1459, 587}).Help(-1).Help2(-1).Client("!slider").ClientRect({1400, 253, 1459, 527});
    s.ScrollDown({1400, 528, 1460, 588}).Help(-1).Help2(-1).FrameHash(0x17d4fb0f).End();
    s.Thumb({1392, 350, 1459, 417}).Help(-1).Help2(-1).FrameHash(0x86cb3e31).End();
    s.ScrollUp({1400, 193, 1460, 253}).Help(-1).Help2(-1).FrameHash(0x1bf11a8a).End();
    s.End();  // the scroll bar
    s.End();  // the list
    s.Create(5, 0x1, kAddressBookNameId, {648, 628, 1484, 721}).Help(326).Help2(-1).Frame("!frame");
    s.ClientRect({680, 652, 1462, 697}).End();
    s.Create(2, 0x1, kAddressBookRemoveId, {447, 465, 600, 619}).Help(328).Help2(-1).Frame("b_delete").End();
    s.Create(2, 0x1, -1, {1608, 588, 1691, 671}).Help(1).Help2(-1).Frame("b_okay").End();
    s.End();
    s.End();  // the script
    return s.words;
  }();
  return words;
}

// Each byte becomes one unit of the same value. The cast to unsigned char matters where char is
// signed: without it byte 0xE9 would become 0xFFE9 instead of 0x00E9.
std::u16string Wide(const std::string& text) {
  std::u16string out;
  for (const char c : text) out.push_back(static_cast<unsigned char>(c));
  return out;
}

// A row, the name box and a recipient added from here hold an address of kRowUnits characters
// at most. A longer one (the book file holds lines of up to 127 bytes) is not offered at all:
// cut short it would be another address, and the card would go there.
bool FitsARow(size_t length) { return length <= kRowUnits; }

// The visited park's contact address: in an online park, its record's second owner text.
std::u16string ParkContact() {
  // The empty result outside an online park also keeps FillAddressList from adding the park's row.
  if (CGameType::Instance().GetGameType() != kGameTypeOnline || !CFSOnlineSystem::Exists()) return {};
  const auto& text = CFSOnlineSystem::Instance()->GetFTPDownloadParkInfo().secondOwner;
  return text.m_text ? std::u16string(text.m_text) : std::u16string();
}

InterfaceWindow* AddressRowFormat(InterfaceListControl2* list) {
  if (gAddressRowHeight == 0) {
    const InterfaceFontWrapper* font = GetFontTableEntry(kListFont);
    const int32_t height = font ? font->GetHeight() : 0;
    const int32_t screen = gUIRealScreenHeight > 0 ? gUIRealScreenHeight : 768;
    // Scales the font's pixel height to a layout 1536 units high and adds 6 units of spacing: a
    // 16-pixel font on a 768-pixel screen gives 16 * 1536 / 768 + 6 = 38.
    gAddressRowHeight = static_cast<int16_t>(height * 1536 / screen + 6);
  }
  return new InterfaceWindow(list, UIATTR_SHOWN, 0, 0, 0, 100, gAddressRowHeight);
}

// Gives the bare window from AddressRowFormat the text object and font it needs to show an
// address.
void AddressRowPost(InterfaceListControl2*, InterfaceWindow* row) {
  if (!row) return;
  row->SetClientDrawObject(new InterfaceTextObjectSprite);
  row->SetFont(GetFontTableEntry(kListFont));
  row->SetFontColour(255, 255, 255, 255);
}

InterfaceEditBox* NameBox() {
  InterfaceWindow* w = gAddressBookPanel ? gAddressBookPanel->GetWindow(kAddressBookNameId) : nullptr;
  return w && w->WhatAmI() == 5 ? static_cast<InterfaceEditBox*>(w) : nullptr;
}

// A missing row gives 0, which is also the data of the book's first entry, so callers rule out a
// negative row before they use the result.
int32_t RowData(InterfaceListControl2* list, int32_t row) {
  int32_t data = 0;
  if (!list || row < 0 || row >= list->GetCount()) return 0;
  list->GetData(row, &data);
  return data;
}

// Falls back to the bare text when there is no text table or the formatted row comes out empty, so
// the box still shows the address concerned.
std::u16string Formatted(int32_t row, const char16_t* text) {
  char16_t out[512] = {};
  if (XnITable* table = gText.mUIText()) {
    XnUniStringVTag tag(3, text);
    table->FormatString(out, 512, static_cast<uint32_t>(row), static_cast<XnVTag*>(&tag), static_cast<XnVTag*>(nullptr));
  }
  return out[0] ? std::u16string(out) : std::u16string(text);
}

void ShowBox(const std::u16string& text, DialogButtonCallback okay, int32_t data) {
  // The parameters hold only a pointer to the text, so it is kept in a static string that outlives
  // this call; the next box replaces it.
  static std::u16string shown;
  shown = text;
  dlgboxparams params;
  params.text = shown.c_str();
  params.font = 4;
  // The number travels inside the pointer value and nothing is allocated. Going through intptr_t
  // keeps the sign, so kParkContact arrives in DeleteEntryOK as -1 again.
  params.userData = reinterpret_cast<void*>(static_cast<intptr_t>(data));
  if (okay)
    UI_DialogBox(params, kDlgExit, nullptr, kDlgOkay, okay, kDlgHidden, nullptr, true);
  else
    UI_DialogBox(params, kDlgExit, nullptr, kDlgHidden, nullptr, kDlgHidden, nullptr, true);
}

int32_t NameBoxMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  // 13 is the Enter key: it stores the typed address, and the key still goes on to the default
  // edit box handler.
  if (message == kMsgKey && first == 13) NewEntryInAddressBook();
  return UI_DefaultEditBoxCallback(window, message, first, second);
}

}  // namespace

InterfaceListControl2* AddressBookList() {
  InterfaceWindow* w = gAddressBookPanel ? gAddressBookPanel->GetWindow(kAddressBookListId) : nullptr;
  return w && w->WhatAmI() == 7 ? static_cast<InterfaceListControl2*>(w) : nullptr;
}

void CreateAddressBook() {
  // One address book at a time, and only over an open postcard panel, which builds it and gives it
  // its depth.
  if (gAddressBookPanel || !gPostcardPanel) return;
  const std::vector<int16_t>& script = AddressBookScript();
  InterfaceWindow* panel = gPostcardPanel->Build(script.data(), static_cast<int32_t>(script.size()), AddressBookMsg);
  if (!panel) return;
  // Must come before the list and name box are set up, because AddressBookList and NameBox search
  // this panel.
  gAddressBookPanel = panel;
  // Over the postcard panel it is opened from: a higher depth is drawn nearer.
  panel->setZ(static_cast<int16_t>(gPostcardPanel->mDepth + 10));
  if (InterfaceWindow* title = panel->GetWindow(kAddressBookTitleId)) {
    title->SetClientDrawObject(UI_MakeTitleTextObject(nullptr));
    title->SetFont(GetFontTableEntry(5));
    title->SetFontJust(1, 1);
    title->SetClientDrawText(PanelText(kTitleRow));
    UI_TITLE_COLOUR(title);
  }
  if (InterfaceListControl2* list = AddressBookList()) {
    list->SetColumnFormatsAll(AddressRowFormat, AddressRowPost);
    list->SetColumnType(0, LCTYPE_TEXT);
    list->SetSelectionObject(DrawObjectLibrary::FindDrawObject("hilight"));
  }
  if (InterfaceEditBox* box = NameBox()) {
    box->SetClientDrawObject(new InterfaceCursorPosTextObjectSprite);
    box->SetFont(GetFontTableEntry(kListFont));
    box->SetFontColour(255, 255, 255, 255);
    box->SetFontJust(0, 0);
    box->SetFontWrap(0, 0);
    box->SetCursorDrawObject(DrawObjectLibrary::FindDrawObject("hilight"));
    box->SetStaticTextArea(gAddressBookName, kRowUnits);
    box->SetCallbackFunction(NameBoxMsg);
    box->CaptureKb(0);
  }
  // The list has just been built, so there are no old rows to remove.
  FillAddressList(false);
  gAddressBookName[0] = 0;
  if (InterfaceEditBox* box = NameBox()) box->_SetText(u"", 0);
  UIMain_AdvisorMessage(kAdvice);
}

// Pass true whenever rows may already be there; otherwise the entries are added a second time
// below them.
void FillAddressList(bool clearFirst) {
  InterfaceListControl2* list = AddressBookList();
  if (!list) return;
  if (clearFirst) list->RemoveAllItems();
  AddressBook& book = UserInfo()->mAddressBook;
  int32_t index = 0;
  // An empty string marks the end of the book. The index also advances past entries that are
  // skipped as too long, so it stays the place in the book: with lengths 10, 80 and 12 the two
  // rows carry 0 and 2, and removing the second row removes the right entry.
  for (const std::string* entry = &book.First(); !entry->empty(); entry = &book.Next(), ++index) {
    if (!FitsARow(entry->size())) continue;
    const std::u16string text = Wide(*entry);
    LCWord cell;
    cell.whole = 0;
    cell.text = text.c_str();
    list->AddItem(&cell, index, -1, 0);
  }
  // This row shows a fixed label instead of the address, so its length isn't checked here;
  // AddToAddressField and the name box turn an overlong contact away when the row is used.
  if (!ParkContact().empty()) {
    LCWord cell;
    cell.whole = 0;
    cell.text = PanelText(kParkContactRow);
    list->AddItem(&cell, kParkContact, -1, 0);
  }
  list->UpdateDisplay();
}

// The park's contact is asked for afresh each time, as it isn't stored in the book.
std::u16string AddressRowText(int32_t data) {
  if (data == kParkContact) return ParkContact();
  return Wide(UserInfo()->mAddressBook.At(data));
}

void AddToAddressField(const char16_t* address) {
  if (!address || !*address) return;
  // An address is added whole or not at all: a cut one would be another address.
  if (!FitsARow(std::char_traits<char16_t>::length(address))) return;
  const std::u16string current(gPostcardAddressText);
  if (current.find(address) != std::u16string::npos) return;
  const std::u16string piece = u";" + std::u16string(address);
  const std::u16string text = current == PanelText(kPostcardAddressRow) ? piece : current + piece;
  // One unit is kept back for the terminating zero, which the direct copy below relies on.
  if (text.size() > kPostcardAddressUnits - 1) {
    kvl::LogRawF("interface: the postcard's recipients hold no more; an address is not added\n");
    return;
  }
  InterfaceWindow* w = gPostcardPanel ? gPostcardPanel->GetWindow(kPostcardAddressId) : nullptr;
  if (w && w->WhatAmI() == 5) {
    static_cast<InterfaceEditBox*>(w)->SetText(text.c_str());
  } else {
    std::copy(text.begin(), text.end(), gPostcardAddressText);
    gPostcardAddressText[text.size()] = 0;
  }
}

// Stores the typed address and also puts it on the card. Text that doesn't have the shape of an
// address only brings up a message; book, list and card stay as they were.
void NewEntryInAddressBook() {
  const std::u16string typed(gAddressBookName);
  if (!AddressShapeValid(typed.c_str(), typed.size())) {
    ShowBox(Formatted(kNotAnAddressRow, typed.c_str()), nullptr, 0);
    return;
  }
  std::string narrow;
  for (size_t i = 0; i < typed.size() && i < kRowUnits; ++i) narrow.push_back(static_cast<char>(typed[i] & 0xFF));
  UserInfo()->mAddressBook.Add(narrow);
  // The new entry gets its row only through a refill, which also renews the positions the rows
  // carry.
  FillAddressList(true);
  if (InterfaceListControl2* list = AddressBookList()) list->SetCurrent(-1);
  AddToAddressField(typed.c_str());
}

void RemoveAddressBookEntry() {
  InterfaceListControl2* list = AddressBookList();
  if (!list || list->GetCurrent() < 0) return;
  const int32_t data = RowData(list, list->GetCurrent());
  // Nothing is removed yet. The question carries the row's data, not its row number, and
  // DeleteEntryOK does the removal once the player agrees.
  ShowBox(Formatted(kRemoveQuestionRow, AddressRowText(data).c_str()), DeleteEntryOK, data);
}

int32_t DeleteEntryOK(void* rowData) {
  const auto data = static_cast<int32_t>(reinterpret_cast<intptr_t>(rowData));
  // The park's contact has no place in the book, so for that row there is nothing to remove.
  if (data != kParkContact) UserInfo()->mAddressBook.Remove(data);
  FillAddressList(true);
  return 1;
}

int32_t AddressBookMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case kMsgDestroyed:
      // Clearing the pointer lets CreateAddressBook open the panel again and makes the list and
      // name box lookups return null.
      if (window == gAddressBookPanel) gAddressBookPanel = nullptr;
      UIMain_CancelAdvisorMessage(kAdvice);
      break;
    case kMsgCommand:
      if (first == kAddressBookRemoveId) RemoveAddressBookEntry();
      if (first == -1) {
        UI_SendMessage(window, kMsgClose, 0, 0);
        return 0;
      }
      break;
    case kMsgPicked:
      // Picking a row adds its address to the card, while selecting one, below, only copies it
      // into the name box.
      if (second >= 0) AddToAddressField(AddressRowText(RowData(AddressBookList(), second)).c_str());
      break;
    case kMsgSelected:
      if (InterfaceEditBox* box = NameBox()) {
        // The name box holds no more than a row; the visited park's contact may be longer, and
        // Enter must not store it cut.
        std::u16string text = second >= 0 ? AddressRowText(RowData(AddressBookList(), second)) : u"";
        if (!FitsARow(text.size())) text.clear();
        box->SetText(text.c_str());
      }
      break;
    default:
      break;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kAddressBookLayoutNote{"address book", [] {
  return std::vector<std::vector<int16_t>>{
      AddressBookScript()};
}};
