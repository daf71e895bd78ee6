// The switches the launcher's start-up sets for the game before it starts: camera keys, start and
// screen sizes, the live-resolution flag and the drawing options of this port; and the launcher's
// Settings as the game and its back ends read them (launcher/launcher_settings.cpp sets them).
#pragma once

#include <array>
#include <cstdint>

extern uint8_t gPortWasdCamera;
extern uint8_t gPortFreeCamera;
extern char (*gPortPlainKey)(uint8_t macKey);
extern uint8_t gPortNoWorldAdvisorGuard;
extern uint8_t gPortAdvisorAspect, gPortWidePanel, gPortSignText, gPortScriptCode, gPortRideCtx, gPortWideMap;
extern uint32_t gPortSignCodePage;
extern uint8_t gPortPackPictures;
// The launcher's start size; width 0 or below when none was given.
extern int32_t gPortStartWide, gPortStartHigh;
extern int32_t gPortScreenWide, gPortScreenHigh;
// The picture may change size while the game runs.
extern uint8_t gPortLiveResolution;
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

extern uint8_t gUISmoothWheelZoom, gPortFarZoom, gPortPcSoundPicks, gPortNoLightningFlash;
extern int32_t gPortDrawDistance;
extern float gUIScale;
extern uint8_t gPortFreeSwipeZooms, gPortFreeInvertLook, gPortFreeSmoothing, gPortFreeThroughGround, gPortFreePadOn;
extern float gPortFreeLookSensitivity, gPortFreeFlySpeed;
extern uint16_t (*gPortFreeModifiers)();
// The key-table query the keyboard camera asks: true when a game key table binds the key.
extern bool (*gPortFreeTableKey)(int key, int modifiers);
// The launcher's graphics choices over the game's options balance, one per value slot of it (slot 0
// belongs to no option); -1 keeps the detail level's own value.
extern std::array<int32_t, 28> gPortSamOptions;

namespace kvl {
extern uint8_t gPortSoundPan;
extern bool gPortReleaseKeyA;
}  // namespace kvl
