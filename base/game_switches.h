// The switches the launcher's start-up sets for the game before it starts: camera keys, start and
// screen sizes, the live-resolution flag and the drawing options of this port.
#pragma once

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
