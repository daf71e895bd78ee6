// Loads the tags' module of a saved game onto a park screen, then presses every loaded tag's action
// buttons: whatever the bytes, at most ten tags are pinned, every text ends inside its buffer, and
// the actions touch only things that are there.

#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "game/input/key_tables.h"
#include "game/interface/InterfaceMessageQueue.h"
#include "game/interface/UIInterface.h"
#include "game/interface/UI_Units.h"
#include "game/panels/ui_tags.h"
#include "game/view/engine_files.h"
#include "game/world/world.h"
#include "studio/FileSystem.h"
#include "tests/game/world/counting_walker.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CWorld* world = [] {
    auto* w = new CWorld;
    w->Allocate();
    w->mMap.Init();
    for (uint8_t model : {CThing::MODEL_PERSON, CThing::MODEL_MECHANIC, CThing::MODEL_GUARD})
      MakeThing<kvl::test::CCountingWalker>(MapId{1}, model);
    UI_SetRealScreenRez(1024, 768);
    InstallEngineFileCallbacks();
    InitialiseKeytables();
    gUIInterface.InitGeneral();
    gUIInterface.InitGame();
    UI_DispatchMessages(4096);
    return w;
  }();
  (void)world;
  wml::FileSystem::CMemFile file;
  if (file.Open(4096) != 0) return 0;
  if (size > 0) file.Write(data, static_cast<uint32_t>(size));
  file.Seek(0, 0);
  gUIInterface.Load(&file);
  UI_DispatchMessages(4096);
  if (gTagCount < 0 || gTagCount > gMaxTags) std::abort();
  for (const StaticTag& e : gStaticTags) {
    if (!e.inUse || !e.window) continue;
    bool ended = false;
    for (char16_t c : e.text) ended = ended || c == 0;
    if (!ended) std::abort();
    const CTagParams p = TagParamsOf(e.window);
    DoButton(p.value1, static_cast<uint16_t>(p.thingId), p.number);
    DoButton(p.value2, static_cast<uint16_t>(p.thingId), p.number);
  }
  InstantRemoveAllTags();
  UI_DispatchMessages(4096);
  return 0;
}
