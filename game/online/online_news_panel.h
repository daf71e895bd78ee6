// The news panel shown once a session after the news arrived: one scrolling text with two tabs, the
// game news and the server news, both kept by the online system.
#pragma once

#include <cstdint>

class InterfaceWindow;

// The panel while it is up, else null.
extern InterfaceWindow* gOnlineNewsPanel;
// True while the game news is shown, false for the server news.
extern bool gOnlineNewsShowInbox;
extern int32_t gOnlineNewsFont;

// Opens the panel; nothing when it is already up or there is no lobby.
void CreateOnlineNewsPanel();
void RemoveOnlineNewsPanel();
// Fits the scroll bar to the shown text and shows it from the top.
void CalcScrollBar();
int32_t NewsPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
int32_t TextPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
