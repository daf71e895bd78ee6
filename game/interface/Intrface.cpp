/*
 * Process clears the current thing, SetCurrentThing may name one, then DoPointedThingComputations
 * derives the walker from it and the map object from the pointed cell.
 */
#include "game/interface/Intrface.h"

#include <cstdio>

#include "engine/scene/capture.h"
#include "game/world/ride_footprints.h"
#include "game/world/thing.h"

CIntrface gIntrface;

void CIntrface::Process() {
  ++mFrameCount;
  mCurrentThing = nullptr;
}

void CIntrface::DoPointedThingComputations() {
  mPointedWalker = nullptr;
  mPointedObject = nullptr;
  if (mCurrentThing && CThing::IsWalker(mCurrentThing->GetModel())) mPointedWalker = mCurrentThing;
  // Cell 0 (off the map) asks for a cell outside the map, which names nothing.
  const int32_t id = mPointedCell;
  // Cells count from 1 in rows of 128: 130 gives x 1, y 1, while 0 gives x -1, y 0.
  const int32_t x = (id - 1) % 128, y = (id - 1) / 128;
  uint16_t thing = 0;
  LLCR_OverRide(&thing, x, y);
  if (thing) mPointedObject = GetThing(thing);
  // Falling back after the walker test leaves mPointedWalker null here.
  if (!mCurrentThing) mCurrentThing = mPointedObject;
}

void CIntrface::DrawFPSCounter(float framesPerSecond) {
  std::snprintf(mCounterText, sizeof mCounterText, "FPS: %4g\n", static_cast<double>(framesPerSecond));
  gOpenGLPrintf.printf_xy(0, 0, mCounterText);
}

void __sinit_intrface_cpp() {
  gIntrface = CIntrface{};
}
