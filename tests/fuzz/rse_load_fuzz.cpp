// Starts a ride script from any bytes and runs it for 64 steps with a few effect objects and
// visitor tables: a file is refused or runs without reading or writing outside its own storage.

#include <cstddef>
#include <cstdint>

#include "game/rides/rsse.h"

namespace {
uint32_t gNow = 1000;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (!gRSSEState.initialised) RSSE_Init();
  gRsseClock = [] { return gNow; };
  const uint32_t id = RSSE_InitScriptFromBytes(data, size, "Fuzz:Ride:ride.rse", 0, 0);
  if (RSSE_SCRIPT* s = RSSE_GetScriptPointer(id)) s->turbo = 1;
  for (int i = 0; i < 64; ++i) {
    gNow += 31;
    RSSE_Tick();
    if (i % 8 == 0) RSSE_RenderTick();
  }
  RSSE_Close();
  return 0;
}
