// A walker with the visitor's model and none of its wishes: it wanders to random nearby spots on
// the paths, so the walker base runs in parks before visitors do.
#pragma once

#include "game/people/peep.h"

class CTestWalker : public CPeep {
 public:
  explicit CTestWalker(MapId cell);
  // The turn: upkeep, bubbles, then one step or a new random destination.
  void Turn();
  int32_t mHasDest = 0;
  int32_t mArrivals = 0;
  int32_t mUnreachable = 0;
};
