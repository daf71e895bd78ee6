// Walks over the park's attractions shared by the analyser's queries and the park rating.
#pragma once

#include "game/economy/object.h"
#include "game/world/thing.h"
#include "game/world/world.h"

namespace park_walks {

// Every attraction of the world's list, bounded so a looped list cannot hang.
template <typename Visit>
void EachObject(Visit visit) {
  if (!gWorld) return;
  int steps = 0;
  for (CThing* t = GetThing(gWorld->mFirstObject); t && t->mModel == CThing::MODEL_OBJECT && steps < kThingArraySize;
       t = GetThing(static_cast<CObject*>(t)->mNext), ++steps)
    visit(static_cast<CObject*>(t));
}

}  // namespace park_walks
