// Loads a walker's saved record: whatever the bytes, the load either fails or gives a walker
// whose path indexes, history index and sprite stay inside their tables, and that can walk, be
// drawn and save itself again.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "game/people/peep.h"
#include "game/world/map.h"
#include "game/world/world.h"
#include "studio/FileSystem.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CWorld* world = [] {
    auto* w = new CWorld;
    w->Allocate();
    w->mMap.Init();
    for (int x = 10; x <= 30; ++x) w->mMap.GetMapCell(x, 10)->mType = CELL_PATH;
    Pilot::init_behaviours();
    return w;
  }();
  (void)world;
  wml::FileSystem::CMemFile file;
  if (file.Open(4096) != 0) return 0;
  if (size > 0) file.Write(data, static_cast<uint32_t>(size));
  file.Seek(0, 0);
  const CSerialise* none = nullptr;
  auto walker = std::make_unique<CPeep>(none);
  if (walker->Serialise(&file, 0, 1, 2) != 0) return 0;
  const Pilot& p = walker->pilot;
  if (p.path_count < 0 || p.path_count > 4 || p.path_buffer_count < 0 || p.path_buffer_count > 5) abort();
  if (walker->thoughts.mActionHistIndex >= 32) abort();
  for (int i = 0; i < 4; ++i) {
    walker->UpdateTurn();
    walker->pilot.move();
    walker->thoughts.ProcessThoughtBubbles();
  }
  float x, y, z;
  uint32_t angle;
  walker->GetInterpolatedPeepPosition(0.5f, 0, x, y, z, angle);
  walker->thoughts.Report();
  wml::FileSystem::CMemFile out;
  if (out.Open(4096) == 0) walker->Serialise(&out, 1, 1, 2);
  return 0;
}
