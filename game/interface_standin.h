// Stand-in for the interface toolkit's state that the shell and the launcher read, until the
// toolkit lands: screen units, the real screen size, the keyboard window and the size presets.
#pragma once

#include <cstdint>
#include <unordered_map>

class InterfaceWindow {
 public:
  virtual ~InterfaceWindow() = default;
  virtual int WhatAmI() const { return 0; }
};
extern InterfaceWindow* gUIKeyboardWindow;
void UI_DevicePointerOut();

struct PortFullScreenHooks {
  bool (*isFullScreen)() = nullptr;
  bool (*canToggle)() = nullptr;
  bool (*toggle)() = nullptr;
};
extern PortFullScreenHooks gPortFullScreenHooks;

// Width over height of a wide picture, 0 for the 4:3 layout.
extern float gUIWideAspect;
// The launcher's larger size presets (8 to 10) are offered.
extern uint8_t gUIHighPresets;
extern std::unordered_map<uint32_t, void*>* gUIFullWindows;

// The interface's virtual width: 2048 for 4:3, wider with a wide aspect.
int32_t UI_UnitWidth();
int32_t UI_RealScreenWidth();
int32_t UI_RealScreenHeight();
void UI_SetRealScreenRez(int32_t width, int32_t height);
