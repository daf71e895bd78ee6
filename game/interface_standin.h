// Stand-in for the interface's screen units, real screen size and size presets that the shell and
// the launcher read, until the interface's units land. The keyboard window and the pointer calls
// are the toolkit's own.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"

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
