// Stand-in for the interface parts the shell and the launcher read that are not built yet: the
// full-screen hooks and the size presets. The units themselves are the interface's own.
#pragma once

#include <cstdint>
#include <unordered_map>

#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"

struct PortFullScreenHooks {
  bool (*isFullScreen)() = nullptr;
  bool (*canToggle)() = nullptr;
  bool (*toggle)() = nullptr;
};
extern PortFullScreenHooks gPortFullScreenHooks;

// The launcher's larger size presets (8 to 10) are offered.
extern uint8_t gUIHighPresets;
