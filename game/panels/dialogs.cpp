/*
 * Puts up modal windows as a pair: a catcher covering the screen and, inside it, a window built
 * from a layout script. Dialog makes the pair, and UI_DialogBox adds the text, the buttons and the
 * pause, noting in the box's extra parameters what has to be undone later. A press reaches
 * DialogBoxMessage, which asks the button's callback whether to close. When the box goes, message
 * 20 restores the key tables and the clock and closes the catcher too. The pause helpers keep the
 * game clock and the interface timers in step.
 */
#include "game/panels/dialogs.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/log.h"
#include "game/game_text.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceTimer.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/interface/UI_Units.h"
#include "game/lobby/lobby.h"
#include "game/panels/ui_main.h"
#include "game/shell/game_object.h"
#include "game/shell/game_system.h"
#include "studio/XnITable.h"

namespace {

// The message box: the box and its three buttons.
struct DialogRow {
  int16_t kind;
  uint32_t attributes;
  int32_t id;
  UIScriptWords::Rect rect;
  UIScriptWords::Rect client;  // all zero: none
  uint32_t look;               // 0: none
  bool child;
};
const DialogRow kDialogBoxRows[] = {
    {1, 1, 9991111, {500, 233, 1516, 830}, {610, 276, 1345, 753}, 0xD8CCA935u, false},
    {2, 1, 9991112, {1387, 610, 1470, 694}, {0, 0, 0, 0}, 0, true},
    {2, 1, 9991113, {1379, 522, 1462, 605}, {0, 0, 0, 0}, 0, true},
    {2, 1, 9991114, {1379, 433, 1462, 517}, {0, 0, 0, 0}, 0, true},
};

const std::vector<int16_t>& DialogBoxScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    bool open = false;
    // The box row is left open so that the button rows after it nest inside it, so it has to come
    // first in the table. The End after the loop closes it, and the last End closes the script.
    for (const DialogRow& row : kDialogBoxRows) {
      s.Window(row.kind, row.attributes, row.id, row.rect);
      if (row.client.x2) s.ClientRect(row.client);
      if (row.look) s.FrameHash(row.look);
      if (row.child) {
        s.End();
      } else {
        open = true;
      }
    }
    if (open) s.End();
    s.End();
    return s.words;
  }();
  return words;
}

// Extra parameters 0 to 2 of a box hold the button callbacks and 3 the user data, so the box's own
// notes start at 4.
enum : int16_t { kParamKeys = 4, kParamPaused = 5 };
// The font of boxes showing a row of the interface text.
constexpr int32_t kTextRowFont = 4;

intptr_t Param(InterfaceWindow* window, int16_t index) { return reinterpret_cast<intptr_t>(window->getExtraParam(index)); }
void SetParam(InterfaceWindow* window, int16_t index, intptr_t value) {
  window->setExtraParam(index, reinterpret_cast<void*>(value));
}

}  // namespace

bool UI_InLobby() { return gLobby != nullptr; }
InterfaceWindow* UI_LobbyWindow() { return gLobby ? gLobby->mWindow : nullptr; }
// Looks at the pause value alone, which is why callers that care about the lobby also test
// UI_InLobby.
bool UI_GameRunning() { return gGame.paused == 0; }

void UI_PauseRunningGame() {
  gGame.Pause(0, 0);
  UI_PauseTimerSystem();
}

void UI_ResumeGame() {
  // A park being left stays as it stood (its clocks, its advisor and sound paused) until it is
  // saved on the way out; UI_ReleaseLeftPark lets it go then.
  if (gCurrentGameStatus == GS_LEAVE || gCurrentGameStatus == GS_QUIT) return;
  gGame.Unpause();
  UI_UnPauseTimerSystem();
}

void UI_ReleaseLeftPark() {
  // Unlike UI_ResumeGame this doesn't look at the game status, so it works while the park is being
  // left. A game already running is left alone.
  if (UI_GameRunning()) return;
  gGame.Unpause();
  UI_UnPauseTimerSystem();
}

void UI_TableRow(const char* member, int32_t row, char16_t* out, uint32_t capacity) {
  if (!out || capacity == 0) return;
  // Emptied before the search, so an unknown member, an unloaded table or a negative row gives an
  // empty string instead of old contents.
  out[0] = 0;
  for (int i = 0; i < kTextTables; ++i) {
    if (std::strcmp(kTextTableSlots[i].member, member) != 0) continue;
    if (XnITable* table = gText.mTables[i]; table && row >= 0)
      table->FormatString(out, capacity, static_cast<uint32_t>(row), static_cast<XnVTag*>(nullptr));
    return;
  }
}

InterfaceWindow* Dialog(const int16_t* script, int32_t length, UIWindowHandler handler, bool dim) {
  if (!gUIRootWindow) return nullptr;
  InterfaceWindow* catcher = gUIRootWindow->CreateObject(1, UIATTR_SHOWN, 1, 0, 0, static_cast<int16_t>(gUIUnitWidth - 1),
                                                         static_cast<int16_t>(gUIUnitHeight - 1));
  if (!catcher) return nullptr;
  UI_AddFullWindow(catcher);
  UI_CentreDown(catcher);
  InterfaceWindow* built = catcher->Build(script, length, handler);
  if (!built) {
    // A catcher without its dialog would cover the screen with nothing on it to close it.
    delete catcher;
    return nullptr;
  }
  int32_t depth;
  // A dimming catcher goes above everything under the root. Otherwise the depth is asked for with
  // the dialog's own rectangle. Either way it lands one higher: a highest depth of 12 gives 13.
  if (dim) {
    depth = UI_GetHighestZ(gUIRootWindow, nullptr);
    catcher->SetDrawObject(DrawObjectLibrary::FindDrawObject("lolight"));
  } else {
    CoolRect r;
    built->GetPosition(&r, 1);
    depth = UI_GetHighestZ(gUIRootWindow, &r);
  }
  catcher->setZ(static_cast<int16_t>(depth + 1));
  built->SetCallbackFunction(handler);
  // The dialog takes the keyboard here. Both handlers in this file call UIMain_DecideKbCapture on
  // message 20 to settle who has it next.
  built->CaptureKb(0);
  return built;
}

InterfaceWindow* UI_DialogBox(const dlgboxparams& params, int32_t kind0, DialogButtonCallback callback0, int32_t kind1,
                              DialogButtonCallback callback1, int32_t kind2, DialogButtonCallback callback2,
                              bool keepKeyTables) {
  const std::vector<int16_t>& script = DialogBoxScript();
  InterfaceWindow* box = Dialog(script.data(), static_cast<int32_t>(script.size()), DialogBoxCallback, true);
  if (!box) return nullptr;
  box->SetClientDrawObject(new InterfaceTextObjectSprite);
  box->SetFontJust(1, 1);
  box->SetFontWrap(1, 1);
  box->SetFont(GetFontTableEntry(params.font));
  box->SetFontColour(params.red, params.green, params.blue, 255);
  box->SetClientDrawText(params.text ? params.text : u"");

  const int32_t kinds[3] = {kind0, kind1, kind2};
  DialogButtonCallback callbacks[3] = {callback0, callback1, callback2};
  for (int16_t i = 0; i < 3; ++i) {
    // Button ids follow on from the first, so i = 2 finds 9991114. The same i is the slot its
    // callback is stored in.
    InterfaceWindow* button = box->GetWindow(kDialogButtonId + i);
    if (!button) continue;
    if (kinds[i] == kDlgHidden) {
      button->Show(0);
      continue;
    }
    if (kinds[i] == kDlgOkay) button->SetDrawObject(DrawObjectLibrary::FindDrawObject("b_okay"));
    if (kinds[i] == kDlgExit) button->SetDrawObject(DrawObjectLibrary::FindDrawObject("b_exit"));
    button->Show(1);
    box->setExtraParam(i, reinterpret_cast<void*>(callbacks[i]));
  }
  box->setExtraParam(3, params.userData);
  // -1 means the box never touches the key tables. Otherwise their state is read before they are
  // disabled: 1 says they were already off, so closing this box leaves them off for whoever did
  // that.
  if (keepKeyTables) {
    SetParam(box, kParamKeys, -1);
  } else {
    SetParam(box, kParamKeys, UIMain_IsKeyTableDisabled() ? 1 : 0);
    UIMain_DisableAllKeyTables();
  }
  // Only a box that found the park running notes 1. A second box raised over a paused park keeps
  // 0, and its going doesn't start the clock.
  SetParam(box, kParamPaused, 0);
  if (UI_GameRunning() && !UI_InLobby()) {
    UI_PauseRunningGame();
    SetParam(box, kParamPaused, 1);
  }
  std::string line;
  // The log gets at most 120 characters. Codes from 32 to 127 are kept and others become question
  // marks, so a line break in the text can't split the log line.
  for (const char16_t* c = params.text ? params.text : u""; *c && line.size() < 120; ++c)
    line += *c < 128 && *c >= 32 ? static_cast<char>(*c) : '?';
  kvl::LogRawF("interface: message box up: %s", line.c_str());
  return box;
}

InterfaceWindow* UI_TextRowBox(int32_t row, int32_t kind0, DialogButtonCallback callback0, int32_t kind1,
                               DialogButtonCallback callback1) {
  char16_t text[512] = {};
  UI_TableRow("mUIText", row, text, 512);
  dlgboxparams params;
  params.text = text;
  params.font = kTextRowFont;
  return UI_DialogBox(params, kind0, callback0, kind1, callback1, kDlgHidden, nullptr, false);
}

InterfaceWindow* UI_DialogBoxAnswering(DialogButtonCallback callback1) {
  if (!gUIRootWindow || !callback1) return nullptr;
  // A message box stands alone on its catcher, a full window straight under the root.
  for (InterfaceWindow* catcher = gUIRootWindow->GetChild(); catcher; catcher = catcher->GetNext()) {
    if (catcher->AmIGettingDestroyed()) continue;
    InterfaceWindow* box = catcher->GetWindow(kDialogBoxId);
    // The id alone isn't enough: the handler must be DialogBoxCallback, or the extra parameters
    // read next could mean something else. Closing is posted, so a box on its way out can still be
    // found in the tree and is skipped.
    if (!box || box->AmIGettingDestroyed() || box->mHandler != DialogBoxCallback) continue;
    if (reinterpret_cast<DialogButtonCallback>(box->getExtraParam(1)) == callback1) return box;
  }
  return nullptr;
}

void UI_BringDialogForward(InterfaceWindow* box) {
  InterfaceWindow* catcher = box ? box->GetParent() : nullptr;
  if (!catcher || !gUIRootWindow) return;
  // The box lives inside the catcher, so raising the catcher raises both.
  catcher->BringToTop();
  catcher->setZ(static_cast<int16_t>(UI_GetHighestZ(gUIRootWindow, nullptr) + 1));
  box->CaptureKb(0);
}

// Gives the pause to the first live message box found by noting 1 in its pause slot, as if it had
// paused the park itself. That box's message 20 then resumes the game. With the game running there
// is nothing to hand over.
bool UI_HandPauseToDialogBox() {
  if (!gUIRootWindow || UI_GameRunning()) return false;
  for (InterfaceWindow* catcher = gUIRootWindow->GetChild(); catcher; catcher = catcher->GetNext()) {
    if (catcher->AmIGettingDestroyed()) continue;
    InterfaceWindow* box = catcher->GetWindow(kDialogBoxId);
    if (!box || box->AmIGettingDestroyed() || box->mHandler != DialogBoxCallback) continue;
    SetParam(box, kParamPaused, 1);
    return true;
  }
  return false;
}

void UI_ShowMessageRow(int32_t row) { UI_TextRowBox(row, kDlgExit, nullptr, kDlgHidden, nullptr); }

namespace {

// Shared by the message box and the error box: a button's answer, and the box going.
bool DialogBoxMessage(InterfaceWindow* window, int32_t message, int32_t first) {
  if (message == 256 && first >= kDialogButtonId && first <= kDialogButtonId + 2) {
    // The button's distance from the first id picks the slot: 9991113 less 9991112 reads callback
    // 1.
    auto callback = reinterpret_cast<DialogButtonCallback>(window->getExtraParam(static_cast<int16_t>(first - kDialogButtonId)));
    // A button without a callback simply closes the box, while a callback returning 0 keeps it up.
    // The close is posted rather than sent because the box is still handling this press.
    if (!callback || callback(window->getExtraParam(3)) != 0) UI_PostMessage(window, 4, 0, 0);
    return true;
  }
  if (message == 20) {
    const intptr_t keys = Param(window, kParamKeys);
    if (keys != -1) {
      if (keys == 1)
        UIMain_DisableAllKeyTables();
      else
        UIMain_EnableAllKeyTables();
    }
    // Resumes only if this box holds the pause and the game is still paused, so a clock already
    // restarted elsewhere isn't touched.
    if (Param(window, kParamPaused) && !UI_GameRunning() && !UI_InLobby()) UI_ResumeGame();
    if (window->GetParent()) UI_PostMessage(window->GetParent(), 4, 0, 0);
    UIMain_DecideKbCapture();
  }
  return false;
}

}  // namespace

int32_t DialogBoxCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  // The result is ignored on purpose of the flow here: the default handler sees each message too,
  // including the presses just answered.
  DialogBoxMessage(window, message, first);
  return window->CallDefaultWindowHandler(message, first, second);
}

// For windows put up through Dialog alone: it closes the catcher and settles the keyboard, but
// reads no extra parameters, since such windows hold no key or pause notes.
int32_t DefaultDialogCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  if (message == 20) {
    if (window->GetParent()) UI_PostMessage(window->GetParent(), 4, 0, 0);
    UIMain_DecideKbCapture();
  }
  return window->CallDefaultWindowHandler(message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kDialogBoxLayoutNote{"dialog box", [] {
  return std::vector<std::vector<int16_t>>{
      DialogBoxScript()};
}};
