#include "online/lobby_neighbours_standin.h"

#include <cstring>

#include "game/game_object.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceWindow.h"
#include "game/save/user_info.h"
#include "online/lobby_controllers.h"
#include "online/lobby_flying.h"
#include "online/lobby_theme_islands.h"

int32_t gLobbyOutboxMailStandin = 0;

namespace lobby_standin {

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

int CallsOf(const char* name) {
  int n = 0;
  const size_t length = std::strlen(name);
  for (const std::string& call : Calls())
    if (call.compare(0, length, name) == 0 && (call.size() == length || call[length] == ' ')) ++n;
  return n;
}

namespace {
void Call(const char* name) { Calls().emplace_back(name); }
void Call(const char* name, long a) { Calls().push_back(std::string(name) + " " + std::to_string(a)); }
}  // namespace

}  // namespace lobby_standin

using lobby_standin::Call;

void CreateOnlineOutboxPanel() { Call("CreateOnlineOutboxPanel"); }
void UpdateOutboxMailIcon() { Call("UpdateOutboxMailIcon"); }
int32_t OutboxMailCount() { return gLobbyOutboxMailStandin; }

// ---- The login panel ----

namespace {

constexpr int kEnterAtOnce = 0x7E01;

CLBScreenComponentThemeIslands* ThemeScreen() { return gLobbyScreens ? gLobbyScreens->mThemeIslands : nullptr; }

void CloseLoginPanel(InterfaceWindow* panel) {
  if (gLobby && gLobby->mWindow) gLobby->mWindow->CaptureKb(0);
  UI_SendMessage(panel, 4, 0, 0);
}

int32_t LoginPanelMsg(InterfaceWindow* window, int32_t message, int32_t a, int32_t b) {
  if (message == kEnterAtOnce) {
    Call("LoginPanel::EnterAtOnce");
    if (gLobby && gLobby->mState == kLobbyRunning) gLobby->mState = kLobbyPlay;
    CloseLoginPanel(window);
    return 0;
  }
  if (message == kLobbyKeyReleased && a == kLobbyKeyReturn) {
    CFSUserInfo* users = UserInfo();
    for (int slot = 0; slot < kGameUserCount; ++slot) {
      if (!users->GetGameLoginSlotUserName(static_cast<EFSUserInfoGameUser>(slot))) continue;
      users->GameLogin(static_cast<EFSUserInfoGameUser>(slot));
      Call("LoginPanel::GameLogin", slot);
      if (CLBScreenComponentThemeIslands* theme = ThemeScreen()) {
        theme->ResetCurrentIsland(1);
        theme->UpdateSigns();
      }
      UpdateIslandLobbyUI();
      break;
    }
    CloseLoginPanel(window);
    return 0;
  }
  return window ? window->CallDefaultWindowHandler(message, a, b) : 0;
}

}  // namespace

void CreateLoginPanel() {
  Call("CreateLoginPanel");
  if (CLBScreenComponentThemeIslands* theme = ThemeScreen()) theme->ResetIslandLoopingSounds();
  if (!gLobby || !gLobby->mWindow) return;
  InterfaceWindow* panel = gLobby->mWindow->CreateObject(1, 1, kLoginPanelStandinId, 512, 384, 1536, 1152);
  if (!panel) return;
  panel->SetCallbackFunction(LoginPanelMsg);
  if (UserInfo()->GetNumValidGameLoginSlots() == 0) {
    UI_PostMessage(panel, kEnterAtOnce, 0, 0);
    return;
  }
  panel->CaptureKb(0);
}

// ---- The online lists, panels and chat ----

LobbyOnlineListsStandin gLobbyOnlineListsStandin;
ChatFake gChatFake;

std::u16string OnlineParkName(const CFSOnlinePark* park) { return park ? park->mName : std::u16string(); }
void CreateOnlineParkFindPanel(void (*)()) { Call("CreateOnlineParkFindPanel"); }
void CreateOnlineParkListPanel(void (*)()) { Call("CreateOnlineParkListPanel"); }
void OnlineEnterChatSatellite(int index) { Call("EnterChatSatellite", index); }

void* ChatCreate() { return &gChatFake; }

bool ChatConnect(void* chat, const char* host, int port, ChatCallbackFn callback, const char*) {
  if (!chat) return false;
  ++gChatFake.connections;
  gChatFake.host = host ? host : "";
  gChatFake.port = port;
  gChatFake.callback = gChatFake.connects ? callback : nullptr;
  return gChatFake.connects;
}

void ChatRelease(void* chat) {
  if (!chat || !gChatFake.callback) return;
  ++gChatFake.releases;
  gChatFake.callback = nullptr;
}

void ChatRoomInfo(void* chat, const char* room, void*) {
  if (chat && gChatFake.callback) gChatFake.roomQueries.emplace_back(room ? room : "");
}

// ---- The online islands and the globes ----

void CLBScreenComponentOnlineIslands::Show() {
  if (mVisible) return;
  CLBScreenComponentIslands::Show();
  Call("OnlineIslands::Show");
}

void CLBScreenComponentOnlineIslands::Hide() {
  if (!mVisible) return;
  CLBScreenComponentIslands::Hide();
  Call("OnlineIslands::Hide");
  DeleteIslandListEntries();
  if (gLobbyFlyingMeshes) gLobbyFlyingMeshes->DeleteFlyingMeshGroupListEntries();
}

void CLBScreenComponentOnlineIslands::SelectCurrentIsland() { Call("OnlineIslands::SelectCurrentIsland"); }
void CLBScreenComponentOnlineIslands::GotoNextIsland() { Call("OnlineIslands::GotoNextIsland"); }
void CLBScreenComponentOnlineIslands::GotoPreviousIsland() { Call("OnlineIslands::GotoPreviousIsland"); }
void CLBScreenComponentOnlineIslands::ShowPanels() { Call("OnlineIslands::ShowPanels"); }
void CLBScreenComponentOnlineIslands::HidePanels() { Call("OnlineIslands::HidePanels"); }

void CLBScreenComponentOnlineGlobe::Show() {
  if (mVisible) return;
  mVisible = 1;
  Call((std::string(mStandinName) + "::Show").c_str());
}

void CLBScreenComponentOnlineGlobe::Hide() {
  if (!mVisible) return;
  mVisible = 0;
  Call((std::string(mStandinName) + "::Hide").c_str());
}

#define LOBBY_GLOBE_CALL(op) \
  void CLBScreenComponentOnlineGlobe::op() { Call((std::string(mStandinName) + "::" #op).c_str()); }
LOBBY_GLOBE_CALL(GlobeLeft)
LOBBY_GLOBE_CALL(GlobeRight)
LOBBY_GLOBE_CALL(GlobeUp)
LOBBY_GLOBE_CALL(GlobeDown)
LOBBY_GLOBE_CALL(GlobeZoomIn)
LOBBY_GLOBE_CALL(GlobeZoomOut)
LOBBY_GLOBE_CALL(ShowPanels)
LOBBY_GLOBE_CALL(HidePanels)
#undef LOBBY_GLOBE_CALL
