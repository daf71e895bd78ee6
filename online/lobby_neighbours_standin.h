// Until the panels, the online screens and the online service client land: the panels the lobby
// opens (the park search and list panels), the download and publish globes and the online
// islands, the online lists the controllers read, and the chat connection the satellites ask.
// Each records what it is asked, by name.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "online/lobby_islands.h"
#include "online/online_lists.h"
#include "online/lobby_screens.h"

namespace lobby_standin {
// Every call made, as "Name" or "Name a".
std::vector<std::string>& Calls();
int CallsOf(const char* name);
}  // namespace lobby_standin

// A published park's name as the online islands show it.
std::u16string OnlineParkName(const CFSOnlinePark* park);

// ---- Going on without a choice ----
// Until the content kit's lobby runs pick a player and a theme island by script: a lobby with no
// theme island and no saved player offers nothing to choose, so at its first frame the login panel
// closes and the lobby goes on to the current theme, as the game did before it had a lobby.
inline constexpr int32_t kLobbyGoOnStandinId = 783500;
void LobbyGoOnWithoutChoice();

// ---- The online lists, panels and the online system's chat satellites ----
struct LobbyOnlineListsStandin {
  bool cities = false, themes = false, servers = false, satelliteParksHeld = false;
  std::vector<int32_t> satelliteParkIds;  // the current city's parks for the satellites
};
extern LobbyOnlineListsStandin gLobbyOnlineListsStandin;
void CreateOnlineParkFindPanel(void (*cancel)());
void CreateOnlineParkListPanel(void (*cancel)());
void OnlineEnterChatSatellite(int index);

// ---- The chat connection of the online service client, as a fake ----
struct ArgumentVector;
using ChatCallbackFn = void (*)(int kind, void* context, const ArgumentVector* arguments);
struct ChatFake {
  bool connects = true;  // what the next ChatConnect answers
  int connections = 0, releases = 0;
  std::string host;
  int port = 0;
  ChatCallbackFn callback = nullptr;
  std::vector<std::string> roomQueries;
};
extern ChatFake gChatFake;
void* ChatCreate();
bool ChatConnect(void* chat, const char* host, int port, ChatCallbackFn callback, const char* unused);
void ChatRelease(void* chat);
void ChatRoomInfo(void* chat, const char* room, void* context);

// ---- The online islands and the globes ----
class CLBScreenComponentOnlineIslands : public CLBScreenComponentIslands {
 public:
  void Tick() override { TickIslands(); }
  void WindowMessagesFn(int, int, int) override {}
  int ProcessCancel() override { return 0; }
  void Show() override;
  void Hide() override;
  void SelectCurrentIsland();
  void GotoNextIsland();
  void GotoPreviousIsland();
  void ShowPanels();
  void HidePanels();
};

class CLBScreenComponentOnlineGlobe : public CLBScreenComponent {
 public:
  explicit CLBScreenComponentOnlineGlobe(const char* name) : mStandinName(name) {}
  void Init() override {}
  void Tick() override {}
  void Render() override {}
  void Close() override {}
  void WindowMessagesFn(int, int, int) override {}
  int ProcessCancel() override { return 0; }
  void Show() override;
  void Hide() override;
  void GlobeLeft();
  void GlobeRight();
  void GlobeUp();
  void GlobeDown();
  void GlobeZoomIn();
  void GlobeZoomOut();
  void ShowPanels();
  void HidePanels();
  const char* mStandinName;
};
class CLBScreenComponentDownloadGlobe : public CLBScreenComponentOnlineGlobe {
 public:
  CLBScreenComponentDownloadGlobe() : CLBScreenComponentOnlineGlobe("DownloadGlobe") {}
};
class CLBScreenComponentPublishGlobe : public CLBScreenComponentOnlineGlobe {
 public:
  CLBScreenComponentPublishGlobe() : CLBScreenComponentOnlineGlobe("PublishGlobe") {}
};
