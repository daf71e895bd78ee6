#include "game/world/map_directions.h"

#include <cstdlib>
#include <cstring>

#include "engine/terrain/bkw_tunnel.h"
#include "game/coasters/wallhug.h"
#include "game/economy/object.h"
#include "game/rides/ride_db.h"
#include "game/view/camera.h"
#include "game/world/cell_mesh_sets.h"
#include "game/world/map.h"
#include "host/content_overlays.h"

const MapDelta gMapDeltaMinusY = {0, -1, 0};
const MapDelta gMapDeltaPlusXMinusY = {1, -1, 0};
const MapDelta gMapDeltaPlusX = {1, 0, 0};
const MapDelta gMapDeltaPlusXPlusY = {1, 1, 0};
const MapDelta gMapDeltaPlusY = {0, 1, 0};
const MapDelta gMapDeltaMinusXPlusY = {-1, 1, 0};
const MapDelta gMapDeltaMinusX = {-1, 0, 0};
const MapDelta gMapDeltaMinusXMinusY = {-1, -1, 0};

MapDelta MapDelta::Rotate(int angle) const {
  // Only whole turns reduce; other angles must be given as one of the listed values.
  if (angle % 360 == 0) return {dx, dy, 0};
  switch (angle) {
    case 90:
    case -270:
      return {dy, -dx, 0};
    case 180:
    case -180:
      return {-dx, -dy, 0};
    case 270:
    case -90:
      return {-dy, dx, 0};
    default:
      return {dx, dy, 0};
  }
}

bool MAP_DeltaOfDirection(uint8_t direction, MapDelta* out) {
  static const MapDelta* const kByBit[8] = {&gMapDeltaMinusY,    &gMapDeltaPlusXMinusY, &gMapDeltaPlusX,
                                            &gMapDeltaPlusXPlusY, &gMapDeltaPlusY,       &gMapDeltaMinusXPlusY,
                                            &gMapDeltaMinusX,     &gMapDeltaMinusXMinusY};
  for (int bit = 0; bit < 8; ++bit) {
    if (direction == (1u << bit)) {
      *out = *kByBit[bit];
      return true;
    }
  }
  return false;
}

uint8_t OPPOSITE(uint8_t direction) {
  if (direction == 0) return 0;
  if (direction < 16) return static_cast<uint8_t>(direction << 4);
  return static_cast<uint8_t>(direction >> 4);
}

uint8_t ADD_DIRECTION(uint8_t a, uint8_t b) {
  int n = 0;
  for (unsigned v = a; v > 1; v >>= 1) ++n;
  const unsigned c = static_cast<unsigned>(b) << n;
  return static_cast<uint8_t>(c <= 128 ? c : c >> 8);
}

namespace {

// The link a cell in direction code must hold toward the cell the step comes from.
uint8_t LinkBack(uint8_t code) {
  static const uint8_t kBack[4] = {DIR_PLUS_Y, DIR_MINUS_X, DIR_MINUS_Y, DIR_PLUS_X};
  return kBack[code & 3];
}

bool RideEntranceBlocks(CMap& map, const CMapCell& to) {
  CMapCell* parent = map.GetMapCell(to.mParentID);
  CThing* thing = parent ? GetThing(parent->GetObjectThingId()) : nullptr;
  if (!thing || thing->mModel != CThing::MODEL_OBJECT) return false;
  auto* object = static_cast<CObject*>(thing);
  if (!IsRideRideable(object, static_cast<int>(object->MeshInstanceID))) return true;
  const RideInfo* info = object->GetDBInfo();
  return info && info->mBalance.Int("UsageInfo", "CannotRide") != 0;
}

// The bit of a cell in the converted world's tunnel top, -1 outside its rectangle.
int TunnelBit(int x, int y) {
  const kvl::BkwTunnelTop& t = kvl::gBkwTunnelTop;
  if (x < t.holeX || y < t.holeZ || x >= t.holeX + t.holeWidth || y >= t.holeZ + t.holeHeight) return -1;
  return static_cast<int>((int64_t{x - t.holeX} + int64_t{y - t.holeZ} * t.holeWidth) & 63);
}
bool TunnelCovered(int x, int y) {
  const int b = TunnelBit(x, y);
  return b >= 0 && ((kvl::gBkwTunnelCovered >> b) & 1);
}

// A converted world's edge between open and shut tunnel-top cells: walkable ground does not cross
// it. A walker below the top always may step into or out of the covered route under it: every
// covered cell lies in the top's open area, so the edge rule would otherwise shut the route off from
// all the ground around it, and nobody could ever walk under the top. 1 blocked, 0 free, -1 for the
// ordinary rules.
int TunnelWall(int x, int y, int tx, int ty, const CMapCell& from, const CMapCell& to, uint32_t mode) {
  const bool under = (mode & kNavUnderTunnelTop) != 0;
  if (under && (TunnelCovered(x, y) || TunnelCovered(tx, ty))) return 0;
  const auto bare = [](const CMapCell& c) { return c.IsWalkable() && !(c.GetFlag() & 0x80); };
  const bool fromBare = bare(from), toBare = bare(to);
  if (MAP_TunnelTopOpenAt(x, y) == MAP_TunnelTopOpenAt(tx, ty)) {
    if ((mode & 0xFF) != 2 && fromBare && !(to.IsPath() || to.IsWalkable())) return 1;
  } else if (fromBare || toBare) {
    return 1;
  }
  return -1;
}

}  // namespace

bool MAP_TunnelTopOpenAt(int x, int y) {
  const int b = TunnelBit(x, y);
  return kvl::gBkwTunnelTopOpen && kvl::gBkwTunnelTopField && b >= 0 && ((kvl::gBkwTunnelTop.holeMask >> b) & 1);
}

bool MAP_wall_in_way(uint8_t x, uint8_t y, uint8_t code, NavMode mode) {
  if ((x == 0 && code == 3) || (y == 0 && code == 0) || (x == kMapEdge - 1 && code == 1) ||
      (y == kMapEdge - 1 && code == 2))
    return true;
  static const int kDx[4] = {0, 1, 0, -1};
  static const int kDy[4] = {-1, 0, 1, 0};
  CMap* map = MAP_World();
  if (!map || code > 3) return true;
  CMapCell* from = map->GetMapCell(x, y);
  CMapCell* to = map->GetMapCell(x + kDx[code], y + kDy[code]);
  if (!from || !to) return true;
  const uint32_t m = mode & 0xFF;
  if (gModBkwWorlds && kvl::gBkwThemeIsMod) {
    const int tunnel = TunnelWall(x, y, x + kDx[code], y + kDy[code], *from, *to, mode);
    if (tunnel >= 0) return tunnel == 1;
  }

  if (to->IsPath() && !from->IsQueue()) return false;
  if (from->IsRide() && to->IsRide()) return false;
  if (to->IsRide()) return true;
  if (to->IsWalkable() && m != 2) return false;
  if (m == 2) {
    if (to->IsWalkableInFirstPerson()) return false;
    if (to->IsEntrance()) {
      CMapCell* parent = map->GetMapCell(to->mParentID);
      if (parent && parent->GetObjectThingId() != 0) return RideEntranceBlocks(*map, *to);
    }
  }
  if (to->IsNoGo() || to->IsWater()) return true;
  if (to->IsQueue()) {
    if (from->IsPath() || from->IsQueue()) return (to->GetNeighbours() & LinkBack(code)) == 0;
    return true;
  }
  if (from->IsQueue() && to->IsPath()) return (to->GetNeighbours() & LinkBack(code)) == 0;
  if (to->IsTrack()) {
    const CTrackCell* twin = to->GetTrackCellEquiv();
    const CTrackCell* piece = twin ? twin->Origin() : nullptr;
    if (!(piece && piece->IsBridge())) return true;
  }
  if (!from->IsPath() && !from->IsQueue()) return false;
  if (m == 1 && from->IsPath() && !to->IsPath() && !to->IsQueue() && !to->IsRide()) return false;
  if (m == 2 && from->IsPath() && to->IsGrass()) return false;
  if ((from->IsExit() || from->IsEntrance()) && to->IsGrass()) {
    static const uint8_t kFacing[4] = {DIR_PLUS_Y, DIR_MINUS_X, DIR_MINUS_Y, DIR_PLUS_X};
    return from->GetDirection() != kFacing[code];
  }
  return true;
}

bool MAP_wall_answers_from_cells(NavMode mode) { return (mode & 0xFF) != 2 && !(gModBkwWorlds && kvl::gBkwThemeIsMod); }

uint64_t MAP_wall_inputs(uint8_t x, uint8_t y) {
  CMap* map = MAP_World();
  const CMapCell* cell = map ? map->GetMapCell(x, y) : nullptr;
  if (!cell) return 0;
  // A track cell blocks unless its piece is a bridge: the piece is read through the cell (as
  // CMapCell::IsTrack and the test read it, once here).
  uint64_t track = 0;
  const CTrackCell* twin = cell->GetTrackCellEquiv();
  if (const CTrackCell* piece = twin ? twin->Origin() : nullptr; piece && piece->IsTrack())
    track = piece->IsBridge() ? 3 : 1;
  return uint64_t(static_cast<uint32_t>(cell->mType)) | uint64_t(cell->GetNeighbours()) << 32 |
         uint64_t(cell->GetDirection()) << 40 | track << 48 | uint64_t(1) << 56;
}

int MAP_count_walking_distance(uint16_t from, uint16_t to, NavMode mode) {
  wallhug_path path{};
  path.start = MAKE_WAYPOINT(CMap::XOf(from), CMap::YOf(from));
  path.goal = MAKE_WAYPOINT(CMap::XOf(to), CMap::YOf(to));
  if (wallhug_trivial(&path, mode) == WALLHUG_FAILED) return -1;
  // The route's length from the start: the search's waypoints leave the start out, and counting
  // only between them would make every open walk 0 long.
  int distance = 0;
  for (int i = 0; i < path.count; ++i) {
    const wallhug_waypoint a = i == 0 ? path.start : path.points[i - 1], b = path.points[i];
    distance += std::abs(int(WAYPOINT_X(b)) - int(WAYPOINT_X(a))) + std::abs(int(WAYPOINT_Y(b)) - int(WAYPOINT_Y(a)));
  }
  return distance;
}
