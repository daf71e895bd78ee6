#include "game/world/map_cell.h"

#include <cstring>
#include <initializer_list>

#include "game/world/map.h"
#include "game/world/map_neighbours_standin.h"
#include "game/world/map_save_standin.h"
#include "game/world/map_world_link.h"
#include "game/world/track_cell.h"

namespace {

constexpr uint16_t kFreshCellId = 16959;
constexpr uint32_t kClaimTurns = 100;
constexpr int32_t kLitterSpriteSet = 11;
constexpr int32_t kStinkBombEmitter = 50;
constexpr uint16_t kThingLimit = 10240;
constexpr uint8_t kModelObject = 3;

// Sprite-script spawn records of the eight litter kinds (36 bytes, the script's address last).
struct SpawnBlock {
  uint32_t words[9];
};
const SpawnBlock gLitterSpawnBlocks[8] = {};

int HvCount(uint8_t links) {
  int n = 0;
  for (uint8_t bit : {DIR_MINUS_Y, DIR_PLUS_X, DIR_PLUS_Y, DIR_MINUS_X}) n += (links & bit) ? 1 : 0;
  return n;
}

}  // namespace

int32_t gLitterKindCount = 6;

CMapCell::CMapCell() {
  std::memset(static_cast<void*>(this), 0, sizeof(*this));
  mLayer = 1;
  mID = kFreshCellId;
}

bool CMapCell::IsTrackX() const {
  const CTrackCell* twin = GetTrackCellEquiv();
  return twin && twin->IsTrackX();
}

bool CMapCell::IsTrack() const {
  const CTrackCell* twin = GetTrackCellEquiv();
  if (!twin) return false;
  const CTrackCell* origin = twin->Origin();
  return origin && origin->IsTrack();
}

bool CMapCell::IsHoarding() const {
  const CTrackCell* twin = GetTrackCellEquiv();
  if (!twin) return false;
  const CTrackCell* origin = twin->Origin();
  return origin && origin->IsHoarding();
}

bool CMapCell::IsCorner() const {
  const uint8_t hv = mNeighbours & DIR_HV;
  if (HvCount(hv) != 2) return false;
  return (hv & (DIR_MINUS_Y | DIR_PLUS_Y)) && (hv & (DIR_PLUS_X | DIR_MINUS_X));
}

bool CMapCell::IsStraight() const {
  const uint8_t hv = mNeighbours & DIR_HV;
  return hv == (DIR_MINUS_Y | DIR_PLUS_Y) || hv == (DIR_PLUS_X | DIR_MINUS_X);
}

CMapCell* CMapCell::GetNeighbouringCell(const MapDelta& delta, int n) const {
  const int x = X() + n * delta.dx;
  const int y = Y() + n * delta.dy;
  if (!CMap::IsXYValid(x, y)) return nullptr;
  // Cells lie in one row-major array, so a neighbour is a fixed step away.
  return const_cast<CMapCell*>(this) + (x - X()) + kMapEdge * (y - Y());
}

CMapCell* CMapCell::GetNeighbouringCell(uint8_t direction) const {
  MapDelta delta;
  if (!MAP_DeltaOfDirection(direction, &delta)) return nullptr;
  return GetNeighbouringCell(delta, 1);
}

void CMapCell::InsertThing(uint16_t thing) {
  CThing* t = MapThing(thing);
  if (!t) return;
  t->mMapChild = mWho;
  if (CThing* head = MapThing(mWho)) head->mMapParent = thing;
  t->mMapParent = 0;
  mWho = thing;
}

void CMapCell::RemoveThing(uint16_t thing) {
  CThing* t = MapThing(thing);
  if (!t) return;
  if (t->mMapParent == 0) {
    mWho = t->mMapChild;
    if (CThing* next = MapThing(mWho)) next->mMapParent = 0;
  } else {
    if (CThing* previous = MapThing(t->mMapParent)) previous->mMapChild = t->mMapChild;
    if (CThing* next = MapThing(t->mMapChild)) next->mMapParent = t->mMapParent;
  }
  t->mMapParent = 0;
  t->mMapChild = 0;
}

uint16_t CMapCell::GetObjectThingId() const {
  if (mID == 0) return 0;
  // Bounded by the table's size, so a damaged list cannot loop for ever.
  uint16_t id = mWho;
  for (int steps = 0; id != 0 && steps < kThingLimit; ++steps) {
    const CThing* t = MapThing(id);
    if (!t) return 0;
    if (t->mModel == kModelObject) return id;
    id = t->mMapChild;
  }
  return 0;
}

void CMapCell::PlaceLitter(LitterType kind) {
  if (CGameType::Instance().GetGameType() == 1 || mLitter != LITTER_NONE) return;
  CMap* map = MAP_World();
  if (map && kind == LITTER_VOMIT) map->AddRegionalEffector(REGION_VOMIT, mID);
  if (map && kind == LITTER_STINKBOMB) map->AddRegionalEffector(REGION_STINKBOMB, mID);
  const int record = (kind >= 1 && kind <= 8) ? static_cast<int>(kind) : 6;
  mLitterScript = ESP_SpawnScript(&gLitterSpawnBlocks[record - 1], kLitterSpriteSet, 0, 0, 0.0f, 0.0f, 0.0f);
  // Seeded with the cell id, so a cell always shows its litter at the same spot.
  MapSeedRand(mID);
  const int32_t r1 = MapGetRand();
  const int32_t r2 = MapGetRand();
  const int32_t x = r1 % 9 + 1 + 10 * X();
  const int32_t z = r2 % 9 + 1 + 10 * Y();
  SCR_SetScriptPosition(mLitterScript, static_cast<float>(x), 0.0f, static_cast<float>(z), 0);
  mLitter = kind;
  mLitterCollector = 0;
  if (kind == LITTER_STINKBOMB) mLitterEmitter = PAR_InitEmitter(kStinkBombEmitter, x * 1024, 0, z * 1024);
}

void CMapCell::MarkForLitterCollection(uint16_t handyman) {
  mLitterCollector = handyman;
  mTimeMarkedForLitterCollection = MapGameTick();
}

bool CMapCell::MarkedForLitterCollection() {
  if (mLitterCollector == 0) return false;
  if (MapGameTick() - mTimeMarkedForLitterCollection < kClaimTurns) return true;
  mLitterCollector = 0;
  mTimeMarkedForLitterCollection = 0;
  return false;
}

void CMapCell::RemoveLitter() {
  CMap* map = MAP_World();
  if (mLitter == LITTER_VOMIT && map) map->RemoveRegionalEffector(REGION_VOMIT, mID);
  if (mLitter == LITTER_STINKBOMB) {
    if (map) map->RemoveRegionalEffector(REGION_STINKBOMB, mID);
    if (mLitterEmitter != 0) PAR_KillEmitter(mLitterEmitter);
  }
  SCR_KillScript(mLitterScript);
  mLitterScript = 0;
  mLitter = LITTER_NONE;
  mLitterCollector = 0;
}

void CMapCell::SetHFieldTile() {}

void CMapCell::RefreshHFieldTile() { mMeshInstance = 0; }

void CMapCell::RemoveInstanceMesh() {
  if (mMeshInstance != 0) LLCCM_DestroyQMesh(mMeshInstance);
  mMeshInstance = 0;
}

int CMapCell::Serialise(wml::FileSystem::CFile& file, int save, int detail, uint32_t version) {
  if (detail >= 2) return 0;
  if (CCellBaseSerialiseStandin(*this, file, save, detail, version) != 0) return 1;
  if (MapMoveVar(file, save, mLitter) || MapMoveVar(file, save, mLitterCollector) ||
      MapMoveVar(file, save, mLitterScript) || MapMoveVar(file, save, mLitterEmitter) ||
      MapMoveVar(file, save, mPylonIndex) || MapMoveVar(file, save, mStatusFlags) ||
      MapMoveVar(file, save, mTimeMarkedForLitterCollection) || MapMoveVar(file, save, mWho))
    return 1;
  return 0;
}
