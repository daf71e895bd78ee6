/*
 * Showing the screen requests the chosen city's top parks, and the reply callback turns them into
 * islands; a failed or empty reply leads back to the download globe. From then on the tick keeps
 * the city controller up to date with the current island. Selecting an island opens its details
 * panel, whose download callback starts the camera flight by changing mZoomState. Turning and
 * selecting work only while that state is circling, and cancelling returns to it.
 */
#include "game/lobby/lobby_online_islands.h"

#include <string>

#include "game/lobby/lobby.h"
#include "game/lobby/lobby_advisor.h"
#include "game/lobby/lobby_controllers.h"
#include "game/lobby/lobby_descriptors.h"
#include "game/lobby/lobby_flying.h"
#include "game/lobby/lobby_globe.h"
#include "game/lobby/lobby_meshes.h"
#include "game/lobby/lobby_theme_islands.h"
#include "game/online/online_park_panels.h"
#include "game/online/online_system.h"
#include "game/shell/game_object.h"
#include "game/shell/game_type.h"

namespace {

std::u16string Widen(const char* text) {
  std::u16string out;
  // The step through unsigned char keeps bytes from 0x80 up from being sign-extended: 0xE9 becomes
  // 0x00E9, not 0xFFE9. Null text gives an empty string.
  for (const char* p = text ? text : ""; *p; ++p) out.push_back(static_cast<char16_t>(static_cast<unsigned char>(*p)));
  return out;
}

CLBScreenComponentAdvisor* Advisor() { return gLobbyScreens ? gLobbyScreens->mAdvisor : nullptr; }

}  // namespace

void CLBScreenComponentOnlineIslands::Show() {
  if (mVisible) return;
  if (CLBScreenComponentAdvisor* advisor = Advisor()) advisor->ClearAll();
  CreateCityLobbyController();
  ShowCityLobbyController();
  PanelsShown() = 1;
  // The screen has to be visible before the request goes out, because the callback drops replies
  // for a hidden one.
  CLBScreenComponentIslands::Show();
  // Cleared before the request, so that even an immediate reply can set it to 1 without being
  // overwritten.
  ParksReady() = 0;
  CFSOnlineSystem::Instance()->mTopTenList->GetList(gOnlineParkSelection.id, PostGetTop10ParksListCallbackFunction,
                                                    this);
}

void PostGetTop10ParksListCallbackFunction(int32_t status, const void* context, void* records) {
  auto* screen = static_cast<CLBScreenComponentOnlineIslands*>(const_cast<void*>(context));
  // The reply may come after the player has left the screen, and it is then ignored. The screen
  // object must still exist, since the context is used as a plain pointer to it.
  if (!screen || !screen->IsVisible()) return;
  if (status == 0 && records)
    screen->CreateParks(*static_cast<std::vector<CFSOnlinePark*>*>(records));
  else
    screen->GiveUp();
}

void CLBScreenComponentOnlineIslands::GiveUp() {
  Hide();
  if (gLobbyScreens && gLobbyScreens->mDownloadGlobe) gLobbyScreens->mDownloadGlobe->Show();
}

void CLBScreenComponentOnlineIslands::CreateParks(const std::vector<CFSOnlinePark*>& parks) {
  if (!mVisible) return;
  const CFSOnlineSystemThemeList* themes = CFSOnlineSystem::Instance()->mThemeList.get();
  int i = 0;
  for (const CFSOnlinePark* park : parks) {
    const char* theme = park && themes ? themes->ReturnOnlineThemeName(park->theme) : nullptr;
    // Parks with no known theme name, or whose descriptor cannot be read below, are skipped
    // without ending the loop.
    if (!theme || !*theme) continue;
    std::string descriptor;
    // The text read here is not used; the read only tests that the descriptor is there before the
    // island is made.
    if (!ReadLobbyFile((std::string(gLobbyFolder) + theme + ".txt").c_str(), descriptor)) continue;
    std::u16string gateA, gateB;
    gGame.GetLocalisedThemeGateNames(Widen(theme).c_str(), gateA, gateB);
    ParseThemeDescriptor(theme, park, i, gateA.c_str(), gateB.c_str());
    // Counts the descriptors parsed, not the parks: if the second of three parks is skipped, the
    // third gets index 1 and no place is left empty.
    ++i;
  }
  // When no island came of the reply, it is treated like a failed request.
  if (IslandCount() == 0) {
    GiveUp();
    return;
  }
  mCurrentIsland = IslandAt(0);
  ParksReady() = 1;
}

void CLBScreenComponentOnlineIslands::Hide() {
  if (!mVisible) return;
  CLBScreenComponentIslands::Hide();
  // The islands hold pointers to mesh instances, so they go before the sweep below, which deletes
  // every instance still listed.
  DeleteIslandListEntries();
  if (gLobbyMeshes) gLobbyMeshes->HideHeightfield();
  if (gLobbyFlyingMeshes) gLobbyFlyingMeshes->DeleteFlyingMeshGroupListEntries();
  if (gLobbyMeshes) gLobbyMeshes->DeleteMeshInstanceListEntries();
  HideCityLobbyController();
  RemoveCityLobbyController();
}

void CLBScreenComponentOnlineIslands::Tick() {
  TickIslands();
  // The islands tick from the start, but the controller waits until the parks have arrived, and it
  // is left alone while a park's details are open.
  if (ParksReady() == 1 && PanelsShown() == 1 && mCurrentIsland && mCurrentIsland->mPark)
    UpdateCityLobbyUI(mCurrentIsland);
}

void CLBScreenComponentOnlineIslands::Turn(int direction) {
  // The current island is the flight's destination, so it must not change once the camera has
  // begun to turn or fly.
  if (mZoomState != kIslandZoomCircling) return;
  if (IslandCount() > 0) GotoIsland(direction);
  PanelsShown() = 1;
  ShowCityLobbyController();
}

void CLBScreenComponentOnlineIslands::GotoNextIsland() { Turn(1); }
void CLBScreenComponentOnlineIslands::GotoPreviousIsland() { Turn(0); }

void CLBScreenComponentOnlineIslands::WindowMessagesFn(int message, int a, int) {
  if (message == kLobbyKeyReleased && (a == kLobbyKeyLeft || a == kLobbyKeyRight)) {
    Turn(a == kLobbyKeyRight ? 1 : 0);
  } else if ((message == kLobbyKeyReleased && a == kLobbyKeyReturn) || (message == kLobbyButtonPressed && a == 0)) {
    SelectCurrentIsland();
  }
}

void CLBScreenComponentOnlineIslands::SelectCurrentIsland() {
  if (mZoomState != kIslandZoomCircling || !mCurrentIsland || !mCurrentIsland->mPark) return;
  // Stops Tick from updating the controller while the details panel takes its place.
  PanelsShown() = 0;
  HideCityLobbyController();
  CreateOnlineParkInfoPanel(*mCurrentIsland->mPark, nullptr, IslandOnlineParkInfoPanelCancelCallback,
                            OnlineIslandParkDownloadCompleteCallback, this);
}

void CLBScreenComponentOnlineIslands::ShowPanels() {
  ShowCityLobbyController();
  PanelsShown() = 1;
}

void CLBScreenComponentOnlineIslands::HidePanels() { HideCityLobbyController(); }

void IslandOnlineParkInfoPanelCancelCallback() { ShowCityLobbyController(); }

void CLBScreenComponentOnlineIslands::CancelFlight() {
  if (mZoomState == kIslandZoomCircling) return;
  // Only a flight already on its way in plays the gate's closing animation; a camera still turning
  // just goes back to circling.
  if (mZoomState == kIslandZoomFlying && mCurrentIsland && mCurrentIsland->mGateMesh)
    mCurrentIsland->mGateMesh->PlayAnim(1, 0);
  mZoomState = kIslandZoomCircling;
}

void OnlineIslandParkDownloadCompleteCallback(int failed, const void* context) {
  auto* screen = static_cast<CLBScreenComponentOnlineIslands*>(const_cast<void*>(context));
  if (!screen) return;
  if (!failed) {
    // Sets the turning state, and the flight proceeds from there.
    screen->StartCurrentIslandZoom();
    return;
  }
  if (screen->mZoomState != kIslandZoomCircling) {
    if (screen->mZoomState == kIslandZoomFlying && screen->mCurrentIsland && screen->mCurrentIsland->mGateMesh)
      screen->mCurrentIsland->mGateMesh->PlayAnim(1, 0);
    screen->mZoomState = kIslandZoomCircling;
  }
  ShowCityLobbyController();
}

void CLBScreenComponentOnlineIslands::EnterCurrentIsland() {
  if (gLobby) gLobby->mState = kLobbyPlay;
  CGameType::Instance().SetGameType(kGameTypeOnline);
}

// Returns 1 when a flight or a download was stopped, which keeps the screen system from opening
// the main menu. With neither under way it returns 0 and the menu may open. The controller comes
// back in both cases.
int CLBScreenComponentOnlineIslands::ProcessCancel() {
  CFSOnlineSystem* online = CFSOnlineSystem::Instance();
  int handled = 0;
  if (mZoomState != kIslandZoomCircling) {
    CancelFlight();
    online->StopProcessing();
    handled = 1;
  } else if (online->mDownloadRequested) {
    online->StopProcessing();
    handled = 1;
  }
  ShowCityLobbyController();
  return handled;
}
