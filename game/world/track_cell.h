// One square of the park map's track layer: kart and water track pieces of 2 x 2 squares, their
// start blocks, bridges where paths cross, and the park fence.
#pragma once

#include <cstdint>

#include "game/world/cell_base.h"
#include "game/world/map_directions.h"

// Track-cell flag bits.
enum : uint16_t {
  TRACKFLAG_BRIDGE = 0x000F,
  TRACKFLAG_UNDER_RIDE = 0x0010,
  TRACKFLAG_ALWAYS_CHANGE = 0x0040,
};

class CTrackCell : public CCellBase {
 public:
  CTrackCell();

  bool IsTrack() const;
  bool IsJustTrack() const;
  bool IsTrackX() const;
  bool IsTrackStartBlock() const;
  bool IsHoarding() const;
  bool IsBridge() const { return (mFlags & TRACKFLAG_BRIDGE) != 0; }
  bool IsCorner() const;
  bool IsStraight() const;
  bool IsCrossRoad() const;
  bool ModifyLocked() const;

  bool IsFlag(uint16_t bits) const { return (mFlags & bits) != 0; }
  void SetFlag(uint16_t word) { mFlags = word; }
  void UnSetFlag(uint16_t bits) { mFlags = static_cast<uint16_t>(mFlags & ~bits); }
  uint16_t GetFlag() const { return mFlags; }
  void ModifyParentID(uint16_t id) { mParentID = id; }
  int16_t GetSegmentNumber() const;
  void SetSegmentNumber(int16_t n) { mSegmentNumber = n; }

  int X() const { return CellX(); }
  int Y() const { return CellY(); }
  // The origin of an extension cell (null without one); any other cell is its own origin.
  const CTrackCell* Origin() const;

  CTrackCell* GetNeighbouringCell(const MapDelta& delta, int n) const;
  CTrackCell* GetNeighbouringCell(uint8_t direction, int n) const;

  // Tile code: set in the upper 16 bits, number in the lower; -1 when no row fits.
  int32_t GetTile(int32_t* rotation) const;
  void SetHFieldTile();
  void RefreshHFieldTile();
  void RemoveInstanceMesh();
  void DeleteMesh() { RemoveInstanceMesh(); }

  // Editing: the operation words of the map cells, with line steps of 2, -2 or 0.
  bool Modify(int32_t op, int dx, int dy);
  // Placement code: 0 legal, 1 illegal, 9 the current ride's track, 11 its own piece, 13 answer to mode 15.
  int ConnectionType(int32_t mode, int final, uint8_t direction);
  void Delete(int dx, int dy, bool retile);
  // The height the preview stands at: the ground rounded up to whole 10s under rides, track and fence.
  int32_t TrackHeight() const;

  bool ValidTypeChange(int32_t mode) const;
  bool ModifyTypeBody(int32_t mode);
  void ModifyType(int32_t mode) { ModifyTypeBody(mode); }
  void CalculateNeighbours(int32_t mode, int dx, int dy);
  void CalculateDirections(int dx, int dy);
  void QuickDelete();
  void Reset();
  // Takes the bridge off this piece and passes the bridge on to the pieces beside it along the line.
  void RemoveBridge();

  bool HasBeenModifiedFrom(const CTrackCell&) const { return true; }
  int Serialise(void* stream, int save, int detail, uint32_t version);

  int16_t mSegmentNumber;

 private:
  int32_t Mode() const { return static_cast<int32_t>(mType); }
  bool Preview(int32_t mode, int dx, int dy);
  void FenceTilePass();
};

// Applies one operation word to every piece of a straight line in steps of 2 squares; the end is
// moved to an even distance from the start and written back.
bool LLCC_DrawTrackLine(int32_t op, int x0, int y0, int* x1, int* y1);
// Cuts the links of the piece at (x, y) in a direction (its own when 0).
void LLCC_BreakTrack(int x, int y, uint8_t direction);

// The mesh handle of the track piece covering a square (an extension asks its origin); 0 when none.
uint32_t LLCC_GetTrackMeshAt(int x, int y);

// The fence coin and the variant of the last straight fence piece.
extern int32_t gTrackTileRand;
extern int32_t gTrackTileLast;
