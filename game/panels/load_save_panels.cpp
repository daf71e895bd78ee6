/*
 * Builds the load and the save dialog from one layout script, lists the saves in it and acts on
 * what the player picks. CreateLoadPanel and CreateSavePanel go through OpenDialog and keep the
 * dialog's arena offset, and neither opens while one of the offsets is set. LoadPanelMsg and
 * SavePanelMsg then take the buttons (256) and chosen rows (1024), close the dialog by sending it
 * 4, and clear the offset on 20. Loading goes by the name in the row, saving by the name box's
 * buffer. The park is paused while a dialog is up, and a loaded one waits for
 * LoadPanel_ResumeLoadedPark.
 */
#include "game/panels/load_save_panels.h"

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <string>
#include <vector>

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
#include "game/panels/dialogs.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/save/save_slots.h"
#include "host/arena.h"
#include "studio/XnITable.h"
#include "studio/XnTimeStamp.h"
#include "studio/XnVTag.h"

// Arena offsets rather than pointers, with 0 for a closed dialog. Both are tested before either
// dialog is made, so at most one is nonzero.
uint32_t gLoadPanelOpen = 0, gSavePanelOpen = 0;
// Room for 15 characters and the terminator. The name box is given this buffer as its text area,
// and SavePanelMsg reads the name from here when okay is pressed.
char16_t gSavePanelName[16] = {};
// The row height in layout units; 0 until SavePanelLCFormat works it out for the first row.
int16_t gSavePanelListFormat = 0;
const char gLoadSaveHilight[] = "hilight";
const char16_t gLoadSaveFormat[] = u"%ls %02d:%02d";
// The full stop is not among these, so a name that begins with one can be typed and is turned down
// in SavePanelMsg instead.
const char16_t gLoadSaveRefused[] = u"\\/:*?\"<>|";

namespace {

constexpr int32_t kSaveTitle = 201, kLoadTitle = 202, kOverwrite = 205, kStartName = 206, kDateRow = 448;
constexpr int32_t kListFont = 7;

// Built on the first call and kept, so the reference stays good for later dialogs and for the
// layout note at the end. Each window opened here needs its own End, as the nesting of the script
// comes from them.
const std::vector<int16_t>& LoadSaveScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kLoadSaveId, {248, 30, 1800, 1007}).FrameHash(0xf76e431a).HitRect({0, 0, 2048, 1536});
    s.Window(2, 0x1, -2, {1671, 818, 1754, 901}).Frame("b_exit").End();
    s.Window(2, 0x1, -1, {1660, 730, 1743, 813}).Frame("b_okay").End();
    s.Window(7, 0x81, kLoadSaveListId, {341, 203, 1614, 772}).FrameHash(0x641524bf);
    s.Columns({{371, 1015}, {1041, 1511}}).ListRect({371, 229, 1511, 733}).ClientRect({371, 229, 1511, 733});
    s.ListScrollBar({1528, 285, 1587, 691}).Help(-1).Help2(-1).Client("!slider").ClientRect({1528, 285, 1587, 691});
    s.ScrollDown({1528, 696, 1588, 756}).Help(-1).Help2(-1).FrameHash(0x17d4fb0f).End();
    s.Thumb({1520, 433, 1587, 500}).Help(-1).Help2(-1).FrameHash(0x86cb3e31).End();
    s.ScrollUp({1528, 224, 1588, 284}).Help(-1).Help2(-1).FrameHash(0x1bf11a8a).End();
    s.End();  // the scroll bar
    s.End();  // the list
    s.Window(1, 0x1, kLoadSaveTitleId, {746, 83, 1218, 162}).End();
    s.Window(5, 0x1, kLoadSaveNameId, {605, 811, 1343, 895}).Frame("!frame").ClientRect({638, 830, 1317, 874}).End();
    s.End().End();
    return s.words;
  }();
  return words;
}

constexpr char16_t kUnlistedName[] = u"Type a name for the park that does not begin with a full stop.";

InterfaceWindow* Open(uint32_t word) { return word ? kvl::ArenaPtr<InterfaceWindow>::At(word) : nullptr; }

std::u16string TableRow(int32_t row) {
  char16_t buffer[256];
  UI_TableRow("mUIText", row, buffer, 256);
  return buffer;
}

// Null for a null dialog, a missing window or one of another kind. The kind, 7 here and 5 in
// NameBox, matches the first word of that window in the script and is what makes the cast valid.
InterfaceListControl2* ListOf(InterfaceWindow* dialog) {
  InterfaceWindow* w = dialog ? dialog->GetWindow(kLoadSaveListId) : nullptr;
  return w && w->WhatAmI() == 7 ? static_cast<InterfaceListControl2*>(w) : nullptr;
}

InterfaceEditBox* NameBox(InterfaceWindow* dialog) {
  InterfaceWindow* w = dialog ? dialog->GetWindow(kLoadSaveNameId) : nullptr;
  return w && w->WhatAmI() == 5 ? static_cast<InterfaceEditBox*>(w) : nullptr;
}

// The date and time text of a save's stamp.
std::u16string WhenText(uint64_t stamp) {
  int32_t year = 0, month = 0, day = 0, hour = 0, minute = 0;
  XnTimeStamp(static_cast<int64_t>(stamp)).GetTime(&year, &month, &day, nullptr, &hour, &minute, nullptr, nullptr);
  // Zeroed at the start, so that an empty first character tells that no date was written.
  char16_t date[33] = {};
  // The language's date row puts the day, month and year (tags 16, 17, 18) in its own order and words.
  int32_t status = -1;
  if (XnITable* table = gText.mUIText()) {
    XnIntegerVTag d(16, day), m(17, month), y(18, year);
    status = table->FormatString(date, 33, kDateRow, static_cast<XnVTag*>(&d), static_cast<XnVTag*>(&m),
                                 static_cast<XnVTag*>(&y), static_cast<XnVTag*>(nullptr));
  }
  // Without a date row that formats, the numbers alone (over whatever words a row that failed part-way left).
  if (status < 0 || !date[0]) {
    // The loop below copies no terminator; the cleared buffer supplies it. The 5th of November
    // 2003 comes out as "05/11/2003".
    std::fill(std::begin(date), std::end(date), u'\0');
    char narrow[33];
    std::snprintf(narrow, sizeof narrow, "%02d/%02d/%04d", day, month, year);
    for (int i = 0; narrow[i] && i < 32; ++i) date[i] = static_cast<char16_t>(narrow[i]);
  }
  // The leading space parts the time from the date: 9 hours and 5 minutes give " 09:05".
  char time[16];
  std::snprintf(time, sizeof time, " %02d:%02d", hour, minute);
  std::u16string text(date);
  for (const char* c = time; *c; ++c) text += static_cast<char16_t>(*c);
  return text;
}

// Adds to whatever the list holds, without emptying it first; both callers pass the list of a
// dialog just built. The row's data is its position in the walk, but the message handlers go by
// the name in the row instead.
void FillList(InterfaceListControl2* list) {
  if (!list) return;
  int32_t i = 0;
  for (const TFSLoadSaveSaveFileDetails* d = gLoadSave.GetFirstSaveFileDetails(); d;
       d = gLoadSave.GetNextSaveFileDetails(d), ++i) {
    const std::u16string name(d->name.m_text ? d->name.m_text : u"", d->name.Length());
    const std::u16string when = WhenText(d->stamp);
    LCWord cells[2];
    cells[0].whole = 0;
    cells[0].text = name.c_str();
    cells[1].whole = 0;
    cells[1].text = when.c_str();
    list->AddItem(cells, i, -1, 1);
  }
}

// The name a chosen row shows.
std::u16string RowName(InterfaceListControl2* list, int32_t row) {
  // A row outside the list gives an empty name, which LoadPanelMsg takes as nothing to load.
  if (!list || row < 0 || row >= list->GetCount()) return {};
  LCWord cell;
  cell.whole = 0;
  list->GetItem(row, 0, &cell);
  return cell.text ? std::u16string(cell.text) : std::u16string();
}

// Folds the letters A to Z and no others, so "Park" matches "PARK" while accented letters must
// match exactly. The lengths are compared first, which also bounds the reads from b, so b needs no
// terminator.
bool SameNameIgnoringCase(const std::u16string& a, const char16_t* b, size_t length) {
  if (a.size() != length) return false;
  auto fold = [](char16_t c) -> char16_t { return c >= u'A' && c <= u'Z' ? static_cast<char16_t>(c + 32) : c; };
  for (size_t i = 0; i < length; ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// The steps both dialogs share. A running park is paused before the dialog is built, and Going
// undoes that when the dialog goes. Returns null if the dialog could not be made, and the callers
// then leave their offset at 0.
InterfaceWindow* OpenDialog(UIWindowHandler handler, int32_t title) {
  if (UI_GameRunning()) UI_PauseRunningGame();
  UIMain_CheckPanel();
  const std::vector<int16_t>& script = LoadSaveScript();
  InterfaceWindow* dialog = Dialog(script.data(), static_cast<int32_t>(script.size()), handler, false);
  if (!dialog) return nullptr;
  dialog->CaptureKb(0);
  UIMain_SetTitleText(dialog, kLoadSaveTitleId, TableRow(title).c_str());
  if (InterfaceListControl2* list = ListOf(dialog)) {
    // The row makers have to be set before the caller fills the list, since the rows are built
    // through them.
    list->SetColumnFormatsAll(SavePanelLCFormat, LoadSaveLCPostFormat);
    list->SetColumnType(0, LCTYPE_TEXT);
    list->SetColumnType(1, LCTYPE_TEXT);
    list->SetSelectionObject(DrawObjectLibrary::FindDrawObject(gLoadSaveHilight));
  }
  return dialog;
}

// A park loaded through the panel resumes at the start of the next pass, once that pass's input
// (a close request, say) has been taken: a park loaded under a pause does not play in between.
bool gResumeAfterLoad = false;

void Resume() {
  // A message box asked while the panel was up (the quit box) holds the park paused after it: a
  // park loaded under it does not play until it is answered.
  if (!UI_GameRunning() && !UI_InLobby() && !UI_HandPauseToDialogBox()) UI_ResumeGame();
}

// Run from message 20 of either dialog, after its offset is cleared. After a successful load the
// park is left paused here, and LoadPanel_ResumeLoadedPark does the resuming.
void Going() {
  UIMain_DecideKbCapture();
  if (!gResumeAfterLoad) Resume();
}

// The message box asked over the save panel (its arena offset), and its exit: the box is closed
// here, so that the keyboard, which goes to the park as the box goes, is then taken back by the name
// box, and the name can be typed again at once.
uint32_t gSavePanelBox = 0;

// Both messages are posted, the box's close ahead of the one to the name box. An offset of 0 opens
// as null, so a box or panel that is not there is passed over.
int32_t BackToTheName(void*) {
  if (InterfaceWindow* box = Open(gSavePanelBox)) UI_PostMessage(box, 4, 0, 0);
  gSavePanelBox = 0;
  if (InterfaceEditBox* name = NameBox(Open(gSavePanelOpen))) UI_PostMessage(name, 26, 0, 0);
  return 0;
}

// The exit button leads back to the name. The other button is the caller's choice: hidden for a
// plain notice, okay with SaveCallback_OK for the overwrite question. The box's offset is kept so
// that BackToTheName can close it.
void AskOverThePanel(const char16_t* text, int32_t kind1, DialogButtonCallback callback1) {
  dlgboxparams params;
  params.text = text;
  params.font = 4;
  InterfaceWindow* box = UI_DialogBox(params, kDlgExit, BackToTheName, kind1, callback1, kDlgHidden, nullptr, true);
  gSavePanelBox = box ? kvl::ArenaOffset(box) : 0;
}

void SaveUnder(InterfaceWindow* dialog, const char16_t* name) {
  gLoadSave.Save(name);
  if (dialog) UI_SendMessage(dialog, 4, 0, 0);
}

}  // namespace

// Works once for each load: the flag is cleared before resuming, so later passes fall straight
// through.
void LoadPanel_ResumeLoadedPark() {
  if (!gResumeAfterLoad) return;
  gResumeAfterLoad = false;
  Resume();
}

InterfaceWindow* LoadSaveDialog() { return Open(gSavePanelOpen ? gSavePanelOpen : gLoadPanelOpen); }

void FillLoadList(InterfaceListControl2* list) { FillList(list); }
void FillSaveList(InterfaceListControl2* list) { FillList(list); }

InterfaceWindow* SavePanelLCFormat(InterfaceListControl2* list) {
  // Turns the font's pixels into layout units, where the screen is 1536 high, and adds 6 of
  // spacing. A font 20 pixels high on a screen of 1080 gives 20 * 1536 / 1080 = 28, and so a row
  // of 34. An unknown screen height counts as 768. The result is kept, so a later change of screen
  // height does not alter it.
  if (gSavePanelListFormat == 0) {
    const InterfaceFontWrapper* font = GetFontTableEntry(kListFont);
    const int32_t height = font ? font->GetHeight() : 0;
    const int32_t screen = gUIRealScreenHeight > 0 ? gUIRealScreenHeight : 768;
    gSavePanelListFormat = static_cast<int16_t>(height * 1536 / screen + 6);
  }
  // The row window itself shows the first column, the name, and its one child shows the second,
  // the date.
  auto* row = new InterfaceWindow(list, UIATTR_SHOWN, 0, 0, 0, 100, gSavePanelListFormat);
  row->CreateObject(1, UIATTR_SHOWN, 1, 0, 0, 100, gSavePanelListFormat);
  return row;
}

void LoadSaveLCPostFormat(InterfaceListControl2*, InterfaceWindow* row) {
  if (!row) return;
  InterfaceWindow* windows[2] = {row, row->GetChild()};
  // Each window gets a text object of its own, in the same font and white.
  for (InterfaceWindow* w : windows) {
    if (!w) continue;
    w->SetClientDrawObject(new InterfaceTextObjectSprite);
    w->SetFont(GetFontTableEntry(kListFont));
    w->SetFontColour(255, 255, 255, 255);
  }
  if (windows[1]) windows[1]->SetFontJust(2, 1);
}

// The argument is not used.
void CreateLoadPanel(int32_t) {
  if (gLoadPanelOpen || gSavePanelOpen) return;
  InterfaceWindow* dialog = OpenDialog(LoadPanelMsg, kLoadTitle);
  if (!dialog) return;
  // Stored as soon as the dialog exists, because message 20 is matched against it.
  gLoadPanelOpen = kvl::ArenaOffset(dialog);
  // Okay and the name box come with the shared script but have no part here: choosing a row loads
  // it at once.
  if (InterfaceWindow* ok = dialog->GetWindow(-1)) ok->Show(0);
  if (InterfaceWindow* name = dialog->GetWindow(kLoadSaveNameId)) name->Show(0);
  FillLoadList(ListOf(dialog));
}

void CreateSavePanel(int32_t) {
  if (gLoadPanelOpen || gSavePanelOpen) return;
  InterfaceWindow* dialog = OpenDialog(SavePanelMsg, kSaveTitle);
  if (!dialog) return;
  gSavePanelOpen = kvl::ArenaOffset(dialog);
  if (InterfaceEditBox* box = NameBox(dialog)) {
    box->SetClientDrawObject(new InterfaceCursorPosTextObjectSprite);
    box->SetFont(GetFontTableEntry(kListFont));
    // 15 of the 16 characters, which leaves one for the terminator. The starting name below is cut
    // to the same length.
    box->SetStaticTextArea(gSavePanelName, 15);
    box->SetCursorDrawObject(DrawObjectLibrary::FindDrawObject(gLoadSaveHilight));
    const std::u16string start = TableRow(kStartName).substr(0, 15);
    box->SetText(start.c_str());
    box->SetUnAcceptedChars(gLoadSaveRefused);
    box->CaptureKb(0);
  }
  FillSaveList(ListOf(dialog));
  // Keeps typed letters from working as game keys. Message 20 in SavePanelMsg switches the tables
  // back on, so the dialog has to go by that way.
  UIMain_DisableAllKeyTables();
}

void RemoveLoadPanel() {
  if (InterfaceWindow* d = Open(gLoadPanelOpen)) UI_SendMessage(d, 4, 0, 0);
}
void RemoveSavePanel() {
  if (InterfaceWindow* d = Open(gSavePanelOpen)) UI_SendMessage(d, 4, 0, 0);
}

int32_t LoadPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 5:
      UI_SendMessage(window, 4, 0, 0);
      return 1;
    case 20:
      // Compared with the recorded dialog, so that another window's end does not clear the offset
      // or resume the park.
      if (Open(gLoadPanelOpen) == window) {
        gLoadPanelOpen = 0;
        Going();
      }
      break;
    case 256:
      if (first == -2) {
        UI_SendMessage(window, 4, 0, 0);
        return 0;
      }
      break;
    case 1024:
      if (InterfaceListControl2* list = ListOf(window); list && second != -1) {
        // The save the row shows, not a position in a fresh listing of the folder.
        const std::u16string name = RowName(list, second);
        // The flag must be set before the close is sent, since Going reads it on message 20. A
        // failed load leaves it false, and the park that was there goes on.
        if (!name.empty()) gResumeAfterLoad = gLoadSave.Load(name.c_str()) != 0;
        UI_SendMessage(window, 4, 0, 0);
        return 0;
      }
      break;
    default: break;
  }
  return DefaultDialogCallback(window, message, first, second);
}

// The okay button of the overwrite question. It looks up the dialog and the name afresh, as the
// question may be answered long after it was asked.
int32_t SaveCallback_OK(void*) {
  InterfaceWindow* dialog = Open(gSavePanelOpen);
  SaveUnder(dialog, gSavePanelName);
  return 1;
}

int32_t SavePanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 5:
      UI_SendMessage(window, 4, 0, 0);
      return 1;
    case 20:
      if (Open(gSavePanelOpen) == window) {
        // Cleared before Going runs, so the panel already counts as closed there.
        gSavePanelOpen = 0;
        UIMain_EnableAllKeyTables();
        Going();
      }
      break;
    case 256:
      if (first == -1) {
        const std::u16string name(gSavePanelName);
        // The save folder's listing passes by names that begin with a full stop (and the empty
        // name is ".KVLS"): such a save would never show in the load panel again. The panel stays
        // open with the name as typed.
        if (name.empty() || name[0] == u'.') {
          AskOverThePanel(kUnlistedName, kDlgHidden, nullptr);
          break;
        }
        // Saves live in case-blind game paths: "park" would replace "Park".
        bool exists = false;
        for (const TFSLoadSaveSaveFileDetails* d = gLoadSave.GetFirstSaveFileDetails(); d && !exists;
             d = gLoadSave.GetNextSaveFileDetails(d))
          exists = SameNameIgnoringCase(name, d->name.m_text ? d->name.m_text : u"", d->name.Length());
        if (!exists) {
          // A new name is saved without a question. The dialog has been told to close, so the
          // handler returns without passing the message on.
          SaveUnder(window, gSavePanelName);
          return 0;
        }
        char16_t question[512];
        std::u16string text = TableRow(kOverwrite);
        if (text.empty()) text = name;
        std::u16string shown;
        // The question's text variable is the name.
        for (size_t i = 0; i < text.size(); ++i) {
          // Puts the name in by hand: "Replace %ls?" with "Park" becomes "Replace Park?". The step
          // of 2, with the loop's own, passes the three characters of the tag. The scan runs over
          // the table's text and not the result, so a "%ls" inside a name is not expanded again.
          if (text[i] == u'%' && i + 2 < text.size() && text[i + 1] == u'l' && text[i + 2] == u's') {
            shown += name;
            i += 2;
          } else {
            shown += text[i];
          }
        }
        // Cut to 511 so that the terminator below fits in the buffer.
        shown = shown.substr(0, 511);
        std::copy(shown.begin(), shown.end(), question);
        question[shown.size()] = 0;
        AskOverThePanel(question, kDlgOkay, SaveCallback_OK);
        break;
      }
      if (first == -2) {
        UI_SendMessage(window, 4, 0, 0);
        return 0;
      }
      break;
    case 1024:
      if (InterfaceListControl2* list = ListOf(window); list && second != -1) {
        // Choosing a row copies its name to the name box and saves nothing yet; okay still has to
        // be pressed.
        const std::u16string name = RowName(list, second).substr(0, 15);
        if (InterfaceEditBox* box = NameBox(window)) box->SetText(name.c_str());
      }
      break;
    // These two messages are turned into presses of okay and exit, so they go through the same
    // checks as the buttons.
    case 2050: UI_PostMessage(window, 256, -1, 0); break;
    case 2052: UI_PostMessage(window, 256, -2, 0); break;
    default: break;
  }
  return DefaultDialogCallback(window, message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kLoadSaveLayoutNote{"load and save", [] {
  return std::vector<std::vector<int16_t>>{
      LoadSaveScript()};
}};
