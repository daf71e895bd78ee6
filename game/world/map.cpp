/*
 * Keeps the park grid as parallel arrays of map cells, track cells and region effects, with cell
 * id n at index n - 1. Init numbers the cells, LoadAttribMap fills their status flags from a level
 * file, and Serialise moves all three arrays cell by cell. Changes are tracked by time stamps, one
 * for each block of 16 by 16 cells, drawn from a single global counter. Fixed positions and region
 * effect strengths come from the main balance.
 */
#include "game/world/map.h"

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "game/save/chunk_file.h"
#include "game/save/save_vars.h"
#include "game/shell/shell_balance.h"
#include "game/world/cell_mesh_sets.h"
#include "game/world/map_directions.h"
#include "game/world/thing.h"
#include "host/content_overlays.h"

uint32_t gMapTimeStamp = 0;

namespace {

// These bits are written to the save ahead of each cell, so their values are part of its format.
constexpr uint8_t kSaveMapCell = 1, kSaveTrackCell = 2, kSaveRegionEffect = 4;
constexpr uint32_t kThingSlots = kThingArraySize;
constexpr uint32_t kLitterKinds = 8;
constexpr uint32_t kMapChunkHead = 28;

// A negative row asks for a plain field, otherwise the row's value lies `stride` entries further
// on for each row. A missing table or field reads as 0.
int32_t MainBalanceValue(const char* group, const char* field, int row) {
  int entry = -1;
  if (!gMainBalance.Initialised() || !gMainBalance.LocateBalanceTableRow(group, field, &entry, row >= 0, row < 0 ? 0 : row))
    return 0;
  const BalanceValueRef& ref = gMainBalance.Refs()[entry];
  return ref.value[row < 0 ? 0 : row * ref.stride].i;
}

uint16_t FixedItemPos(const char* item, int b) {
  char fieldX[48], fieldY[48];
  std::snprintf(fieldX, sizeof(fieldX), "%s%sPosX", item, b == 0 ? "A" : "B");
  std::snprintf(fieldY, sizeof(fieldY), "%s%sPosY", item, b == 0 ? "A" : "B");
  const int32_t x = MainBalanceValue("FixedItemInfo", fieldX, -1);
  const int32_t y = MainBalanceValue("FixedItemInfo", fieldY, -1);
  // Ids start at 1: x 5, y 2 on a 128-cell edge gives 5 + 256 + 1 = 262. Coordinates missing from
  // the balance read as 0 and give id 1.
  return static_cast<uint16_t>(x + kMapEdge * y + 1);
}

// Relies on 128 cells to a row, as 2048 is 16 such rows. Id 2087 is x 38, y 16, so its block is
// column 2, row 1.
int BlockOf(MapId id) { return ((id - 1) / 16) % 8 + kStampEdge * ((id - 1) / 2048); }

}  // namespace

bool CRegionEffectCell::operator==(const CRegionEffectCell& other) const {
  return std::memcmp(mpEffect, other.mpEffect, sizeof(mpEffect)) == 0;
}

bool CRegionEffectCell::IsEmpty() const { return *this == CRegionEffectCell{}; }

void CMap::Init() {
  for (int i = 0; i < kMapCells; ++i) {
    mMapCells[i] = CMapCell();
    mTrackCells[i] = CTrackCell();
  }
  ClearTimeStamps();
  // Must follow the loop above, which replaces whole cells and would wipe the ids.
  for (int i = 0; i < kMapCells; ++i) {
    mMapCells[i].mId = static_cast<MapId>(i + 1);
    mMapCells[i].mLayer = CCellBase::LAYER_GROUND;
    mTrackCells[i].mId = static_cast<MapId>(i + 1);
    mTrackCells[i].mLayer = CCellBase::LAYER_TRACK;
  }
  static const char* const kComponents[CRegionEffectCell::COMPONENTS] = {"Happiness", "Illness", "Hunger",
                                                                         "Security", "Attraction"};
  for (int e = 0; e < REGION_EFFECTORS; ++e) {
    mEffectors[e].radius = static_cast<uint8_t>(MainBalanceValue("RegionFX", "Radius", e));
    for (int k = 0; k < CRegionEffectCell::COMPONENTS; ++k)
      mEffectors[e].strength[k] = static_cast<int16_t>(MainBalanceValue("RegionFX", kComponents[k], e));
    mEffectors[e].pad = 0;
  }
}

// Id 0 and ids past the last cell give null, so callers have to check.
CMapCell* CMap::GetMapCell(uint16_t id) { return id >= 1 && id <= kMapCells ? &mMapCells[id - 1] : nullptr; }
CTrackCell* CMap::GetTrackCell(uint16_t id) { return id >= 1 && id <= kMapCells ? &mTrackCells[id - 1] : nullptr; }

uint16_t CMap::GetTicketBoothPos(int b) const { return FixedItemPos("TicketBooth", b); }
uint16_t CMap::GetBusStopPos(int b) const { return FixedItemPos("BusStop", b); }
uint16_t CMap::GetParkEntrancePos(int b) const { return FixedItemPos("Entrance", b); }
uint16_t CMap::GetCrossingParkSidePos(int b) const { return FixedItemPos("CrossingParkSide", b); }
uint16_t CMap::GetCrossingBSSidePos(int b) const { return FixedItemPos("CrossingBSSide", b); }

// Adds an effector's influence around a cell, or takes it away when `add` is 0. It covers the
// square within the radius, clipped at the map's edges, and fades with the steps across plus the
// steps down.
void CMap::ModifyRegionalEffector(int add, RegionEffector e, uint16_t id) {
  if (e < 0 || e >= REGION_EFFECTORS || id < 1 || id > kMapCells) return;
  const int32_t sign = add != 0 ? 1 : -1;
  const int r = mEffectors[e].radius;
  const int x = XOf(id), y = YOf(id);
  const int left = x - r < 0 ? 0 : x - r, right = x + r > kMapEdge - 1 ? kMapEdge - 1 : x + r;
  const int top = y - r < 0 ? 0 : y - r, bottom = y + r > kMapEdge - 1 ? kMapEdge - 1 : y + r;
  for (int j = top; j <= bottom; ++j) {
    for (int i = left; i <= right; ++i) {
      // The cell itself divides by 1; a cell two across and one down divides by 4, so strength 60
      // gives 15 there.
      const int32_t divisor = (x > i ? x - i : i - x) + (y > j ? y - j : j - y) + 1;
      CRegionEffectCell& cell = mRegionEffects[i + kMapEdge * j];
      // Division rounds toward zero for both signs and the sums wrap at 16 bits, so a removal
      // exactly undoes the matching add as long as radius and strengths are unchanged.
      for (int k = 0; k < CRegionEffectCell::COMPONENTS; ++k)
        cell.mpEffect[k] = static_cast<int16_t>(static_cast<uint16_t>(cell.mpEffect[k]) +
                                                static_cast<uint16_t>((mEffectors[e].strength[k] * sign) / divisor));
    }
  }
}

CRegionEffectCell* CMap::GetRegionalEffectCell(uint16_t id) {
  return id >= 1 && id <= kMapCells ? &mRegionEffects[id - 1] : nullptr;
}

// Counts up before returning, so the first stamp is 1 and a block at 0 has had none since the last
// clear.
uint32_t CMap::MakeNewTimeStamp() { return ++gMapTimeStamp; }

namespace {
uint32_t gStampEdits = 0;
}  // namespace

uint32_t CMap::StampEdits() { return gStampEdits; }

// The edit count rises even for an id outside the map, where no stamp is written.
void CMap::SetTimeStamp(uint32_t stamp, uint16_t id) {
  ++gStampEdits;
  if (id < 1 || id > kMapCells) return;
  mTimeStamps[BlockOf(id)] = stamp;
}

uint32_t CMap::GetTimeStamp(uint16_t id) const {
  if (id < 1 || id > kMapCells) return 0;
  return mTimeStamps[BlockOf(id)];
}

uint32_t CMap::GetTimeStampCell(int bx, int by) const {
  if (bx < 0 || bx >= kStampEdge || by < 0 || by >= kStampEdge) return 0;
  return mTimeStamps[bx + kStampEdge * by];
}

void CMap::ClearTimeStamps() {
  ++gStampEdits;
  std::memset(mTimeStamps, 0, sizeof(mTimeStamps));
}

// Blocks and counter go back to 0 together; otherwise old block stamps would be higher than the
// new ones handed out.
void CMap::RestartTimeStamps() {
  ClearTimeStamps();
  gMapTimeStamp = 0;
}

void CMap::CleanUpPark() {
  for (CMapCell& cell : mMapCells)
    if (cell.mLitter != CMapCell::LITTER_NONE && !cell.MarkedForLitterCollection()) cell.RemoveLitter();
}

void CMap::DeleteMapInEngine() {
  for (int i = 0; i < kMapCells; ++i) {
    mMapCells[i].RemoveInstanceMesh();
    mTrackCells[i].RemoveInstanceMesh();
  }
}

void CMap::UpdateMapInEngine() {
  for (int i = 0; i < kMapCells; ++i) {
    mMapCells[i].RefreshHFieldTile();
    mTrackCells[i].RefreshHFieldTile();
  }
}

// One status byte goes before each cell and says which records follow. On loading it comes from
// the stream and steers the reads. Detail 2 and above moves nothing and reports success; a failure
// returns 1 at once, with the earlier cells already changed.
int CMap::Serialise(void* stream, int save, int detail, uint32_t version) {
  if (detail >= 2) return 0;
  for (int i = 0; i < kMapCells; ++i) {
    CMapCell& cell = mMapCells[i];
    CTrackCell& track = mTrackCells[i];
    CRegionEffectCell& effect = mRegionEffects[i];
    uint8_t status = 0;
    if (save) {
      status = kSaveMapCell | kSaveTrackCell;
      // Most of the map may lie beyond any effector, so an all-zero effect is left out of the
      // save.
      if (!effect.IsEmpty()) status |= kSaveRegionEffect;
    }
    if (MOVEVAR(stream, status, "save_status_byte", save)) return 1;
    if (status & kSaveMapCell) {
      const bool moved = cell.Serialise(stream, save, detail, version) == 0;
      // Later code indexes the map and the thing table with these; refuse what would reach outside.
      // A record cut short leaves the fields it read: they are checked alike.
      if (!save && (cell.mParentID > kMapCells || cell.mWho >= kThingSlots || cell.mLitterCollector >= kThingSlots ||
                    cell.mLitter > kLitterKinds)) {
        if (moved) kvl::Log("map: saved cell %d holds an impossible value; the load stops", i + 1);
        cell.mParentID = 0;
        cell.mWho = 0;
        cell.mLitterCollector = 0;
        cell.mLitter = CMapCell::LITTER_NONE;
        return 1;
      }
      if (!moved) return 1;
    }
    if (status & kSaveTrackCell) {
      const bool moved = track.Serialise(stream, save, detail, version) == 0;
      if (!save && track.mParentID > kMapCells) {
        if (moved) kvl::Log("map: saved track cell %d holds an impossible parent; the load stops", i + 1);
        track.mParentID = 0;
        return 1;
      }
      if (!moved) return 1;
    }
    if (status & kSaveRegionEffect)
      for (int16_t& sum : effect.mpEffect)
        if (MOVEVAR(stream, sum, "mpEffect", save)) return 1;
  }
  // The blocks' old stamps describe the map before the load. Clearing also raises the edit count,
  // while the global counter runs on.
  if (!save) ClearTimeStamps();
  return 0;
}

void CMapChunkHandler::ParseChunk(const uint8_t* data, uint32_t size) {
  // The first 8 bytes hold width and height, which are read before the full size can be checked.
  if (!data || size < 8) {
    kvl::Log("map: attribute chunk of %u bytes is too short; ignored", size);
    return;
  }
  int32_t width, height;
  std::memcpy(&width, data, 4);
  std::memcpy(&height, data + 4, 4);
  if (width <= 0 || height <= 0) return;
  // Level files come from data, asset packs and converted worlds: read only what the chunk holds.
  const uint64_t needed = kMapChunkHead + static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  // The product is taken in 64 bits so that large sizes cannot wrap past this test: 130 by 130
  // needs 28 + 16900 = 16928 bytes.
  if (needed > size) {
    kvl::Log("map: attribute chunk %d x %d needs %llu bytes but holds %u; ignored", width, height,
             static_cast<unsigned long long>(needed), size);
    return;
  }
  const int32_t xStart = MainBalanceValue("MapInfo", "HeightfieldXStart", -1);
  const int32_t yStart = MainBalanceValue("MapInfo", "HeightfieldYStart", -1);
  const uint8_t* bytes = data + kMapChunkHead;
  for (int32_t r = 0; r < height; ++r) {
    for (int32_t c = 0; c < width; ++c) {
      // File rows run along the map's x and columns along y. With a start of 2, row 5 lands on x
      // 3, and rows 0 and 1 fall outside and are skipped.
      const int64_t x = static_cast<int64_t>(r) - xStart;
      const int64_t y = static_cast<int64_t>(c) - yStart;
      if (x < 0 || x >= kMapEdge || y < 0 || y >= kMapEdge) continue;
      // The byte replaces the flags rather than adding to them, so flags set earlier are lost.
      mMap->GetMapCell(static_cast<int>(x), static_cast<int>(y))->mStatusFlags =
          bytes[static_cast<uint64_t>(r) * static_cast<uint64_t>(width) + c];
    }
  }
}

namespace {

// Gives CMapChunkHandler the interface the chunk reader calls, bound to the "MAP " chunk.
class CMapChunkAdapter : public CIndividualChunkHandler {
 public:
  explicit CMapChunkAdapter(CMap* map) : CIndividualChunkHandler(ChunkId("MAP ")), mHandler(map) {}
  void ParseChunk(const uint8_t* data, uint32_t size) override { mHandler.ParseChunk(data, size); }

 private:
  CMapChunkHandler mHandler;
};

}  // namespace

int CMap::LoadAttribMap(const char* path) {
  CChunkFileReader reader(ChunkId("KV2M"));
  CMapChunkAdapter handler(this);
  // The reader is handed the address of a local, so the handler has to outlive the ReadFile call.
  reader.AddChunkHandler(&handler);
  return reader.ReadFile(path);
}

CMap* MAP_World() { return gWorldMap; }

// Copies bytes instead of casting, which avoids alignment and aliasing trouble; TileData must stay
// plain data no larger than `bytes`.
TileData TILE_Get(const CCellBase::CELL_IndexType& data) {
  TileData tile;
  std::memcpy(&tile, data.bytes, sizeof(tile));
  return tile;
}

void TILE_Set(CCellBase::CELL_IndexType& data, const TileData& tile) { std::memcpy(data.bytes, &tile, sizeof(tile)); }
