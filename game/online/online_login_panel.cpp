/*
 * Builds the login dialog from a list of 16-bit layout words, ties its two edit boxes to the
 * global text buffers, and turns window messages into calls on the online system.
 * CreateOnlineLoginPanel picks the script, opens the dialog with LobbyOnlineLoginPanelDlgMsg as
 * its handler and then dresses the child windows. OK passes both buffers to DoLogin; after a login
 * the online system closes the window through RemoveOnlineLoginPanel. The window pointer, the
 * buffers and the failure function are globals, so one panel exists at a time.
 */
#include "game/online/online_login_panel.h"

#include <vector>

#include "base/log.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/interface/UI_ScriptWords.h"
#include "game/online/online_system.h"
#include "game/online/signup_forms.h"
#include "game/online/signup_scripts.h"
#include "game/panels/dialogs.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "online/loom_frame.h"

InterfaceWindow* gPortOnlineLoginPanel = nullptr;
char16_t gOnlineLoginName[17];
char16_t gOnlineLoginPassword[17];

namespace {

namespace signup = kvl::online::signup;

// Run when the player gives up. It is taken out and nulled before the close message goes out, so
// one handed-over function runs at most once.
void (*gLoginPanelFailure)() = nullptr;
char16_t gEmpty[1] = {0};

enum : int32_t {
  kMsgClose = 4,
  kMsgShow = 6,
  kMsgDestroyed = 20,
  kMsgCreated = 21,
  kMsgCommand = 256,
  kMsgReturn = 2050,
  kMsgTab = 2051,
  kMsgEscape = 2052,
  kRowTitle = 236,
  kRowName = 237,
  kRowPassword = 238,
};

// The panel's layout: the frame, cancel and OK, the two boxes with their labels, the title.
const std::vector<int16_t>& LoginPanelWords() {
  // Built on the first call and kept for good, so the data pointer stays valid and
  // CreateOnlineLoginPanel can compare against it. Each label is opened before its box's End,
  // which makes it a child of the box. The name label ends at 946 and the box's client area starts
  // at 953, so typed text begins just right of the label.
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 1, signup::kPanelId, {500, 233, 1516, 830});
    s.Window(2, 1, signup::kCancelButton, {1387, 613, 1470, 696}).Frame("b_exit").End();
    s.Window(2, 1, signup::kLoginButton, {1376, 524, 1460, 608}).Frame("b_okay").End();
    s.Window(5, 1, signup::kNameBox, {632, 463, 1307, 556}).Frame("!frame").ClientRect({953, 487, 1283, 532});
    s.Window(1, 1, signup::kNameLabel, {656, 487, 946, 532}).End();
    s.End();
    s.Window(5, 1, signup::kPasswordBox, {632, 593, 1307, 685}).Frame("!frame").ClientRect({953, 617, 1283, 661});
    s.Window(1, 1, signup::kPasswordLabel, {656, 617, 946, 661}).End();
    s.End();
    s.Window(1, 1, signup::kTitleId, {606, 304, 1333, 384}).End();
    s.Frame("!frame").End();
    s.End();
    return s.words;
  }();
  return words;
}

void EditBox(InterfaceWindow* panel, int32_t id, char16_t* buffer, bool masked) {
  InterfaceWindow* window = panel->GetWindow(id);
  // Type 5 is what the layout gives the two boxes; without this check the cast below could treat
  // another kind of window as an edit box.
  if (!window || window->WhatAmI() != 5) return;
  auto* box = static_cast<InterfaceEditBox*>(window);
  // The box works on the panel's global buffer, which is what DoLogin later receives. The limit of
  // 16 leaves the last of the 17 elements for the terminator.
  box->SetStaticTextArea(buffer, 16);
  if (masked) {
    box->SetClientDrawObject(new InterfacePasswordTextObject());
  } else {
    box->SetClientDrawObject(new InterfaceCursorPosTextObjectSprite());
  }
  box->SetFont(GetFontTableEntry(7));
  box->SetFontColour(255, 255, 255, 255);
  box->SetFontJust(0, 0);
  box->SetCursorDrawObject(DrawObjectLibrary::FindDrawObject("hilight"));
  box->SetText(gEmpty);
}

// Looks the label up through its box, because the layout nests it there.
void Label(InterfaceWindow* panel, int32_t box, int32_t id, int32_t row) {
  InterfaceWindow* parent = panel->GetWindow(box);
  InterfaceWindow* label = parent ? parent->GetWindow(id) : nullptr;
  if (!label) return;
  label->SetClientDrawObject(new InterfaceTextObjectSprite());
  label->SetFont(GetFontTableEntry(7));
  label->SetClientDrawText(UIMain_GetString(row));
}

void ShowLobby(int32_t shown) {
  if (InterfaceWindow* lobby = UI_LobbyWindow()) UI_SendMessage(lobby, kMsgShow, shown, 0);
}

// The failure function is cleared before it is called, so if it opens the panel again, the new
// function it sets is not lost.
void GiveUp(InterfaceWindow* window) {
  void (*failure)() = gLoginPanelFailure;
  gLoginPanelFailure = nullptr;
  UI_SendMessage(window, kMsgClose, 0, 0);
  if (failure) failure();
}

}  // namespace

void CreateOnlineLoginPanel(void (*failure)()) {
  if (gPortOnlineLoginPanel) {
    // With the panel already up, only the failure function is swapped: the typed text stays and
    // the earlier function is dropped without being called.
    gLoginPanelFailure = failure;
    return;
  }
  const std::vector<int16_t>& words = LoginPanelWords();
  const int16_t* script = signup::LoginPanelScript(words.data(), static_cast<int32_t>(words.size()));
  // A pointer other than our own words means another script was supplied, and its length must then
  // come from the kept panel slot instead of from words.
  const bool extended = script != words.data();
  const int32_t length =
      extended ? static_cast<int32_t>(signup::Kept(signup::kSlotPanel).size()) : static_cast<int32_t>(words.size());
  // Closing the panel wipes only the password, so a name typed in an earlier panel is still here
  // until now.
  kvl::online::loom::Wipe(gOnlineLoginName, sizeof gOnlineLoginName);
  kvl::online::loom::Wipe(gOnlineLoginPassword, sizeof gOnlineLoginPassword);
  InterfaceWindow* panel = Dialog(script, length, LobbyOnlineLoginPanelDlgMsg, true);
  if (!panel) return;
  gPortOnlineLoginPanel = panel;
  gLoginPanelFailure = failure;
  EditBox(panel, signup::kNameBox, gOnlineLoginName, false);
  Label(panel, signup::kNameBox, signup::kNameLabel, kRowName);
  EditBox(panel, signup::kPasswordBox, gOnlineLoginPassword, true);
  Label(panel, signup::kPasswordBox, signup::kPasswordLabel, kRowPassword);
  if (InterfaceWindow* name = panel->GetWindow(signup::kNameBox)) name->CaptureKb(0);
  if (InterfaceWindow* title = panel->GetWindow(signup::kTitleId)) {
    title->SetClientDrawObject(new InterfaceTitleTextObject());
    title->SetFont(GetFontTableEntry(5));
    title->SetFontJust(1, 1);
    title->SetText(UIMain_GetString(kRowTitle));
    UI_TITLE_COLOUR(title);
  }
  signup::DecorateLoginPanel(panel);
  kvl::LogRawF("interface: online login panel up");
}

// A successful login passes 0, which drops the failure function uncalled, so closing the panel is
// not reported as a cancel.
void RemoveOnlineLoginPanel(int32_t callFailure) {
  void (*failure)() = gLoginPanelFailure;
  gLoginPanelFailure = nullptr;
  if (gPortOnlineLoginPanel) UI_SendMessage(gPortOnlineLoginPanel, kMsgClose, 0, 0);
  if (callFailure && failure) failure();
}

int32_t LobbyOnlineLoginPanelDlgMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second) {
  switch (message) {
    case kMsgCommand:
      if (first == signup::kSignButton && signup::OpenPopup(window)) return 0;
      if (first == signup::kResetButton && signup::OpenResetPopup(window)) return 0;
      if (first == signup::kLoginButton) {
        // After a refused login the panel and both buffers remain, so the player can correct the
        // text and press OK again.
        CFSOnlineSystem::Instance()->DoLogin(gOnlineLoginName, gOnlineLoginPassword);
      } else if (first == signup::kCancelButton) {
        GiveUp(window);
        return 0;
      }
      break;
    case kMsgCreated:
      // Undone under kMsgDestroyed; a step added here needs its counterpart there, or the lobby
      // would stay hidden or the keys dead after closing.
      ShowLobby(0);
      UIMain_DisableAllKeyTables();
      break;
    case kMsgDestroyed:
      // The comparison keeps the end of some other window from clearing the pointer to the current
      // panel.
      if (window == gPortOnlineLoginPanel) gPortOnlineLoginPanel = nullptr;
      // The typed password is not kept once the panel is gone.
      kvl::online::loom::Wipe(gOnlineLoginPassword, sizeof gOnlineLoginPassword);
      ShowLobby(1);
      UIMain_DecideKbCapture();
      UIMain_EnableAllKeyTables();
      break;
    case kMsgEscape:
      GiveUp(window);
      return 0;
    case kMsgReturn:
      if (first == signup::kNameBox) {
        if (InterfaceWindow* box = window->GetWindow(signup::kPasswordBox)) box->CaptureKb(0);
      } else if (first == signup::kPasswordBox) {
        // Return in the password box takes the same path as a click on OK.
        UI_PostMessage(window, kMsgCommand, signup::kLoginButton, 0);
      }
      break;
    case kMsgTab: {
      // With two boxes this is a toggle: from the name box to the password, from anything else
      // back to the name.
      const int32_t other = first == signup::kNameBox ? signup::kPasswordBox : signup::kNameBox;
      if (InterfaceWindow* box = window->GetWindow(other)) box->CaptureKb(0);
      break;
    }
    default: break;
  }
  return DefaultDialogCallback(window, message, first, second);
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kOnlineLoginLayoutNote{"online login", [] {
  return std::vector<std::vector<int16_t>>{
      LoginPanelWords()};
}};
