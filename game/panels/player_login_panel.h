// The lobby's player login panel: the four local player slots, a click on a name logging that
// player in and a click on an empty slot opening the new-player dialog (a name and the choice
// between normal and easy play); a delete button on each filled slot and a quit line.
#pragma once

#include <cstdint>

class InterfaceWindow;

extern InterfaceWindow* gLoginPanelWindow;
extern InterfaceWindow* gNewNameWindow;
// 1 when the panel opened with no player, or a player has just been created.
extern int32_t gLoginPanelFirstPlayer;
// The new name: at most 16 characters and the terminator.
extern char16_t gNewNameText[17];
extern int32_t gLoginNameRed, gLoginNameGreen, gLoginNameBlue;
extern int32_t gLoginHoverRed, gLoginHoverGreen, gLoginHoverBlue;
// The characters a player name may not hold.
extern const char16_t gNewNameRefused[];

enum : int32_t {
  kLoginPanelWindowId = 31251, kLoginNameId = 31253, kLoginDeleteId = 31254, kLoginEasyMarkId = 31255,
  kLoginQuitId = 31260,
  kNewNameDialogId = 1800, kNewNameTitleId = 1801, kNewNameEditId = 1802, kNewNameEasyMarkId = 1803,
  kNewNameChoiceId = 1804, kNewNameEasyId = 1805, kNewNameNormalId = 1806,
};
// The row window of each slot.
extern const int32_t kLoginRowWindow[4];

void CreateLoginPanel();
// Closes the panel; with flag 0 also completes the login.
void RemoveLoginPanel(int32_t flag);
void FillLoginNames();
int32_t LoginPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t EntryMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t QuitMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t CreatePlayerMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
void NewName(int32_t slot);
// 1 when the player was created and logged in, 0 when the name is refused.
int32_t NewNameOK(int32_t slot);
int32_t GameConfirmDelPlayer_OK(void* userData);
int32_t GameConfirmQuit_OK(void* userData);
void DressChoice(InterfaceWindow* button, int32_t row);
// The module's start state: no panel or dialog, the name colours.
void __sinit_ui_playerLogin_cpp();
