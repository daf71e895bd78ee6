// Ride footprints: a ride type's shape turned about a 5 x 5 box around the pointer and previewed,
// tested or written into the map, with the entrance and exit joined to queue and paths; and the
// same footprint walked from the ride's origin to take it off again.
#include "game/world/ride_footprints.h"

#include <cstring>

#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/interface/UIInterface.h"
#include "game/rides/bumper_rides.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/save/action_recorder.h"
#include "game/shell/shell_balance.h"
#include "game/world/cell_tools.h"
#include "game/world/cell_tools_internal.h"
#include "game/world/map.h"
#include "game/world/world.h"
#include "host/arena.h"
#include "host/content_overlays.h"

// Reset at the start of a placement, -1 marking a cell not yet known. The top left and the
// entrance are filled in while placing, so after a preview or a test they are still -1.
LLCR_PRR gLLCRPlacement = {-1, -1, -1, -1, 0};
int32_t gLLCRPlaceX = 0, gLLCRPlaceY = 0, gLLCRPlaceRotation = 0;
int32_t gLLCRRideBlocked = 0;

namespace {

// Type, record and shape are set together by LLCR_SetRide, and the shape is null when the type has
// no record or no shape. The anchor is the map cell of footprint cell (0, 0).
ObjectId gPlaceType = 0;
const RideInfo* gPlaceInfo = nullptr;
const RideShape* gRideShape = nullptr;
uint16_t gPlaceAnchorCell = 0;

CMap* Map() { return MAP_World(); }
CMapCell* CellAt(int x, int y) { return Map() ? Map()->GetMapCell(x, y) : nullptr; }
bool Replaying() { return gActionRecorder.IsReplaying(); }

// A balance value of a ride type's record; 0 without a record.
int32_t Key(const RideInfo* info, const char* group, const char* field) {
  return info ? info->mBalance.Int(group, field) : 0;
}
const RideShape* ShapeOf(const RideInfo* info) { return info ? info->mBalance.Map("Info", "Shape") : nullptr; }

// Neither the shape nor the range is tested here; callers keep the indices inside the shape's
// width and height.
int32_t Value(const RideShape* shape, int row, int column) { return static_cast<int32_t>(shape->cells[row][column].value); }
uint8_t Edges(const RideShape* shape, int row, int column) { return shape->cells[row][column].edges; }

// The map mode a footprint value is written as.
int32_t ModeOfValue(int32_t v) {
  // These four values are their own map modes. The rest, such as 4 or 23, are written as a plain
  // ride cell.
  if (v == 1 || v == 3 || v == 9 || v == 10) return v;
  return CELL_RIDE;
}

void Refresh(CMapCell* c) { c->Modify(OP_TILE, 0, 0); }

// A path cell and its connected orthogonal path neighbours relink and retile.
void RelinkPath(CMapCell* c) {
  // The links are worked out first, because the loop below follows them to find the neighbours to
  // refresh.
  c->CalculateNeighbours(CELL_PATH, 0, 0, true);
  Refresh(c);
  // Adding DIR_PLUS_X turns the direction a quarter, so four rounds visit the four orthogonal
  // sides.
  uint8_t d = DIR_MINUS_Y;
  for (int i = 0; i < 4; ++i, d = ADD_DIRECTION(DIR_PLUS_X, d)) {
    if (!(c->GetNeighbours() & d)) continue;
    CMapCell* n = c->GetNeighbouringCell(d);
    if (n && n->IsPath()) {
      n->CalculateNeighbours(CELL_PATH, 0, 0, true);
      Refresh(n);
    }
  }
}

// Turns the cell at a ride's door into a linked path. A cell that already is a path is not cleared
// first. Flag 32 then holds it against deletion until ReleaseJoinedPath lets it go.
void JoinToRide(CMapCell* c) {
  if (!c->IsPath()) c->Modify(OP_CLEAR, 0, 0);
  c->Modify(CELL_PATH, 0, 0);
  c->CalculateNeighbours(CELL_PATH, 0, 0, true);
  for (int32_t step : {OP_TILE, OP_BRIDGE, OP_FIX_BRIDGES}) c->Modify(step, 0, 0);
  c->SetFlag(32);
  RelinkPath(c);
}

// The cell in front of an entrance (the neighbour against its direction).
CMapCell* FrontOf(CMapCell* c, uint8_t dir) { return c ? c->GetNeighbouringCell(OPPOSITE(dir)) : nullptr; }

// A converted world's park fence under a ride, or a part of a fence block: it stays when the ride goes.
bool ConvertedWorldFence(const CTrackCell* twin) {
  if (!gModBkwWorlds || !kvl::gBkwThemeIsMod || !twin) return false;
  if (twin->mType == CELL_HOARDING) return true;
  // Types 12 and 17 say nothing about a fence by themselves, so the parent block has to be looked
  // up to tell.
  if (twin->mType != 12 && twin->mType != 17) return false;
  const CTrackCell* parent = CCellBase::TrackCellOf(twin->mParentID);
  return parent && parent->mType == CELL_HOARDING;
}

// Whether a new ride object can be made now: a free thing entry and room in the arena.
bool CanMakeObject() {
  if (!gFreeThingHead) return false;
  // The block is given back at once: this tests that an object of this size fits now and reserves
  // nothing.
  void* probe = kvl::ArenaAlloc(sizeof(CObject));
  if (!probe) return false;
  kvl::ArenaFree(probe);
  return true;
}

// Up to 3 cells gives a, 4 to 7 b, 8 to 15 c, and 16 or more d.
int32_t SoundOfCount(int n, int a, int b, int c, int d) { return n <= 3 ? a : n <= 7 ? b : n <= 15 ? c : d; }

// Null for a missing thing and for a thing of another model, so callers can use the answer without
// testing the model.
CObject* ObjectOf(ThingId id) {
  CThing* t = GetThing(id);
  return t && t->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(t) : nullptr;
}

// A missing row answers -1 and not 0, so a caller can tell it from a real position 0.
int32_t MainInt(const char* group, const char* field) {
  int entry = -1;
  if (!gMainBalance.LocateBalanceTableRow(group, field, &entry, 0, 0)) return -1;
  return gMainBalance.Refs()[entry].value->i;
}

// Footprint cell (row, column) seen from the ride's origin.
void FromOrigin(int ox, int oy, int rotation, int r, int c, int* x, int* y) {
  // Must turn the same way as LLCR_FootprintCell, or a deletion would miss the cells the placement
  // wrote. From origin (10, 10) at 90 degrees, row 1 and column 2 lie at (11, 8).
  switch (rotation) {
    case 90: *x = ox + r, *y = oy - c; break;
    case 180: *x = ox - c, *y = oy - r; break;
    case 270: *x = ox - r, *y = oy + c; break;
    default: *x = ox + c, *y = oy + r; break;
  }
}

// Clears flag 32 of a path in front of a removed door unless another door still uses it. Only the
// doors the path links to count: a door beside it facing another way does not use it.
void ReleaseJoinedPath(CMapCell* c) {
  if (!c || !c->IsPath() || !c->IsFlag(32)) return;
  int doors = 0;
  uint8_t d = DIR_MINUS_Y;
  for (int i = 0; i < 4; ++i, d = ADD_DIRECTION(DIR_PLUS_X, d)) {
    if (!(c->GetNeighbours() & d)) continue;
    CMapCell* n = c->GetNeighbouringCell(d);
    if (n && (n->IsEntrance() || n->IsExit())) ++doors;
  }
  // The door being removed is still standing when this runs, so a count of 1 is that door itself.
  // Status flag 8 also keeps the path held.
  if (doors <= 1 && !(c->mStatusFlags & 8)) c->UnSetFlag(32);
}

}  // namespace

// The direction an unturned edge of the shape takes at this rotation; a cell's own edge direction
// is added to it. Other rotations count as 0.
uint8_t LLCR_BaseDirection(int rotation) {
  switch (rotation) {
    case 90: return DIR_MINUS_X;
    case 180: return DIR_PLUS_Y;
    case 270: return DIR_PLUS_X;
    default: return DIR_MINUS_Y;
  }
}

// Maps a shape cell to a map cell by turning it inside a 5 x 5 box around the pointer. A row or
// column past the shape is accepted too, which the lake test relies on.
void LLCR_FootprintCell(int w, int h, int x, int y, int rotation, int r, int c, int* outX, int* outY) {
  const int x0 = x - w / 2, y0 = y - h / 2;
  // The margins that centre the shape in the box, whose corner is (x0 - d, y0 - e). For a 3 x 2
  // shape at (10, 10), x0 and y0 are 9 and both margins 1. Cell (0, 0) then falls on (9, 9) at
  // rotation 0, (9, 11) at 90, (11, 11) at 180 and (11, 9) at 270.
  const int d = (5 - w) / 2, e = (5 - h) / 2;
  switch (rotation) {
    case 90: *outX = x0 + e - d + r, *outY = y0 - d - e + 4 - c; break;
    case 180: *outX = x0 - 2 * d + 4 - c, *outY = y0 - 2 * e + 4 - r; break;
    case 270: *outX = x0 - d - e + 4 - r, *outY = y0 + d - e + c; break;
    default: *outX = x0 + c, *outY = y0 + r; break;
  }
}

void LLCR_SetRide(ObjectId type) {
  gPlaceType = type;
  gPlaceInfo = gRideDatabase.GetRideInfo(type);
  gRideShape = ShapeOf(gPlaceInfo);
}
// Has to be set before LLCR_AddRideToDB, which makes the object relative to this cell.
void LLCR_SetTopLeft(uint16_t cell) { gPlaceAnchorCell = cell; }
uint32_t LLCR_GetRideCell(int column, int row) {
  // Outside the shape table, or without a shape, the answer is 0, the same as for an empty cell.
  // The arguments come column first while the table is indexed row first.
  if (!gRideShape || column < 0 || row < 0 || column >= kRideShapeEdge || row >= kRideShapeEdge) return 0;
  return gRideShape->cells[row][column].value;
}
uint8_t LLCR_GetRideCellDirection(int column, int row) {
  if (!gRideShape || column < 0 || row < 0 || column >= kRideShapeEdge || row >= kRideShapeEdge) return 0;
  return gRideShape->cells[row][column].edges;
}
void LLCR_GetWidthHeight(int* width, int* height) {
  *width = gRideShape ? gRideShape->width : 0;
  *height = gRideShape ? gRideShape->height : 0;
}

LLCR_PRR* LLCR_PlaceRide(int x, int y, int ignored, int rotation, int place, int test) {
  return LLCR_PlaceRideBlock(x, y, ignored, rotation, place, test);
}

// Runs in one of three modes. With place it writes the ride, with test it answers null at the
// first cell that refuses, and with neither it draws a preview, where a blocked spot raises
// gLLCCC210. The answer points at the shared gLLCRPlacement, which the next call overwrites.
LLCR_PRR* LLCR_PlaceRideBlock(int x, int y, int, int rotation, int place, int test) {
  gLLCRPlacement = {-1, -1, -1, -1, 0};
  LLCR_SetRide(LLCC_SystemGetRide());
  const RideShape* shape = gRideShape;
  if (!shape || shape->width <= 0 || shape->height <= 0) {
    if (!place && !test) gLLCCC210 = 1;
    return nullptr;
  }
  const int w = shape->width, h = shape->height;
  // The corner of the 5 x 5 box: a width of 3 at x 10 gives 10 - 1 - 1 = 8. The rotation stored
  // with it is what LLCR_StartTrack reads later.
  gLLCRPlaceX = x - w / 2 - (5 - w) / 2;
  gLLCRPlaceY = y - h / 2 - (5 - h) / 2;
  gLLCRPlaceRotation = rotation;
  const uint8_t base = LLCR_BaseDirection(rotation);
  const bool preview = !place && !test;
  auto at = [&](int r, int c) {
    int mx, my;
    LLCR_FootprintCell(w, h, x, y, rotation, r, c, &mx, &my);
    return CellAt(mx, my);
  };

  CObject* object = nullptr;
  if (place) {
    // The object must be possible before any cell changes, or a full arena leaves half a ride.
    if (!CanMakeObject()) return nullptr;
    int rideCells = 0;
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        // Value 0 is a hole in the shape: the land there is left alone in all three modes.
        if (!Value(shape, r, c)) continue;
        if (CMapCell* cell = at(r, c)) {
          cell->Modify(OP_CLEAR, 0, 0);
          // Counts the cells of value 4, which choose the building sound by the ride's size.
          rideCells += Value(shape, r, c) == 4;
        }
      }
    int ox, oy;
    LLCR_FootprintCell(w, h, x, y, rotation, 0, 0, &ox, &oy);
    gLLCRPlacement.mTopLeftX = ox;
    gLLCRPlacement.mTopLeftY = oy;
    // The anchor and the type's record must both be in place before the object is made on the next
    // line.
    LLCR_SetTopLeft(CMap::IdOf(ox, oy));
    object = LLCR_AddRideToDB(rotation);
    if (!object) return nullptr;
    // The object may stand on a shifted cell because of its map offset. This keeps footprint cell
    // (0, 0), from which a deletion walks the shape.
    object->mTopLeft = CMap::IdOf(ox, oy);
    if (!Replaying())
      TOOL_SoundEvent(SoundOfCount(rideCells, 142, 141, 143, 144), (x - w / 2) * 10, (y - h / 2) * 10);
    if (!LLCC_SystemGetUpgradeTrackKind()) LLCM_SetCurrentObject(false);
  }
  const uint16_t parent = object ? object->GetMapId() : 0;

  CMapCell* entrance = nullptr;
  uint8_t entranceDir = 0;
  CMapCell* exit = nullptr;
  uint8_t exitDir = 0;
  for (int r = 0; r < h; ++r)
    for (int c = 0; c < w; ++c) {
      const int32_t v = Value(shape, r, c);
      if (!v) continue;
      CMapCell* cell = at(r, c);
      if (!cell) continue;
      const uint8_t dir = ADD_DIRECTION(base, Edges(shape, r, c));
      // The doors are remembered and joined after the loop, when the ride's cells are in the map
      // and the object exists.
      if (v == 9) entrance = cell, entranceDir = dir;
      if (v == 10) exit = cell, exitDir = dir;
      // Value 23 takes a second cell beside it, on the side its edge names. Without a direction,
      // or at the map's edge, there is none, which fails a test and blocks a preview.
      CMapCell* pylon = v == 23 && dir ? cell->GetNeighbouringCell(dir) : nullptr;
      if (test) {
        const int32_t mode = v == 11 || v == 16 ? v : CELL_RIDE;
        if (!cell->Modify(mode | OP_TEST, 0, 0)) return nullptr;
        // Cells of value 11 and 16 are tested in their own mode, so an existing ride below them is
        // refused separately.
        if ((v == 11 || v == 16) && cell->IsRide()) return nullptr;
        if (v == 23 && (!pylon || !pylon->Modify(CELL_RIDE | OP_TEST, 0, 0))) return nullptr;
      } else if (preview) {
        if (v == 1) {
          cell->Modify(CELL_RIDE | OP_PREVIEW, 0, 0);
        } else if (v == 11 || v == 16) {
          cell->Modify(v | OP_PREVIEW, 0, 0);
        } else if (v == 23) {
          if (!pylon) {
            gLLCCC210 = 1;
          } else {
            const uint8_t arrow = ADD_DIRECTION(base, DIR_PLUS_Y);
            cell->Modify(CELL_RIDE | OP_PREVIEW, 0, arrow);
            pylon->Modify(CELL_RIDE | OP_PREVIEW, 5, arrow);
          }
        } else {
          cell->Modify(CELL_RIDE | OP_PREVIEW, r == 0 ? 6 : 0, r == 0 ? base : 1);
        }
      } else {
        // What stood here is cleared and deleted before the new mode is written over it.
        for (int32_t step : {OP_CLEAR, OP_DELETE}) cell->Modify(step, 0, 0);
        cell->Modify(ModeOfValue(v), 0, 0);
        Refresh(cell);
        // Points the cell at the object's map cell. LLCR_OverRide follows this to find the ride
        // from one of its cells.
        cell->ModifyParentID(parent);
        // The track layer has its own block at this place; its mesh and bridge flag go so that an
        // earlier block does not show through the ride.
        if (CTrackCell* twin = cell->GetTrackCellEquiv()) {
          twin->DeleteMesh();
          twin->UnSetFlag(TRACKFLAG_BRIDGE);
        }
        // Value 1 is a path inside the footprint. It is held with flag 32 and linked to the paths
        // around it.
        if (v == 1) {
          cell->SetFlag(32);
          RelinkPath(cell);
        } else if (v == 9) {
          cell->ModifyDirection(dir);
          gLLCRPlacement.mEntranceX = cell->X();
          gLLCRPlacement.mEntranceY = cell->Y();
          gLLCRPlacement.mEntranceDir = dir;
          // A path already waiting at the door is relinked now that the entrance exists; a missing
          // one is laid after the loop.
          if (CMapCell* front = FrontOf(cell, dir); front && front->IsPath()) RelinkPath(front);
        } else if (v == 10) {
          cell->ModifyDirection(dir);
          if (CMapCell* out = cell->GetNeighbouringCell(dir); out && out->IsPath()) RelinkPath(out);
        } else if (v == 11 || v == 16) {
          // Flag 16 goes on both layers. LLCC_Kill_Them_KILL_THEM_ALL spares a ride when it meets
          // this flag, and a deletion coming from the track takes it off the track layer again.
          cell->SetFlag(16);
          if (CTrackCell* twin = cell->GetTrackCellEquiv()) twin->SetFlag(16);
        } else if (v == 23 && pylon) {
          // The clear comes first, since the steps after it fill the same cell.
          for (int32_t step : std::initializer_list<int32_t>{OP_CLEAR, CELL_PYLON, OP_PARENT, OP_PYLON, OP_TILE})
            pylon->Modify(step, 0, 0);
        }
      }
    }
  if (object) {
    // LLCR_DeleteRide starts from this cell to find the queue it has to release.
    if (entrance) object->mEntryPos = entrance->GetId();
    if (exit) object->mExitPos = exit->GetId();
    if (!LLCC_SystemGetUpgradeTrackKind()) LLCM_SetCurrentObject(false);
  }

  // The entrance and exit join the queue and the paths.
  if (entrance) {
    // An entrance direction points into the ride, so the joining cell lies against it: with
    // DIR_MINUS_Y the queue begins one cell towards +Y.
    CMapCell* front = FrontOf(entrance, entranceDir);
    if (!front) return nullptr;
    const uint8_t back = OPPOSITE(entranceDir);
    if (LLCC_SystemGetRideQueue()) {
      if (preview) {
        front->Modify(CELL_RIDE | OP_PREVIEW, 3, back);
      } else if (test) {
        if (!front->Modify(CELL_RIDE | OP_TEST, 0, 0)) return nullptr;
      } else {
        // The link is made from both sides: the entrance towards the queue, then the queue cell
        // towards the entrance.
        entrance->ModifyNeighbours(back);
        front->Modify(OP_CLEAR, 0, 0);
        front->Modify(CELL_QUEUE, 0, 0);
        front->ModifyNeighbours(entranceDir);
        front->ModifyDirection(entranceDir);
        // The shared parent is how LLCR_DeleteRide knows this queue from another ride's queue
        // beside the same door.
        front->ModifyParentID(entrance->mParentID);
        front->SetFlag(32);
        for (int32_t step : {OP_TILE, OP_BRIDGE, OP_FIX_BRIDGES}) front->Modify(step, 0, 0);
        // Done once the queue cell stands, so that the new cell is included.
        if (CObject* edited = LLCM_GetCurrentObject()) edited->RecalculateBackOfQueue();
      }
    } else if (preview) {
      front->Modify(CELL_RIDE_FRONT_PREVIEW | OP_PREVIEW, 7, back);
    } else if (test) {
      if (!front->Modify(CELL_PATH | OP_TEST, 0, 0)) return nullptr;
    } else {
      // A ride without a queue is entered straight from a path.
      JoinToRide(front);
    }
  }
  if (exit && LLCC_SystemGetRideQueue()) {
    // An exit direction points out of the ride, so this cell lies along it and not against it as
    // at the entrance.
    CMapCell* out = exit->GetNeighbouringCell(exitDir);
    if (!out) return nullptr;
    if (preview) out->Modify(CELL_RIDE_FRONT_PREVIEW | OP_PREVIEW, 4, OPPOSITE(exitDir));
    else if (test && !out->Modify(CELL_PATH | OP_TEST, 0, 0)) return nullptr;
    else if (place) JoinToRide(out);
  }

  // A converted world's lake ride stands with its front on the lake: the row just past its last
  // row lies on the lake's water all along.
  if (!place && gModBkwWorlds && kvl::gBkwThemeIsMod && kvl::gBkwLake.present &&
      kvl::gBkwLake.rideTypeId == static_cast<int32_t>(LLCC_SystemGetRide())) {
    bool onTheLake = true;
    for (int c = 0; c < w && onTheLake; ++c) {
      int mx, my;
      // Row h is the one just past the shape. With height 2 at y 10 and no turn, the rows are 9
      // and 10 and the water is looked for on 11.
      LLCR_FootprintCell(w, h, x, y, rotation, h, c, &mx, &my);
      // The position is checked first because it becomes an index into the water table.
      onTheLake = CMap::IsXYValid(mx, my) && kvl::gBkwLake.water[my * 128 + mx];
    }
    if (!onTheLake) {
      if (test) return nullptr;
      gLLCCC210 = 1;
    }
  }

  // Go-kart and water rides keep two track blocks free for their track.
  const int kind = LLCC_SystemGetRideTrack();
  if (kind == 1 || kind == 2) {
    const RideInfo* i = gPlaceInfo;
    // The same corner and margins as in LLCR_FootprintCell, repeated here because the track blocks
    // lie outside the shape.
    const int x0 = x - w / 2, y0 = y - h / 2, d = (5 - w) / 2, e = (5 - h) / 2;
    int fx, fy, sx, sy;
    switch (rotation) {
      case 90: {
        const int x1 = x0 + e - d + Key(i, "Bumper", "WestXAdjust"), y1 = y0 - d - e + 4 + Key(i, "Bumper", "WestYAdjust");
        fx = x1, fy = y1 - 3, sx = x1, sy = y1 + 3;
        break;
      }
      case 180: {
        const int x1 = x0 - 2 * d + Key(i, "Bumper", "SouthXAdjust"), y1 = y0 - 2 * e + 1 + Key(i, "Bumper", "SouthYAdjust");
        fx = x1 - 5, fy = y1, sx = x1 + 1, sy = y1;
        break;
      }
      case 270: {
        const int x1 = x0 - d - e + 1 + Key(i, "Bumper", "EastXAdjust"), y1 = y0 + d - e + Key(i, "Bumper", "EastYAdjust");
        fx = x1, fy = y1, sx = x1, sy = y1 - 6;
        break;
      }
      default:
        // With no turn, width and height 3, the pointer at (10, 10) and no adjustment, the two
        // blocks start at (9, 9) and (15, 9), six cells apart.
        fx = x0 + Key(i, "Bumper", "NorthXAdjust"), fy = y0 + Key(i, "Bumper", "NorthYAdjust");
        sx = fx + (rotation == 0 ? 6 : 8), sy = fy + (rotation == 0 ? 0 : -1);
        break;
    }
    // The answer is 0 just for a refused test, so a preview and a placement go past both calls.
    if (!LLCC_DrawKartBlock(fx, fy, rotation, place, test, base)) return nullptr;
    if (!LLCC_DrawKartBlock(sx, sy, rotation, place, test, base)) return nullptr;
  }
  return &gLLCRPlacement;
}

// Handles the 2 x 2 block whose first corner is (x, y). A block partly off the map, a track of
// another kind and a real placement all answer 1 without touching a cell.
int LLCC_DrawKartBlock(int x, int y, int, int place, int test, uint8_t direction) {
  const int kind = LLCC_SystemGetRideTrack();
  CMapCell* cells[4] = {CellAt(x, y), CellAt(x, y + 1), CellAt(x + 1, y), CellAt(x + 1, y + 1)};
  for (CMapCell* c : cells)
    if (!c) return 1;
  if (kind != 1 && kind != 2) return 1;
  const int32_t mode = kind == 1 ? CELL_KART_TRACK : CELL_WATER_TRACK;
  if (place) return 1;
  for (CMapCell* c : cells) {
    if (test) {
      if (!c->Modify(mode | OP_TEST, 0, 0)) return 0;
    } else {
      c->Modify(mode | OP_PREVIEW, 5, ADD_DIRECTION(direction, DIR_PLUS_Y));
    }
  }
  return 1;
}

// Makes the ride's object, and first its track ride when the record names a bumper type, because
// the object takes that handle when it is made. LLCR_SetRide and LLCR_SetTopLeft must have run
// before.
CObject* LLCR_AddRideToDB(int rotation) {
  const RideInfo* info = gPlaceInfo;
  if (!info) return nullptr;
  int32_t trackRide = 0;
  if (const int32_t bumper = Key(info, "Bumper", "BumperType")) {
    const int ox = CMap::XOf(gPlaceAnchorCell), oy = CMap::YOf(gPlaceAnchorCell);
    int cx = ox, cy = oy, code = 0;
    switch (rotation) {
      // The start cell of the track: from top left (20, 30) with no turn and no adjustment it is
      // (24, 31). These base offsets match those in LLCR_StartTrack and LLCR_OffsetStartOfTrack,
      // so a change has to be made in all three.
      case 0: cx += Key(info, "Bumper", "NorthXAdjust") + 4, cy += Key(info, "Bumper", "NorthYAdjust") + 1, code = 0; break;
      case 90: cx += Key(info, "Bumper", "EastXAdjust") + 1, cy += Key(info, "Bumper", "EastYAdjust") - 5, code = 5; break;
      case 180: cx += Key(info, "Bumper", "SouthXAdjust") - 5, cy += Key(info, "Bumper", "SouthYAdjust") - 2, code = 6; break;
      case 270: cx += Key(info, "Bumper", "WestXAdjust") - 2, cy += Key(info, "Bumper", "WestYAdjust") + 4, code = 1; break;
      default: break;
    }
    // A converted world's ride of a kind the game has no track ride for takes the boats' kind.
    const bool foreignKind = bumper < -14 || bumper > -1;
    // Kinds -14 to -1 pass unchanged. In a converted world a kind of 3 or -20 becomes -6;
    // elsewhere it is passed as it is.
    const int32_t kindMade = gModBkwWorlds && kvl::gBkwThemeIsMod && foreignKind ? -6 : bumper;
    trackRide = BMP_CreateRide(kindMade, cx * 3072, cy * 3072, code, 0, gPlaceType);
  }
  const MapDelta offset = MapDelta{info->mMapOffsetX, info->mMapOffsetY, 0}.Rotate(rotation);
  // The map is 128 cells wide, so one row down adds 128 to a cell id: an offset of (1, 2) adds
  // 257. The offset is turned with the ride first.
  const uint16_t cell = static_cast<uint16_t>(gPlaceAnchorCell + offset.dx + 128 * offset.dy);
  CObject* object = MakeThing<CObject>(static_cast<MapId>(cell), gPlaceType, static_cast<int32_t>(rotation), trackRide);
  if (!object) {
    // No object took the handle, so the track ride has to be destroyed here or nothing would own
    // it.
    if (trackRide) BMP_DestroyRide(trackRide);
    return nullptr;
  }
  object->mUpgradeParent = 0;
  if (LLCC_SystemGetUpgradeTrackKind() && Key(info, "AddOn", "UpgradeType") != 2)
    if (CObject* parent = LLCM_GetCurrentObject()) object->mUpgradeParent = parent->GetThingId();
  gUIInterface.SetSelectedObject(object);
  return object;
}

// Links the entrance outwards and answers the cell where its queue begins. The caller's x and y
// are written only when that cell exists.
CMapCell* LLCR_StartQueue(LLCR_PRR* record, int* x, int* y) {
  CMapCell* entrance = record ? CellAt(record->mEntranceX, record->mEntranceY) : nullptr;
  if (!entrance) return nullptr;
  const uint8_t dir = record->mEntranceDir;
  entrance->ModifyNeighbours(OPPOSITE(dir));
  int fx = record->mEntranceX, fy = record->mEntranceY;
  // Steps against the entrance's direction: an entrance at (12, 8) with DIR_MINUS_Y gives (12, 9).
  switch (dir) {
    case DIR_MINUS_Y: ++fy; break;
    case DIR_PLUS_X: --fx; break;
    case DIR_PLUS_Y: --fy; break;
    case DIR_MINUS_X: ++fx; break;
    default: break;
  }
  CMapCell* c = CellAt(fx, fy);
  if (!c) return nullptr;
  *x = fx;
  *y = fy;
  // A cell that cannot become a queue keeps its direction but is still answered.
  if (c->ValidTypeChange(CELL_QUEUE)) c->ModifyDirection(dir);
  return c;
}

// Lays the station's piece of track beside a placed ride and answers the cell where building goes
// on. It reads the rotation of the latest placement, so it must run before another ride is placed
// or previewed.
CTrackCell* LLCR_StartTrack(LLCR_PRR* record, int* x, int* y, int trackKind) {
  if (!record || (trackKind != 1 && trackKind != 2)) return nullptr;
  const int X = record->mTopLeftX, Y = record->mTopLeftY;
  int lx0, ly0, lx1, ly1, rx, ry;
  uint8_t dir;
  switch (gLLCRPlaceRotation) {
    case 90: lx0 = X + 1, ly0 = Y - 1, lx1 = X + 1, ly1 = Y - 3, dir = 1, rx = X + 1, ry = Y - 5; break;
    case 180: lx0 = X - 1, ly0 = Y - 2, lx1 = X - 3, ly1 = Y - 2, dir = 64, rx = X - 5, ry = Y - 2; break;
    case 270: lx0 = X - 2, ly0 = Y, lx1 = X - 2, ly1 = Y + 2, dir = 16, rx = X - 2, ry = Y + 4; break;
    // With the top left at (20, 30), the line runs from (20, 31) to (22, 31) and the track goes on
    // at (24, 31). The steps are two cells long because a track block is 2 x 2.
    default: lx0 = X, ly0 = Y + 1, lx1 = X + 2, ly1 = Y + 1, dir = 4, rx = X + 4, ry = Y + 1; break;
  }
  const int32_t mode = trackKind == 1 ? CELL_KART_START : CELL_WATER_START;
  // Each step runs over the whole line before the next, so both blocks are laid before they are
  // linked, turned and given a parent.
  for (int32_t step : std::initializer_list<int32_t>{mode, OP_LINK, OP_DIRECTION, OP_PARENT}) {
    // The line's end is passed by address, so each step gets a fresh copy.
    int tx = lx1, ty = ly1;
    LLCC_DrawTrackLine(step, lx0, ly0, &tx, &ty);
  }
  if (CMap::IsXYValid(lx0, ly0)) gLLCCFirstBlockX = lx0, gLLCCFirstBlockY = ly0;
  gLLCCTrackStartDir = dir;
  // The station has been laid by now; null just means that there is no cell to go on from, and x
  // and y stay as they were.
  if (!CMap::IsXYValid(rx, ry)) return nullptr;
  *x = rx;
  *y = ry;
  return Map() ? Map()->GetTrackCell(rx, ry) : nullptr;
}

// Moves a ride's top left to the cell where its track leaves the station and answers the direction
// of travel there. An unknown rotation answers 0 and moves nothing.
uint8_t LLCR_OffsetStartOfTrack(int* x, int* y, int rotation) {
  switch (rotation) {
    case 0: *x += 4, *y += 1; return 4;
    case 90: *x += 1, *y -= 5; return 1;
    case 180: *x -= 5, *y -= 2; return 64;
    case 270: *x -= 2, *y += 4; return 16;
    default: return 0;
  }
}

// The other side of the station. With no turn, top left (20, 30) gives (18, 31), and the answer 64
// is opposite to the 4 of the start.
uint8_t LLCR_OffsetEndOfTrack(int* x, int* y, int rotation) {
  switch (rotation) {
    case 0: *x -= 2, *y += 1; return 64;
    case 90: *x += 1, *y += 1; return 16;
    case 180: *x += 1, *y -= 2; return 4;
    case 270: *x -= 2, *y -= 2; return 1;
    default: return 0;
  }
}

ThingId LLCR_OverRide(uint16_t* thingId, int x, int y) {
  *thingId = 0;
  const int ax = MainInt("FixedItemInfo", "EntranceAPosX"), bx = MainInt("FixedItemInfo", "EntranceBPosX");
  const int ay = MainInt("FixedItemInfo", "EntranceAPosY");
  // The park entrance is tested before the map. With A at 60 and B at 63, columns 59 to 64 of its
  // row answer the park gates. A missing A column reads as -1 and switches the test off.
  if (gWorld && ax >= 0 && x >= ax - 1 && x <= bx + 1 && y == ay) return *thingId = gWorld->mParkGates;
  // Copies, so that the caller's position is not moved to the ride's top left.
  int px = x, py = y;
  return LLCR_OverRide(thingId, &px, &py);
}

// Answers the ride standing on a cell and moves x and y to its top left, which LLCR_DeleteRide
// needs as its origin. The position stays when the thing found is not an object.
ThingId LLCR_OverRide(uint16_t* thingId, int* x, int* y) {
  *thingId = 0;
  CMapCell* c = CellAt(*x, *y);
  if (!c || !(c->IsRide() || c->IsEntrance() || c->IsExit())) return 0;
  // A cell without a parent, or one that is its own parent, holds the object itself.
  CMapCell* parent = c->mParentID && c->mParentID != c->GetId() ? Map()->GetMapCell(c->mParentID) : c;
  if (!parent) return 0;
  *thingId = parent->GetObjectThingId();
  if (CObject* object = ObjectOf(*thingId)) {
    *x = CMap::XOf(object->mTopLeft);
    *y = CMap::YOf(object->mTopLeft);
  }
  return *thingId;
}

// Takes a ride away from one of its cells: first the queue and the track with their money, then
// the footprint, and the object at the end. With fromTrack set, the track ride and the blocks on
// the track layer are left standing.
void LLCR_DeleteRide(int x, int y, int fromTrack) {
  // Undoing the queue and the track changes the edit mode, so the mode is saved here and put back
  // afterwards.
  const int lastMode = LLCC_SystemGetLastMode();
  uint16_t id = 0;
  LLCR_OverRide(&id, &x, &y);
  CObject* ride = ObjectOf(id);
  // Leaves before the record hold is raised, so the hold stays balanced.
  if (!ride) return;
  // The deleting action replays all of this; its inner steps are not recorded again.
  ++gLLCCRecordHold;
  const uint32_t residual = gResidualValuePercentage ? gResidualValuePercentage(ride) : 100;
  const int rotation = ride->mAngle;
  const RideInfo* info = gRideDatabase.GetRideInfo(ride->mId);
  const RideShape* shape = ShapeOf(info);
  CThing* bankThing = gWorld ? gWorld->GetBankAccount() : nullptr;
  CBankAccount* bank = bankThing && bankThing->mModel == CThing::MODEL_BANKACCOUNT ? static_cast<CBankAccount*>(bankThing) : nullptr;

  // The track is taken up inside this branch as well, after the queue.
  if (Key(info, "Info", "HasQueue")) {
    LLCC_SystemConstructQueueClickStack(ride);
    // The queue's first cell carries flag 32, which the cells keep against deletion: the ride's own
    // queue is released so the undo can take all of it away.
    if (CMapCell* door = CellAt(CMap::XOf(ride->mEntryPos), CMap::YOf(ride->mEntryPos)))
      for (uint8_t d : {DIR_MINUS_Y, DIR_PLUS_X, DIR_PLUS_Y, DIR_MINUS_X})
        if (CMapCell* n = door->GetNeighbouringCell(d); n && n->IsQueue() && n->mParentID == door->mParentID)
          n->UnSetFlag(32);
    LLCC_SystemSetMode(EDIT_QUEUE, false);
    // Raised just for the undo of the queue and lowered again below.
    gLLCCQueueDeletion = 1;
    ride->RecalculateBackOfQueue();
    if (ride->mQueueSizeInCells > 0) {
      // The call does the work and answers whether there may be more to undo, so the loop has no
      // body.
      while (LLCC_SystemBacktrack(ride, true)) {
      }
      // Multiplied before dividing, since whole numbers would otherwise lose the percentage: 30 at
      // 50 percent gives 15.
      if (bank) bank->MakeWithdrawal(static_cast<uint32_t>(LLCC_SystemGetQueueCost() * static_cast<int32_t>(residual) / 100));
    } else {
      // The click stack was built above even though there is no queue to undo, so it is emptied
      // here.
      LLCC_SystemResetClickStack();
    }
    gLLCCQueueDeletion = 0;
    const int track = Key(info, "Bumper", "WhichTrackType");
    if (track == 1 || track == 2) {
      // The track goes with the ride: it is undone line by line from its start block, then from its
      // end block for whatever the first walk could not reach (a track left open). While the whole
      // ride goes, the line's own first and end blocks are taken up too, not kept as a line undo
      // keeps them.
      for (const bool reverse : {false, true}) {
        if (reverse)
          LLCC_SystemConstructReverseTrackClickStack(ride);
        else
          LLCC_SystemConstructTrackClickStack(ride);
        LLCC_SystemSetModeNR(track == 1 ? EDIT_KART : EDIT_WATER, false);
        gLLCC47E0 = 1;
        while (LLCC_SystemBacktrack(ride, false)) {
        }
        gLLCC47E0 = 0;
      }
      // A closed track's first block is laid twice, from the station and again as the loop closes,
      // so the walks leave it standing with no link, and the reverse walk, which starts at the end
      // block the first walk already took, finds nothing to undo. Whatever piece of this ride's
      // track they leave is taken up (and refunded) here.
      if (CMap* map = Map(); map && CellAt(x, y)) {
        const MapId rideCell = CellAt(x, y)->GetId();
        // This switch may already be on, so its old value is kept and put back after the sweep.
        const int32_t forced = gLLCC47E4;
        gLLCC47E4 = gLLCC47E0 = 1;
        for (int ty = 0; ty < gLLCCHeight; ++ty)
          for (int tx = 0; tx < gLLCCWidth; ++tx) {
            CTrackCell* piece = map->GetTrackCell(tx, ty);
            // The parent test keeps the sweep off the tracks of other rides, since it runs over
            // the whole map.
            if (piece && (piece->mType == 11 || piece->mType == 16) && piece->mParentID == rideCell)
              piece->Delete(0, 0, true);
          }
        gLLCC47E4 = forced;
        gLLCC47E0 = 0;
      }
      if (bank) {
        const int32_t price = track == 1 ? LLCC_SystemGetKartTrackCost() : LLCC_SystemGetWaterTrackCost();
        // The price counts twice: 50 at 40 percent comes to 50 x 2 x 40 / 100 = 40.
        bank->MakeWithdrawal(static_cast<uint32_t>(price * 2 * static_cast<int32_t>(residual) / 100));
      }
    }
  }
  if (!fromTrack) LLCC_SystemSetMode(lastMode, false);

  int rideCells = 0;
  const int w = shape ? shape->width : 0, h = shape ? shape->height : 0;
  const uint8_t base = LLCR_BaseDirection(rotation);
  // Two passes are needed because ReleaseJoinedPath counts the doors still standing around a path.
  // The first pass reads the cells and frees those paths, and the second deletes.
  for (int pass = 0; pass < 2; ++pass)
    for (int r = 0; r < h; ++r)
      for (int c = 0; c < w; ++c) {
        const int32_t v = Value(shape, r, c);
        if (!v) continue;
        int mx, my;
        FromOrigin(x, y, rotation, r, c, &mx, &my);
        CMapCell* cell = CellAt(mx, my);
        if (!cell) continue;
        if (pass == 0) {
          rideCells += cell->IsRide();
          const uint8_t dir = ADD_DIRECTION(base, Edges(shape, r, c));
          if (cell->IsEntrance()) ReleaseJoinedPath(FrontOf(cell, dir));
          if (cell->IsExit()) ReleaseJoinedPath(cell->GetNeighbouringCell(dir));
          continue;
        }
        // Flag 32 holds a cell against deletion, so it has to come off first.
        cell->UnSetFlag(32);
        cell->Delete(0, 0);
        if (CTrackCell* twin = cell->GetTrackCellEquiv()) {
          // When the call comes from the track, its block stays and just loses flag 16. Otherwise
          // the block goes too, unless it is part of a converted world's fence.
          if (fromTrack) twin->UnSetFlag(16);
          else if (!ConvertedWorldFence(twin)) twin->Delete(0, 0, true);
        }
      }
  if (!fromTrack && ride->mTrackRideHandle) BMP_DestroyRide(ride->mTrackRideHandle);
  // Comes last because the track handle is still read from the object on the line before.
  ride->KillMe();
  if (!Replaying()) TOOL_SoundEvent(SoundOfCount(rideCells, 150, 151, 152, 153), x * 10, y * 10);
  --gLLCCRecordHold;
}

// Deletes the rides lying within a rectangle, then the paths in it. The corners may come in either
// order, and the answer is 1 whatever was deleted.
int LLCC_Kill_Them_KILL_THEM_ALL(int x0, int y0, int x1, int y1) {
  const int xmin = std::min(x0, x1), xmax = std::max(x0, x1), ymin = std::min(y0, y1), ymax = std::max(y0, y1);
  auto rideLike = [](const CMapCell* c) { return c && (c->IsRide() || c->IsEntrance() || c->IsExit()); };
  for (int y = ymin; y <= ymax; ++y)
    for (int x = xmin; x <= xmax; ++x) {
      CMapCell* start = CellAt(x, y);
      if (!rideLike(start)) continue;
      bool spoilt = false;
      // From the cell found, the ride is followed in four straight lines until it ends or turns
      // out to be spoilt.
      const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
      for (const auto& s : steps) {
        for (int n = 0;; ++n) {
          const int cx = x + n * s[0], cy = y + n * s[1];
          CMapCell* c = CellAt(cx, cy);
          if (!c) break;
          // Tested before asking whether the cell still belongs to the ride. With xmin 10, a ride
          // ending at 10 stops the walk at 9 and passes, while one reaching 9 lets it step to 8
          // and is spared.
          if (c->IsFlag(16) || cx >= xmax + 2 || cx <= xmin - 2 || cy >= ymax + 2 || cy <= ymin - 2) spoilt = true;
          if (!rideLike(c) || c->mParentID != start->mParentID || spoilt) break;
        }
        if (spoilt) break;
      }
      if (!spoilt) LLCR_DeleteRide(x, y, 0);
    }
  // The paths come after the rides, because deleting a ride is what releases the path cells held
  // at its doors.
  for (int y = ymin; y <= ymax; ++y)
    for (int x = xmin; x <= xmax; ++x)
      if (CMapCell* c = CellAt(x, y); c && c->IsPath()) c->Delete(0, 0);
  return 1;
}

// A ride without a kart or water track can be moved. One with a track can be moved while the
// blocks at both ends of its station have exactly one link, so a track carried on from there keeps
// it in place.
int LLCC_IsRideMovable(CObject* ride) {
  if (!ride) return 0;
  const int32_t track = Key(gRideDatabase.GetRideInfo(ride->mId), "Bumper", "WhichTrackType");
  if (track != 1 && track != 2) return 1;
  int sx = ride->CellX(), sy = ride->CellY(), ex = sx, ey = sy;
  LLCR_OffsetStartOfTrack(&sx, &sy, ride->mAngle);
  LLCR_OffsetEndOfTrack(&ex, &ey, ride->mAngle);
  CMap* map = Map();
  const CTrackCell* start = map ? map->GetTrackCell(sx, sy) : nullptr;
  const CTrackCell* end = map ? map->GetTrackCell(ex, ey) : nullptr;
  return start && end && start->NumberOfNeighbours() == 1 && end->NumberOfNeighbours() == 1;
}

// Marks the rim of a ride's shape with 1. The grid is static, so the answer holds until the next
// call, and a null shape gives an empty grid.
RideGrid8* LLCC_GetRideBlendInfo(const RideShape* shape) {
  static RideGrid8 grid;
  std::memset(&grid, 0, sizeof grid);
  if (!shape) return &grid;
  grid.width = shape->width;
  grid.height = shape->height;
  auto like = [&](int r, int c) {
    if (r < 0 || c < 0 || r >= shape->height || c >= shape->width) return false;
    const uint32_t v = shape->cells[r][c].value;
    return v == 4 || v == 9 || v == 10 || v == 23;
  };
  // The grid holds 16 x 16 cells; shapes reach 20, so cells past 16 are left out.
  for (int r = 0; r < shape->height && r < 16; ++r)
    for (int c = 0; c < shape->width && c < 16; ++c) {
      if (!like(r, c)) continue;
      // A cell is inner when its four orthogonal neighbours are ride cells too. In a full 3 x 3
      // shape just the middle stays 0 and the other eight are marked.
      const bool inner = r > 0 && like(r - 1, c) && c > 0 && like(r, c - 1) && like(r, c + 1) && like(r + 1, c);
      // Stored column by column: row 1, column 2 is entry 33.
      if (!inner) grid.cells[r + 16 * c] = 1;
    }
  return &grid;
}

// Turns a ride's shape into a grid of small codes, in the same layout and with the same limit of
// 16 as the rim grid. Its static grid is overwritten by the next call.
RideGrid32* LLCC_GetRideProfileInfo(const RideInfo* info) {
  static RideGrid32 grid;
  std::memset(&grid, 0, sizeof grid);
  const RideShape* shape = ShapeOf(info);
  if (!shape) return &grid;
  grid.width = shape->width;
  grid.height = shape->height;
  for (int r = 0; r < shape->height && r < 16; ++r)
    for (int c = 0; c < shape->width && c < 16; ++c) {
      const uint32_t v = shape->cells[r][c].value;
      // Value 23 shares code 1 with value 4, and values without a code here, such as 11 and 16,
      // read as empty.
      grid.cells[r + 16 * c] = v == 1 ? 4 : v == 4 ? 1 : v == 9 ? 2 : v == 10 ? 3 : v == 23 ? 1 : 0;
    }
  return &grid;
}

// Puts the shared placement state back to its starting values. The type, record, shape and anchor
// kept above are not touched.
void __sinit_LLCellRide_cpp() {
  gLLCRPlacement = {-1, -1, -1, -1, 0};
  gLLCRPlaceX = gLLCRPlaceY = gLLCRPlaceRotation = 0;
  gLLCRRideBlocked = 0;
}
