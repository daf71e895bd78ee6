/*
 * Builds two lobby windows from layout word scripts and drives them by window messages. The
 * overlay is a child of the lobby window whose two text lines are rewritten when the city number
 * changes. The publish dialog hides the lobby while it is up, collects a name and a description in
 * global buffers and passes them to the online system's RequestUpload, whose callback steps the
 * publish globe back. Each window has a global pointer, set after its build and cleared by its
 * message handler on destruction, so the remove functions only send a close message.
 */
#include "game/online/online_city_panels.h"

#include <string>
#include <vector>

#include "base/log.h"
#include "game/game_text.h"
#include "game/interface/InterfaceDrawObject.h"
#include "game/interface/InterfaceEditBox.h"
#include "game/interface/InterfaceFont.h"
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
#include "game/panels/dialogs.h"
#include "game/panels/ui_main.h"
#include "game/panels/ui_text.h"
#include "game/shell/game_object.h"
#include "game/shell/game_type.h"
#include "studio/XnITable.h"
#include "studio/XnVTag.h"

InterfaceWindow* gCityInfoOverlay = nullptr;
InterfaceWindow* gPublishParkPanel = nullptr;
// Both buffers are one unit longer than the capacity given to their edit boxes, 15 and 126, which
// leaves room for the terminating zero. Being global, they outlast the panel.
char16_t gPublishParkName[16] = {};
char16_t gPublishParkDescription[127] = {};

namespace {

// Messages the two handlers react to or send. With kMsgShow the first argument is 1 to show the
// window and 0 to hide it.
enum : int32_t {
  kMsgClose = 4,
  kMsgShow = 6,
  kMsgDestroyed = 20,
  kMsgCreated = 21,
  kMsgCommand = 256,
  kMsgReturn = 2050,
  kMsgTab = 2051,
  kMsgEscape = 2052,
};

// The city the overlay shows: its number, -1 for none.
int32_t gOverlayCity = -1;

InterfaceWindow* LobbyWindow() { return gLobby ? gLobby->mWindow : nullptr; }
CLBScreenComponentAdvisor* Advisor() { return gLobbyScreens ? gLobbyScreens->mAdvisor : nullptr; }
void ClearAdvisor() {
  if (CLBScreenComponentAdvisor* advisor = Advisor()) advisor->ClearAll();
}

// The words are built on the first call and kept, so the reference stays valid and the window
// build and the layout note at the end read the same script.
const std::vector<int16_t>& OverlayScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kCityInfoOverlayId, {1477, 90, 2048, 511});
    s.Window(1, 0x1, kCityInfoNameId, {1477, 90, 2048, 240}).Frame("hilight").End();
    s.Window(1, 0x1, kCityInfoCountId, {1627, 275, 2048, 395}).Frame("hilight").End();
    s.End();
    // Each window is closed by its own End; this last one has no window left to pair with and ends
    // the script.
    s.End();
    return s.words;
  }();
  return words;
}

const std::vector<int16_t>& PublishScript() {
  static const std::vector<int16_t> words = [] {
    UIScriptWords s;
    s.Window(1, 0x1, kPublishPanelId, {248, 30, 1800, 1007}).FrameHash(0xf76e431a);
    // The two button ids, -2 for exit and -1 for okay, come back as the first argument of
    // kMsgCommand in PublishPanelMsg, so they must change together with it.
    s.Window(2, 0x1, -2, {1671, 820, 1754, 903}).Frame("b_exit").End();
    s.Window(2, 0x1, -1, {1660, 731, 1743, 815}).Frame("b_okay").End();
    // The leading 5 is the window type that PublishBox checks before it treats a window as an edit
    // box.
    s.Window(5, 0x81, kPublishDescriptionId, {684, 444, 1364, 892}).Frame("!frame").ClientRect({707, 463, 1346, 870}).End();
    s.Window(5, 0x1, kPublishNameId, {682, 279, 1366, 372}).Frame("!frame").ClientRect({710, 303, 1340, 348}).End();
    s.Window(1, 0x1, kPublishTitleId, {788, 75, 1260, 155}).End();
    s.End();
    s.End();
    return s.words;
  }();
  return words;
}

// Prepares one overlay line with its draw object, layout, colour and font, and leaves it empty
// until UpdateOnlineCityInfoOverlay fills it. A missing window is passed over.
void OverlayText(int32_t id, int32_t font) {
  InterfaceWindow* window = gCityInfoOverlay ? gCityInfoOverlay->GetWindow(id) : nullptr;
  if (!window) return;
  window->SetClientDrawObject(new InterfaceTextObjectSprite);
  window->SetFontJust(1, 1);
  window->SetFontWrap(1, 1);
  window->SetFontColour(255, 255, 255, 255);
  window->SetFont(GetFontTableEntry(font));
  window->SetClientDrawText(u"");
}

void SetOverlayText(int32_t id, const char16_t* text) {
  if (InterfaceWindow* window = gCityInfoOverlay ? gCityInfoOverlay->GetWindow(id) : nullptr)
    window->SetClientDrawText(text ? text : u"");
}

InterfaceEditBox* PublishBox(int32_t id) {
  InterfaceWindow* box = gPublishParkPanel ? gPublishParkPanel->GetWindow(id) : nullptr;
  // The type is tested before the cast, so a script that gives this id to another kind of window
  // yields null, as does a closed panel.
  return box && box->WhatAmI() == 5 ? static_cast<InterfaceEditBox*>(box) : nullptr;
}

// A box that wraps its text from the top left (the description) is told so before its text is set:
// the text is laid out when it is set, so a later change of layout would show only once the player
// types.
void EditBox(InterfaceEditBox* box, char16_t* buffer, int32_t capacity, const char16_t* text, bool wrapFromTopLeft) {
  if (!box) return;
  box->SetClientDrawObject(new InterfaceCursorPosTextObjectSprite);
  box->SetFont(GetFontTableEntry(7));
  if (wrapFromTopLeft) {
    box->SetFontWrap(1, 0);
    box->SetFontJust(0, 0);
  }
  box->SetStaticTextArea(buffer, capacity);
  box->SetCursorDrawObject(DrawObjectLibrary::FindDrawObject("hilight"));
  // Cuts the starting text to what the buffer holds: with a capacity of 15, a theme name of 20
  // units keeps its first 15. Null starts the box empty.
  const std::u16string start = std::u16string(text ? text : u"").substr(0, static_cast<size_t>(capacity));
  box->SetText(start.c_str());
}

}  // namespace

// ---- City info overlay ----

void CreateOnlineCityInfoOverlay() {
  // The lobby window is the parent, so without it nothing is built; a second call keeps the
  // existing overlay.
  if (gCityInfoOverlay || !LobbyWindow()) return;
  const std::vector<int16_t>& words = OverlayScript();
  gCityInfoOverlay = LobbyWindow()->Build(words.data(), static_cast<int32_t>(words.size()), CityInfoOverlayMsg);
  if (!gCityInfoOverlay) return;
  OverlayText(kCityInfoNameId, 5);
  OverlayText(kCityInfoCountId, 8);
  gOverlayCity = -1;
}

void UpdateOnlineCityInfoOverlay(const CFSOnlineCity* city) {
  if (!gCityInfoOverlay) return;
  const int32_t id = city ? city->id : -1;
  // Cities are compared by number alone. A new park count for the city already shown appears only
  // after the overlay has moved to another city or to none.
  if (id == gOverlayCity) return;
  gOverlayCity = id;
  if (!city) {
    SetOverlayText(kCityInfoNameId, u"");
    SetOverlayText(kCityInfoCountId, u"");
    return;
  }
  SetOverlayText(kCityInfoNameId, city->name.m_text);
  // Zeroed and one unit longer than the limit given to FormatString, so it stays terminated;
  // without a text table it remains empty and the count line is cleared.
  char16_t count[128] = {};
  if (XnITable* table = gText.mUIText()) {
    XnIntegerVTag parks(27, city->parks);
    table->FormatString(count, 127, kRowCityParkCount, static_cast<XnVTag*>(&parks), static_cast<XnVTag*>(nullptr));
  }
  SetOverlayText(kCityInfoCountId, count);
  kvl::LogRawF("interface: city info shows a city of %d parks", static_cast<int>(city->parks));
}

int32_t CityInfoOverlayCityId() { return gCityInfoOverlay ? gOverlayCity : -1; }

void ShowOnlineCityInfoOverlay() {
  if (gCityInfoOverlay) UI_SendMessage(gCityInfoOverlay, kMsgShow, 1, 0);
}
void HideOnlineCityInfoOverlay() {
  if (gCityInfoOverlay) UI_SendMessage(gCityInfoOverlay, kMsgShow, 0, 0);
}
void RemoveOnlineCityInfoOverlay() {
  if (gCityInfoOverlay) UI_SendMessage(gCityInfoOverlay, kMsgClose, 0, 0);
}

int32_t CityInfoOverlayMsg(InterfaceWindow* window, int32_t message, int32_t a, int32_t b) {
  // The window is compared so that only the current overlay's destruction clears the pointer and
  // the city number. The message still goes on to the default handler.
  if (message == kMsgDestroyed && window == gCityInfoOverlay) {
    gCityInfoOverlay = nullptr;
    gOverlayCity = -1;
  }
  return window->CallDefaultWindowHandler(message, a, b);
}

// ---- Publish panel ----

void CreatePublishParkPanel() {
  if (gPublishParkPanel) return;
  UIMain_CheckPanel();
  const std::vector<int16_t>& words = PublishScript();
  InterfaceWindow* panel = Dialog(words.data(), static_cast<int32_t>(words.size()), PublishPanelMsg, false);
  if (!panel) return;
  // Must be set before the boxes are filled, because PublishBox finds them through this pointer.
  gPublishParkPanel = panel;
  panel->setZ(static_cast<int16_t>(panel->mDepth + 4));
  std::u16string theme;
  // The park name starts as the current theme's name in the player's language, which the name box
  // cuts to its capacity.
  gGame.GetLocalisedThemeName(gGame.GetCurrentThemeName().c_str(), theme);
  EditBox(PublishBox(kPublishNameId), gPublishParkName, 15, theme.c_str(), false);
  EditBox(PublishBox(kPublishDescriptionId), gPublishParkDescription, 126, UIMain_GetString(kRowPublishDescription),
          true);
  const char16_t* title = UIMain_GetString(kRowPublishTitle);
  UIMain_SetTitleText(panel, kPublishTitleId, title ? title : u"");
  if (InterfaceEditBox* name = PublishBox(kPublishNameId)) name->CaptureKb(0);
  if (CLBScreenComponentAdvisor* advisor = Advisor()) advisor->Add(kAdvisorPublishPanel, 1);
  kvl::LogRawF("interface: publish panel up");
}

void RemovePublishParkPanel() {
  ClearAdvisor();
  if (gPublishParkPanel) UI_SendMessage(gPublishParkPanel, kMsgClose, 0, 0);
}

// Handles the panel's own messages, then passes them to DefaultDialogCallback. Only the two
// buttons return early, since they have already sent the window its close message.
int32_t PublishPanelMsg(InterfaceWindow* window, int32_t message, int32_t a, int32_t b) {
  switch (message) {
    case kMsgCreated:
      // Hiding the lobby and switching off the key tables is undone on kMsgDestroyed, so however
      // the panel goes, both come back; a step added here needs its counterpart there.
      if (InterfaceWindow* lobby = LobbyWindow()) UI_SendMessage(lobby, kMsgShow, 0, 0);
      UIMain_DisableAllKeyTables();
      break;
    case kMsgDestroyed:
      if (window == gPublishParkPanel) gPublishParkPanel = nullptr;
      UIMain_EnableAllKeyTables();
      if (InterfaceWindow* lobby = LobbyWindow()) UI_SendMessage(lobby, kMsgShow, 1, 0);
      UIMain_DecideKbCapture();
      break;
    case kMsgCommand:
      if (a == -1) {
        CFSOnlineSystem* online = CFSOnlineSystem::Instance();
        const std::string file = CFSOnlineSystem::ReturnUploadFilename();
        kvl::LogRawF("online: publishing a park into city %d", static_cast<int>(gOnlineParkSelection.id));
        // The upload takes its texts straight from the two global buffers. The easy game type is
        // sent as 1, any other as 0. The characters of file live only until this branch returns.
        online->RequestUpload(file.c_str(), gOnlineParkSelection.id, gPublishParkName, gPublishParkDescription,
                              CGameType::Instance().GetGameType() == kGameTypeEasy ? 1 : 0,
                              PostRequestUploadCallbackFunction, nullptr);
        ClearAdvisor();
        UI_SendMessage(window, kMsgClose, 0, 0);
        return 0;
      }
      if (a == -2) {
        ClearAdvisor();
        UI_SendMessage(window, kMsgClose, 0, 0);
        return 0;
      }
      break;
    case kMsgReturn:
      // Return in the name box moves on to the description; in the description it is left to the
      // default handler.
      if (a == kPublishNameId)
        if (InterfaceEditBox* description = PublishBox(kPublishDescriptionId)) description->CaptureKb(0);
      break;
    case kMsgTab:
      // Tab switches between the two boxes: from the name to the description, and from anything
      // else to the name.
      if (InterfaceEditBox* other = PublishBox(a == kPublishNameId ? kPublishDescriptionId : kPublishNameId))
        other->CaptureKb(0);
      break;
    case kMsgEscape:
      // Posted rather than sent, because this branch goes on to use the window in
      // DefaultDialogCallback, while the button branches return right after sending.
      UI_PostMessage(window, kMsgClose, 0, 0);
      break;
    default: break;
  }
  return DefaultDialogCallback(window, message, a, b);
}

void PostRequestUploadCallbackFunction(int failed, const void*) {
  kvl::LogRawF("online: the publish request ended %s", failed ? "in failure" : "well");
  // The answer can come when the lobby screens or the publish globe are gone, so both are tested
  // before the step back.
  if (gLobbyScreens && gLobbyScreens->mPublishGlobe) gLobbyScreens->mPublishGlobe->HandleOnlineBacktrack();
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kOnlineCityLayoutNote{"online city", [] {
  // Calling the two functions builds the scripts if no panel has been opened yet; the note
  // receives copies.
  return std::vector<std::vector<int16_t>>{
      OverlayScript(),
      PublishScript()};
}};
