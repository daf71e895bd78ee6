// The online islands: the ten best published parks of the city chosen on the download globe, each
// standing as an island of its theme at the lobby place of its rank. The city controller shows the
// current park; choosing an island opens the park's details, from which a visit downloads the
// park, flies the camera in and ends the lobby with the online game type.
#pragma once

#include <cstdint>
#include <vector>

#include "game/lobby/lobby_islands.h"

class CFSOnlinePark;

class CLBScreenComponentOnlineIslands : public CLBScreenComponentIslands {
 public:
  void Tick() override;
  void WindowMessagesFn(int message, int a, int b) override;
  int ProcessCancel() override;
  void Show() override;
  void Hide() override;
  void EnterCurrentIsland() override;

  void CreateParks(const std::vector<CFSOnlinePark*>& parks);
  void SelectCurrentIsland();
  void GotoNextIsland();
  void GotoPreviousIsland();
  void ShowPanels();
  void HidePanels();
  void StartCurrentIslandZoom() { mZoomState = kIslandZoomTurning; }
  // Back to the download globe.
  void GiveUp();

  int32_t& ParksReady() { return mScreenWords[0]; }
  int32_t& PanelsShown() { return mScreenWords[1]; }

 private:
  void Turn(int direction);
  // The flight, when begun, is called off: from the flight in, the gate closes again.
  void CancelFlight();
};

void PostGetTop10ParksListCallbackFunction(int32_t status, const void* screen, void* records);
void IslandOnlineParkInfoPanelCancelCallback();
void OnlineIslandParkDownloadCompleteCallback(int failed, const void* screen);
