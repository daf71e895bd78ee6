/*
 * Supplies simple versions of the cell base, the thing lookup and the world's tick and random
 * numbers for the map code. Each group is compiled only while its real header is absent, while the
 * map pointer is there in either case. WorldStandinSetMap sets the map and both grids together,
 * and the cell lookups then index those grids.
 */
#include "game/world/world_core_standin.h"

#include <vector>

#include "game/world/map.h"
#include "game/world/map_save_standin.h"
#include "game/world/map_tools_standin.h"

namespace {
CMap* gStandinMap = nullptr;
CMapCell* gStandinMapGrid = nullptr;
CTrackCell* gStandinTrackGrid = nullptr;
uint32_t gStandinSeed = 0;
}  // namespace

// A null map clears the grids as well, so the cell lookups give null instead of pointing into the
// former map.
void WorldStandinSetMap(CMap* map) {
  gStandinMap = map;
  gStandinMapGrid = map ? map->MapCells() : nullptr;
  gStandinTrackGrid = map ? map->TrackCells() : nullptr;
}

CMap* MAP_World() { return gStandinMap; }

#if !__has_include("game/world/cell_base.h")
void CCellBase::RegisterMapGrid(CMapCell* first, uint32_t) { gStandinMapGrid = first; }
void CCellBase::RegisterTrackGrid(CTrackCell* first, uint32_t) { gStandinTrackGrid = first; }

// Cell ids start at 1, so id 1 is grid entry 0 and kMapCells is the last valid id.
CTrackCell* CCellBase::GetTrackCellEquiv() const {
  if (!gStandinTrackGrid || mID < 1 || mID > kMapCells) return nullptr;
  return &gStandinTrackGrid[mID - 1];
}

CMapCell* CCellBase::GetMapCellEquiv() const {
  if (!gStandinMapGrid || mID < 1 || mID > kMapCells) return nullptr;
  return &gStandinMapGrid[mID - 1];
}

// Layer 2 cells use a second set of links while gLLCC4818 is set. The two modifiers below choose
// in the same way, so a change of that flag switches which set is read and written.
uint8_t CCellBase::GetNeighbours() const { return mLayer == 2 && gLLCC4818 ? mHoardingNeighbours : mNeighbours; }

int CCellBase::NumberOfNeighbours() const { return __builtin_popcount(GetNeighbours()); }

void CCellBase::ModifyNeighbours(uint8_t bits) {
  uint8_t& links = mLayer == 2 && gLLCC4818 ? mHoardingNeighbours : mNeighbours;
  links = static_cast<uint8_t>(links | bits);
}

void CCellBase::RemoveNeighbour(uint8_t bits) {
  uint8_t& links = mLayer == 2 && gLLCC4818 ? mHoardingNeighbours : mNeighbours;
  links = static_cast<uint8_t>(links & ~bits);
}

// Returns 0 on success and 1 at the first field that fails, leaving later fields untouched. The
// order of the fields is the stream's layout, so saving and loading must share it. The cell's id
// and layer are not stored.
int CCellBaseSerialiseStandin(CCellBase& c, wml::FileSystem::CFile& f, int save, int detail, uint32_t) {
  if (detail >= 2) return 0;
  uint32_t type = static_cast<uint32_t>(c.mType);
  if (MapMoveVar(f, save, c.mDirection) || MapMoveVar(f, save, c.mFlags) || MapMoveVar(f, save, c.mMeshInstance) ||
      MapMoveVar(f, save, c.mNeighbours) || MapMoveVar(f, save, c.mOverlapCounter) ||
      MapMoveVar(f, save, c.mParentID) || MapMoveVar(f, save, c.mTileData) || MapMoveVar(f, save, type) ||
      MapMoveVar(f, save, c.mHoardingNeighbours))
    return 1;
  c.mType = static_cast<CELL_MODES>(type);
  return 0;
}
#endif

#if !__has_include("game/world/thing.h")
// The vector keeps its size, so the returned pointers stay valid. Ids 1 to 10239 are accepted, and
// entries start out zeroed.
CThing* WorldStandinThing(uint16_t id) {
  static std::vector<CThing> things(10240);
  if (id == 0 || id >= things.size()) return nullptr;
  things[id].mThingId = id;
  return &things[id];
}
#endif

#if !__has_include("game/world/world.h")
uint32_t gStandinTick = 0;
uint32_t WorldStandinGameTick() { return gStandinTick; }
// Uses the same step as CWorld::GetRand. Negating in unsigned arithmetic avoids overflow for the
// lowest value, which comes back unchanged.
int32_t WorldStandinGetRand() {
  gStandinSeed = gStandinSeed * 1664525u + 1013904223u;
  const int32_t v = static_cast<int32_t>(gStandinSeed);
  return v < 0 ? static_cast<int32_t>(0u - static_cast<uint32_t>(v)) : v;
}
void WorldStandinSeedRand(uint32_t seed) { gStandinSeed = seed; }
#endif
