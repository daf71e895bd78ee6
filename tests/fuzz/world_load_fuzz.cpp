// Loads a saved world's stream into a world: whatever the bytes, the load either fails and leaves
// an empty thing table, or gives a used list that ends, ids in range, and things on the map.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "game/world/world.h"
#include "studio/FileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CWorld* world = [] {
    auto* w = new CWorld;
    w->Allocate();
    w->mMap.Init();
    return w;
  }();
  world->DeleteAllThings();
  world->InitThingHeap();
  wml::FileSystem::CMemFile file;
  if (file.Open(4096) != 0) return 0;
  if (size) file.Write(data, static_cast<uint32_t>(size));
  file.Seek(0, 0);
  if (world->Load(&file) != 1) {
    if (world->GetUsedThingHead() != 0) abort();
    return 0;
  }
  int count = 0;
  for (ThingId id = world->GetUsedThingHead(); id; id = world->GetNextUsedThing(GetThing(id))) {
    CThing* thing = GetThing(id);
    if (!thing || thing->GetThingId() != id || !CMap::IsXYValid(thing->mX.cell, thing->mY.cell)) abort();
    if (++count >= kThingArraySize) abort();
  }
  // A turn over what was loaded, then everything goes again.
  world->DoGameTurn();
  world->DeleteAllThings();
  return 0;
}
