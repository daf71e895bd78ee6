/*
 * Runs the lobby's choice of a local player: it builds the panel from a layout script, fills its
 * rows from the user records and reacts to clicks on them. Each row's name window carries its slot
 * number as an extra parameter, and the number travels on through the question boxes and the
 * new-player dialog to the code that deletes or creates the player. Both a login and a creation
 * end in RemoveLoginPanel(0), which closes the panel, hands the lobby its window and keys back and
 * refreshes the islands. gLoginPanelFirstPlayer remembers across these steps whether a first-login
 * welcome is due.
 */
#include "game/panels/player_login_panel.h"

#include <cstdint>
#include <vector>

#include "game/game_text.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/lobby/lobby.h"
#include "game/lobby/lobby_advisor.h"
#include "game/lobby/lobby_controllers.h"
#include "game/lobby/lobby_screens.h"
#include "game/lobby/lobby_theme_islands.h"
#include "game/panels/dialogs.h"
#include "game/panels/panel_rows.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/save/master_save.h"
#include "game/save/user_info.h"
#include "game/shell/game_type.h"
#include "game/shell/player_settings.h"
#include "studio/XnITable.h"
#include "studio/XnVTag.h"

InterfaceWindow* gLoginPanelWindow = nullptr;
InterfaceWindow* gNewNameWindow = nullptr;
int32_t gLoginPanelFirstPlayer = 0;
char16_t gNewNameText[17] = {};
int32_t gLoginNameRed = 236, gLoginNameGreen = 162, gLoginNameBlue = 4;
int32_t gLoginHoverRed = 255, gLoginHoverGreen = 255, gLoginHoverBlue = 0;
const char16_t gNewNameRefused[] = u"\\/*?:|<>\"";
// The ids are not consecutive, since 31253 to 31256 belong to other windows, so a slot is turned
// into its row through this table. Its order must match kLoginRows.
const int32_t kLoginRowWindow[4] = {31252, 31257, 31258, 31259};

// Sets the same values as the definitions above, so nothing from an earlier run remains. A zero in
// the first character is enough to empty the name.
void __sinit_ui_playerLogin_cpp() {
  gLoginPanelWindow = gNewNameWindow = nullptr;
  gLoginPanelFirstPlayer = 0;
  gNewNameText[0] = 0;
  gLoginNameRed = 236, gLoginNameGreen = 162, gLoginNameBlue = 4;
  gLoginHoverRed = 255, gLoginHoverGreen = 255, gLoginHoverBlue = 0;
}

namespace {

constexpr int32_t kNameLength = 16;
constexpr int32_t kQuitRow = 8, kQuitQuestion = 9, kEmptySlotRow = 421, kDeleteQuestion = 399, kDialogTitle = 239,
                  kEasyChoiceRow = 241, kNormalChoiceRow = 242, kStartNameRow = 243;
constexpr AdvisorResponse kPlayersExist = 398, kNoPlayerA = 390, kNoPlayerB = 391, kNewPlayerDialog = 570,
                          kFirstLoginNormal = 393, kFirstLoginEasy = 394;
constexpr int32_t kNameFont = 5, kEditFont = 6, kChoiceFont = 6, kBoxFont = 4;
constexpr uint32_t kRowFrame = 0xee32be94, kDeleteFrame = 0x01600292, kEasyMarkFrame = 0x79490fde;

using R = UIScriptWords::Rect;

struct LoginRow {
  int32_t id;
  R row, name, remove, mark;
};
// One entry per slot, each 199 units below the one before: the row tops are 46, 245, 444 and 643.
const LoginRow kLoginRows[] = {
    {31252, {884, 46, 2048, 193}, {941, 75, 1716, 164}, {1919, 68, 2021, 171}, {1762, 68, 1865, 171}},
    {31257, {884, 245, 2048, 392}, {941, 274, 1716, 363}, {1919, 267, 2021, 370}, {1762, 267, 1865, 370}},
    {31258, {884, 444, 2048, 591}, {941, 473, 1716, 562}, {1919, 466, 2021, 569}, {1762, 466, 1865, 569}},
    {31259, {884, 643, 2048, 790}, {941, 672, 1716, 761}, {1919, 665, 2021, 768}, {1762, 665, 1865, 768}},
};

// The delete button is nested inside the name window, not beside it, so its click arrives in
// EntryMsg with the slot at hand. FillLoginNames looks it up through the name window for the same
// reason. Each End closes the innermost open window, and the last one ends the script.
const std::vector<int16_t>& LoginPanelScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kLoginPanelWindowId, {0, 0, 2048, 1536});
    for (size_t i = 0; i < 4; ++i) {
      const LoginRow& r = kLoginRows[i];
      s.Window(1, 0x1, r.id, r.row).FrameHash(kRowFrame);
      s.Window(1, 0x1, kLoginNameId, r.name);
      s.Window(2, 0x1, kLoginDeleteId, r.remove).FrameHash(kDeleteFrame).End();
      s.End();  // the name
      s.Window(6, 0x1, kLoginEasyMarkId, r.mark).FrameHash(kEasyMarkFrame).End();
      s.End();  // the row
      if (i == 0) s.Window(1, 0x1, 31256, {32, 1321, 442, 1497}).FrameHash(0xec9ffd8a).End();
    }
    s.Window(1, 0x1, kLoginQuitId, {1264, 895, 2428, 1042}).FrameHash(kRowFrame).ClientRect({1339, 924, 2039, 1013}).End();
    s.End().End();
    return s.words;
  }();
  return words;
}

// The okay button has id -1 and the exit button -2, the values CreatePlayerMsg tests for. The two
// mode buttons lie inside the group window, so they have to be looked up through it.
const std::vector<int16_t>& NewNameScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kNewNameDialogId, {500, 233, 1516, 830}).FrameHash(0xcd93131e);
    s.Create(2, 0x1, -2, {1387, 613, 1470, 696}).Help(2).Help2(-1).Frame("b_exit").End();
    s.Create(2, 0x1, -1, {1376, 524, 1460, 608}).Help(360).Help2(-1).Frame("b_okay").End();
    s.Window(1, 0x1, kNewNameTitleId, {655, 285, 1315, 365}).End();
    s.Create(5, 0x1, kNewNameEditId, {593, 616, 1216, 698}).Help(356).Help2(-1).Frame("!frame");
    s.ClientRect({623, 632, 1186, 677}).End();
    s.Window(6, 0x1, kNewNameEasyMarkId, {1241, 606, 1343, 708}).FrameHash(kEasyMarkFrame).End();
    s.Window(8, 0x11, kNewNameChoiceId, {735, 377, 1235, 597}).Frame("!f_plain");
    s.Create(2, 0x11, kNewNameEasyId, {764, 405, 1206, 476}).Help(358).Help2(-1).FrameHash(0x872bd4c1).End();
    s.Create(2, 0x11, kNewNameNormalId, {764, 498, 1206, 569}).Help(359).Help2(-1).FrameHash(0x872bd4c1).End();
    s.End();  // the choice
    s.End().End();
    return s.words;
  }();
  return words;
}

// The slot is stored as a number in the pointer-sized extra parameter and is not an address.
// DressLine and NewName write it in the same way.
int32_t SlotOf(InterfaceWindow* window) {
  return static_cast<int32_t>(reinterpret_cast<intptr_t>(window->getExtraParam(0)));
}

EFSUserInfoGameUser Slot(int32_t slot) { return static_cast<EFSUserInfoGameUser>(slot); }

// Gives null for a slot outside 0 to 3 or with the panel closed, so callers must test the result.
InterfaceWindow* RowWindow(int32_t slot) {
  return gLoginPanelWindow && slot >= 0 && slot < 4 ? gLoginPanelWindow->GetWindow(kLoginRowWindow[slot]) : nullptr;
}

CLBScreenComponentAdvisor* Advisor() { return gLobbyScreens ? gLobbyScreens->mAdvisor : nullptr; }

void Advise(AdvisorResponse response, int clear = 1) {
  if (CLBScreenComponentAdvisor* advisor = Advisor()) advisor->Add(response, clear);
}

// The name windows and the quit line: a title text, centred both ways.
void DressLine(InterfaceWindow* window, const char16_t* text, int32_t slot, UIWindowHandler handler) {
  if (!window) return;
  window->SetClientDrawObject(UI_MakeTitleTextObject(nullptr));
  window->SetFont(GetFontTableEntry(kNameFont));
  window->SetFontJust(1, 1);
  window->SetClientDrawText(text);
  UI_TITLE_COLOUR(window);
  window->SetFontColour(gLoginNameRed, gLoginNameGreen, gLoginNameBlue, 255);
  window->setExtraParam(0, reinterpret_cast<void*>(static_cast<intptr_t>(slot)));
  window->SetCallbackFunction(handler);
}

// Only the okay button has a callback, so leaving by the exit button does nothing to the player or
// the game. The slot goes along as userData, and GameConfirmDelPlayer_OK turns it back into a
// number.
void Ask(const char16_t* text, DialogButtonCallback okay, int32_t slot) {
  dlgboxparams params;
  params.text = text;
  params.font = kBoxFont;
  params.userData = reinterpret_cast<void*>(static_cast<intptr_t>(slot));
  UI_DialogBox(params, kDlgExit, nullptr, kDlgOkay, okay, kDlgHidden, nullptr, false);
}

// The panel goes; the lobby comes back with the keyboard and its keys.
void ClosePanel() {
  InterfaceWindow* panel = gLoginPanelWindow;
  if (!panel) return;
  // The parent is fetched while the panel still exists, before the close message is sent.
  if (InterfaceWindow* parent = panel->GetParent()) parent->CaptureKb(0);
  UI_SendMessage(panel, 4, 0, 0);
  gLoginPanelWindow = nullptr;
  if (gLobby && gLobby->mWindow) {
    gLobby->mWindow->Show(1);
    gLobby->mWindow->CaptureKb(0);
  }
  UIMain_EnableAllKeyTables();
  // Clears the advisor's lines, so advice meant to outlast the panel has to be added after this
  // call, as RemoveLoginPanel does.
  if (CLBScreenComponentAdvisor* advisor = Advisor()) advisor->ClearAll();
}

InterfaceCheckButtons* Choice(InterfaceWindow* dialog) {
  InterfaceWindow* w = dialog ? dialog->GetWindow(kNewNameChoiceId) : nullptr;
  // The type is checked before the cast: 8 is the type the script gives the group window.
  return w && w->WhatAmI() == 8 ? static_cast<InterfaceCheckButtons*>(w) : nullptr;
}

// The mode choice starts with neither mode chosen: a new radio group would pick its first button.
int32_t ModeChoiceMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 21) return UI_DefaultWindowCallback(window, message, first, second);
  return UI_DefaultCheckButtonsCallback(window, message, first, second);
}

// False also when no mode has been chosen or the group is not found, so a new player gets easy
// mode only by picking it. The dialog must still be open when this is asked.
bool EasyChosen(InterfaceWindow* dialog) {
  InterfaceCheckButtons* choice = Choice(dialog);
  return choice && choice->GetCurrent() == kNewNameEasyId;
}

}  // namespace

void DressChoice(InterfaceWindow* button, int32_t row) {
  if (!button) return;
  button->SetClientDrawObject(new InterfaceTextObjectSprite);
  button->SetFont(GetFontTableEntry(kChoiceFont));
  button->SetFontJust(1, 1);
  button->SetFontColour(0, 0, 0, 255);
  button->SetClientDrawText(PanelText(row));
}

void CreateLoginPanel() {
  if (gLoginPanelWindow || !gUIRootWindow) return;
  // Through the interface's record, so a message box over the panel leaves the tables off.
  UIMain_DisableAllKeyTables();
  if (gLobby && gLobby->mWindow) gLobby->mWindow->Show(0);
  const std::vector<int16_t>& script = LoginPanelScript();
  InterfaceWindow* panel = gUIRootWindow->Build(script.data(), static_cast<int32_t>(script.size()), LoginPanelMsg);
  // A failed build undoes the steps above: the lobby is shown again and the key tables are
  // switched back on, or the player would be left without either.
  if (!panel) {
    if (gLobby && gLobby->mWindow) gLobby->mWindow->Show(1);
    UIMain_EnableAllKeyTables();
    return;
  }
  gLoginPanelWindow = panel;
  panel->CaptureKb(0);
  for (int32_t slot = 0; slot < 4; ++slot) {
    InterfaceWindow* row = RowWindow(slot);
    DressLine(row ? row->GetWindow(kLoginNameId) : nullptr, u"", slot, EntryMsg);
  }
  DressLine(panel->GetWindow(kLoginQuitId), PanelText(kQuitRow), 3, QuitMsg);
  // Replaces the empty texts given to the name windows above, so it must follow the loop that
  // dresses them.
  FillLoginNames();
  // With a player on file the welcome waits for a new one to be created. With none, the flag is
  // set at once and the advisor gives two lines.
  if (UserInfo()->GetNumValidGameLoginSlots() > 0) {
    Advise(kPlayersExist);
    gLoginPanelFirstPlayer = 0;
  } else {
    Advise(kNoPlayerA, 1);
    Advise(kNoPlayerB, 0);
    gLoginPanelFirstPlayer = 1;
  }
  if (gLobbyScreens && gLobbyScreens->mThemeIslands) gLobbyScreens->mThemeIslands->ResetIslandLoopingSounds();
}

// Can be called again whenever the records change, as after a deletion. A filled slot shows its
// name and delete button, and the easy mark if the player is in that mode. An empty slot shows the
// text of row 421 with both hidden.
void FillLoginNames() {
  if (!gLoginPanelWindow) return;
  CFSUserInfo* users = UserInfo();
  for (int32_t slot = 0; slot < 4; ++slot) {
    InterfaceWindow* row = RowWindow(slot);
    if (!row) continue;
    InterfaceWindow* name = row->GetWindow(kLoginNameId);
    InterfaceWindow* remove = name ? name->GetWindow(kLoginDeleteId) : nullptr;
    InterfaceWindow* mark = row->GetWindow(kLoginEasyMarkId);
    const char16_t* player = users->GetGameLoginSlotUserName(Slot(slot));
    if (name) name->SetClientDrawText(player ? player : PanelText(kEmptySlotRow));
    if (remove) remove->Show(player ? 1 : 0);
    if (mark) mark->Show(player && users->IsGameLoginSlotUserEasyMode(Slot(slot)) ? 1 : 0);
  }
}

// A nonzero flag stops after closing: no welcome, no extra key and no refresh of the islands.
void RemoveLoginPanel(int32_t flag) {
  // A login completes once: with the panel gone there is nothing to complete.
  if (!gLoginPanelWindow) return;
  ClosePanel();
  if (flag) return;
  CFSUserInfo* users = UserInfo();
  // Both conditions are needed: the panel can close with nobody logged in, and a returning player
  // gets no welcome. The game type is read after the login that precedes this call.
  if (users->LoggedIn() && gLoginPanelFirstPlayer) {
    if (CGameType::Instance().GetGameType() == kGameTypeEasy) {
      Advise(kFirstLoginEasy);
    } else {
      // A first player in the normal game starts with an extra key. The save comes straight after,
      // so the key is on record.
      MasterSave()->GiveExtraKey();
      users->SaveGlobalMasterSave();
      Advise(kFirstLoginNormal);
    }
  }
  if (gLobbyScreens && gLobbyScreens->mThemeIslands) {
    gLobbyScreens->mThemeIslands->ResetCurrentIsland(1);
    gLobbyScreens->mThemeIslands->UpdateSigns();
  }
  UpdateIslandLobbyUI();
}

int32_t LoginPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 20) {
    if (window == gLoginPanelWindow) gLoginPanelWindow = nullptr;
  } else if (message == 5) {
    // A close request takes the same path as a login, so the lobby gets its window and keys back.
    // With nobody logged in, the welcome is skipped.
    RemoveLoginPanel(0);
    return 0;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t EntryMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  const int32_t slot = SlotOf(window);
  CFSUserInfo* users = UserInfo();
  switch (message) {
    case 65537:
      window->SetFontColour(gLoginHoverRed, gLoginHoverGreen, gLoginHoverBlue, 255);
      break;
    case 65538:
      window->SetFontColour(gLoginNameRed, gLoginNameGreen, gLoginNameBlue, 255);
      break;
    case 65542: {
      const char16_t* player = users->GetGameLoginSlotUserName(Slot(slot));
      if (!player) {
        // An empty slot has nobody to log in, so the click opens the new-player dialog for this
        // slot and the panel stays underneath.
        NewName(slot);
        return 0;
      }
      // The login comes before the panel is removed, because RemoveLoginPanel asks whether someone
      // is logged in. After that call window must not be used, hence the direct return.
      users->GameLogin(Slot(slot));
      RemoveLoginPanel(0);  // the window goes with the panel
      if (gPlayerSettings.mCurrent.TooltipsOn)
        UI_EnableHelpText();
      else
        UI_DisableHelpText();
      return 0;
    }
    case 256: {
      const char16_t* player = users->GetGameLoginSlotUserName(Slot(slot));
      // Acts only on the delete button of a filled slot. Other commands go on to the default
      // handler.
      if (first != kLoginDeleteId || !player) break;
      char16_t question[512] = {};
      if (XnITable* table = gText.mUIText()) {
        // The player's name is wrapped in a tag and set into the text of row 399. Without a text
        // table the question stays an empty string.
        XnUniStringVTag name(1, player);
        table->FormatString(question, 512, kDeleteQuestion, static_cast<XnVTag*>(&name), static_cast<XnVTag*>(nullptr));
      }
      Ask(question, GameConfirmDelPlayer_OK, slot);
      return 0;
    }
    default:
      break;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

int32_t QuitMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 65537:
      window->SetFontColour(255, 0, 0, 255);
      break;
    case 65538:
      window->SetFontColour(gLoginNameRed, gLoginNameGreen, gLoginNameBlue, 255);
      break;
    case 65542:
      Ask(PanelText(kQuitQuestion), GameConfirmQuit_OK, 0);
      return 0;
    default:
      break;
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// Refills all rows after the deletion, so the freed slot at once shows the empty text and loses
// its button and mark.
int32_t GameConfirmDelPlayer_OK(void* userData) {
  const auto slot = static_cast<int32_t>(reinterpret_cast<intptr_t>(userData));
  UserInfo()->DeleteGameLoginUserInSlot(Slot(slot));
  FillLoginNames();
  return 1;
}

// Closes through ClosePanel and not RemoveLoginPanel, so quitting brings no welcome, key or island
// refresh.
int32_t GameConfirmQuit_OK(void*) {
  CLBLobby::SendQuit();
  ClosePanel();
  return 1;
}

void NewName(int32_t slot) {
  // The dialog belongs to an open panel, and one at a time is enough: a second would overwrite
  // gNewNameWindow, which NewNameOK reads for the chosen mode.
  if (!gLoginPanelWindow || gNewNameWindow) return;
  Advise(kNewPlayerDialog);
  const std::vector<int16_t>& script = NewNameScript();
  InterfaceWindow* dialog = Dialog(script.data(), static_cast<int32_t>(script.size()), CreatePlayerMsg, false);
  if (!dialog) return;
  gNewNameWindow = dialog;
  // Keeps the slot on the dialog, where CreatePlayerMsg reads it when the okay button is pressed.
  dialog->setExtraParam(0, reinterpret_cast<void*>(static_cast<intptr_t>(slot)));
  if (InterfaceWindow* w = dialog->GetWindow(kNewNameEditId); w && w->WhatAmI() == 5) {
    auto* box = static_cast<InterfaceEditBox*>(w);
    box->SetClientDrawObject(new InterfaceCursorPosTextObjectSprite);
    box->SetFont(GetFontTableEntry(kEditFont));
    box->SetFontColour(255, 255, 255, 255);
    box->SetFontWrap(0, 0);
    // The box writes into gNewNameText, where NewNameOK picks the name up. The limit is 16
    // characters, which leaves the last of the 17 elements for the terminator.
    box->SetStaticTextArea(gNewNameText, kNameLength);
    box->SetCursorDrawObject(DrawObjectLibrary::FindDrawObject("hilight"));
    box->SetUnAcceptedChars(gNewNameRefused);
    box->SetText(PanelText(kStartNameRow));
    box->CaptureKb(0);
    // With the starting name selected, the first typed character can replace it.
    box->SelectAll();
  }
  if (InterfaceCheckButtons* choice = Choice(dialog)) {
    DressChoice(choice->GetWindow(kNewNameEasyId), kEasyChoiceRow);
    DressChoice(choice->GetWindow(kNewNameNormalId), kNormalChoiceRow);
    choice->SetCallbackFunction(ModeChoiceMsg);
    choice->SetCurrent(kLoginEasyMarkId);
  }
  // No mode is chosen yet, so the easy-mode mark waits for the choice.
  if (InterfaceWindow* mark = dialog->GetWindow(kNewNameEasyMarkId)) mark->Show(0);
  if (InterfaceWindow* title = dialog->GetWindow(kNewNameTitleId)) {
    title->SetClientDrawObject(UI_MakeTitleTextObject(nullptr));
    title->SetFont(GetFontTableEntry(kNameFont));
    title->SetFontJust(1, 1);
    title->SetClientDrawText(PanelText(kDialogTitle));
    UI_TITLE_COLOUR(title);
  }
}

int32_t NewNameOK(int32_t slot) {
  // Works on a copy that starts as zeros, so it is terminated even at the full 16 characters.
  // Spaces at the end are cut: "Ann  " becomes "Ann", and a name of spaces alone shrinks to length
  // 0 and is refused. Spaces at the front stay.
  char16_t name[kNameLength + 1] = {};
  int32_t length = 0;
  while (length < kNameLength && gNewNameText[length]) {
    name[length] = gNewNameText[length];
    ++length;
  }
  while (length > 0 && name[length - 1] == u' ') name[--length] = 0;
  if (length == 0) return 0;
  CFSUserInfo* users = UserInfo();
  // The name becomes a folder name: the profiles refuse one that could lead anywhere else.
  if (!users->CreateNewGameLoginUserInSlot(Slot(slot), name, EasyChosen(gNewNameWindow))) return 0;
  // Reached only when the slot was created, so a refused name logs nobody in.
  users->GameLogin(Slot(slot));
  return 1;
}

int32_t CreatePlayerMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case 20:
      if (window == gNewNameWindow) gNewNameWindow = nullptr;
      break;
    case 256:
      if (first == -1) {
        // NewNameOK has to run before the dialog is closed, since it reads the mode from it. The
        // flag is set before RemoveLoginPanel, which uses it to decide on the welcome and the key.
        if (!NewNameOK(SlotOf(window))) break;
        gLoginPanelFirstPlayer = 1;
        UI_SendMessage(window, 4, 0, 0);
        RemoveLoginPanel(0);
        return 0;
      }
      if (first == -2) {
        UI_SendMessage(window, 4, 0, 0);
        return 0;
      }
      break;
    case 2052:
      UI_SendMessage(window, 4, 0, 0);
      return 0;
    case 2050:
      // Sends the okay button's own command, so this message and a click share one path and the
      // same checks.
      UI_SendMessage(window, 256, -1, 0);
      return 0;
    case 257:
      // The mark follows the choice: it shows when the easy button becomes current and hides when
      // the normal one does.
      if (second == 1)
        if (InterfaceWindow* mark = window->GetWindow(kNewNameEasyMarkId)) mark->Show(first == kNewNameEasyId ? 1 : 0);
      break;
    default:
      break;
  }
  return DefaultDialogCallback(window, message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kPlayerLoginLayoutNote{"player login", [] {
  // A layout script added to this file must join this list, or its help rows are not read.
  return std::vector<std::vector<int16_t>>{
      LoginPanelScript(),
      NewNameScript()};
}};
