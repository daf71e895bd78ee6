// The switches the start-up sets for the game, at their defaults.
#include "base/game_switches.h"

uint8_t gPortWasdCamera = 0;
uint8_t gPortFreeCamera = 0;
char (*gPortPlainKey)(uint8_t) = nullptr;
uint8_t gPortNoWorldAdvisorGuard = 0;
// gPortWidePanel and gPortLiveResolution are the interface units' (game/interface/UI_Units.cpp).
uint8_t gPortAdvisorAspect = 0, gPortSignText = 0, gPortScriptCode = 0, gPortRideCtx = 0,
        gPortWideMap = 0;
uint32_t gPortSignCodePage = 0;
uint8_t gPortPackPictures = 0;
int32_t gPortStartWide = 0, gPortStartHigh = 0;
int32_t gPortScreenWide = 0, gPortScreenHigh = 0;
int32_t gPortLargestGameSize = 0;
uint8_t gStartAtSavedSize = 1;
uint8_t gStartAtSavedShape = 1;

// The launcher's Settings; launcher.ini's values replace these before play.
uint8_t gUISmoothWheelZoom = 0, gPortFarZoom = 0, gPortPcSoundPicks = 0, gPortNoLightningFlash = 0;
int32_t gPortDrawDistance = 1;
uint8_t gPortFreeSwipeZooms = 1, gPortFreeInvertLook = 0, gPortFreeSmoothing = 1, gPortFreeThroughGround = 0,
        gPortFreePadOn = 0;
float gPortFreeLookSensitivity = 1.0f, gPortFreeFlySpeed = 1.0f;
uint16_t (*gPortFreeModifiers)() = nullptr;
bool (*gPortFreeTableKey)(int, int) = nullptr;
// -1: the detail level's own value.
std::array<int32_t, 28> gPortSamOptions = [] {
  std::array<int32_t, 28> slots;
  slots.fill(-1);
  return slots;
}();

namespace kvl {
uint8_t gPortSoundPan = 0;
namespace spritefringe {
uint8_t enabled = 0;
}
namespace groundpad {
int nearerSteps = 0;
}
namespace glerrors {
uint8_t drain = 0;
void (*log)(uint32_t, int) = nullptr;
}  // namespace glerrors
}  // namespace kvl
