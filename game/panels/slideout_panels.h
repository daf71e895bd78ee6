// Slide-out panels: panels handed to the main panel's rails slide out to the right from behind the
// main panel and back, one at a time, with at most one more waiting.
#pragma once

#include <cstdint>

class InterfaceWindow;

extern InterfaceWindow* gSlideoutTab;
extern InterfaceWindow* gSlideoutWordWindows[16];
extern uint8_t gSlideoutWordNext;

// Rails window ids and the sliding panel's notifications.
inline constexpr int32_t kRailsId = 33, kRailsEndId = 34, kRailsTabId = 35, kRailsCloseId = 36;
inline constexpr int32_t kSlideOutStarts = 1049049, kSlideInStarts = 1049048, kSlideDone = 29;
inline constexpr int32_t kRailsTimer = 524416;
// Rails states.
enum : uint8_t { kRailsIdle = 0, kRailsOut = 2, kRailsIn = 3, kRailsInThenTell = 4 };

void LinkSlideoutPanel(InterfaceWindow* panel, int32_t unused = 0);
InterfaceWindow* LinkSlideoutPanelResult(InterfaceWindow* panel, int32_t unused = 0);
void RemoveSlideoutPanel(int32_t releaseControlButton);
int32_t RailsCallback(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
void HideIfUnder(InterfaceWindow* window, int16_t edge);
// The rails of the main panel, null without one.
InterfaceWindow* SlideoutRails();
// Whether the panel is attached to the rails (out or sliding) or waits to slide out next.
bool SlideoutPanelOnRails(const InterfaceWindow* panel);
