// The lobby controllers: the button panels in the lower left of the lobby window that drive its
// screens. The island controller serves the theme islands (previous, next, enter, go online) and
// shows the world's park name, the keys it costs and the keys held, with key particles; the world
// controller serves the globes (turn, zoom, back, find a park) with five satellites counting the
// players in the chat rooms of the city's parks; the city controller serves a city's online islands
// and shows the current park's number and name.
#pragma once

#include <cstdint>

class InterfaceWindow;
class CLBIsland;

// ---- The island controller ----
extern InterfaceWindow* gIslandLobbyController;
extern int32_t gIslandLobbyKeysShown;
extern int32_t gIslandLobbyKeyEmitter;

enum : int32_t {
  kIslandLobbyRootId = 123111,
  kIslandLobbyEnterId = 123112,
  kIslandLobbyOnlineId = 123113,
  kIslandLobbyCostId = 123114,
  kIslandLobbyDigitId = 123115,
  kIslandLobbyKeysId = 123116,
  kIslandLobbyKeyPictureId = 123117,
  kIslandLobbyKeyCountId = 123118,
  kIslandLobbyNameId = 123119,
  kIslandLobbyPreviousId = 123120,
  kIslandLobbyNextId = 123121,
};
inline constexpr int32_t kKeyHeldEmitter = 97, kKeyBurstEmitter = 98;

void CreateIslandLobbyController();
void RemoveIslandLobbyController();
void ShowIslandLobbyController();
void HideIslandLobbyController();
void EnableIslandLobbyButtons(bool on);
void UpdateIslandLobbyUI();
void UpdateIslandLobbyKeyDisplay();
void UpdateKeyParticles(InterfaceWindow* panel, bool affordable);
void KeyParticlePOUFFE();
int32_t IslandLobbyControllerMsg(InterfaceWindow* window, int32_t message, int32_t a, int32_t b);
// The island controller's layout script and its length in words.
const int16_t* IslandLobbyWindowData(int32_t* length);

// ---- The world controller and its satellites ----
extern InterfaceWindow* gUISatelliteParent;
extern int32_t gChatSatelliteWanted;
extern int32_t gChatSatelliteParkIDs[5];
extern int32_t gChatSatelliteValues[5];
extern int32_t gChatSatelliteAnswers;
extern int32_t gChatSatelliteFinished;
extern uint32_t gChatSatelliteChat;  // the satellites' chat connection (a handle word)

enum : int32_t {
  kWorldLobbyRootId = 90111,
  kWorldLobbyBackId = 90112,
  kWorldLobbyDownId = 90113,
  kWorldLobbyLeftId = 90114,
  kWorldLobbyFindId = 90115,
  kWorldLobbyRightId = 90116,
  kWorldLobbyUpId = 90117,
  kWorldLobbyZoomId = 90118,
  kWorldLobbySatellitesId = 90119,
  kWorldLobbySatelliteId = 90120,  // satellites 1 to 5: 90120 to 90124
};

void CreateWorldLobbyController(bool publishing);
void RemoveWorldLobbyController();
void ShowWorldLobbyController();
void HideWorldLobbyController();
void ShowWorldLobbySats();
void HideWorldLobbySats();
void WorldLobbySetZoomButton(int zoomed);
int32_t WorldLobbyControllerMsg(InterfaceWindow* window, int32_t message, int32_t a, int32_t b);
int32_t SatelliteMsg(InterfaceWindow* window, int32_t message, int32_t a, int32_t b);
void ProcessGetChatSatellitePlayers();
struct ArgumentVector;
void ChatServerCallbackFn(int kind, void* context, const ArgumentVector* arguments);
void FindParkOnlineParkInfoPanelCancelCallback();
void SatelliteOnlineParkInfoPanelCancelCallback();
const int16_t* WorldLobbyScript(int32_t* length);

// ---- The city controller ----
extern InterfaceWindow* gCityLobbyWindow;

enum : int32_t {
  kCityLobbyRootId = 18900,
  kCityLobbyListId = 18901,
  kCityLobbyOfflineId = 18902,
  kCityLobbyGlobeId = 18903,
  kCityLobbyEnterId = 18904,
  kCityLobbyNameId = 18905,
  kCityLobbyNumberId = 18906,
  kCityLobbyPreviousId = 18907,
  kCityLobbyNextId = 18908,
};

void CreateCityLobbyController();
void RemoveCityLobbyController();
void ShowCityLobbyController();
void HideCityLobbyController();
void UpdateCityLobbyUI(CLBIsland* island);
int32_t CityLobbyControllerMsg(InterfaceWindow* window, int32_t message, int32_t a, int32_t b);
void ListParkOnlineParkInfoPanelCancelCallback();
const int16_t* CityLobbyScript(int32_t* length);

// Put the modules' globals into their start state before a game starts.
void __sinit_ui_cityLobbyController_cpp();
void __sinit_ui_islandLobbyController_cpp();
void __sinit_ui_worldLobbyController_cpp();
