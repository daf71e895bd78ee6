// Until the park map lands: the least of the map the world core needs (ground cells with their
// thing lists, the map's save part and its fixed positions).
#pragma once

#include <cstdint>

#include "game/world/cell_base.h"

class CMapCell : public CCellBase {
 public:
  CMapCell() { mLayer = LAYER_GROUND; }
  void InsertThing(ThingId id);
  void RemoveThing(ThingId id);
  bool IsPath() const { return mType == CELL_PATH; }
  bool IsEntrance() const { return mType == CELL_RIDE_ENTRANCE; }
  ThingId mWho = 0;  // the first thing on the cell
};

class CTrackCell : public CCellBase {
 public:
  CTrackCell() { mLayer = LAYER_TRACK; }
  int16_t mSegmentNumber = 0;
};

class CMap {
 public:
  CMapCell mMapCells[16384];
  CTrackCell mTrackCells[16384];
  void Init();
  static bool IsXYValid(int x, int y) { return x >= 0 && x < 128 && y >= 0 && y < 128; }
  // 0 on success.
  int Serialise(void* file, int save, int detail, uint32_t version);
  MapId GetBusStopPos(int) const { return static_cast<MapId>(1 + 42 + 128 * 5); }
  MapId GetTicketBoothPos(int b) const { return static_cast<MapId>(1 + 47 + b + 128 * 13); }
  MapId GetParkEntrancePos(int b) const { return static_cast<MapId>(1 + 47 + b + 128 * 17); }
  void DeleteMapInEngine() {}
};
