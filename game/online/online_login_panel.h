// The online login panel: the player's name and password for the online service, asked whenever
// something online needs a logged-in player. OK logs in; cancel or Escape gives up and runs the
// failure function the caller handed over; the account forms open from its 'sign' and 'rset' buttons.
#pragma once

#include <cstdint>

class InterfaceWindow;

// The login panel window while it is up, else null; its children 73 and 75 are the name and
// password boxes.
extern InterfaceWindow* gPortOnlineLoginPanel;
// The two boxes' text buffers (16 characters and the terminator each).
extern char16_t gOnlineLoginName[17];
extern char16_t gOnlineLoginPassword[17];

// Builds and shows the panel (nothing when it is already up); failure may be null.
void CreateOnlineLoginPanel(void (*failure)());
// Closes the panel; calls the failure function when callFailure is not 0 and one was given.
void RemoveOnlineLoginPanel(int32_t callFailure);
int32_t LobbyOnlineLoginPanelDlgMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
