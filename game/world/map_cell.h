// One square of the park map's ground layer: what covers it, its links, the things standing on it
// and the litter lying on it.
#pragma once

#include <cstdint>

#include "game/world/cell_base.h"
#include "game/world/map_directions.h"

// Ground-layer modes.
enum : int32_t {
  MODE_GRASS = 0,
  MODE_PATH = 1,
  MODE_WATER = 2,
  MODE_QUEUE = 3,
  MODE_RIDE = 4,
  MODE_BLOCKED = 5,
  MODE_FREEFORM = 7,
  MODE_ENTRANCE = 9,
  MODE_EXIT = 10,
  MODE_KART_TRACK = 11,
  MODE_TRACK_EXTENSION = 12,
  MODE_KART_START = 13,
  MODE_WATER_TRACK = 16,
  MODE_WATER_EXTENSION = 17,
  MODE_WATER_START = 18,
  MODE_COASTER_PYLON = 21,
  MODE_HOARDING = 25,
  MODE_WALKABLE = 30,
};

// Map-cell flag bits.
enum : uint16_t {
  MAPFLAG_NO_TRACK = 0x0010,
  MAPFLAG_NO_MODIFY = 0x0020,
  MAPFLAG_OUTSIDE = 0x0040,
  MAPFLAG_STATUS_10 = 0x0080,
  MAPFLAG_PYLON_TEST = 0x0100,
  MAPFLAG_FIRST_PERSON = 0x0400,
};

class CTrackCell;

class CMapCell : public CCellBase {
 public:
  enum LitterType : uint32_t {
    LITTER_NONE = 0,
    LITTER_VOMIT = 7,
    LITTER_STINKBOMB = 8,
  };

  CMapCell();

  bool IsGrass() const { return Mode() == MODE_GRASS; }
  bool IsPath() const { return Mode() == MODE_PATH; }
  bool IsWater() const { return Mode() == MODE_WATER; }
  bool IsQueue() const { return Mode() == MODE_QUEUE || Mode() == MODE_ENTRANCE; }
  bool IsRide() const { return Mode() == MODE_RIDE; }
  bool IsEntrance() const { return Mode() == MODE_ENTRANCE; }
  bool IsExit() const { return Mode() == MODE_EXIT; }
  bool IsCoasterPylon() const { return Mode() == MODE_COASTER_PYLON; }
  bool IsWalkable() const { return Mode() == MODE_WALKABLE; }
  bool IsFreeform() const { return Mode() == MODE_FREEFORM || Mode() == MODE_WALKABLE; }
  bool IsNoGo() const { return Mode() == MODE_WATER || Mode() == MODE_BLOCKED || Mode() == MODE_FREEFORM; }
  bool IsWalkableInFirstPerson() const { return (mFlags & MAPFLAG_FIRST_PERSON) != 0; }
  bool IsBridge() const { return false; }
  bool IsLake() const { return false; }
  bool IsTrackX() const;
  bool IsTrack() const;
  bool IsHoarding() const;
  bool IsCorner() const;
  bool IsStraight() const;

  bool IsFlag(uint16_t bits) const { return (mFlags & bits) != 0; }
  void SetFlag(uint16_t word) { mFlags = word; }
  void UnSetFlag(uint16_t bits) { mFlags = static_cast<uint16_t>(mFlags & ~bits); }
  uint16_t GetFlag() const { return mFlags; }
  void ModifyParentID(uint16_t id) { mParentID = id; }
  uint16_t GetPylonIndex() const { return static_cast<uint16_t>(mPylonIndex); }
  void SetPylonIndex(int16_t index) { mPylonIndex = index; }

  int X() const { return CellX(); }
  int Y() const { return CellY(); }

  // The cell n offsets away, or null off the map.
  CMapCell* GetNeighbouringCell(const MapDelta& delta, int n) const;
  // The adjacent cell along one direction bit; null off the map or for any other value.
  CMapCell* GetNeighbouringCell(uint8_t direction) const;

  void InsertThing(uint16_t thing);
  void RemoveThing(uint16_t thing);
  uint16_t GetObjectThingId() const;
  uint16_t GetWho() const { return mWho; }

  void PlaceLitter(LitterType kind);
  void MarkForLitterCollection(uint16_t handyman);
  bool MarkedForLitterCollection();
  void RemoveLitter();
  LitterType GetLitter() const { return static_cast<LitterType>(mLitter); }

  // Editing: one operation word (a mode, or 50 delete, 128 to 135 the line passes; + 0x100 preview,
  // + 0x200 test) applied to this cell, reached by the line step (dx, dy).
  bool Modify(int32_t op, int dx, int dy);
  bool ValidTypeChange(int32_t mode) const;
  bool ModifyTypeBody(int32_t mode);
  void ModifyType(int32_t mode) { ModifyTypeBody(mode); }
  // Placement code: 0 legal, 1 illegal, 2 answer to mode 31, 8 joins a queue's end, 11 the current
  // ride's own cell, 13 answer to mode 58.
  int ConnectionType(int32_t mode, int final);
  void CalculateNeighbours(int32_t mode, int dx, int dy, bool retile);
  void CalculateDirections(int dx, int dy);
  void Delete(int dx, int dy);
  void Reset(bool retile);

  // Tiles: the code (set in the upper 16 bits, number in the lower) and its rotation.
  int32_t GetTile(int32_t* rotation);
  void SetHFieldTile();
  void RefreshHFieldTile();
  void RemoveInstanceMesh();
  // The ground height shown under the preview: rounded up to whole 10s over rides and open ground, else 0.
  int32_t PreviewHeight() const;

  bool HasBeenModifiedFrom(const CMapCell&) const { return true; }
  // 0 on success, 1 at the first field that fails; nothing moves for detail 2 or more.
  int Serialise(void* stream, int save, int detail, uint32_t version);

  uint16_t mWho;
  uint8_t mStatusFlags;
  int32_t mLitterScript;
  uint32_t mLitter;
  uint16_t mLitterCollector;
  uint32_t mTimeMarkedForLitterCollection;
  int32_t mLitterEmitter;
  uint32_t mPatrolled;
  int16_t mPylonIndex;

 private:
  int32_t Mode() const { return static_cast<int32_t>(mType); }
  bool Preview(int32_t mode, int dx, int dy);
  // The track twin, or the origin of the 2 x 2 piece when the twin is an extension cell.
  CTrackCell* TrackPiece() const;
};

// The ground height of a square rounded up to whole 10s; INT32_MIN when the terrain gives no usable number.
int32_t MAP_RoundedGroundHeight(int x, int y);
extern int32_t gTileRandomFlag;

// Applies one operation word to a straight line of cells; x1 and y1 name the end.
bool LLCC_DrawLine(int32_t op, int x0, int y0, int* x1, int* y1);

// State of one line edit (set by LLCC_DrawLine) and of the last change, read by the passes.
extern int32_t gCalcNeighboursJoinEntry;  // 1 at the first cell of a line
extern int32_t gValidTypeChangeLock;      // 1 at the last cell of a line
extern int32_t gModifyLastMode;
extern int32_t gModifyTypeRefused;
extern int32_t gCalcNeighboursPrevA;  // the previous link step, 128 for none
extern int32_t gCalcNeighboursPrevB;
// Operation words beside the cell modes.
enum : int32_t {
  OP_DELETE = 50,
  OP_LINK = 128,
  OP_TILE = 129,
  OP_DIRECTION = 130,
  OP_PARENT = 131,
  OP_PYLON = 132,
  OP_BRIDGE = 133,
  OP_FIX_BRIDGES = 134,
  OP_CLEAR = 135,
};
// Bits an operation word carries above its mode or operation: show the change only, or only ask
// whether it may be made. Plain numbers, since they are or-ed with the words of either enum.
inline constexpr int32_t OP_PREVIEW = 0x100;
inline constexpr int32_t OP_TEST = 0x200;
