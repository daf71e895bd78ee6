// What every map cell has, ground and track alike: id, layer, mesh, mode, neighbour and direction
// bits, flags, parent, tile data and overlap counter.
#pragma once

#include <cstdint>

#include "game/world/thing.h"

class CMapCell;
class CTrackCell;

// A cell's mode. The kinds named here are those the world and the tools use.
enum CELL_MODES : int32_t {
  CELL_GRASS = 0,
  CELL_PATH = 1,
  CELL_WATER = 2,
  CELL_QUEUE = 3,
  CELL_RIDE = 4,
  CELL_FREEFORM = 7,
  CELL_RIDE_ENTRANCE = 9,
  CELL_RIDE_EXIT = 10,
  CELL_KART_TRACK = 11,
  CELL_KART_BLOCK = 12,
  CELL_KART_START = 13,
  CELL_WATER_TRACK = 16,
  CELL_WATER_BLOCK = 17,
  CELL_WATER_START = 18,
  CELL_PYLON = 21,
  CELL_RIDE_FRONT_PREVIEW = 24,
  CELL_HOARDING = 25,
  CELL_FREEFORM2 = 30,
};

// Direction bits, clockwise from the cell above (y - 1).
enum : uint8_t {
  DIR_MINUS_Y = 1,
  DIR_PLUS_X_MINUS_Y = 2,
  DIR_PLUS_X = 4,
  DIR_PLUS_X_PLUS_Y = 8,
  DIR_PLUS_Y = 16,
  DIR_MINUS_X_PLUS_Y = 32,
  DIR_MINUS_X = 64,
  DIR_MINUS_X_MINUS_Y = 128,
};
inline constexpr uint8_t kSideDirections = DIR_MINUS_Y | DIR_PLUS_X | DIR_PLUS_Y | DIR_MINUS_X;

// While on, neighbour operations on track cells act on the park-fence neighbours.
extern uint8_t gLLCC4818;

class CCellBase {
 public:
  enum : uint8_t { LAYER_GROUND = 1, LAYER_TRACK = 2 };
  struct CELL_IndexType {
    uint8_t bytes[12];
  };

  void ModifyNeighbours(uint8_t bits);
  void RemoveNeighbour(uint8_t bits);
  uint8_t GetNeighbours() const;
  int NumberOfNeighbours() const;
  int NumberOfHVNeighbours() const;

  void ModifyDirection(uint8_t bits) { mDirection = bits; }
  void RemoveDirection(uint8_t bits) { mDirection = static_cast<uint8_t>(mDirection & ~bits); }
  uint8_t GetDirection() const { return mDirection; }
  int NumberOfDirections() const;

  void DecOverlapCounter() { --mOverlapCounter; }
  void SetOverlapCounter(int16_t value) { mOverlapCounter = value; }
  int16_t GetOverlapCounter() const { return mOverlapCounter; }

  MapId GetId() const { return mId; }
  uint8_t GetLayer() const { return mLayer; }
  int CellX() const { return (mId - 1) % 128; }
  int CellY() const { return (mId - 1) / 128; }

  // The ground and track cells of the same id (null while the grids are not registered).
  CMapCell* GetMapCellEquiv() const;
  CTrackCell* GetTrackCellEquiv() const;
  static CMapCell* MapCellOf(MapId id);
  static CTrackCell* TrackCellOf(MapId id);

  static void RegisterMapGrid(void* first, uint32_t cellSize);
  static void RegisterTrackGrid(void* first, uint32_t cellSize);

  // 0 on success, 1 at the first value that did not move; a record version above 1 moves nothing.
  int Serialise(void* stream, int saving, int recordVersion, int worldVersion);

  MapId mId = 0;
  uint8_t mLayer = 0;
  uint32_t mMeshInstance = 0;
  CELL_MODES mType = CELL_GRASS;
  uint8_t mNeighbours = 0;
  uint8_t mDirection = 0;
  uint16_t mFlags = 0;
  MapId mParentID = 0;
  CELL_IndexType mTileData{};
  int16_t mOverlapCounter = 0;
  uint8_t mHoardingNeighbours = 0;

 private:
  uint8_t& NeighbourByte();
  uint8_t NeighbourByte() const;
};
