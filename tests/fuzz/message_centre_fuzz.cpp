// Loads the event bus's module of a saved game, then posts to what it loaded: whatever the bytes,
// the load either fails or leaves every list ascending, without repeats, naming live things only,
// and posting reaches only those.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "game/interface/MessageCentre.h"
#include "game/world/world.h"
#include "studio/FileSystem.h"
#include "tests/game/world/counting_walker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CWorld* world = [] {
    auto* w = new CWorld;
    w->Allocate();
    w->mMap.Init();
    for (uint8_t model : {CThing::MODEL_PERSON, CThing::MODEL_GUARD, CThing::MODEL_MECHANIC, CThing::MODEL_PERSON,
                          CThing::MODEL_GUARD})
      MakeThing<kvl::test::CCountingWalker>(MapId{1}, model);
    return w;
  }();
  (void)world;
  wml::FileSystem::CMemFile file;
  if (file.Open(4096) != 0) return 0;
  if (size > 0) file.Write(data, static_cast<uint32_t>(size));
  file.Seek(0, 0);
  CMessageCentre* bus = CMessageCentre::Get();
  if (bus->Load(&file) != 0) return 0;
  for (const CSubscriptionHeader& list : bus->mLists)
    for (size_t i = 0; i < list.mIds.size(); ++i) {
      if (!GetThing(list.mIds[i])) std::abort();
      if (i > 0 && list.mIds[i - 1] >= list.mIds[i]) std::abort();
    }
  CMsgRideDeleted deleted(1);
  bus->PostMessage(&deleted);
  CMsgEndOfMonth month;
  bus->PostMessage(&month);
  return 0;
}
