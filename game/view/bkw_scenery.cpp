// Gate leaves, shut obstacles and the tunnel top of a converted sibling-game world, read from the
// names of the level model's mesh nodes and brought in line with the park's land every frame.
#include "game/view/bkw_scenery.h"

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "engine/core/system.h"
#include "engine/models/hfield_record.h"
#include "engine/models/mesh_paths.h"
#include "engine/models/v3e2.h"
#include "engine/terrain/bkw_tunnel.h"
#include "engine/terrain/hfield.h"
#include "game/game_text.h"
#include "game/view/engine_ticks.h"
#include "game/view/level_lights.h"
#include "game/world/height_field.h"
#include "game/world/map.h"
#include "game/world/map_cell.h"
#include "game/world/track_cell.h"

namespace kvl {

namespace {

bool Blank(char c) { return c == ' ' || c == '\t'; }
const char* SkipBlanks(const char* p) {
  while (Blank(*p)) ++p;
  return p;
}
bool OnlyBlanks(const char* p) { return *SkipBlanks(p) == '\0'; }

// One base-10 integer between 0 and 128.
bool MapNumber(const char*& p, int32_t& out) {
  char* end = nullptr;
  // strtol sets errno on overflow but never clears it, so a stale ERANGE from an earlier call
  // would reject a good number.
  errno = 0;
  const long v = std::strtol(p, &end, 10);
  if (end == p || errno == ERANGE || v < 0 || v > 128) return false;
  out = static_cast<int32_t>(v);
  p = end;
  return true;
}

bool FloatNumber(const char*& p, float& out) {
  char* end = nullptr;
  out = std::strtof(p, &end);
  if (end == p) return false;
  p = end;
  return true;
}

// x, y, w, h: each 0 to 128, w and h not 0, the rectangle on the map.
bool Rectangle(const char*& p, int32_t& x, int32_t& y, int32_t& w, int32_t& h) {
  // Reading goes left to right and stops at the first bad number. Each is at most 128, so the sums
  // cannot overflow: x 100 with w 28 ends at 128 and passes, w 29 does not.
  return MapNumber(p, x) && MapNumber(p, y) && MapNumber(p, w) && MapNumber(p, h) && w != 0 && h != 0 &&
         x + w <= 128 && y + h <= 128;
}

const char* NameOf(const tag_sNode& node) { return node.p_Name ? V3E2At<const char>(node.p_Name) : nullptr; }

// A node without a name arrives here as null and simply does not match.
bool Prefixed(const char* name, const char* prefix) {
  return name && std::strncmp(name, prefix, std::strlen(prefix)) == 0;
}

// A null model gives count 0, but a model can have a count and no node array, so callers check the
// pointer as well before indexing.
tag_sNode* Nodes(const tag_sV3E2Header* model, uint32_t& count) {
  count = model ? model->us_NumFullNodes : 0;
  return model && model->p_Nodes ? V3E2At<tag_sNode>(model->p_Nodes) : nullptr;
}

void Copy16(float* to, const float* from) { std::memcpy(to, from, 16 * sizeof(float)); }
// Compares bits, with no tolerance: a node's matrix counts as untouched only while it is exactly
// what was last written to it.
bool Same16(const float* a, const float* b) { return std::memcmp(a, b, 16 * sizeof(float)) == 0; }

// Both lists hold pointers into the node array of the model remembered beside them. They are
// rebuilt when the model pointer or its node count changes, and their entries are no use once that
// model is gone.
std::vector<BkwGateLeafNode> gLeaves;
const tag_sV3E2Header* gLeavesModel = nullptr;
uint32_t gLeavesCount = 0;
std::vector<BkwShutObstacle> gObstacles;
const tag_sV3E2Header* gObstaclesModel = nullptr;
uint32_t gObstaclesCount = 0;

// Also handed to the tunnel code as gBkwTunnelFloorMode. Without a map or a cell it answers 0.
int32_t CellMode(int32_t column, int32_t row) {
  CMap* map = MAP_World();
  CMapCell* cell = map ? map->GetMapCell(column, row) : nullptr;
  return cell ? static_cast<int32_t>(cell->mType) : 0;
}

void NewStamp(CMap& map, MapId id) { map.SetTimeStamp(CMap::MakeNewTimeStamp(), id); }

void CellTexture(int32_t column, int32_t row) {
  if (SHFieldCells* cells = LevelHeightfieldCells())
    SetHeightfieldTexture(*cells, &gExtraTextureTable, column, row, 0, 55, 0, false);
}

void RaiseTerrainRefresh() {
  KVForce3DRefresh(1);
  gei_System.ms_Flags |= 0x80000000u;
}

// Resets a map cell, keeping its outside-the-park flag as it was.
void ResetKeepingOutside(CMapCell& cell) {
  // The bit is read before Reset and afterwards set or cleared to match, whatever Reset did to it.
  const uint16_t outside = cell.mFlags & MAPFLAG_OUTSIDE;
  cell.Reset(true);
  cell.mFlags = static_cast<uint16_t>((cell.mFlags & ~MAPFLAG_OUTSIDE) | outside);
}
// Resets a map cell, putting its outside-the-park flag back unless the reset cell may not be changed.
void ResetRestoringOutside(CMapCell& cell) {
  const uint16_t outside = cell.mFlags & MAPFLAG_OUTSIDE;
  cell.Reset(true);
  // Unlike ResetKeepingOutside, this can add the bit but not take it away: if Reset itself sets
  // the flag, it stays set.
  if (!(cell.mFlags & MAPFLAG_NO_MODIFY)) cell.mFlags = static_cast<uint16_t>(cell.mFlags | outside);
}

bool TrackEmpty(const CTrackCell& track) { return track.mParentID == 0; }

}  // namespace

bool BkwReadGateLeaf(const char* p, BkwGateLeafNode& leaf) {
  // Clears the node pointer too, so a leaf has none until BkwSwingGates fills it in. The text must
  // hold twelve numbers: the rectangle, then the closed and the open quaternion.
  leaf = {};
  if (!Rectangle(p, leaf.x, leaf.y, leaf.w, leaf.h)) return false;
  for (float& q : leaf.closed)
    if (!FloatNumber(p, q)) return false;
  for (float& q : leaf.open)
    if (!FloatNumber(p, q)) return false;
  return OnlyBlanks(p);
}

bool BkwReadShut(const char* text, BkwShutObstacle& o) {
  const char* p = text;
  o.nodes.clear();
  o.hasMask = false;
  std::memset(o.mask, 0, sizeof o.mask);
  // No real state is -1, so the first BkwShowShutObstacles pass counts as a change and writes the
  // nodes.
  o.lastState = -1;
  if (!Rectangle(p, o.x, o.y, o.w, o.h)) return false;
  p = SkipBlanks(p);
  if (*p == '\0') return true;
  const int32_t cells = o.w * o.h;
  // The mask array has 252 entries, one for each cell, so a larger rectangle is accepted only
  // without a mask.
  if (cells > 252) return false;
  // Four cells go to a hex digit, rounded up, lowest bit first. A 3 by 2 rectangle has 6 cells and
  // needs (6 + 3) / 4 = 2 digits; the text 52 marks cells 0 and 2 from the 5 and cell 5 from the
  // 2.
  const int32_t digits = (cells + 3) / 4;
  for (int32_t k = 0; k < digits; ++k, ++p) {
    int32_t v;
    if (*p >= '0' && *p <= '9')
      v = *p - '0';
    else if (*p >= 'a' && *p <= 'f')
      v = *p - 'a' + 10;
    else
      return false;
    for (int b = 0; b < 4; ++b)
      if (4 * k + b < cells) o.mask[4 * k + b] = static_cast<uint8_t>((v >> b) & 1);
  }
  // A mask with too many digits fails here; one with too few has already failed in the loop, on
  // the character that is no digit.
  if (!OnlyBlanks(p)) return false;
  o.hasMask = true;
  return true;
}

bool BkwReadTop(const char* p, uint32_t fieldWidth, uint32_t fieldHeight, BkwTunnelTopDescriptor& t) {
  // Read as the eleven conversions "%d %d %d %d %d %d %d %d %f %llx %llx", each range-checked.
  int32_t* ints[8] = {&t.x, &t.y, &t.w, &t.h, &t.fx, &t.fy, &t.fw, &t.fh};
  for (int32_t* out : ints) {
    char* end = nullptr;
    errno = 0;
    const long v = std::strtol(p, &end, 10);
    // long can be wider than 32 bits, so a number that strtol accepts may still not fit the field.
    if (end == p || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
    *out = static_cast<int32_t>(v);
    p = end;
  }
  {
    char* end = nullptr;
    errno = 0;
    t.height = std::strtof(p, &end);
    // strtof also accepts the words inf and nan, which isfinite turns away.
    if (end == p || errno == ERANGE || !std::isfinite(t.height)) return false;
    p = end;
  }
  for (uint64_t* out : {&t.groundMask, &t.topMask}) {
    char* end = nullptr;
    errno = 0;
    const unsigned long long v = std::strtoull(p, &end, 16);
    if (end == p || errno == ERANGE) return false;
    *out = v;
    p = end;
  }
  if (!OnlyBlanks(p)) return false;
  // The outer rectangle must lie on the 128 by 128 map. The inner one, fx to fh, must lie inside
  // it and inside the height field as well, since its cells index that field's arrays.
  if (t.x < 0 || t.x > 127 || t.y < 0 || t.y > 127) return false;
  if (t.w < 1 || t.x + t.w > 128 || t.h < 1 || t.y + t.h > 128) return false;
  if (t.fx < t.x || t.fy < t.y || t.fw < 1 || t.fh < 1) return false;
  if (t.fx + t.fw > t.x + t.w || int64_t{t.fx} + t.fw > int64_t{fieldWidth}) return false;
  if (t.fy + t.fh > t.y + t.h || int64_t{t.fy} + t.fh > int64_t{fieldHeight}) return false;
  // Each mask has 64 bits, one for each cell of the inner rectangle. Dividing keeps fw * fh within
  // 64: with fh 5, 64 / 5 is 12, so fw 12 passes with 60 cells and 13 fails.
  return t.fw <= 64 / t.fh;
}

void BkwLeafRotation(const float closed[4], const float open[4], float openness, float out[9]) {
  // Slow at both ends: openness 0.25 gives (3 - 0.5) * 0.0625 = 0.156, while 0.5 gives 0.5.
  const float t = (3 - 2 * openness) * openness * openness;
  float d = closed[0] * open[0] + closed[1] * open[1] + closed[2] * open[2] + closed[3] * open[3];
  float sign = 1;
  // A quaternion and its negative are the same rotation. A negative dot product means the arc
  // would go the long way round, so the open end's sign is flipped through b.
  if (d < 0) sign = -1, d = -d;
  float a, b;
  // As d nears 1 the sine of theta nears 0 and the division loses its meaning, so almost equal
  // rotations are blended in a straight line and normalised below.
  if (d < 0.9995f) {
    const float theta = std::acos(d), s = std::sin(theta);
    a = std::sin((1 - t) * theta) / s;
    b = std::sin(t * theta) / s;
  } else {
    a = 1 - t;
    b = t;
  }
  b *= sign;
  float q[4];
  for (int i = 0; i < 4; ++i) q[i] = a * closed[i] + b * open[i];
  const float n = std::sqrt(q[0] * q[0] + q[1] * q[1] + q[2] * q[2] + q[3] * q[3]);
  if (n > 0) {
    for (float& c : q) c /= n;
  } else {
    // A quaternion of length 0 cannot be normalised, so it becomes the identity rotation.
    q[0] = q[1] = q[2] = 0, q[3] = 1;
  }
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  const float m[9] = {1 - 2 * (y * y + z * z), 2 * (x * y + w * z),     2 * (x * z - w * y),
                      2 * (x * y - w * z),     1 - 2 * (x * x + z * z), 2 * (y * z + w * x),
                      2 * (x * z + w * y),     2 * (y * z - w * x),     1 - 2 * (x * x + y * y)};
  std::memcpy(out, m, sizeof m);
}

bool BkwReached(int32_t x, int32_t y, int32_t w, int32_t h) {
  const BkwStartFence fence = BkwLevelStartFence();
  CMap* map = MAP_World();
  bool reached = false, blocked = false;
  // Covers the rectangle and a border one cell wide, cut off at the map's edge: x 10 with w 3
  // looks at columns 9 to 13.
  for (int32_t r = std::max(y - 1, 0); r <= std::min(y + h, 127); ++r)
    for (int32_t c = std::max(x - 1, 0); c <= std::min(x + w, 127); ++c) {
      const bool start = BkwStartLand(fence, c, r);
      const CMapCell* cell = map ? map->GetMapCell(c, r) : nullptr;
      const bool park = cell && !(cell->mFlags & MAPFLAG_OUTSIDE);
      // One park cell beyond the starting land settles it at once. Otherwise some starting land
      // seen here must be park, and no cell may be neither starting land nor park. Without a map
      // no cell is park, so the answer is false.
      if (start && park)
        reached = true;
      else if (!start && !park)
        blocked = true;
      else if (park)
        return true;
    }
  return reached && !blocked;
}

const std::vector<BkwGateLeafNode>& BkwGateLeaves() { return gLeaves; }
const std::vector<BkwShutObstacle>& BkwShutObstacles() { return gObstacles; }

}  // namespace kvl

using namespace kvl;

void BkwSwingGates() {
  uint32_t count = 0;
  tag_sNode* nodes = Nodes(gHeightfieldHeader, count);
  // Built once for each model, even one without leaves. This comes before the return on null
  // nodes, so unloading the model also drops the pointers into it.
  if (gHeightfieldHeader != gLeavesModel || count != gLeavesCount) {
    gLeaves.clear();
    gLeavesModel = gHeightfieldHeader;
    gLeavesCount = count;
    for (uint32_t i = 0; nodes && i < count; ++i) {
      const char* name = NameOf(nodes[i]);
      BkwGateLeafNode leaf;
      // Adding 8 steps over the prefix. A node whose text does not parse is left as the model has
      // it.
      if (!Prefixed(name, kBkwGateLeafPrefix) || !BkwReadGateLeaf(name + 8, leaf)) continue;
      leaf.node = &nodes[i];
      leaf.openness = 0;
      Copy16(leaf.written, nodes[i].s_Matrix.m);
      leaf.written[0] += 1;  // so the first frame always writes
      gLeaves.push_back(leaf);
    }
  }
  if (!nodes) return;
  for (BkwGateLeafNode& leaf : gLeaves) {
    const bool open = BkwReached(leaf.x, leaf.y, leaf.w, leaf.h);
    float* m = leaf.node->s_Matrix.m;
    // A new leaf, or one whose matrix other code has rewritten since the last call, goes straight
    // to its end position; only an untouched leaf swings.
    if (!Same16(m, leaf.written)) {
      leaf.openness = open ? 1.0f : 0.0f;
    } else {
      const float before = leaf.openness;
      // A full swing takes 1 / 0.025 = 40 calls, and a leaf can turn back midway. At either end
      // the clamp changes nothing and the matrix is not written again.
      leaf.openness = std::clamp(leaf.openness + (open ? 0.025f : -0.025f), 0.0f, 1.0f);
      if (leaf.openness == before) continue;
    }
    float r[9];
    BkwLeafRotation(leaf.closed, leaf.open, leaf.openness, r);
    // Only the 3 by 3 rotation is replaced; the fourth entry of each row and the whole last row
    // stay as they are.
    for (int row = 0; row < 3; ++row)
      for (int c = 0; c < 3; ++c) m[row * 4 + c] = r[row * 3 + c];
    Copy16(leaf.written, m);
  }
}

void BkwShowShutObstacles() {
  uint32_t count = 0;
  tag_sNode* nodes = Nodes(gHeightfieldHeader, count);
  if (gHeightfieldHeader != gObstaclesModel || count != gObstaclesCount) {
    gObstacles.clear();
    gObstaclesModel = gHeightfieldHeader;
    gObstaclesCount = count;
    for (uint32_t i = 0; nodes && i < count; ++i) {
      const char* name = NameOf(nodes[i]);
      if (!Prefixed(name, kBkwShutPrefix)) continue;
      BkwShutObstacle::Entry entry{&nodes[i], {}, {}};
      Copy16(entry.base, nodes[i].s_Matrix.m);
      Copy16(entry.written, nodes[i].s_Matrix.m);
      // Nodes with the same full name form one obstacle, so the text is parsed once and they hide
      // and show together.
      auto same = std::find_if(gObstacles.begin(), gObstacles.end(), [&](const BkwShutObstacle& o) { return o.name == name; });
      if (same != gObstacles.end()) {
        same->nodes.push_back(entry);
        continue;
      }
      BkwShutObstacle obstacle;
      if (!BkwReadShut(name + 8, obstacle)) continue;
      obstacle.name = name;
      obstacle.nodes.push_back(entry);
      gObstacles.push_back(std::move(obstacle));
    }
  }
  if (!nodes) return;
  CMap* map = MAP_World();
  for (BkwShutObstacle& o : gObstacles) {
    const int32_t hidden = BkwReached(o.x, o.y, o.w, o.h) ? 1 : 0;
    const bool changed = hidden != o.lastState;
    o.lastState = hidden;
    for (BkwShutObstacle::Entry& e : o.nodes) {
      float* m = e.node->s_Matrix.m;
      const bool rewritten = !Same16(m, e.written);
      // The base is the full-size matrix, and scaling starts from it each time, so hiding never
      // shrinks twice and showing restores it exactly. A matrix written by other code becomes the
      // new base.
      if (rewritten) Copy16(e.base, m);
      if (!rewritten && !changed) continue;
      // Shrinks the mesh to almost nothing; a scale of 0 would leave a matrix that has no inverse.
      const float k = hidden ? 0.0001f : 1.0f;
      for (int row = 0; row < 3; ++row)
        for (int c = 0; c < 3; ++c) m[row * 4 + c] = e.base[row * 4 + c] * k;
      Copy16(e.written, m);
    }
    if (!o.hasMask || !gHeightfieldCopy || !map) continue;
    uint32_t* copyCells = V3E2At<uint32_t>(gHeightfieldCopy->cells);
    bool any = false;
    for (int32_t i = 0; i < o.w * o.h; ++i) {
      if (!o.mask[i]) continue;
      // The mask runs row by row: with w 3, entry 4 is column o.x + 1 of row o.y + 1.
      const int32_t c = o.x + i % o.w, r = o.y + i / o.w;
      if (static_cast<uint32_t>(c) >= gHeightfieldCopy->across || static_cast<uint32_t>(r) >= gHeightfieldCopy->down) continue;
      uint32_t& word = copyCells[size_t(r) * gHeightfieldCopy->across + size_t(c)];
      const uint32_t wanted = hidden ? 0u : HFQUAD_UNBUILDABLE;
      // A cell whose bit is already right is skipped, so a settled obstacle causes no resets,
      // stamps or refreshes from frame to frame.
      if ((word & HFQUAD_UNBUILDABLE) == wanted) continue;
      word = (word & ~HFQUAD_UNBUILDABLE) | wanted;
      CellTexture(c, r);
      CMapCell* cell = map->GetMapCell(c, r);
      CTrackCell* track = map->GetTrackCell(c, r);
      if (!cell) continue;
      const int32_t mode = cell->mType;
      const bool free = cell->mParentID == 0 && !(cell->mFlags & MAPFLAG_NO_MODIFY);
      if (hidden) {
        // The type that the cell's status bits call for, with water tested before walkable. A free
        // cell is reset if it has this type or is still grass.
        const int32_t plain = (cell->mStatusFlags & 0x02) ? MODE_WATER : (cell->mStatusFlags & 0x80) ? MODE_WALKABLE : MODE_FREEFORM;
        if (free && (mode == MODE_GRASS || mode == plain))
          ResetKeepingOutside(*cell);
        else if (mode != MODE_GRASS && mode != MODE_WATER && mode != MODE_BLOCKED && mode != MODE_FREEFORM && mode != MODE_WALKABLE)
          cell->SetHFieldTile();
        if (track && HFieldCellStatus(c, r) && TrackEmpty(*track) && track->mType == 7) track->Reset();
      } else {
        if (free && mode == MODE_GRASS) ResetRestoringOutside(*cell);
        if (track && TrackEmpty(*track) && track->mType != 7) track->Reset();
      }
      NewStamp(*map, cell->GetId());
      any = true;
    }
    if (any) RaiseTerrainRefresh();
  }
}

void BkwOpenTunnelTop(bool prepare) {
  // Cleared first, so the tunnel state stays off in a world without a readable top or when the two
  // height fields differ in size.
  gBkwTunnelTopField = nullptr;
  gBkwTunnelTopOpen = false;
  gBkwTunnelCovered = 0;
  sHField* field = HFieldOf(gHeightfieldHeader);
  sHField* copy = gHeightfieldCopy;
  uint32_t count = 0;
  tag_sNode* nodes = Nodes(gHeightfieldHeader, count);
  if (!field || !copy || !nodes || copy->across != field->across || copy->down != field->down) return;
  // Heights belong to the corners of cells, one more in a row than there are cells: with 128 cells
  // across, corner 2 of row 1 is at 129 + 2 = 131.
  const uint32_t across = field->across, down = field->down, row = across + 1;
  float* heights = V3E2At<float>(field->heights);
  const float* saved = V3E2At<float>(copy->heights);
  uint32_t* cells = V3E2At<uint32_t>(field->cells);
  uint32_t* copyCells = V3E2At<uint32_t>(copy->cells);
  CMap* map = MAP_World();
  for (uint32_t i = 0; i < count; ++i) {
    const char* name = NameOf(nodes[i]);
    BkwTunnelTopDescriptor t;
    if (!Prefixed(name, kBkwTopPrefix) || !BkwReadTop(name + 7, across, down, t)) continue;
    gBkwTunnelTop.areaX = t.x, gBkwTunnelTop.areaZ = t.y, gBkwTunnelTop.areaWidth = t.w, gBkwTunnelTop.areaHeight = t.h;
    gBkwTunnelTop.holeX = t.fx, gBkwTunnelTop.holeZ = t.fy, gBkwTunnelTop.holeWidth = t.fw, gBkwTunnelTop.holeHeight = t.fh;
    gBkwTunnelTop.top = t.height;
    gBkwTunnelTop.groundMask = t.groundMask;
    gBkwTunnelTop.holeMask = t.topMask;
    gBkwTunnelTopField = field;
    gBkwTunnelFloorSource = copy;
    gBkwTunnelFloorMode = CellMode;
    const bool open = BkwReached(t.x, t.y, t.w, t.h);
    gBkwTunnelTopOpen = open;
    // Cells outside the inner rectangle answer false, so the corner test below may ask about c - 1
    // and r - 1. With fw 4, the third cell of the second row is bit 2 + 1 * 4 = 6.
    auto topCell = [&](int32_t c, int32_t r) {
      if (c < t.fx || c >= t.fx + t.fw || r < t.fy || r >= t.fy + t.fh) return false;
      return ((t.topMask >> ((c - t.fx) + (r - t.fy) * t.fw)) & 1) != 0;
    };
    uint64_t covered = 0;
    if (open && map)
      for (int32_t r = t.fy; r < t.fy + t.fh; ++r)
        for (int32_t c = t.fx; c < t.fx + t.fw; ++c) {
          const CMapCell* cell = map->GetMapCell(c, r);
          // The status flags must be exactly 0x80; a cell with another bit set as well is not
          // counted as covered.
          if (topCell(c, r) && cell && cell->mStatusFlags == 0x80) covered |= uint64_t{1} << ((c - t.fx) + (r - t.fy) * t.fw);
        }
    gBkwTunnelCovered = covered;
    float* m = nodes[i].s_Matrix.m;
    const float k = open ? 0.0001f : 1.0f;
    for (int r = 0; r < 3; ++r)
      for (int c = 0; c < 3; ++c) m[r * 4 + c] = r == c ? k : 0.0f;

    // Heights of the grid vertices that are corners of cells under the top.
    bool changed = false;
    float* engineHeights = nullptr;
    // The engine's field may hold its heights in an array of its own, which then has to get the
    // same values as the record.
    if (gei_HField && gei_HField->mRecord == field && gei_HField->mHeights != heights)
      engineHeights = const_cast<float*>(gei_HField->mHeights);
    for (int32_t r = t.fy; r <= t.fy + t.fh; ++r)
      for (int32_t c = t.fx; c <= t.fx + t.fw; ++c) {
        // A corner moves if one of the four cells sharing it is under the top, which is why these
        // loops run one past the rectangle.
        if (!topCell(c, r) && !topCell(c - 1, r) && !topCell(c, r - 1) && !topCell(c - 1, r - 1)) continue;
        const size_t at = size_t(r) * row + size_t(c);
        // Closing takes the height back from the copy, so the copy's heights must never be changed
        // here.
        const float want = open ? t.height : saved[at];
        if (heights[at] != want) heights[at] = want, changed = true;
        if (engineHeights && engineHeights[at] != want) engineHeights[at] = want;
      }
    // The prepare pass has already moved the heights, so the comparison above finds nothing to do.
    // Without this, the full pass after it would not retile, stamp or relight.
    if (!prepare && gBkwTunnelTopPrepared) changed = true;

    if (prepare) {
      if (changed) {
        // The loops reach one cell past the rectangle because a moved corner also tilts the
        // neighbours that share it.
        for (int32_t r = std::max(t.fy - 1, 0); r <= std::min<int32_t>(t.fy + t.fh, int32_t(down) - 1); ++r)
          for (int32_t c = std::max(t.fx - 1, 0); c <= std::min<int32_t>(t.fx + t.fw, int32_t(across) - 1); ++c)
            cells[size_t(r) * across + size_t(c)] &= ~HFQUAD_NOT_PLANAR;
        DetermineHFieldFlatness(gHeightfieldHeader);
      }
      // A prepare pass ends here with the map cells untouched, and leaves this mark for the next
      // full pass.
      gBkwTunnelTopPrepared = true;
      continue;
    }
    gBkwTunnelTopPrepared = false;
    if (!map) continue;
    int32_t routeCells = 0;
    for (int32_t r = std::max(t.fy - 1, 0); r <= std::min<int32_t>(t.fy + t.fh, int32_t(down) - 1); ++r)
      for (int32_t c = std::max(t.fx - 1, 0); c <= std::min<int32_t>(t.fx + t.fw, int32_t(across) - 1); ++c) {
        CMapCell* cell = map->GetMapCell(c, r);
        if (!cell) continue;
        const size_t at = size_t(r) * across + size_t(c);
        const bool under = topCell(c, r);
        auto retile = [&] {
          if (!cell->IsWalkable()) cell->SetHFieldTile();
        };
        if (!open) {
          if (under) {
            // While the top is shut, the ground mask decides which cells under it are unbuildable
            // in the copy.
            const bool ground = (t.groundMask >> ((c - t.fx) + (r - t.fy) * t.fw)) & 1;
            copyCells[at] = (copyCells[at] & ~HFQUAD_UNBUILDABLE) | (ground ? HFQUAD_UNBUILDABLE : 0u);
          }
          if (changed) {
            retile();
            cells[at] &= ~HFQUAD_NOT_PLANAR;
            NewStamp(*map, cell->GetId());
          }
          continue;
        }
        if (!under) {
          if (changed) {
            retile();
            cells[at] &= ~HFQUAD_NOT_PLANAR;
            NewStamp(*map, cell->GetId());
          }
          continue;
        }
        // Has to be read before the next line clears the bit, since it decides whether this pass
        // counts as a change to the cell.
        const bool wasUnbuildable = (copyCells[at] & HFQUAD_UNBUILDABLE) != 0;
        copyCells[at] &= ~HFQUAD_UNBUILDABLE;
        cells[at] &= ~HFQUAD_UNBUILDABLE;
        const int32_t mode = cell->mType;
        const bool noParent = cell->mParentID == 0;
        // Only a cell this pass changes gets a new time stamp: the top is gone over every frame, and
        // a stamp on every pass would make every walker in its block plan its route again each turn,
        // back to its own cell's centre first, so that none there ever arrived.
        bool touched = wasUnbuildable || changed;
        if (mode == MODE_WALKABLE && noParent) {
          ResetRestoringOutside(*cell);
          ++routeCells;
          touched = true;
        } else if ((mode == MODE_GRASS || mode == MODE_WATER || mode == MODE_FREEFORM) && noParent) {
          if (wasUnbuildable || changed) ResetRestoringOutside(*cell);
        } else if (wasUnbuildable || changed) {
          retile();
        }
        CTrackCell* track = map->GetTrackCell(c, r);
        if (track && track->mType == 7 && TrackEmpty(*track)) {
          track->Reset();
          // Resetting the track cell counts as a change only if it really lost type 7; otherwise
          // the cell would be stamped again every frame.
          touched = touched || track->mType != 7;
        }
        if (changed) cells[at] &= ~HFQUAD_NOT_PLANAR;
        if (touched) NewStamp(*map, cell->GetId());
      }
    if (routeCells > 0) {
      KellsUtilities::UDebug("port: bkw-worlds: the tunnel top's %d route cells are its ground, the route kept under it", routeCells);
      DetermineHFieldFlatness(gHeightfieldHeader);
      RaiseTerrainRefresh();
      // Route cells alone change no height, so the lights are updated only if the ground moved as
      // well.
      if (changed) gei_System.UpdateLights();
    } else if (changed) {
      DetermineHFieldFlatness(gHeightfieldHeader);
      RaiseTerrainRefresh();
      gei_System.UpdateLights();
    }
  }
}
