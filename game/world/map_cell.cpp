/*
 * Keeps what stands and lies on one ground cell, answers questions about its links and track twin,
 * and moves its fields to and from a saved game. Things on a cell form a doubly linked list of
 * thing ids: mWho names the head, and mMapChild and mMapParent in the things carry the rest, with
 * 0 ending the list at both sides. Litter is a sprite script, for some kinds joined by a regional
 * effector or an emitter, and removal reads mLitter to know which of these to undo. A handyman's
 * claim on litter lapses with the game tick.
 */
#include "game/world/map_cell.h"

#include <cstring>
#include <initializer_list>

#include "game/save/save_vars.h"
#include "game/sprites/particles.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"
#include "game/world/cell_mesh_sets.h"
#include "game/world/map.h"
#include "game/world/map_directions.h"
#include "game/world/track_cell.h"
#include "game/world/world.h"
#include "host/content_overlays.h"

extern int32_t gGameType;

namespace {

constexpr uint16_t kFreshCellId = 16959;
constexpr uint32_t kClaimTurns = 100;
constexpr int32_t kLitterSpriteSet = 11;
// The litter kinds' spawn records, kinds 1 to 8 in order: each starts its kind's single-frame hold
// of the sprite-script program, which shows the litter sprite's action kind - 1.
constexpr uint32_t kLitterScripts[8] = {ScriptCodeAddress(509), ScriptCodeAddress(518), ScriptCodeAddress(527),
                                        ScriptCodeAddress(536), ScriptCodeAddress(545), ScriptCodeAddress(554),
                                        ScriptCodeAddress(563), ScriptCodeAddress(572)};
constexpr int32_t kStinkBombEmitter = 50;
constexpr uint16_t kThingLimit = 10240;

uint32_t Turn() { return gWorld ? gWorld->GetGameTick() : 0; }

int HvCount(uint8_t links) {
  int n = 0;
  for (uint8_t bit : {DIR_MINUS_Y, DIR_PLUS_X, DIR_PLUS_Y, DIR_MINUS_X}) n += (links & bit) ? 1 : 0;
  return n;
}

}  // namespace

int32_t gLitterKindCount = 6;

CMapCell::CMapCell()
    : mWho(0),
      mStatusFlags(0),
      mLitterScript(0),
      mLitter(0),
      mLitterCollector(0),
      mTimeMarkedForLitterCollection(0),
      mLitterEmitter(0),
      mPatrolled(0),
      mPylonIndex(0) {
  mLayer = LAYER_GROUND;
  // The id lies past the map's last one, 16384, so a cell that has not been given its place is
  // found by no lookup.
  mId = kFreshCellId;
}

bool CMapCell::IsTrackX() const {
  const CTrackCell* twin = GetTrackCellEquiv();
  return twin && twin->IsTrackX();
}

bool CMapCell::IsTrack() const {
  const CTrackCell* twin = GetTrackCellEquiv();
  if (!twin) return false;
  // The question goes to the origin of the track piece, so an extension cell answers for the piece
  // it belongs to; IsTrackX asks the twin itself.
  const CTrackCell* origin = twin->Origin();
  return origin && origin->IsTrack();
}

bool CMapCell::IsHoarding() const {
  const CTrackCell* twin = GetTrackCellEquiv();
  if (!twin) return false;
  const CTrackCell* origin = twin->Origin();
  return origin && origin->IsHoarding();
}

bool CMapCell::IsCorner() const {
  const uint8_t hv = mNeighbours & DIR_HV;
  if (HvCount(hv) != 2) return false;
  // Two links make a corner when they lie on different axes: minus Y with plus X is a corner,
  // minus Y with plus Y is not.
  return (hv & (DIR_MINUS_Y | DIR_PLUS_Y)) && (hv & (DIR_PLUS_X | DIR_MINUS_X));
}

bool CMapCell::IsStraight() const {
  const uint8_t hv = mNeighbours & DIR_HV;
  return hv == (DIR_MINUS_Y | DIR_PLUS_Y) || hv == (DIR_PLUS_X | DIR_MINUS_X);
}

CMapCell* CMapCell::GetNeighbouringCell(const MapDelta& delta, int n) const {
  const int x = X() + n * delta.dx;
  const int y = Y() + n * delta.dy;
  if (!CMap::IsXYValid(x, y)) return nullptr;
  // Cells lie in one row-major array, so a neighbour is a fixed step away.
  return const_cast<CMapCell*>(this) + (x - X()) + kMapEdge * (y - Y());
}

CMapCell* CMapCell::GetNeighbouringCell(uint8_t direction) const {
  MapDelta delta;
  if (!MAP_DeltaOfDirection(direction, &delta)) return nullptr;
  return GetNeighbouringCell(delta, 1);
}

// Puts the thing at the head: with 5 then 9 on the cell, inserting 3 gives 3, 5, 9. Its old links
// are overwritten, so it must have left its previous cell first.
void CMapCell::InsertThing(uint16_t thing) {
  CThing* t = GetThing(thing);
  if (!t) return;
  t->mMapChild = mWho;
  if (CThing* head = GetThing(mWho)) head->mMapParent = thing;
  t->mMapParent = 0;
  mWho = thing;
  t->NotePlace();
}

void CMapCell::RemoveThing(uint16_t thing) {
  CThing* t = GetThing(thing);
  if (!t) return;
  // A parent of 0 is taken to mean the head, so the thing must be in this cell's list; otherwise
  // mWho would be replaced by a stranger's child.
  if (t->mMapParent == 0) {
    mWho = t->mMapChild;
    if (CThing* next = GetThing(mWho)) next->mMapParent = 0;
  } else {
    if (CThing* previous = GetThing(t->mMapParent)) {
      previous->mMapChild = t->mMapChild;
      previous->NotePlace();
    }
    if (CThing* next = GetThing(t->mMapChild)) next->mMapParent = t->mMapParent;
  }
  t->mMapParent = 0;
  t->mMapChild = 0;
  t->NotePlace();
}

uint16_t CMapCell::GetObjectThingId() const {
  if (mId == 0) return 0;
  // Bounded by the table's size, so a damaged list cannot loop for ever.
  uint16_t id = mWho;
  for (int steps = 0; id != 0 && steps < kThingLimit; ++steps) {
    const CThing* t = GetThing(id);
    if (!t) return 0;
    if (t->mModel == CThing::MODEL_OBJECT) return id;
    id = t->mMapChild;
  }
  return 0;
}

void CMapCell::PlaceLitter(LitterType kind) {
  // Litter already lying here stays; a second piece is dropped rather than stacked.
  if (gGameType == 1 || mLitter != LITTER_NONE) return;
  CMap* map = MAP_World();
  if (map && kind == LITTER_VOMIT) map->AddRegionalEffector(REGION_VOMIT, mId);
  if (map && kind == LITTER_STINKBOMB) map->AddRegionalEffector(REGION_STINKBOMB, mId);
  // Kinds outside 1 to 8 borrow the sixth record, which keeps the table index in range.
  const int record = (kind >= 1 && kind <= 8) ? static_cast<int>(kind) : 6;
  mLitterScript = ESP_SpawnScript(kLitterScripts[record - 1], kLitterSpriteSet, 0, 0, 0.0f, 0.0f, 0.0f);
  // Seeded with the cell id, so a cell always shows its litter at the same spot.
  int32_t r1 = 0, r2 = 0;
  if (gWorld) {
    gWorld->SeedRand(mId);
    r1 = gWorld->GetRand();
    r2 = gWorld->GetRand();
  }
  // A cell is 10 units wide and the offset runs from 1 to 9, off the edges: a draw of 14 on column
  // 3 gives 14 % 9 + 1 + 30 = 36.
  const int32_t x = r1 % 9 + 1 + 10 * X();
  const int32_t z = r2 % 9 + 1 + 10 * Y();
  SCR_SetScriptPosition(mLitterScript, static_cast<float>(x), 0.0f, static_cast<float>(z), 0);
  mLitter = kind;
  mLitterCollector = 0;
  if (kind == LITTER_STINKBOMB) mLitterEmitter = PAR_InitEmitter(kStinkBombEmitter, x * 1024, 0, z * 1024);
}

void CMapCell::MarkForLitterCollection(uint16_t handyman) {
  mLitterCollector = handyman;
  mTimeMarkedForLitterCollection = Turn();
}

bool CMapCell::MarkedForLitterCollection() {
  if (mLitterCollector == 0) return false;
  // Asking also drops a lapsed claim. One made at tick 500 holds through 599 and is cleared by the
  // first question from 600 on.
  if (Turn() - mTimeMarkedForLitterCollection < kClaimTurns) return true;
  mLitterCollector = 0;
  mTimeMarkedForLitterCollection = 0;
  return false;
}

void CMapCell::RemoveLitter() {
  CMap* map = MAP_World();
  if (mLitter == LITTER_VOMIT && map) map->RemoveRegionalEffector(REGION_VOMIT, mId);
  if (mLitter == LITTER_STINKBOMB) {
    if (map) map->RemoveRegionalEffector(REGION_STINKBOMB, mId);
    if (mLitterEmitter != 0) PAR_KillEmitter(mLitterEmitter);
  }
  SCR_KillScript(mLitterScript);
  mLitterScript = 0;
  mLitter = LITTER_NONE;
  mLitterCollector = 0;
}

int CMapCell::Serialise(void* stream, int save, int detail, uint32_t version) {
  if (detail >= 2) return 0;
  if (CCellBase::Serialise(stream, save, detail, static_cast<int>(version)) != 0) return 1;
  // One list serves saving and loading, which keeps both in the same order; mPatrolled is not part
  // of it.
  if (MOVEVAR(stream, mLitter, "mLitter", save) || MOVEVAR(stream, mLitterCollector, "mLitterCollector", save) ||
      MOVEVAR(stream, mLitterScript, "mLitterScript", save) ||
      MOVEVAR(stream, mLitterEmitter, "mLitterScript", save) || MOVEVAR(stream, mPylonIndex, "mPylonIndex", save) ||
      MOVEVAR(stream, mStatusFlags, "mStatusFlags", save) ||
      MOVEVAR(stream, mTimeMarkedForLitterCollection, "mTimeMarkedForLitterCollection", save) ||
      MOVEVAR(stream, mWho, "mWho", save))
    return 1;
  return 0;
}
