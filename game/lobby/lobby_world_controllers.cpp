/*
 * Builds the control windows for the globes and for a city's islands from two row tables, and
 * turns their button messages into calls on the matching screen component. Each window has one
 * global pointer, set on creation and cleared when its destroyed message arrives, which also
 * guards against building it twice. The satellite head counts run across frames: creation raises
 * gChatSatelliteWanted, a satellite's frame message connects and asks about the rooms, the chat
 * callback stores the answers, and a later frame message writes them to the windows.
 */
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "base/log.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/InterfaceFont.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceTextObjectSprite.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_LayoutScripts.h"
#include "game/lobby/lobby.h"
#include "game/lobby/lobby_advisor.h"
#include "game/lobby/lobby_controller_parts.h"
#include "game/lobby/lobby_controllers.h"
#include "game/lobby/lobby_globe.h"
#include "game/lobby/lobby_islands.h"
#include "game/lobby/lobby_online_islands.h"
#include "game/lobby/lobby_theme_islands.h"
#include "game/online/online_park_panels.h"
#include "game/online/online_system.h"
#include "game/panels/ui_text.h"
#include "game/save/master_save.h"
#include "game/shell/korvoland.h"
#include "game/visits/online_control.h"
#include "host/kells_core.h"
#include "host/msl_list_vector.h"
#include "host/msl_string.h"

InterfaceWindow* gUISatelliteParent = nullptr;
InterfaceWindow* gCityLobbyWindow = nullptr;
// A one-time request: it stays set until the park list is held and not empty, and is then cleared
// by the frame that uses it.
int32_t gChatSatelliteWanted = 0;
// Index i means the same satellite here and in gChatSatelliteValues.
int32_t gChatSatelliteParkIDs[5] = {};
int32_t gChatSatelliteValues[5] = {};
int32_t gChatSatelliteAnswers = 0;
// Raised by the chat callback and lowered by the frame message that shows the counts.
int32_t gChatSatelliteFinished = 0;
uint32_t gChatSatelliteChat = 0;

namespace {

constexpr int kCommand = 256, kRepeatFirst = 65545, kRepeat = 65544, kOnFrame = 30, kClick = 65542;
constexpr int kDestroyed = 20;
constexpr int kChatAnswer = 100, kChatRoomInfo = 7, kChatNoSuchRoom = 44;
constexpr int kSatelliteCount = 5;
// The rooms asked about by the last round of queries.
int gSatelliteRoomsAsked = 0;

// The satellites' ids must stay consecutive from kWorldLobbySatelliteId, because the code reaches
// each one as that id plus an index.
const LobbyControllerRow kWorldRows[] = {
    {1, 1, kWorldLobbyRootId, {9, 620, 510, 1531}, -1, 0, true, {33, 1057, 480, 1505}},
    {2, 1, kWorldLobbyBackId, {49, 898, 202, 1051}, 431, 1},
    {2, 33, kWorldLobbyDownId, {184, 1327, 337, 1481}, 427, 1},
    {2, 33, kWorldLobbyLeftId, {61, 1201, 214, 1355}, 424, 1},
    {2, 1, kWorldLobbyFindId, {49, 731, 202, 885}, 435, 1},
    {2, 33, kWorldLobbyRightId, {307, 1201, 460, 1355}, 425, 1},
    {2, 33, kWorldLobbyUpId, {182, 1077, 336, 1231}, 426, 1},
    {2, 17, kWorldLobbyZoomId, {41, 1070, 143, 1173}, 428, 1, false, {}, 429},
    {1, 3, kWorldLobbySatellitesId, {-50, 1555, -11, 1597}, -1, 1},
    {1, 1, kWorldLobbySatelliteId, {131, 139, 438, 446}, 423, 2, true, {312, 373, 401, 418}},
    {1, 1, kWorldLobbySatelliteId + 1, {484, -51, 791, 256}, 423, 2, true, {664, 183, 754, 228}},
    {1, 1, kWorldLobbySatelliteId + 2, {1690, 344, 1997, 651}, 423, 2, true, {1870, 578, 1960, 623}},
    {1, 1, kWorldLobbySatelliteId + 3, {1743, 620, 2050, 927}, 423, 2, true, {1924, 854, 2013, 899}},
    {1, 1, kWorldLobbySatelliteId + 4, {1335, 1199, 1643, 1506}, 423, 2, true, {1516, 1433, 1605, 1478}},
};

const LobbyControllerRow kCityRows[] = {
    {1, 1, kCityLobbyRootId, {28, 541, 476, 1521}, -1, 0},
    {2, 1, kCityLobbyListId, {66, 642, 219, 795}, 349, 1},
    {2, 1, kCityLobbyOfflineId, {66, 799, 219, 953}, 348, 1},
    {2, 1, kCityLobbyGlobeId, {66, 957, 219, 1110}, 346, 1},
    {2, 1, kCityLobbyEnterId, {66, 1113, 219, 1267}, 345, 1},
    {1, 3, kCityLobbyNameId, {477, 1282, 1571, 1457}, -1, 1},
    {1, 3, kCityLobbyNumberId, {844, 118, 1204, 253}, -1, 1},
    {2, 1, kCityLobbyPreviousId, {95, 1299, 249, 1453}, 343, 1},
    {2, 1, kCityLobbyNextId, {260, 1299, 413, 1453}, 344, 1},
};

// Null when the lobby has no window to build in, so both creators test the result before using it.
InterfaceWindow* BuildController(const std::vector<int16_t>& script, UIWindowCallback handler) {
  if (!gLobby || !gLobby->mWindow) return nullptr;
  return gLobby->mWindow->Build(script.data(), static_cast<int32_t>(script.size()), handler);
}

// A null window is ignored, which lets the show, hide and remove functions be called when no
// controller exists.
void Send(InterfaceWindow* window, int message, int a) {
  if (window) UI_SendMessage(window, message, a, 0);
}

// The root window carries the choice: CreateWorldLobbyController puts a non-null extra parameter 0
// on it when publishing, and null for downloading.
CLBScreenComponentOnlineGlobe* TargetGlobe(InterfaceWindow* root) {
  if (!gLobbyScreens) return nullptr;
  if (root && root->getExtraParam(0)) return gLobbyScreens->mPublishGlobe;
  return gLobbyScreens->mDownloadGlobe;
}

void BackToThemeIslands() {
  if (gLobbyScreens && gLobbyScreens->mThemeIslands) gLobbyScreens->mThemeIslands->Show();
  if (gLobbyScreens && gLobbyScreens->mAdvisor) gLobbyScreens->mAdvisor->Add(kAdvisorBackToOffline, 1);
}

bool ListsHeld() {
  const CFSOnlineSystem* online = CFSOnlineSystem::Instance();
  return online->mCityList->mDataHeld && online->mThemeList->mDataHeld && online->mServerList->mDataHeld;
}

// The city's parks whose chat rooms the satellites count.
const CFSOnlineSystemParkList& SatelliteParks() { return *CFSOnlineSystem::Instance()->mChatSatelliteList; }

// The field is a 32-bit reference that MslStrBodyAt resolves. Copying ends at the stored length or
// at the first zero, whichever comes first, and a missing body or text gives an empty string.
std::u16string WideOf(uint32_t field) {
  const IME::MslStrBody* body = IME::MslStrBodyAt(field);
  if (!body || !body->text) return {};
  const auto* text = static_cast<const char16_t*>(body->text);
  std::u16string out;
  for (uint32_t i = 0; i < body->length && text[i]; ++i) out.push_back(text[i]);
  return out;
}

std::string NarrowOf(uint32_t field) {
  const IME::MslStrBody* body = IME::MslStrBodyAt(field);
  if (!body || !body->text) return {};
  const auto* text = static_cast<const char*>(body->text);
  std::string out;
  for (uint32_t i = 0; i < body->length && text[i]; ++i) out.push_back(text[i]);
  return out;
}

// A room name read as a decimal number: the token's text, wide or narrow; -1 when it has none.
long RoomNumber(const Argument* argument) {
  // Wide text is preferred, then narrow. Characters from 128 up become '?', which ends the number
  // for strtol. With no text at all the token's word is returned as a signed 32-bit value, so
  // 0xFFFFFFFF gives -1.
  std::string digits;
  for (char16_t c : WideOf(argument->wide)) digits.push_back(c < 128 ? static_cast<char>(c) : '?');
  if (digits.empty()) digits = NarrowOf(argument->narrow);
  if (digits.empty()) return static_cast<long>(static_cast<int32_t>(argument->word));
  return std::strtol(digits.c_str(), nullptr, 10);
}

// The index is zero-based, and a satellite window that can't be found is skipped.
void SetSatellite(int index, int32_t value) {
  InterfaceWindow* satellite = LobbyFindWindow(gUISatelliteParent, kWorldLobbySatelliteId + index);
  if (satellite) satellite->SetValue(value);
}

}  // namespace

// ---- The world controller ----

const int16_t* WorldLobbyScript(int32_t* length) {
  // The words are built on the first call and then kept unchanged, so the returned pointer stays
  // valid for later callers. CityLobbyScript works the same way.
  static const std::vector<int16_t> words = LobbyControllerScript(kWorldRows, std::size(kWorldRows), nullptr);
  if (length) *length = static_cast<int32_t>(words.size());
  return words.data();
}

void CreateWorldLobbyController(bool publishing) {
  // An existing controller is left as it is, even if it was made with the other publishing value;
  // it has to be removed first to change mode.
  if (gUISatelliteParent) return;
  int32_t length = 0;
  const int16_t* script = WorldLobbyScript(&length);
  gUISatelliteParent = BuildController(std::vector<int16_t>(script, script + length), WorldLobbyControllerMsg);
  if (!gUISatelliteParent) return;
  gUISatelliteParent->setExtraParam(0, publishing ? reinterpret_cast<void*>(1) : nullptr);
  InterfaceWindow* group = LobbyFindWindow(gUISatelliteParent, kWorldLobbySatellitesId);
  // While publishing, the satellites are hidden and Find and Back are disabled, and no head count
  // is requested.
  if (publishing) {
    if (group) group->Show(0);
    for (int32_t id : {kWorldLobbyFindId, kWorldLobbyBackId})
      if (InterfaceWindow* button = LobbyFindWindow(gUISatelliteParent, id)) button->Enable(0);
  } else {
    if (group) group->Enable(1);
    // Numbering starts at 1 here: the number goes into the satellite's extra parameter, where 0
    // would look the same as unset, and SatelliteMsg takes 1 off again.
    for (int n = 1; n <= kSatelliteCount; ++n) {
      InterfaceWindow* satellite = LobbyFindWindow(gUISatelliteParent, kWorldLobbySatelliteId + n - 1);
      if (!satellite) continue;
      satellite->SetClientDrawObject(new InterfaceNumberTextObject);
      satellite->SetFont(GetFontTableEntry(6));
      satellite->SetValue(0);
      satellite->SetFontJust(1, 1);
      // Each satellite gets its own handler, whose frame messages are what drive the head count.
      satellite->SetCallbackFunction(SatelliteMsg);
      satellite->setExtraParam(0, reinterpret_cast<void*>(static_cast<intptr_t>(n)));
      satellite->Enable(1);
    }
    gChatSatelliteWanted = 1;
  }
  // The direction buttons need auto-repeat because the handler moves the globe on the repeat
  // messages, not on kCommand. The cast passes over an id that is missing or isn't a button.
  for (int32_t id : {kWorldLobbyLeftId, kWorldLobbyRightId, kWorldLobbyUpId, kWorldLobbyDownId})
    if (auto* button = dynamic_cast<InterfaceButton*>(LobbyFindWindow(gUISatelliteParent, id)))
      button->SetAutoRepeat(0, 10);
}

// The global pointer isn't cleared here; that waits for kDestroyed, so until then
// CreateWorldLobbyController still sees a controller.
void RemoveWorldLobbyController() { Send(gUISatelliteParent, 4, 0); }
void ShowWorldLobbyController() { Send(gUISatelliteParent, 6, 1); }
void HideWorldLobbyController() { Send(gUISatelliteParent, 6, 0); }
void ShowWorldLobbySats() { Send(LobbyFindWindow(gUISatelliteParent, kWorldLobbySatellitesId), 6, 1); }
void HideWorldLobbySats() { Send(LobbyFindWindow(gUISatelliteParent, kWorldLobbySatellitesId), 6, 0); }

void WorldLobbySetZoomButton(int zoomed) {
  if (auto* zoom = dynamic_cast<InterfaceButton*>(LobbyFindWindow(gUISatelliteParent, kWorldLobbyZoomId)))
    zoom->SetState(zoomed == 1 ? 1 : 0, 1);
}

// Given to the find panel as its cancel callback, it brings back the globe panels that were hidden
// to open it.
void FindParkOnlineParkInfoPanelCancelCallback() {
  if (gLobbyScreens && gLobbyScreens->mDownloadGlobe) gLobbyScreens->mDownloadGlobe->ShowPanels();
}

int32_t WorldLobbyControllerMsg(InterfaceWindow* window, int32_t message, int32_t a, int32_t b) {
  // The extra parameter is on the root, so the root is asked for the globe whenever it is known,
  // whichever window the message names.
  CLBScreenComponentOnlineGlobe* globe = TargetGlobe(gUISatelliteParent ? gUISatelliteParent : window);
  if (message == kDestroyed) {
    // The comparison keeps the destruction of some other window from clearing the pointer to a
    // live controller.
    if (window == gUISatelliteParent) gUISatelliteParent = nullptr;
  } else if (message == kCommand && a == kWorldLobbyFindId) {
    // Find is ignored while the online system is processing or until the city, theme and server
    // lists are all held.
    if (!CFSOnlineSystem::Instance()->AreWeProcessing() && ListsHeld()) {
      if (gLobbyScreens && gLobbyScreens->mDownloadGlobe) gLobbyScreens->mDownloadGlobe->HidePanels();
      CreateOnlineParkFindPanel(FindParkOnlineParkInfoPanelCancelCallback);
    }
  } else if (message == kCommand && a == kWorldLobbyBackId) {
    if (gLobbyScreens && gLobbyScreens->mDownloadGlobe) gLobbyScreens->mDownloadGlobe->Hide();
    BackToThemeIslands();
    return 0;
  } else if (message == kCommand && a == kWorldLobbyZoomId) {
    if (globe) {
      // For the zoom button b carries its state, with 1 meaning zoomed in, the same value
      // WorldLobbySetZoomButton sets.
      if (b == 1)
        globe->GlobeZoomIn();
      else
        globe->GlobeZoomOut();
    }
  } else if ((message == kRepeat || message == kRepeatFirst) && globe) {
    if (a == kWorldLobbyLeftId) globe->GlobeLeft();
    if (a == kWorldLobbyRightId) globe->GlobeRight();
    if (a == kWorldLobbyUpId) globe->GlobeUp();
    if (a == kWorldLobbyDownId) globe->GlobeDown();
  }
  return window ? window->CallDefaultWindowHandler(message, a, b) : 0;
}

int32_t SatelliteMsg(InterfaceWindow* window, int32_t message, int32_t a, int32_t b) {
  // Several satellites can call this in the same frame. The extra calls do no harm, because the
  // wanted and finished flags are lowered by the first call that acts on them.
  if (message == kOnFrame) {
    ProcessGetChatSatellitePlayers();
  } else if (message == kClick && window) {
    const auto n = static_cast<int32_t>(reinterpret_cast<intptr_t>(window->getExtraParam(0)));
    // Entering needs the satellite park list as well as the three general lists. Satellite 1
    // enters index 0.
    if (ListsHeld() && SatelliteParks().mDataHeld && n >= 1) CFSOnlineSystem::Instance()->EnterChatSatellite(n - 1);
  }
  return window ? window->CallDefaultWindowHandler(message, a, b) : 0;
}

void ProcessGetChatSatellitePlayers() {
  const CFSOnlineSystemParkList& parks = SatelliteParks();
  if (gChatSatelliteWanted && parks.mDataHeld && !parks.mRecords.empty()) {
    // The request is cleared before connecting, so a failed connection is logged once and not
    // tried again on the next frame.
    gChatSatelliteWanted = 0;
    const int m = static_cast<int>(parks.mRecords.size() < kSatelliteCount ? parks.mRecords.size() : kSatelliteCount);
    for (int i = 0; i < m; ++i) {
      gChatSatelliteParkIDs[i] = parks.mRecords[static_cast<size_t>(i)]->id;
      gChatSatelliteValues[i] = 0;
    }
    OnlineChatLink& link = OnlineChatLinkInUse();
    if (!gChatSatelliteChat) gChatSatelliteChat = link.ChatCreate();
    if (gChatSatelliteChat &&
        link.ChatConnect(gChatSatelliteChat, gOnlineConfig.chatServer.c_str(), gOnlineConfig.chatPort, ChatServerCallbackFn)) {
      // The counters must be ready before the first room query, because the callback measures its
      // answers against gSatelliteRoomsAsked. With three parks, three answers end the round.
      gChatSatelliteAnswers = 0;
      gChatSatelliteFinished = 0;
      gSatelliteRoomsAsked = m;
      for (int i = 0; i < m; ++i) {
        // A room is named by its park id in decimal, so park 1234 asks about "1234" and RoomNumber
        // can turn the answer back into the id.
        const std::string room = std::to_string(gChatSatelliteParkIDs[i]);
        link.ChatRoomInfo(gChatSatelliteChat, room);
      }
    } else {
      KellsUtilities::UDebug("ONLINE CHATELLITES: connection failed!\n");
    }
  }
  // The chat is released here, from the frame message, and not inside its own callback. Rooms that
  // gave no answer still show the 0 set when the round began.
  if (gChatSatelliteFinished) {
    if (gChatSatelliteChat) OnlineChatLinkInUse().ChatRelease(gChatSatelliteChat);
    // The window is tested because the controller may be gone by the time the answers are in.
    for (int i = 0; i < kSatelliteCount && gUISatelliteParent; ++i) SetSatellite(i, gChatSatelliteValues[i]);
    gChatSatelliteFinished = 0;
  }
}

void ChatServerCallbackFn(int kind, void*, const ArgumentVector* arguments) {
  // Either of these kinds ends the round at once, without waiting for the remaining answers.
  if (kind == -5 || kind == -4) {
    gChatSatelliteFinished = 1;
    return;
  }
  if (kind != kChatAnswer) return;
  if (arguments && arguments->size > 0) {
    const int32_t type = static_cast<int32_t>(arguments->at(0)->word);
    long room = -1;
    int32_t players = 0;
    bool named = false;
    // The first token gives the answer's type. Room information needs five tokens, with the room
    // at 3 and the player count at 4; an unknown room needs two, with the room at 1, and counts as
    // 0 players.
    if (type == kChatRoomInfo && arguments->size >= 5) {
      room = RoomNumber(arguments->at(3));
      players = static_cast<int32_t>(arguments->at(4)->word);
      named = true;
    } else if (type == kChatNoSuchRoom && arguments->size >= 2) {
      room = RoomNumber(arguments->at(1));
      named = true;
    }
    // Answers are matched by park id, so they may arrive in any order.
    if (named)
      for (int i = 0; i < kSatelliteCount; ++i)
        if (gChatSatelliteParkIDs[i] == room) gChatSatelliteValues[i] = players;
  }
  // Every answer counts, whatever it says.
  if (++gChatSatelliteAnswers >= gSatelliteRoomsAsked) gChatSatelliteFinished = 1;
}

// ---- The city controller ----

const int16_t* CityLobbyScript(int32_t* length) {
  static const std::vector<int16_t> words = LobbyControllerScript(kCityRows, std::size(kCityRows), nullptr);
  if (length) *length = static_cast<int32_t>(words.size());
  return words.data();
}

void CreateCityLobbyController() {
  if (gCityLobbyWindow) return;
  int32_t length = 0;
  const int16_t* script = CityLobbyScript(&length);
  gCityLobbyWindow = BuildController(std::vector<int16_t>(script, script + length), CityLobbyControllerMsg);
  if (!gCityLobbyWindow) return;
  if (InterfaceWindow* name = LobbyFindWindow(gCityLobbyWindow, kCityLobbyNameId)) {
    name->SetClientDrawObject(UI_MakeTitleTextObject(nullptr));
    name->SetFont(GetFontTableEntry(5));
    name->SetFontJust(1, 1);
    name->SetClientDrawText(u"");
    UI_TITLE_COLOUR(name);
    // This comes after the title setup and replaces font 5 with font 0.
    name->SetFont(GetFontTableEntry(0));
    name->SetFontColour(252, 232, 7, 255);
  }
  if (InterfaceWindow* number = LobbyFindWindow(gCityLobbyWindow, kCityLobbyNumberId)) {
    number->SetClientDrawObject(UI_MakeTitleTextObject(nullptr));
    number->SetFont(GetFontTableEntry(0));
    number->SetFontJust(1, 1);
    number->SetFontColour(252, 232, 7, 255);
  }
}

void RemoveCityLobbyController() { Send(gCityLobbyWindow, 4, 0); }
void ShowCityLobbyController() { Send(gCityLobbyWindow, 6, 1); }
void HideCityLobbyController() { Send(gCityLobbyWindow, 6, 0); }

void UpdateCityLobbyUI(CLBIsland* island) {
  InterfaceWindow* number = LobbyFindWindow(gCityLobbyWindow, kCityLobbyNumberId);
  InterfaceWindow* name = LobbyFindWindow(gCityLobbyWindow, kCityLobbyNameId);
  // Without an island or its park both labels are hidden, so no earlier name or number stays on
  // screen.
  if (!island || !island->mPark) {
    if (number) number->Show(0);
    if (name) name->Show(0);
    return;
  }
  if (number) {
    number->Show(1);
    // Sixteen characters hold any 32-bit number with its sign. The order counts from 0 and the
    // label from 1, so order 0 shows "1".
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(island->mOrder + 1));
    const std::u16string wide(text, text + std::char_traits<char>::length(text));
    number->SetClientDrawText(wide.c_str());
  }
  if (name) {
    name->Show(1);
    const char16_t* received = island->mPark->name.m_text;
    // The filter works on this copy, so the park's received name is left unchanged. A null name
    // shows as empty text.
    std::u16string parkName = received ? received : u"";
    if (MasterSave()->IsSwearFilterOn()) MasterSave()->Filter(parkName, true);
    name->SetClientDrawText(parkName.c_str());
  }
}

void ListParkOnlineParkInfoPanelCancelCallback() {
  if (gLobbyScreens && gLobbyScreens->mOnlineIslands) gLobbyScreens->mOnlineIslands->ShowPanels();
}

int32_t CityLobbyControllerMsg(InterfaceWindow* window, int32_t message, int32_t a, int32_t b) {
  CLBScreenComponentOnlineIslands* islands = gLobbyScreens ? gLobbyScreens->mOnlineIslands : nullptr;
  if (message == kDestroyed) {
    if (window == gCityLobbyWindow) gCityLobbyWindow = nullptr;
  } else if (message == kCommand) {
    // List, Offline and Globe return 0 without the default handler, because they open another
    // panel or screen. Enter, Previous and Next break and go on to it.
    switch (a) {
      case kCityLobbyListId:
        // The panels are hidden before the list opens, and the callback passed to it shows them
        // again on cancel.
        if (islands) islands->HidePanels();
        CreateOnlineParkListPanel(ListParkOnlineParkInfoPanelCancelCallback);
        return 0;
      case kCityLobbyOfflineId:
        // The islands are hidden before the theme islands are shown, so the two screens aren't up
        // together; the Globe button keeps the same order.
        if (islands) islands->Hide();
        BackToThemeIslands();
        return 0;
      case kCityLobbyGlobeId:
        if (islands) islands->Hide();
        LobbyShowDownloadGlobe();
        return 0;
      case kCityLobbyEnterId:
        if (islands) islands->SelectCurrentIsland();
        break;
      case kCityLobbyPreviousId:
        if (islands) islands->GotoPreviousIsland();
        break;
      case kCityLobbyNextId:
        if (islands) islands->GotoNextIsland();
        break;
      default:
        break;
    }
  }
  return window ? window->CallDefaultWindowHandler(message, a, b) : 0;
}

void __sinit_ui_worldLobbyController_cpp() {
  // The module's fixed texts are constants here.
}

// Its help rows are read with every other layout script's.
const UILayoutScriptsNote kWorldLobbyLayoutNote{"world and city lobbies", [] {
  // These are the same script functions the controllers are built from, so the help rows can't
  // differ from the windows. The caller gets copies and the kept words stay untouched.
  int32_t length0 = 0;
  const int16_t* words0 = WorldLobbyScript(&length0);
  int32_t length1 = 0;
  const int16_t* words1 = CityLobbyScript(&length1);
  return std::vector<std::vector<int16_t>>{
      std::vector<int16_t>(words0, words0 + length0),
      std::vector<int16_t>(words1, words1 + length1)};
}};
