/*
 * Passes login, logout and publishing on to the online system and switches the lobby's screens.
 * Publishing saves the park to a file first, then gives the system the theme name and the rides
 * used. The lobby functions do nothing, or answer false, while the lobby's screens do not exist.
 */
#include "online/online_menu.h"

#include "game/shell/game_object.h"
#include "game/save/save_load.h"
#include "game/world/world.h"
#include "base/log.h"
#include "online/lobby_advisor.h"
#include "online/lobby_globe.h"
#include "online/lobby_online_islands.h"
#include "online/lobby_screens.h"
#include "online/lobby_theme_islands.h"
#include "online/online_system.h"

namespace {
// Login takes a callback, but nothing here acts on the outcome.
void NobodyWaits(int, const void*) {}
}  // namespace

void Online_Login() { CFSOnlineSystem::Instance()->Login(NobodyWaits, nullptr); }

void Online_Logout() { CFSOnlineSystem::Instance()->Logout(); }

void Online_PublishPark() {
  const std::string file = CFSOnlineSystem::ReturnUploadFilename();
  if (!gSaveLoad.Save(file.c_str(), nullptr, CSaveLoad::eLoadLayout))
    kvl::Log("online: the park to publish could not be saved as %s", file.c_str());
  // Zeroed so that places the conversion does not fill read as 0.
  uint16_t rides[256] = {};
  CWorld::ConvertDLRidesUsedToIndices(rides);
  CFSOnlineSystem::Instance()->SetPublishing(1, gGame.GetCurrentThemeName().c_str(), rides);
}

void Lobby_LoggedOutScreens() {
  if (!gLobbyScreens) return;
  CLBScreenComponent* online = nullptr;
  if (gLobbyScreens->mOnlineIslands && gLobbyScreens->mOnlineIslands->IsVisible())
    online = gLobbyScreens->mOnlineIslands;
  else if (gLobbyScreens->mDownloadGlobe && gLobbyScreens->mDownloadGlobe->IsVisible())
    online = gLobbyScreens->mDownloadGlobe;
  // With neither online screen showing there is nothing to leave, so the theme islands and the
  // advisor are left alone.
  if (!online) return;
  online->Hide();
  if (gLobbyScreens->mThemeIslands) gLobbyScreens->mThemeIslands->Show();
  if (gLobbyScreens->mAdvisor) gLobbyScreens->mAdvisor->Add(kAdvisorBackToOffline, 1);
}

void Lobby_ShowPublishGlobe() {
  if (gLobbyScreens && gLobbyScreens->mPublishGlobe) gLobbyScreens->mPublishGlobe->Show();
}

bool Lobby_HomeScreenVisible() {
  return gLobbyScreens && gLobbyScreens->mThemeIslands && gLobbyScreens->mThemeIslands->IsVisible();
}
