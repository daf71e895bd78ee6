// Bridge pieces of a kart or water ride's track: after every change the track is walked from its
// start (and, when that walk does not close, from its end) and each bridge piece learns from the
// blocks before and after it whether it is a ramp up (2), a span (4), a ramp down (8) or single (1).
#include "game/economy/object.h"
#include "game/rides/ride_preview.h"
#include "game/rides/ride_types.h"
#include "game/world/cell_tools.h"
#include "game/world/map.h"
#include "game/world/ride_footprints.h"
#include "game/world/track_walk_steps.h"
#include "game/world/track_walks.h"

using namespace track_walk;

namespace {

// Bit 26 of an instance's flag word: set while it flashes.
constexpr uint32_t kRideFlashing = 0x4000000;

struct Around {
  const CTrackCell* a;  // two cells ahead
  const CTrackCell* z;  // two cells behind
  bool foreign(const CTrackCell* p, const CTrackCell* b) const { return !b || !b->IsTrack() || b->mParentID != p->mParentID; }
  static bool track(const CTrackCell* b) { return b && b->IsTrack(); }
  static bool bridge(const CTrackCell* b) { return b && b->IsBridge(); }
};

void Kind(CTrackCell* p, uint16_t k) {
  p->UnSetFlag(TRACKFLAG_BRIDGE);
  p->SetFlag(k);
}

bool OneLinkToward(const CTrackCell* p, uint8_t d) {
  return p->NumberOfHVNeighbours() == 1 && (p->GetNeighbours() & d);
}

void ForwardKinds(CTrackCell* p, const Around& r, uint8_t d) {
  if (p->NumberOfHVNeighbours() == 2) {
    const bool a = Around::bridge(r.a), z = Around::bridge(r.z);
    Kind(p, a && z ? 4 : !a && !z ? 1 : a ? 2 : 8);
  }
  if (r.foreign(p, r.z) || (Around::track(r.a) && OneLinkToward(p, d))) {
    if (p->IsBridge()) Kind(p, Around::track(r.a) ? 8 : 2);
    if (Around::bridge(r.a)) Kind(p, 4);
  }
  if (r.foreign(p, r.a) || (Around::track(r.z) && OneLinkToward(p, OPPOSITE(d)))) {
    if (p->IsBridge()) Kind(p, Around::track(r.a) ? 8 : 2);
    if (Around::bridge(r.z)) Kind(p, 4);
  }
}

void ReverseKinds(CTrackCell* p, const Around& r, uint8_t d) {
  if (p->NumberOfHVNeighbours() == 2) {
    const bool a = Around::bridge(r.a), z = Around::bridge(r.z);
    Kind(p, a && z ? 4 : !a && !z ? 1 : a ? 8 : 2);
  }
  auto behindRule = [&] {
    if (p->IsBridge()) Kind(p, Around::track(r.a) ? 8 : 2);
    if (Around::bridge(r.a)) Kind(p, 4);
  };
  if (r.foreign(p, r.z)) behindRule();
  if (Around::track(r.z) && OneLinkToward(p, d)) behindRule();
  if (r.foreign(p, r.a)) {
    if (p->IsBridge()) Kind(p, Around::track(r.a) ? 8 : 2);
    if (Around::bridge(r.z)) Kind(p, 4);
  }
  if (Around::track(r.a) && OneLinkToward(p, OPPOSITE(d))) {
    if (p->IsBridge()) Kind(p, 2);
    if (Around::bridge(r.z)) Kind(p, 4);
  }
}

bool Walk(CObject* ride, bool reverse, bool flash, bool setAnimation, bool animationOn) {
  if (!ride) return false;
  int x = ride->CellX(), y = ride->CellY();
  uint8_t d = reverse ? LLCR_OffsetEndOfTrack(&x, &y, ride->mAngle) : LLCR_OffsetStartOfTrack(&x, &y, ride->mAngle);
  gLLCCTrackStartDir = d;
  const CTrackCell* first = At(x, y);
  const bool fallback = !reverse && (!first || !first->IsTrack());
  // Bounded by the map's edge and by the walk limit: a start block with nothing after it ends there.
  for (int steps = 0; d && steps < kTrackWalkLimit; ++steps) {
    CTrackCell* c = At(x, y);
    if (!c) return fallback;
    if (!c->IsJustTrack()) {
      if (!Step(d, &x, &y)) return fallback;
      continue;
    }
    const bool corner = c->IsCorner();
    if (corner) {
      d = Turn(d, c->GetNeighbours());
    } else if (c->IsBridge()) {
      if (reverse && setAnimation && c->mMeshInstance) SetPieceAnim(c->mMeshInstance, animationOn);
      const Around around{Ahead(x, y, d), Ahead(x, y, OPPOSITE(d))};
      if (reverse) ReverseKinds(c, around, d);
      else ForwardKinds(c, around, d);
      c->SetHFieldTile();
      if (!reverse && setAnimation && c->mMeshInstance) SetPieceAnim(c->mMeshInstance, animationOn);
    }
    if (!corner && !(c->GetNeighbours() & d)) {
      if (tag_sRideAnimSet* set = InstanceSet(c->mMeshInstance)) {
        const bool flashing = (set->flags & kRideFlashing) != 0;
        if (flash && !flashing) StartFlashingObject(set);
        else if (!flash && flashing) StopFlashingObject(set);
      }
      return (!reverse && StartBlockPointingBack(c, x, y, d)) || fallback;
    }
    if (StartBlockPointingBack(c, x, y, d)) return !reverse;
    if (!Step(d, &x, &y)) return fallback;
  }
  return fallback;
}

}  // namespace

bool LLCR_FixBridges(CObject* ride, bool flash, bool setAnimation, bool animationOn) {
  return Walk(ride, false, flash, setAnimation, animationOn);
}

bool LLCR_FixBridgesReverse(CObject* ride, bool flash, bool setAnimation, bool animationOn) {
  Walk(ride, true, flash, setAnimation, animationOn);
  return false;
}
