// The progress bar: one bar with a line of text in the lower right of the screen while online work
// or the account forms run. The caller opens it with a text, sets its fill in percent and closes it.
#pragma once

#include <cstdint>

class InterfaceWindow;

extern InterfaceWindow* gUIProgressBar;
// The text row last shown (-1 before any).
extern int32_t gUIProgressBarText;
extern const char gProgBarMeshName[];

enum : int32_t { kProgBarId = 8768, kProgBarTextId = 8769 };

// Opens the bar with the text, or re-texts the open bar.
void CreateUIProgressBar(const char16_t* text);
// As above with a row of the interface texts; the row the open bar shows already changes nothing.
void CreateUIProgressBar(int32_t row);
// 0 to 100 percent fills 0 to 1024; nothing without an open bar.
void UpdateUIProgressBar(int32_t percent);
void CloseUIProgressBar();
int32_t ProgBarMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
