// Stand-in for the game shell, the interface and the engine switches that the start-up sets, until
// those subsystems land: the least the play road and its hooks need.
#pragma once

#include <cstdint>
#include <unordered_map>
#include <vector>

// The game object; the real one is a KellsUtilities::UGamework run by the main loop.
class Korvoland {
 public:
  virtual ~Korvoland();
  virtual bool Initialise();
  virtual void Shutdown();
  virtual bool Process();  // false when the game quits
  // Stands for the main loop: Initialise, passes of Process up to the launcher's limit (a few
  // without one), Shutdown.
  int Run();
};

int KorvolandMain();

struct CPlayerSettings {
  int32_t savedResolution = -1;  // a size code
};
extern CPlayerSettings gPlayerSettings;

struct CResolutionBalance {
  int32_t type = 0;  // the preset the first screen is sized from
};
extern CResolutionBalance gResolutionBalance;

// The camera's key table; the stand-in remembers what was released.
class CKeyTable {
 public:
  void KeyUp(uint16_t key, int flag);
  std::vector<uint16_t> released;
};
extern CKeyTable gKeyTableCamera;

// The free camera's held keys: flag bits and the key-table key each held key stands for.
struct PortFreeKeys {
  uint32_t held = 0;
  uint16_t slots[11] = {};
};
extern PortFreeKeys gPortFree;
extern uint16_t gPortWasdHeld[4];
extern uint8_t gPortWasdCamera;
extern uint8_t gPortFreeCamera;

class InterfaceWindow {
 public:
  virtual ~InterfaceWindow() = default;
  virtual int WhatAmI() const { return 0; }
};
extern InterfaceWindow* gUIKeyboardWindow;
void UI_DevicePointerOut();

// Run-wide switches of the game and its back ends, set once by the play road.
struct PortFullScreenHooks {
  bool (*isFullScreen)() = nullptr;
  bool (*canToggle)() = nullptr;
  bool (*toggle)() = nullptr;
};
extern float gUIWideAspect;
extern PortFullScreenHooks gPortFullScreenHooks;
extern uint8_t gUIHighPresets;
extern uint8_t gPortNoWorldAdvisorGuard;
extern char (*gPortPlainKey)(uint8_t macKey);
extern uint8_t gPortAdvisorAspect, gPortWidePanel, gPortSignText, gPortScriptCode, gPortRideCtx, gPortWideMap;
extern uint32_t gPortSignCodePage;
extern uint8_t gPortPackPictures;
extern int32_t gPortStartWide, gPortStartHigh;
extern int32_t gPortScreenWide, gPortScreenHigh;
extern uint8_t gPortLiveResolution;
extern std::unordered_map<uint32_t, void*>* gUIFullWindows;
extern int32_t gPortLargestGameSize;
extern uint8_t gStartAtSavedSize;
extern uint8_t gStartAtSavedShape;

namespace kvl {
namespace spritefringe {
extern uint8_t enabled;
}
namespace groundpad {
extern int nearerSteps;
}
namespace glerrors {
extern uint8_t drain;
extern void (*log)(uint32_t error, int count);
}  // namespace glerrors
}  // namespace kvl
