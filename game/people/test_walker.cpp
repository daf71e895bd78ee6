#include "game/people/test_walker.h"

#include "game/people/walker_registry.h"

CTestWalker::CTestWalker(MapId cell) : CPeep(cell, MODEL_PERSON) {
  PEOPLE_RegisterPeep(this, [](CPeep* peep) { static_cast<CTestWalker*>(peep)->Turn(); });
}

void CTestWalker::Turn() {
  UpdateTurn();
  thoughts.ProcessThoughtBubbles();
  // Never a step without a destination: an empty plan would be replanned toward cell (0, 0).
  if (!mHasDest) {
    mHasDest = SetRandomDestination();
    return;
  }
  const int walk = PeepWalks();
  if (walk == 1) return;
  if (walk == 0) ++mArrivals;
  if (walk == 2) ++mUnreachable;
  mHasDest = SetRandomDestination();
}
