// The park's ground as three aligned 128 x 128 grids (map cells, track cells, region-effect cells),
// the time stamps of its 16 x 16 blocks and the table of the eight regional effectors. One lives
// inside the world; cells are addressed by map cell id 1 + x + 128 y, 0 meaning no cell.
#pragma once

#include <cstdint>

#include "game/world/map_cell.h"
#include "game/world/track_cell.h"

constexpr int kMapEdge = 128;
constexpr int kMapCells = kMapEdge * kMapEdge;
constexpr int kStampEdge = 33;

// Summed area influences of one cell: Happiness, Illness, Hunger, Security, Attraction.
class CRegionEffectCell {
 public:
  enum { HAPPINESS, ILLNESS, HUNGER, SECURITY, ATTRACTION, COMPONENTS };
  int16_t mpEffect[COMPONENTS] = {};

  bool operator==(const CRegionEffectCell& other) const;
  bool IsEmpty() const;
};

enum RegionEffector : int32_t {
  REGION_ENTERTAINER = 0,
  REGION_CLEAN_TOILET = 1,
  REGION_VOMIT = 2,
  REGION_GUARD = 3,
  REGION_CAMERA = 4,
  REGION_STINKBOMB = 5,
  REGION_DIRTY_TOILET = 6,
  REGION_FIREWORKS = 7,
  REGION_EFFECTORS = 8,
};

struct RegionalEffectorEntry {
  int16_t strength[CRegionEffectCell::COMPONENTS];
  uint8_t radius;
  uint8_t pad;
};

// Counter behind every block stamp; never reset, so a later stamp is always larger.
extern uint32_t gMapTimeStamp;

class CMap {
 public:
  static uint16_t IdOf(int x, int y) { return static_cast<uint16_t>(1 + x + kMapEdge * y); }
  static int XOf(uint16_t id) { return (id - 1) % kMapEdge; }
  static int YOf(uint16_t id) { return (id - 1) / kMapEdge; }
  static bool IsXYValid(int x, int y) { return x >= 0 && x < kMapEdge && y >= 0 && y < kMapEdge; }

  void Init();

  // Cells by id; null for 0 and ids past the map.
  CMapCell* GetMapCell(uint16_t id);
  CTrackCell* GetTrackCell(uint16_t id);
  CMapCell* GetMapCell(int x, int y) { return IsXYValid(x, y) ? &mMapCells[x + kMapEdge * y] : nullptr; }
  CTrackCell* GetTrackCell(int x, int y) { return IsXYValid(x, y) ? &mTrackCells[x + kMapEdge * y] : nullptr; }
  CMapCell* MapCells() { return mMapCells; }
  CTrackCell* TrackCells() { return mTrackCells; }

  uint16_t GetTicketBoothPos(int b) const;
  uint16_t GetBusStopPos(int b) const;
  uint16_t GetParkEntrancePos(int b) const;
  uint16_t GetCrossingParkSidePos(int b) const;
  uint16_t GetCrossingBSSidePos(int b) const;

  void AddRegionalEffector(RegionEffector e, uint16_t id) { ModifyRegionalEffector(1, e, id); }
  void RemoveRegionalEffector(RegionEffector e, uint16_t id) { ModifyRegionalEffector(0, e, id); }
  void ModifyRegionalEffector(int add, RegionEffector e, uint16_t id);
  CRegionEffectCell* GetRegionalEffectCell(uint16_t id);
  const RegionalEffectorEntry& Effector(int e) const { return mEffectors[e]; }

  static uint32_t MakeNewTimeStamp();
  // Counts the stamps set and cleared, on any map: a map edit stamps the cells it changed.
  static uint32_t StampEdits();
  void SetTimeStamp(uint32_t stamp, uint16_t id);
  uint32_t GetTimeStamp(uint16_t id) const;
  uint32_t GetTimeStampCell(int bx, int by) const;
  void ClearTimeStamps();
  // Clears every stamp and starts the counter again: only when nothing keeps a stamp from before
  // (the world has every walker plan afresh right after).
  void RestartTimeStamps();

  void CleanUpPark();
  void DeleteMapInEngine();
  void UpdateMapInEngine();

  // The map's part of a saved game: 0 on success, 1 at the first field that fails.
  int Serialise(void* stream, int save, int detail, uint32_t version);
  // Reads the level's attribute file ("KV2M" chunk file) into the cells' status bytes; non-zero when read.
  int LoadAttribMap(const char* path);

  CMapCell mMapCells[kMapCells];
  CTrackCell mTrackCells[kMapCells];
  uint32_t mTimeStamps[kStampEdge * kStampEdge];
  CRegionEffectCell mRegionEffects[kMapCells];
  RegionalEffectorEntry mEffectors[REGION_EFFECTORS];
};

// A cell's tile data as its three words: tile set, tile number, rotation in degrees.
struct TileData {
  uint32_t set;
  uint32_t number;
  int32_t rotation;
};
TileData TILE_Get(const CCellBase::CELL_IndexType& data);
void TILE_Set(CCellBase::CELL_IndexType& data, const TileData& tile);

// The handler of the attribute file's "MAP " chunk.
class CMapChunkHandler {
 public:
  explicit CMapChunkHandler(CMap* map) : mMap(map) {}
  // Width and height words, 20 unread bytes, then height rows of width status bytes; a row runs along
  // the map's x axis.
  void ParseChunk(const uint8_t* data, uint32_t size);

 private:
  CMap* mMap;
};

// The map of the one world (null when there is none).
CMap* MAP_World();
