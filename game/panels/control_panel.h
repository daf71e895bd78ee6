// The park control panel: the camcorder and the postcard camera, sliding out of the main panel.
#pragma once

#include <cstdint>

class InterfaceWindow;

extern InterfaceWindow* gControlPanel;
inline constexpr int32_t kControlPanelId = 98, kCamcorderButtonId = 99, kPostcardButtonId = 100;
// The advisor's line about the control panel.
inline constexpr int32_t kControlAdvice = 305;

void InitControlPanel();
void DeInitControlPanel();
int32_t ControlPanelMsg(InterfaceWindow* window, int32_t message, int32_t first, int32_t second);
void ShowControlPanel();
void RemoveControlPanel();
