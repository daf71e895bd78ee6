// The park map's outside inputs: a saved map record (first byte even) or a level's attribute file
// (first byte odd). Whatever the bytes, every cell ends with indexes inside the map and the thing
// table, and the wall test and thing lists stay within the map.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>

#include "game/save/chunk_file.h"
#include "game/world/map.h"
#include "game/world/thing.h"
#include "studio/FileSystem.h"

namespace {

class AttribReader : public CIndividualChunkHandler {
 public:
  explicit AttribReader(CMap* map) : CIndividualChunkHandler(ChunkId("MAP ")), handler_(map) {}
  void ParseChunk(const uint8_t* data, uint32_t size) override { handler_.ParseChunk(data, size); }

 private:
  CMapChunkHandler handler_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CMap* map = [] {
    auto* m = new CMap;
    CCellBase::RegisterMapGrid(&m->mMapCells[0], sizeof(CMapCell));
    CCellBase::RegisterTrackGrid(&m->mTrackCells[0], sizeof(CTrackCell));
    return m;
  }();
  if (size < 1 || size > (1u << 20)) return 0;
  gWorldMap = map;
  map->Init();
  if (data[0] % 2 == 0) {
    wml::FileSystem::CMemFile file;
    if (file.Open(4096) != 0) return 0;
    file.Write(data + 1, static_cast<uint32_t>(size - 1));
    file.Seek(0, 0);
    map->Serialise(&file, 0, 1, 1);
  } else {
    CChunkFileReader reader(ChunkId("KV2M"));
    AttribReader handler(map);
    reader.AddChunkHandler(&handler);
    reader.ReadBytes(data + 1, static_cast<uint32_t>(size - 1));
  }
  for (int id = 1; id <= kMapCells; ++id) {
    const CMapCell& cell = *map->GetMapCell(static_cast<uint16_t>(id));
    const CTrackCell& track = *map->GetTrackCell(static_cast<uint16_t>(id));
    if (cell.mParentID > kMapCells || cell.mWho >= kThingArraySize || cell.mLitterCollector >= kThingArraySize ||
        cell.mLitter > 8 || track.mParentID > kMapCells)
      abort();
  }
  for (uint8_t x = 0; x < 4; ++x)
    for (uint8_t code = 0; code < 4; ++code) MAP_wall_in_way(x, x, code, x % 3);
  gWorldMap = nullptr;
  return 0;
}
