/*
 * Keeps a process-wide list of named calls and moves a lobby with nothing to choose on to play.
 * LobbyGoOnWithoutChoice makes a small helper window and posts it a private message; GoOnMsg, on
 * receiving it, checks the lobby, closes the login panel and sets the play state.
 */
#include "online/lobby_neighbours_standin.h"

#include <cstring>

#include "game/game_object.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/InterfaceWindow.h"
#include "game/panels/player_login_panel.h"
#include "game/save/user_info.h"
#include "online/lobby_controllers.h"
#include "online/lobby_theme_islands.h"

namespace lobby_standin {

std::vector<std::string>& Calls() {
  static std::vector<std::string> calls;
  return calls;
}

int CallsOf(const char* name) {
  int n = 0;
  const size_t length = std::strlen(name);
  // The name must be the whole entry or end at a space: "Lobby" does not count
  // "LobbyGoOnWithoutChoice", while "Name" counts "Name 3".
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

// ---- Going on without a choice ----

namespace {

constexpr int kGoOn = 0x7E01;

bool NothingToChoose() {
  // Missing lobby screens or a missing island component count as no islands.
  const CLBScreenComponentThemeIslands* theme = gLobbyScreens ? gLobbyScreens->mThemeIslands : nullptr;
  return (!theme || theme->IslandCount() == 0) && UserInfo()->GetNumValidGameLoginSlots() == 0;
}

int32_t GoOnMsg(InterfaceWindow* window, int32_t message, int32_t a, int32_t b) {
  if (message != kGoOn) return window ? window->CallDefaultWindowHandler(message, a, b) : 0;
  // The conditions are tested here, not when the message is posted, so a lobby that has left the
  // running state is not changed.
  if (NothingToChoose() && gLobby && gLobby->mState == kLobbyRunning) {
    Call("LobbyGoOnWithoutChoice");
    RemoveLoginPanel(1);
    gLobby->mState = kLobbyPlay;
  }
  UI_SendMessage(window, 4, 0, 0);
  return 0;
}

}  // namespace

void LobbyGoOnWithoutChoice() {
  if (!gLobby || !gLobby->mWindow) return;
  InterfaceWindow* w = gLobby->mWindow->CreateObject(1, 0, kLobbyGoOnStandinId, 0, 0, 1, 1);
  if (!w) return;
  w->SetCallbackFunction(GoOnMsg);
  UI_PostMessage(w, kGoOn, 0, 0);
}
