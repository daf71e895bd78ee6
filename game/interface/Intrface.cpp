#include "game/interface/Intrface.h"

#include <cstdio>

#include "game/interface/Intrface_standin.h"

CIntrface gIntrface;
PortPointedHooks gPortPointedHooks;

void CIntrface::Process() {
  ++mFrameCount;
  mCurrentThing = nullptr;
}

void CIntrface::DoPointedThingComputations() {
  mPointedWalker = nullptr;
  mPointedObject = nullptr;
  const PortPointedHooks& hooks = gPortPointedHooks;
  if (mCurrentThing && hooks.thingModel) {
    const uint8_t model = hooks.thingModel(mCurrentThing);
    if (model == 1 || (model >= 4 && model <= 8) || model == 18) mPointedWalker = mCurrentThing;
  }
  // Cell 0 (off the map) asks for a cell outside the map, which names nothing.
  const int32_t id = mPointedCell;
  const int32_t x = (id - 1) % 128, y = (id - 1) / 128;
  const uint16_t thing = hooks.overRide ? hooks.overRide(x, y) : 0;
  if (thing && hooks.thingById) mPointedObject = hooks.thingById(thing);
  if (!mCurrentThing) mCurrentThing = mPointedObject;
}

void CIntrface::DrawFPSCounter(float framesPerSecond) {
  std::snprintf(mCounterText, sizeof mCounterText, "FPS: %4g\n", static_cast<double>(framesPerSecond));
  if (gPortPointedHooks.printXY) gPortPointedHooks.printXY(0, 0, mCounterText);
}

void __sinit_intrface_cpp() {
  gIntrface = CIntrface{};
}
