// Entering a chat satellite's park from the download globe: its details panel, with the globe's
// panels hidden while it is open.
#include "game/lobby/lobby_globe.h"
#include "game/lobby/lobby_screens.h"
#include "game/online/online_lists.h"
#include "game/online/online_park_panels.h"
#include "game/online/online_system.h"

void SatelliteOnlineParkInfoPanelCancelCallback() {
  if (gLobbyScreens && gLobbyScreens->mDownloadGlobe) gLobbyScreens->mDownloadGlobe->ShowPanels();
}

void CFSOnlineSystem::EnterChatSatellite(int index) {
  const CFSOnlineSystemParkList* parks = mChatSatelliteList.get();
  if (!parks || index < 0 || static_cast<size_t>(index) >= parks->mRecords.size()) return;
  const CFSOnlinePark* park = parks->ReturnParkInfo(index);
  if (!park || !PortParkCityListed(park) || !PortParkThemeListed(park)) return;
  if (gLobbyScreens && gLobbyScreens->mDownloadGlobe) gLobbyScreens->mDownloadGlobe->HidePanels();
  CreateOnlineParkInfoPanel(*park, nullptr, SatelliteOnlineParkInfoPanelCancelCallback,
                            GeneralParkDownloadCompleteCallback, nullptr);
}
