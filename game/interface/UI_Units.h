// Interface units: the 2048 x 1536 virtual screen, widened on wide pictures or a smaller interface,
// the placement of panels on the wider space and the re-placing after a live game-size change.
#pragma once

#include <cstdint>
#include <unordered_map>

class InterfaceWindow;

// A top-level panel's placement on a wide unit space.
struct AnchorShift {
  int16_t wide;
  int16_t tall;
};

extern int16_t gUIScreenWidth, gUIScreenHeight;
extern int16_t gUIRealScreenWidth, gUIRealScreenHeight;
extern float gUIScale;
extern uint8_t gUIInterfaceSizeOn;
// Width over height of a wide picture, 0 for the 4:3 layout.
extern float gUIWideAspect;
extern uint8_t gPortWidePanel;
// Mesh and sprite draw objects keep their lists for size changes while this is on.
extern uint8_t gPortLiveResolution;
// The size the options panel asks for; applied once it settles.
extern int32_t gPortWantedWide, gPortWantedHigh;
// The launcher's larger size presets (8 to 10) are offered.
extern uint8_t gUIHighPresets;

// The window back end's full screen, set by the start-up: whether switching is offered, whether the
// game is full screen now, and the switch. The main menu and the full-screen key use them.
struct PortFullScreenHooks {
  bool (*isFullScreen)() = nullptr;
  bool (*canToggle)() = nullptr;
  bool (*toggle)() = nullptr;
};
extern PortFullScreenHooks gPortFullScreenHooks;
// The switch when all three hooks are set and switching is offered; false when nothing switched.
bool PortToggleFullScreen();
// Full-screen windows by arena offset; made at start-up, absent before.
extern std::unordered_map<uint32_t, void*>* gUIFullWindows;

// The absolute microsecond clock that animation pacing and size settling read; tests may replace it.
extern uint64_t (*gUIAbsoluteClock)();

void UI_SetRealScreenRez(int32_t width, int32_t height);
void UI_InterfaceUnits(int32_t scaled, int32_t* realWidth, int32_t* realHeight, int32_t* unitWidth,
                       int32_t* unitHeight);
float UI_InterfaceSize();
int32_t UI_UseInterfaceSize(int32_t on);
void UI_CentreDown(InterfaceWindow* window);
int16_t UI_WideShift(InterfaceWindow* window);
int16_t UI_TallShift(InterfaceWindow* window);
void UI_FollowUnits(int32_t oldUnitWidth, int32_t oldUnitHeight);
void PortChangeGameSize(int32_t width, int32_t height);
void PortApplyGameSize();

// The unit width and the real (4:3) screen size in pixels.
int32_t UI_UnitWidth();
int32_t UI_RealScreenWidth();
int32_t UI_RealScreenHeight();

// Window bookkeeping the units need.
bool UI_IsWideWindow(const InterfaceWindow* window);
void UI_AddFullWindow(InterfaceWindow* window);
void UI_RemoveFullWindow(InterfaceWindow* window);
bool UI_IsFullWindow(const InterfaceWindow* window);
// Called by the window constructor: forgets entries of an old window at the same address and
// places the new window on the wide unit space.
void UI_PlaceNewWindow(InterfaceWindow* window);
// Called by the window destructor.
void UI_ForgetWindow(InterfaceWindow* window);
// The stored shifts of a top-level panel, or null.
const AnchorShift* UI_StoredShift(const InterfaceWindow* window);
