// Until the world core lands: the least of the cell base, the thing head and the world that the map
// needs. Each piece gives way to the real header as soon as that exists.
#pragma once

#include <cstdint>

#if __has_include("game/world/cell_base.h")
#include "game/world/cell_base.h"
#else
enum CELL_MODES : int32_t {};

class CMapCell;
class CTrackCell;

class CCellBase {
 public:
  struct CELL_IndexType {
    uint32_t mTileSet;
    uint32_t mTileNumber;
    int32_t mRotation;
  };

  uint16_t GetID() const { return mID; }
  uint8_t GetNeighbours() const;
  int NumberOfNeighbours() const;
  void ModifyNeighbours(uint8_t bits);
  void RemoveNeighbour(uint8_t bits);
  uint8_t GetDirection() const { return mDirection; }
  CELL_MODES GetType() const { return mType; }

  CTrackCell* GetTrackCellEquiv() const;
  CMapCell* GetMapCellEquiv() const;
  static void RegisterMapGrid(CMapCell* first, uint32_t size);
  static void RegisterTrackGrid(CTrackCell* first, uint32_t size);

  uint16_t mID;
  uint8_t mLayer;
  uint32_t mMeshInstance;
  CELL_MODES mType;
  uint8_t mNeighbours;
  uint8_t mDirection;
  uint16_t mFlags;
  uint16_t mParentID;
  CELL_IndexType mTileData;
  int16_t mOverlapCounter;
  uint8_t mHoardingNeighbours;
};
#endif

#if !__has_include("game/world/cell_base.h")
namespace wml::FileSystem {
class CFile;
}
int CCellBaseSerialiseStandin(CCellBase& cell, wml::FileSystem::CFile& file, int save, int detail, uint32_t version);
#endif

#if !__has_include("game/world/thing.h")
class CThing {
 public:
  uint16_t mThingId;
  uint8_t mModel;
  uint16_t mMapParent;
  uint16_t mMapChild;
};
// The thing of an id, null for none.
CThing* WorldStandinThing(uint16_t id);
#endif

#if !__has_include("game/world/world.h")
class CMap;
uint32_t WorldStandinGameTick();
int32_t WorldStandinGetRand();
void WorldStandinSeedRand(uint32_t seed);
#endif

// The map of the one world; tests and the world set it.
void WorldStandinSetMap(CMap* map);
