// The main menus: Escape or the menu shortcut in a park, or the menu button of the lobby, opens a
// column of items over a dimmed screen; in a park the game pauses while it is up.
#pragma once

#include <cstdint>

class InterfaceWindow;
class UIMenu;

extern UIMenu* gMainMenu;
extern int32_t gMainMenuPauseFlag;
// Item id to in-game action (item 26 is the full-screen item).
extern const int32_t kGameActions[26];
inline constexpr int32_t kFullScreenItem = 26;

void CreateMainMenu(int32_t inLobby);
void HideMainMenu();
bool MainMenuUp();
// The menu's window while the menu exists.
InterfaceWindow* MainMenuWindow();
void InitialiseMainMenu();
void InitialiseLobbyMenu();
int32_t MainGameMenuCB(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t MainLobbyMenuCB(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t MainMenuItemCB(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
void itemOnFrame(InterfaceWindow* window);

int32_t MainGameMenuConfirmRestart_OK(void* userData);
int32_t BankruptGameMenuConfirmRestart_OK(void* userData);
int32_t MainGameMenuConfirmPublish_OK(void* userData);
int32_t MainGameMenuConfirmQuit_OK(void* userData);
int32_t MainLobbyMenuConfirmLogout_OK(void* userData);
int32_t MainLobbyMenuConfirmQuit_OK(void* userData);

// Puts the module's globals into their start state before a game starts.
void __sinit_ui_mainmenu_cpp();
