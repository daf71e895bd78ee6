/*
 * Mends a loaded park held in the world's globals, each entry point doing nothing unless
 * BkwRepairsApply answers true. Map cells, track cells, placed objects, ride scripts, object
 * controls and research projects are each compared with what the ride database, the height field
 * copy and the kvl tables say, and changed in place. Order matters: BkwRepairObjectTypes finds old
 * ids through the stale research projects, which BkwRepairControlsResearch later rewrites, and the
 * fence repair in BkwRepairPlacedObjects looks for the footbridge cells that BkwRepairMap makes.
 * Research matching is worked out afresh by both users from ReadBkwResearch and
 * BkwStaleProjectOwners.
 */
#include "game/save/bkw_repairs.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "base/log.h"
#include "engine/models/hfield_record.h"
#include "engine/models/v3e2.h"
#include "engine/terrain/bkw_tunnel.h"
#include "game/economy/object.h"
#include "game/economy/research_lab.h"
#include "game/input/object_controls.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_instances.h"
#include "game/rides/rsse.h"
#include "game/world/bkw_extras.h"
#include "game/world/cell_tools.h"
#include "game/world/height_field.h"
#include "game/world/map.h"
#include "game/world/world.h"
#include "host/content_overlays.h"

namespace {

// Row stride of the map arrays, whatever part of the map is in use: cell (3, 2) has index 3 + 128
// * 2 = 259.
constexpr int kEdge = 128;
// The union of the bits KindBits can set: 0x80, 0x40, 0x10, 0x02 and 0x01. A bit added there must
// be added here too, or the comparison of kinds misses it.
constexpr uint16_t kKindMask = 0xD3;
// Opposite directions lie four bits apart: up 0x01 and down 0x10, right 0x04 and left 0x40.
constexpr uint8_t kUp = 0x01, kRight = 0x04, kDown = 0x10, kLeft = 0x40;

template <typename Visit>
void ForEachObject(Visit visit) {
  // The next link is read after the visit returns, so a visitor may change an object but must not
  // free or unlink the one it is given.
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed)
    if (e->thing && e->thing->GetModel() == CThing::MODEL_OBJECT) visit(*static_cast<CObject*>(e->thing));
}

int32_t Int(const RideInfo& info, const char* group, const char* field, int row = 0) {
  return info.mBalance.Int(group, field, row);
}

// The kind bits a type gives its placed objects.
uint16_t KindBits(const RideInfo& info) {
  // A type that provides relief and holds litter gives 0x01 | 0x40 = 0x41.
  uint16_t bits = 0;
  if (Int(info, "UsageInfo", "ProvidesRelief")) bits |= 0x01;
  if (Int(info, "UsageInfo", "ChillsYouOut")) bits |= 0x02;
  if (Int(info, "UsageInfo", "ProvidesSecurity")) bits |= 0x10;
  if (Int(info, "UsageInfo", "HoldsLitter")) bits |= 0x40;
  if (Int(info, "UsageInfo", "IsFireworks")) bits |= 0x80;
  return bits;
}

int Category(const RideInfo& info) { return Int(info, "Research", "Category"); }
int ResearchCost(const RideInfo& info) { return Int(info, "Upgrades", "CostOfResearch", 0); }

void Stamp(CMap& map, uint16_t id) { map.SetTimeStamp(CMap::MakeNewTimeStamp(), id); }

const sHField* Copy() {
  // A copy without cells counts as no copy, so callers need a single null test.
  const sHField* c = gHeightfieldCopy;
  return c && c->cells ? c : nullptr;
}
bool CopyShut(const sHField& copy, int x, int y) {
  // Bit 0 of the quad's 32-bit word. The stride is the copy's own width, not kEdge, and nothing is
  // range checked: x and y must stay below CopyWidth and CopyHeight.
  return V3E2At<uint32_t>(copy.cells)[static_cast<size_t>(y) * copy.across + x] & 1u;
}
// Capped at the map's edge, so one loop bound fits both the copy and the map arrays.
int CopyWidth(const sHField& copy) { return static_cast<int>(std::min<uint32_t>(copy.across, kEdge)); }
int CopyHeight(const sHField& copy) { return static_cast<int>(std::min<uint32_t>(copy.down, kEdge)); }

// The mode a map cell takes when its ground is not buildable, by its level attribute byte.
int32_t NotBuildableMode(uint8_t attribute) {
  // Water is tested first, so 0x82 gives CELL_WATER, 0x80 gives CELL_FREEFORM2 and 0x00 gives
  // CELL_FREEFORM.
  return (attribute & 0x02) ? CELL_WATER : (attribute & 0x80) ? CELL_FREEFORM2 : CELL_FREEFORM;
}

// Ground again: the quad's plain texture, the cell reset with retiling, and the outside bit kept
// unless the cell is one the player may not change.
void Land(CMapCell& cell) {
  // Taken before the Reset below, which may change the flags.
  const uint16_t outside = cell.mFlags & MAPFLAG_OUTSIDE;
  CCellBase::CELL_IndexType tile{};
  TILE_Set(tile, TileData{0, 55, 0});
  SingleHFieldTextureChange(cell.X(), cell.Y(), tile);
  cell.Reset(true);
  // The no-modify bit tested here is the one Reset left. Clearing the outside bit before putting
  // the saved one in makes it match the saved state whichever way Reset set it.
  if (!(cell.mFlags & MAPFLAG_NO_MODIFY))
    cell.mFlags = static_cast<uint16_t>((cell.mFlags & ~MAPFLAG_OUTSIDE) | outside);
}

// 1 to 10239: a ride instance; anything else a saved value this build does not trust.
bool Instance(uint32_t id) { return id >= 1 && id < static_cast<uint32_t>(kRideSetSlots); }

int PlacedOfType(uint16_t type) {
  int n = 0;
  ForEachObject([&](CObject& o) { n += o.mId == type; });
  return n;
}

}  // namespace

// ---- Fence posts ----

int kvl::BkwRestoreLostHoardingPosts(BkwHoardingCell* cells, int width, int height, std::vector<int>* restored) {
  // Works on a plain array with a stride of kEdge, in three stages: find the places where a post
  // could have stood, link them to each other and to the standing fence, then give each a
  // direction. Cells are written in the last loop alone, so the earlier stages see the fence as it
  // was. Answers the number of posts put back and appends their indices to restored when that is
  // given.
  if (!cells) return 0;
  width = std::clamp(width, 0, kEdge);
  height = std::clamp(height, 0, kEdge);
  auto at = [&](int x, int y) -> BkwHoardingCell* {
    return x >= 0 && x < width && y >= 0 && y < height ? &cells[x + kEdge * y] : nullptr;
  };
  std::vector<uint8_t> candidate(kEdge * kEdge, 0);
  // Both loops stop one short of the far edge, so the three neighbours read below exist.
  for (int y = 0; y + 1 < height; ++y)
    for (int x = 0; x + 1 < width; ++x) {
      const BkwHoardingCell& c = *at(x, y);
      // Parent ids are cell indices plus one, leaving 0 to mean no parent: cell (3, 2) is 260.
      const uint16_t self = static_cast<uint16_t>(x + kEdge * y + 1);
      if (!c.onFootbridge || c.mParentID != 0 || c.mType == CELL_HOARDING) continue;
      // A place qualifies when the other three cells of its 2 by 2 block are kart blocks that
      // still name it as their parent, though the cell itself is no longer a hoarding.
      bool walkway = true;
      for (const BkwHoardingCell* n : {at(x + 1, y), at(x, y + 1), at(x + 1, y + 1)})
        walkway = walkway && n->mType == CELL_KART_BLOCK && n->mParentID == self;
      candidate[x + kEdge * y] = walkway;
    }

  struct Step {
    int dx, dy;
    uint8_t dir, back;
  };
  // Posts cover 2 by 2 cells, so the next post along is two cells away. The last member is the bit
  // with which that neighbour would point back here.
  static constexpr Step kSteps[4] = {{0, -2, kUp, kDown}, {2, 0, kRight, kLeft}, {0, 2, kDown, kUp}, {-2, 0, kLeft, kRight}};
  struct Post {
    int index;
    uint8_t links = 0;
    uint16_t tile = 0;
    // 0 means not yet known; the spreading loop relies on that.
    uint8_t dir = 0;
  };
  std::vector<Post> posts;
  std::vector<int> postOf(kEdge * kEdge, -1);
  for (int i = 0; i < kEdge * kEdge; ++i) {
    if (!candidate[i]) continue;
    const int x = i % kEdge, y = i / kEdge;
    Post p{i};
    bool tiled = false;
    for (const Step& s : kSteps) {
      const BkwHoardingCell* n = at(x + s.dx, y + s.dy);
      if (!n) continue;
      const bool isCandidate = candidate[(x + s.dx) + kEdge * (y + s.dy)];
      // A standing post counts when its own mask still links towards this place. Its mask
      // therefore needs no change when the gap is filled.
      const bool isPost = n->mType == CELL_HOARDING && (n->mHoardingNeighbours & s.back);
      if (!isCandidate && !isPost) continue;
      p.links |= s.dir;
      // The first linked standing post, in the order up, right, down, left, lends its tile flags.
      if (isPost && !tiled) {
        p.tile = n->mFlags;
        tiled = true;
      }
    }
    // Keeps the lent upper twelve bits and sets the low four to 1: 0x0123 becomes 0x0121. With no
    // standing post beside it the value is plain 1.
    p.tile = static_cast<uint16_t>((p.tile & ~0xF) | 1);
    // Tells candidates from standing posts later: -1 means the direction must be read from the
    // cell itself.
    postOf[i] = static_cast<int>(posts.size());
    posts.push_back(p);
  }

  // Directions run on along the fence: a candidate that a linked post (or a candidate already
  // given one) points at carries the run on.
  for (bool changed = true; changed;) {
    // A post may depend on one further down the list, so passes repeat until one changes nothing.
    // Each direction is set once, which bounds the number of passes.
    changed = false;
    for (Post& p : posts) {
      if (p.dir) continue;
      const int x = p.index % kEdge, y = p.index / kEdge;
      for (const Step& s : kSteps) {
        if (!(p.links & s.dir)) continue;
        const int ni = (x + s.dx) + kEdge * (y + s.dy);
        // A candidate still without a direction gives 0 here, which matches no step's back bit and
        // so is passed over until a later pass.
        const uint8_t pointing = postOf[ni] >= 0 ? posts[postOf[ni]].dir : cells[ni].mDirection;
        if (pointing != s.back) continue;
        const uint8_t l = p.links;
        uint8_t d = 0;
        // Goes straight on if it can, else turns: a post pointed at from above takes down, then
        // right, then left. If its one link is the way it was reached, d stays 0 and the final
        // loop chooses.
        if (s.dir == kUp) d = (l & kDown) ? kDown : (l & kRight) ? kRight : (l & kLeft) ? kLeft : 0;
        else if (s.dir == kRight) d = (l & kLeft) ? kLeft : (l & kUp) ? kUp : (l & kDown) ? kDown : 0;
        else if (s.dir == kDown) d = (l & kUp) ? kUp : (l & kRight) ? kRight : (l & kLeft) ? kLeft : 0;
        else d = (l & kRight) ? kRight : (l & kUp) ? kUp : (l & kDown) ? kDown : 0;
        if (d) {
          p.dir = d;
          changed = true;
        }
        // The first neighbour found pointing here decides, even when it yields no direction.
        break;
      }
    }
  }

  int count = 0;
  for (Post& p : posts) {
    // A candidate linked to nothing stays a gap, so no lone post is made.
    if (!p.links) continue;
    const uint8_t l = p.links;
    // Reached by dead ends and by runs no direction spread to; takes the first link in the order
    // up, right, down, left.
    if (!p.dir) p.dir = (l & kUp) ? kUp : (l & kRight) ? kRight : (l & kDown) ? kDown : kLeft;
    const int n = std::popcount(l);
    const bool straight = l == (kUp | kDown) || l == (kLeft | kRight);
    BkwHoardingCell& c = cells[p.index];
    c.mType = CELL_HOARDING;
    c.mHoardingNeighbours = l;
    c.mFlags = p.tile;
    c.mDirection = p.dir;
    // Corners and junctions get 1, straight pieces and ends 0: up and right (0x05) gives 1, up and
    // down (0x11) gives 0.
    c.mOverlapCounter = static_cast<int16_t>(n >= 3 || (n == 2 && !straight) ? 1 : 0);
    if (restored) restored->push_back(p.index);
    ++count;
  }
  return count;
}

// ---- Research ----

BkwResearchState ReadBkwResearch(const CResearchLab* lab) {
  // Sorts the loaded types below the upgrade category by whether they have a research cost. An
  // unfinished project claims its type if that type has a cost, and is stale if the type is now
  // free. Without a lab the two type lists are still filled, with nothing claimed or stale.
  BkwResearchState s;
  for (int32_t n = 0; n < gRideDatabase.mNumRides; ++n) {
    const RideInfo* info = gRideDatabase.mRides[n];
    if (!info || info->mLoadFailed || Category(*info) >= RESEARCH_UPGRADE) continue;
    kvl::BkwResearchType t{info->mId, ResearchCost(*info), Category(*info), 0};
    if (t.cost != 0) {
      s.researchable.push_back(t);
      // Kept in step with researchable: the same index gives the type and its record. The free
      // lists pair up likewise.
      s.researchableInfo.push_back(info);
    } else {
      s.freeTypes.push_back(t);
      s.freeInfo.push_back(info);
    }
  }
  if (!lab) return s;
  for (int32_t i = 0; i < lab->mNumProjects && i < CResearchLab::kMaxProjects; ++i) {
    const CResearchProject& p = lab->mProjects[i];
    if (p.IsProjectCompleted()) continue;
    for (kvl::BkwResearchType& t : s.researchable)
      if (t.id == p.mObjId) t.claimed = 1;
    for (const kvl::BkwResearchType& t : s.freeTypes)
      if (t.id == p.mObjId) {
        s.stale.push_back({i, p.mObjId});
        break;
      }
  }
  return s;
}

std::vector<int> BkwStaleProjectOwners(BkwResearchState& state, const CResearchLab& lab) {
  // The result runs parallel to state.stale: an index into researchable, or -1 when no type fits.
  std::vector<int> owners;
  for (const BkwResearchState::Stale& stale : state.stale) {
    const CResearchProject& p = lab.mProjects[stale.project];
    int owner = -1;
    for (size_t k = 0; k < state.researchable.size() && owner < 0; ++k) {
      kvl::BkwResearchType& t = state.researchable[k];
      // A stale project is known again by its category and exact cost. The first unclaimed match
      // wins and is claimed at once below, so two projects of equal cost go to different types.
      if (!t.claimed && t.category == p.mCat && static_cast<float>(t.cost) == p.mCost) owner = static_cast<int>(k);
    }
    if (owner >= 0) state.researchable[owner].claimed = 1;
    owners.push_back(owner);
  }
  return owners;
}

bool BkwRepairsApply() { return gModBkwWorlds && kvl::gBkwThemeIsMod; }

// ---- 1: placed objects given their types' new ids ----

void BkwRepairObjectTypes() {
  if (!BkwRepairsApply()) return;
  CResearchLab* lab = ResearchLab();
  if (!lab) return;
  BkwResearchState state = ReadBkwResearch(lab);
  const std::vector<int> owners = BkwStaleProjectOwners(state, *lab);
  int changed = 0;
  for (size_t i = 0; i < owners.size(); ++i) {
    if (owners[i] < 0) continue;
    const uint16_t oldId = state.stale[i].type, newId = state.researchable[owners[i]].id;
    const RideInfo* oldInfo = gRideDatabase.GetRideInfo(oldId);
    const RideInfo* newInfo = state.researchableInfo[owners[i]];
    if (!oldInfo || !newInfo) continue;
    const uint16_t oldBits = KindBits(*oldInfo), newBits = KindBits(*newInfo);
    ForEachObject([&](CObject& o) {
      const uint16_t kind = o.mFlags & kKindMask;
      // Moves an object whose kind bits fit the new type and not the old. With old bits 0x40 and
      // new bits 0x01, an object holding 0x01 moves and one holding 0x40 stays; if both types have
      // the same bits, none moves.
      if (o.mId != oldId || kind != newBits || kind == oldBits) return;
      o.mId = newId;
      // The instance is destroyed while its id is still held. An id outside the valid range is
      // just cleared.
      if (Instance(o.MeshInstanceID)) DestroyRideInstance(o.MeshInstanceID);
      o.MeshInstanceID = 0;
      o.UpdateEngine(false);
      ++changed;
    });
  }
  if (changed) KellsUtilities::UDebug("port: bkw-worlds: %d placed objects given their types' new ids", changed);
}

// ---- 2 to 4: the map ----

namespace {

void RepairHiddenQuadCells(CMap& map, const sHField& copy) {
  int cells = 0, tracks = 0;
  for (int y = 0; y < CopyHeight(copy); ++y)
    for (int x = 0; x < CopyWidth(copy); ++x) {
      if (CopyShut(copy, x, y)) continue;
      CMapCell& c = *map.GetMapCell(x, y);
      CTrackCell& t = *map.GetTrackCell(x, y);
      bool stamp = false;
      // The cell is land again if it has no parent and holds exactly the mode its attribute byte
      // gives unbuildable ground. Over an open quad, attribute 0x80 with CELL_FREEFORM2 is reset,
      // while the same attribute with a path is kept.
      if (!(c.mFlags & MAPFLAG_NO_MODIFY) && c.mParentID == 0 && c.mType == NotBuildableMode(c.mStatusFlags)) {
        Land(c);
        ++cells;
        stamp = true;
      }
      // Judged apart from the map cell, so either may be reset without the other; one stamp covers
      // both.
      if (t.mType == CELL_FREEFORM && t.mParentID == 0 && HFieldCellStatus(x, y) != 0) {
        t.Reset();
        ++tracks;
        stamp = true;
      }
      if (stamp) Stamp(map, c.GetId());
    }
  if (cells || tracks)
    KellsUtilities::UDebug(
        "port: bkw-worlds: %d map cells and %d track cells saved with a hidden quad's mode reset as land", cells, tracks);
}

void RepairShops() {
  int raised = 0, choosable = 0;
  for (int32_t n = 0; n < gRideDatabase.mNumRides; ++n) {
    const RideInfo* info = gRideDatabase.mRides[n];
    if (!info || info->mUIType != 1 || !gWorld) continue;
    ObjectControl* control = gWorld->mControls.GetObjectControl(info->mId, 1);
    const int32_t ripOff = Int(*info, "UsageInfo", "RipOffOK");
    // Raises the value and does not lower it, so a control already at or above its record keeps
    // its setting.
    if (control && control->mRipOffOK < ripOff) {
      control->mRipOffOK = ripOff;
      ++raised;
    }
  }
  ForEachObject([&](CObject& o) {
    const RideInfo* info = o.GetDBInfo();
    if (!info || info->mUIType != 1 || !Int(*info, "Info", "IsChoosable") || (o.mFlags & CObject::FLAG_CHOOSABLE))
      return;
    o.mFlags |= CObject::FLAG_CHOOSABLE;
    // Shops in any state other than IDLE keep it.
    if (o.mState == CObject::IDLE) o.SetState(CObject::FUNCTIONING);
    ++choosable;
  });
  if (raised || choosable)
    KellsUtilities::UDebug(
        "port: bkw-worlds: %d shop types' RipOffOK raised to their records', %d placed shops made choosable", raised,
        choosable);
}

bool UnderOpenTop(int x, int y) {
  if (!kvl::gBkwTunnelTopOpen || !kvl::gBkwTunnelTopField) return false;
  const kvl::BkwTunnelTop& t = kvl::gBkwTunnelTop;
  if (x < t.holeX || x >= t.holeX + t.holeWidth || y < t.holeZ || y >= t.holeZ + t.holeHeight) return false;
  // The covered mask holds one bit per hole cell, row by row. In a hole 8 wide at (10, 20), cell
  // (12, 21) is bit 1 * 8 + 2 = 10. Cells past bit 63 count as not covered.
  const int bit = (y - t.holeZ) * t.holeWidth + (x - t.holeX);
  return bit >= 0 && bit < 64 && ((kvl::gBkwTunnelCovered >> bit) & 1);
}

void RepairBridgeWalkways(CMap& map, const sHField& copy) {
  auto kept = std::make_unique<uint8_t[]>(kMapCells);
  auto fresh = std::make_unique<uint8_t[]>(kMapCells);
  // LoadLevelAttributeMap writes over the attribute bytes in the map itself, so the saved ones are
  // set aside, the level's own are copied out to fresh, and the saved ones go back. That happens
  // even when the load fails, before the early return.
  for (int i = 0; i < kMapCells; ++i) kept[i] = map.mMapCells[i].mStatusFlags;
  const bool loaded = LoadLevelAttributeMap() != 0;
  for (int i = 0; i < kMapCells; ++i) {
    fresh[i] = map.mMapCells[i].mStatusFlags;
    map.mMapCells[i].mStatusFlags = kept[i];
  }
  if (!loaded) return;
  int changed = 0, paths = 0;
  for (int y = 0; y < CopyHeight(copy); ++y)
    for (int x = 0; x < CopyWidth(copy); ++x) {
      if (UnderOpenTop(x, y)) continue;
      const int i = x + kEdge * y;
      CMapCell& c = map.mMapCells[i];
      const int32_t m = c.mType;
      // The level's byte must be 0x80 exactly, so a cell that also has the water bit is left out,
      // and the quad must be shut. RepairHiddenQuadCells takes quads that are not shut, so the two
      // passes work on different cells.
      if (fresh[i] != 0x80 || c.mParentID != 0 || !CopyShut(copy, x, y)) continue;
      if (m != CELL_GRASS && m != CELL_PATH && m != CELL_WATER && m != MODE_BLOCKED && m != CELL_FREEFORM) continue;
      if (m == CELL_PATH) {
        c.UnSetFlag(MAPFLAG_NO_MODIFY);
        c.Delete(0, 0);
        ++paths;
      }
      const uint16_t outside = c.mFlags & MAPFLAG_OUTSIDE;
      CCellBase::CELL_IndexType tile{};
      TILE_Set(tile, TileData{0, 55, 0});
      SingleHFieldTextureChange(x, y, tile);
      // The attribute goes in before the Reset, so the reset works from the level's byte and not
      // the saved one.
      c.mStatusFlags = fresh[i];
      c.Reset(true);
      if (!(c.mFlags & MAPFLAG_NO_MODIFY))
        c.mFlags = static_cast<uint16_t>((c.mFlags & ~MAPFLAG_OUTSIDE) | outside);
      CTrackCell& t = map.mTrackCells[i];
      // Hoardings are spared, as are cells belonging to a parent, so standing fence and walkway
      // blocks survive for the post repair that follows.
      if (t.mParentID == 0 && t.mType != CELL_FREEFORM && t.mType != CELL_HOARDING) t.Reset();
      Stamp(map, c.GetId());
      ++changed;
    }
  if (changed)
    KellsUtilities::UDebug("port: bkw-worlds: %d bridge walkway cells (%d of them path) made footbridge cells", changed,
                           paths);
}

}  // namespace

void BkwRepairMap() {
  if (!BkwRepairsApply() || !gWorld) return;
  // The cell repairs need the level's height field and its copy; the shops do not.
  const sHField* copy = gHeightfieldHeader ? Copy() : nullptr;
  if (copy) RepairHiddenQuadCells(gWorld->mMap, *copy);
  RepairShops();
  if (copy) RepairBridgeWalkways(gWorld->mMap, *copy);
}

// ---- 5 to 8: placed objects ----

namespace {

void RepairHoardingPosts(CMap& map) {
  const sHField* copy = Copy();
  if (!copy) return;
  std::vector<kvl::BkwHoardingCell> cells(kMapCells);
  for (int i = 0; i < kMapCells; ++i) {
    const CTrackCell& t = map.mTrackCells[i];
    // Filled by position, so this list must follow the member order of BkwHoardingCell. The last
    // value is its footbridge test.
    cells[i] = {t.mType, t.mParentID, t.mHoardingNeighbours, t.mDirection, t.mFlags, t.mOverlapCounter,
                static_cast<uint8_t>(map.mMapCells[i].mType == CELL_FREEFORM2)};
  }
  std::vector<int> restored;
  const int count =
      kvl::BkwRestoreLostHoardingPosts(cells.data(), CopyWidth(*copy), CopyHeight(*copy), &restored);
  if (!count) return;
  const uint8_t held = gLLCC4818;
  // Held at 1 while the posts are rebuilt, then put back to its earlier value rather than to 0.
  gLLCC4818 = 1;
  for (int i : restored) {
    CTrackCell& t = map.mTrackCells[i];
    const kvl::BkwHoardingCell& c = cells[i];
    t.mType = CELL_HOARDING;
    // Both masks are emptied first, so nothing from the cell's earlier use is mixed with the links
    // found.
    t.mNeighbours = 0;
    t.mHoardingNeighbours = 0;
    t.ModifyNeighbours(c.mHoardingNeighbours);
    t.ModifyDirection(c.mDirection);
    // Set after the two Modify calls, so the lent tile flags replace whatever those calls leave.
    // SetHFieldTile comes last, when the cell is complete.
    t.mFlags = c.mFlags;
    t.SetOverlapCounter(c.mOverlapCounter);
    t.SetHFieldTile();
    Stamp(map, t.GetId());
  }
  gLLCC4818 = held;
  KellsUtilities::UDebug("port: bkw-worlds: %d hoarding posts lost over the walkways put back in the park's fence",
                         count);
}

void RepairSpecial() {
  int started = 0;
  ForEachObject([&](CObject& o) {
    if (!Instance(o.MeshInstanceID) || !RideAnimSetWantsScriptFlag(o.MeshInstanceID)) return;
    RSSE_SCRIPT* script = RSSE_GetScriptPointer(static_cast<uint32_t>(o.mRideScriptHandle));
    // Variable 10 exists when the count is at least 11. A value already set is left alone, so
    // running this again changes nothing.
    if (!script || script->variableCount <= 10 || RSSE_Getvar(script, 10) != 0) return;
    RSSE_Setvar(script, 10, 1);
    KellsUtilities::UDebug("port: bkw-worlds: ride %d (type %d) placed before SPECIAL was set at placement: started",
                           o.GetThingId(), o.mId);
    ++started;
  });
  if (started) KellsUtilities::UDebug("port: bkw-worlds: %d placed rides' scripts given SPECIAL", started);
}

void RepairBins() {
  const kvl::BkwBins& bins = kvl::gBkwBins;
  int remade = 0;
  ForEachObject([&](CObject& o) {
    if (!(o.mFlags & CObject::FLAG_LITTER)) return;
    RSSE_SCRIPT* script = RSSE_GetScriptPointer(static_cast<uint32_t>(o.mRideScriptHandle));
    if (!script) return;
    const uint32_t size = script->variableCount;
    // A script with 16 variables already has the wanted layout: its three settings are refreshed
    // and its contents stay. Any other size is replaced below.
    if (size == 16) {
      RSSE_Setvar(script, 3, bins.capacity);
      RSSE_Setvar(script, 11, bins.dirty);
      RSSE_Setvar(script, 12, bins.fireRisk);
      return;
    }
    // Read before the old script is killed. Scripts with fewer than 14 variables count as empty,
    // and the rest is held between 0 and the capacity: with a capacity of 20, a saved 35 becomes
    // 20 and -3 becomes 0.
    int32_t contents = size >= 14 ? RSSE_Getvar(script, 4) : 0;
    if (contents < 0) contents = 0;
    contents = std::min(contents, bins.capacity);
    RSSE_KillScript(static_cast<uint32_t>(o.mRideScriptHandle), 0);
    o.mRideScriptHandle = 0;
    o.CreateRideScript();
    RSSE_SCRIPT* fresh = RSSE_GetScriptPointer(static_cast<uint32_t>(o.mRideScriptHandle));
    // The contents go in when the new script has the 16 variable layout; a missing or different
    // script is left as created.
    if (fresh && fresh->variableCount == 16) RSSE_Setvar(fresh, 4, contents);
    KellsUtilities::UDebug("port: bkw-worlds: bin %d (type %d) saved with a %d variable script: given converter 34's, "
                           "contents %d",
                           o.GetThingId(), o.mId, static_cast<int>(size), contents);
    ++remade;
  });
  if (remade) KellsUtilities::UDebug("port: bkw-worlds: %d placed bins given converter 34's script", remade);
}

void RepairTrackRideHandles() {
  ForEachObject([&](CObject& o) {
    // The shift keeps the sign, so a handle's upper part may be 0 or -14 to -1.
    const int32_t upper = o.mTrackRideHandle >> 8;
    if (upper == 0 || (upper >= -14 && upper <= -1)) return;
    const int32_t old = o.mTrackRideHandle;
    // Keeps the low byte and makes the upper part -6: 0x00001234 has upper part 18 and becomes
    // 0xFFFFFA34. The result passes the range test, so a second run leaves it.
    o.mTrackRideHandle = static_cast<int32_t>(0xFFFFFA00u | (static_cast<uint32_t>(old) & 0xFFu));
    KellsUtilities::UDebug(
        "port: bkw-worlds: ride %d (type %d) built from past the bumper ride templates: id %08x loaded as %08x",
        o.GetThingId(), o.mId, static_cast<uint32_t>(old), static_cast<uint32_t>(o.mTrackRideHandle));
  });
}

}  // namespace

void BkwRepairPlacedObjects() {
  if (!BkwRepairsApply() || !gWorld) return;
  RepairHoardingPosts(gWorld->mMap);
  RepairSpecial();
  RepairBins();
  RepairTrackRideHandles();
}

// ---- 9: controls and research projects ----

void BkwRepairControlsResearch() {
  if (!BkwRepairsApply() || !gWorld) return;
  CControlManager& controls = gWorld->mControls;
  // The lab may be null here: the controls of free types are still mended, and both project loops
  // then have nothing to do.
  CResearchLab* lab = ResearchLab();
  BkwResearchState state = ReadBkwResearch(lab);
  const std::vector<int> owners = lab ? BkwStaleProjectOwners(state, *lab) : std::vector<int>{};
  auto staleType = [&](uint16_t id) {
    return std::any_of(state.stale.begin(), state.stale.end(), [&](const auto& s) { return s.type == id; });
  };
  int remade = 0, moved = 0, added = 0;
  for (size_t i = 0; i < state.freeTypes.size(); ++i) {
    const RideInfo& info = *state.freeInfo[i];
    ObjectControl* c = controls.GetObjectControl(info.mId, 1);
    // An available control is left alone unless a stale project still names its type.
    if (!c || (c->mAvailable && !staleType(info.mId))) continue;
    c->mCost = Int(info, "Upgrades", "CostOfUpgrade", 0);
    c->mFatigueEffect = Int(info, "UsageInfo", "FatigueEffect");
    c->mRipOffOK = Int(info, "UsageInfo", "RipOffOK");
    c->mAvailable = 1;
    c->mUpgradeLevel = 0;
    ++remade;
  }
  for (size_t i = 0; i < owners.size(); ++i) {
    if (owners[i] < 0) continue;
    CResearchProject& project = lab->mProjects[state.stale[i].project];
    // Both ids are taken before the project is rewritten, since the old control is needed further
    // down.
    const uint16_t oldId = project.mObjId, newId = state.researchable[owners[i]].id;
    project.mObjId = newId;
    ++moved;
    ObjectControl* oldC = controls.GetObjectControl(oldId, 1);
    const int32_t oldLast = oldC ? oldC->mFirstBuiltTick : 0;
    // Counted again from the placed objects, because the object repair may have moved some from
    // the old type to the new.
    if (oldC) oldC->mNumberInPark = PlacedOfType(oldId);
    ObjectControl* newC = controls.GetObjectControl(newId, 1);
    if (!newC) continue;
    newC->mNumberInPark = PlacedOfType(newId);
    // The old type's first built tick passes on if the new type has objects in the park and no
    // tick of its own.
    if (newC->mNumberInPark > 0 && newC->mFirstBuiltTick == 0) newC->mFirstBuiltTick = oldLast;
    if (project.IsProjectCompleted()) newC->mAvailable = 1;
  }
  for (size_t k = 0; lab && k < state.researchable.size() && lab->mNumProjects < CResearchLab::kMaxProjects; ++k) {
    kvl::BkwResearchType& t = state.researchable[k];
    const ObjectControl* c = controls.GetObjectControl(t.id, 1);
    // A type gets a project when its control exists but is not available and no unfinished project
    // has claimed it.
    if (!c || c->mAvailable || t.claimed) continue;
    const int n = lab->mNumProjects;
    CResearchProject& project = lab->mProjects[n];
    // Set up in the first free slot, with the count raised after success, so a refused type leaves
    // the slot for the next one.
    if (!project.SetupProject(*state.researchableInfo[k])) continue;
    // A negative index means there is no most expensive project yet; on equal cost the earlier one
    // stays.
    if (lab->mMostExpensiveProject < 0 || project.mCost > lab->mProjects[lab->mMostExpensiveProject].mCost)
      lab->mMostExpensiveProject = n;
    lab->mNumProjects = n + 1;
    t.claimed = 1;
    ++added;
  }
  if (remade || moved || added)
    KellsUtilities::UDebug("port: bkw-worlds: %d controls of types with no research cost made again from their "
                           "records, %d research projects moved to their types' new ids, %d added",
                           remade, moved, added);
}

// ---- 10 to 12 ----

namespace {

void RepairOutside() {
  const kvl::BkwOutsideTable& table = kvl::gBkwOutside;
  uint16_t missing[16];
  int count = 0;
  // Collects the missing ids first and places them after the walks over the object list have
  // ended. The limit of 16 matches the array.
  for (int i = 0; i < table.count && i < 16; ++i) {
    bool placed = false;
    ForEachObject([&](CObject& o) { placed = placed || o.mId == table.ids[i]; });
    if (!placed) missing[count++] = table.ids[i];
  }
  if (!count) return;
  const int placed = kvl::BkwPlaceOutside(missing, count);
  KellsUtilities::UDebug("port: bkw-worlds: %d of the park's %d missing outside features placed", placed, count);
}

void RepairEverlasting() {
  ForEachObject([&](CObject& o) {
    const RideInfo* info = o.GetDBInfo();
    // Written as a negated comparison so that a life that is not a number is passed over too.
    // Levels of 3 and up are left out before the level is used as the WearRate row.
    if (!info || o.mUpgradeLevel >= 3 || o.IsCondemned() || !(o.mRemainingLife < 100.0f)) return;
    if (Int(*info, "Upgrades", "WearRate", o.mUpgradeLevel) != 0) return;
    const int before = static_cast<int>(o.mRemainingLife);
    o.mRemainingLife = 100.0f;
    KellsUtilities::UDebug("port: bkw-worlds: ride %d (type %d) never wears out: remaining life %d restored to 100",
                           o.GetThingId(), o.mId, before);
  });
}

void ClearEntranceOutsideFlags(CMap& map) {
  // A negative left or bottom edge means there is nothing to clear.
  if (gHoardingLeft < 0 || gHoardingBottom < 0) return;
  const int left = gHoardingLeft, right = gHoardingRight, bottom = gHoardingBottom;
  auto clear = [&](int x, int y) {
    CMapCell* c = map.GetMapCell(x, y);
    if (!c || !(c->mFlags & MAPFLAG_OUTSIDE)) return;
    c->UnSetFlag(MAPFLAG_OUTSIDE);
    Stamp(map, c->GetId());
  };
  // Two full rows, then four rows below them in two strips that leave the middle alone. With left
  // 60, right 66 and bottom 10, rows 10 and 11 are cleared from column 58 to 69, and rows 6 to 9
  // at columns 58 to 60 and 67 to 69.
  for (int y = bottom; y <= bottom + 1; ++y)
    for (int x = left - 2; x <= right + 3; ++x) clear(x, y);
  for (int y = bottom - 4; y <= bottom - 1; ++y) {
    for (int x = left - 2; x <= left; ++x) clear(x, y);
    for (int x = right + 1; x <= right + 3; ++x) clear(x, y);
  }
}

}  // namespace

void BkwRepairLate() {
  if (!BkwRepairsApply() || !gWorld) return;
  RepairOutside();
  RepairEverlasting();
  ClearEntranceOutsideFlags(gWorld->mMap);
}
