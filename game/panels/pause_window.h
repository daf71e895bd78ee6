// The pause window, hiding every panel behind a blank full-screen window that steers the camera,
// the switch between the third-person and first-person game windows, and the game window's cursor.
#pragma once

#include <cstdint>

class InterfaceWindow;

extern InterfaceWindow* gPauseWindow;
extern InterfaceWindow* gBumholeWindow;
extern int32_t gGameWindowToggled;
extern int32_t gGameWindowCursor;
inline constexpr int32_t kPauseWindowId = 5094, kBlankWindowId = 909090;

void ShowPauseWindow();
void HidePauseWindow();
void TogglePauseWindow();
bool PauseWindowShown();
int32_t ToggleGameWindow();
bool GameWindowToggle_Hidden();
void UI_SwitchGameWindow(int32_t thirdPerson);
int32_t UI_SetGameWindowCursor(int16_t cursor);
int32_t PauseWindowMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t BlankWindowMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
