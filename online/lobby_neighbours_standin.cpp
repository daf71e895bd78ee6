#include "online/lobby_neighbours_standin.h"

#include <cstring>

#include "game/game_object.h"
#include "online/lobby_flying.h"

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

void CreateLoginPanel() { Call("CreateLoginPanel"); }
void UI_CreateVersionNumber(bool show) { Call("UI_CreateVersionNumber", show ? 1 : 0); }
void CreateOnlineOutboxPanel() { Call("CreateOnlineOutboxPanel"); }
void UpdateOutboxMailIcon() { Call("UpdateOutboxMailIcon"); }
int32_t OutboxMailCount() { return gLobbyOutboxMailStandin; }

// ---- The islands screens ----

CLBScreenComponentIslands::~CLBScreenComponentIslands() { DeleteIslands(); }

void CLBScreenComponentIslands::DeleteIslands() {
  for (CLBIsland* island : mIslands) delete island;
  mIslands.clear();
}

void CLBScreenComponentIslands::Close() { DeleteIslands(); }

void CLBScreenComponentIslands::Show() {
  if (mVisible) return;
  mVisible = 1;
  Call((std::string(mStandinName) + "::Show").c_str());
}

void CLBScreenComponentIslands::Hide() {
  if (!mVisible) return;
  mVisible = 0;
  Call((std::string(mStandinName) + "::Hide").c_str());
  if (gLobbyFlyingMeshes) gLobbyFlyingMeshes->DeleteFlyingMeshGroupListEntries();
  DeleteIslands();
}

void CLBScreenComponentThemeIslands::Tick() {
  // The player's choice stands for the whole screen: the current island is entered at once.
  EnterCurrentIsland();
}

void CLBScreenComponentThemeIslands::WindowMessagesFn(int message, int a, int) {
  if (message == kLobbyKeyReleased) Call("ThemeIslands::KeyReleased", a);
}

int CLBScreenComponentThemeIslands::ProcessCancel() {
  Call("ThemeIslands::ProcessCancel");
  return 0;
}

void CLBScreenComponentThemeIslands::EnterCurrentIsland() {
  Call("ThemeIslands::EnterCurrentIsland");
  if (gLobby && gLobby->mState == kLobbyRunning) gLobby->mState = kLobbyPlay;
}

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
