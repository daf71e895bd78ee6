/*
 * Carries out menu requests by passing logins and logouts to the online system, saving a park
 * before marking it for publishing, and switching lobby screens. The lobby functions check the
 * screen pointers first, so they do nothing, or answer false, while no lobby exists.
 */
#include "game/online/online_menu.h"

#include <unistd.h>

#include <cstdio>

#include "base/log.h"
#include "game/lobby/lobby_advisor.h"
#include "game/lobby/lobby_globe.h"
#include "game/lobby/lobby_online_islands.h"
#include "game/lobby/lobby_screens.h"
#include "game/lobby/lobby_theme_islands.h"
#include "game/online/online_system.h"
#include "game/panels/error_queue.h"
#include "game/save/save_load.h"
#include "game/shell/game_object.h"
#include "game/world/world.h"
#include "host/game_paths.h"

namespace {
void NobodyWaits(int, const void*) {}
}  // namespace

void Online_Login() { CFSOnlineSystem::Instance()->Login(NobodyWaits, nullptr); }

void Online_Logout() { CFSOnlineSystem::Instance()->Logout(); }

// The save comes first and the marking last, so a failed save leaves the publishing state
// untouched. True means saved and marked, not yet sent.
bool Online_PublishPark() {
  const std::string file = CFSOnlineSystem::ReturnUploadFilename();
  if (!gSaveLoad.Save(file.c_str(), nullptr, CSaveLoad::eLoadLayout)) {
    const int error = gSaveLoad.GetLastError();
    kvl::Log("online: the park to publish could not be saved as %s (error %d); it is not published", file.c_str(),
             error);
    // An upload file of an earlier publish must not go out in this park's place.
    const std::string earlier = kvl::FindHostPath(file);
    // An empty path means no earlier file was found, so there is nothing to delete.
    if (!earlier.empty()) ::unlink(earlier.c_str());
    // The fixed words take 62 characters and an int at most 11, so 160 leaves ample room.
    char text[160];
    std::snprintf(text, sizeof text, "The park could not be saved (error %d), so it was not published.", error);
    AddUIErrorText(text);
    return false;
  }
  // Zeroed first, so entries the conversion does not fill reach SetPublishing as 0.
  uint16_t rides[256] = {};
  CWorld::ConvertDLRidesUsedToIndices(rides);
  CFSOnlineSystem::Instance()->SetPublishing(1, gGame.GetCurrentThemeName().c_str(), rides);
  return true;
}

void Lobby_LoggedOutScreens() {
  if (!gLobbyScreens) return;
  CLBScreenComponent* online = nullptr;
  if (gLobbyScreens->mOnlineIslands && gLobbyScreens->mOnlineIslands->IsVisible())
    online = gLobbyScreens->mOnlineIslands;
  else if (gLobbyScreens->mDownloadGlobe && gLobbyScreens->mDownloadGlobe->IsVisible())
    online = gLobbyScreens->mDownloadGlobe;
  // Neither online screen is showing, so the player keeps the current screen and hears no advisor
  // line.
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
