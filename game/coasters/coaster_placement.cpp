// Where a pylon may stand: distance and turn from the previous pylons, the entrance's limits,
// stacking on pylons of the same coaster, the rectangle the cell tools search, and placing a pylon
// with its brace.
#include <algorithm>
#include <cmath>

#include "engine/models/hfield_record.h"
#include "engine/models/v3e2.h"
#include "game/coasters/coaster_edit.h"
#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_pylons.h"
#include "game/coasters/coaster_queue.h"
#include "game/coasters/coaster_replay.h"
#include "game/coasters/coaster_spline.h"
#include "game/coasters/coaster_tangents.h"
#include "game/coasters/coaster_train.h"
#include "game/panels/coaster_panel.h"
#include "game/view/camera.h"
#include "game/world/height_field.h"
#include "host/float_to_int.h"

// Decides whether a cell can take a pylon of the coaster being edited, and builds the pylon and
// its brace. IsValidPylonPosition runs Check on the candidate; Check calls Following, which runs
// Check again on the next pylons as if the candidate already stood, and a false top argument ends
// the recursion there. All of this reads the edit instance and the input flags, so an answer holds
// only while they stay the same. PlacePylon does not run the test itself, so its callers must. The
// four words here hold the search rectangle, which PlacePylon refreshes after adding a brace.
uint32_t gCoasterWord689C = 1, gCoasterWord6898 = 1, gCoasterWord6894 = 0, gCoasterWord6890 = 0;

using namespace coaster_edit;

namespace {

constexpr float kPylonClampMin = 0, kPylonClampMax = 1;
// Angles come from an arc cosine in single precision: a straight run must still meet a 180-degree limit.
constexpr float kAngleSlack = 1e-5f;

bool Moving() { return gCoasterInputFlags & CINPUT_MOVING; }

// The input flag picks the limits here, whatever kind of brace is being followed. The instance and
// its type must not be null.
const sPylonControl* ModeControl(const tag_sCoasterInstance* c) {
  return (gCoasterInputFlags & CINPUT_SPECIAL) ? &c->psType->sSpecialControl : &c->psType->sNormalControl;
}

// Widening to 64 bits keeps start plus size from overflowing, and a cell that wrapped below zero
// becomes a huge number that fails the upper test. The upper edge is exclusive: start 0 and width
// 128 accept 127 and refuse 128.
bool OnMap(uint32_t x, uint32_t y) {
  const int64_t x0 = gHeightfieldXStart, y0 = gHeightfieldYStart;
  return static_cast<int64_t>(x) >= x0 && static_cast<int64_t>(x) < x0 + gHeightfieldWidth &&
         static_cast<int64_t>(y) >= y0 && static_cast<int64_t>(y) < y0 + gHeightfieldHeight;
}

// The ground as the level was loaded decides: the live cell words also carry the tiles laid since,
// and the tile under a station or a pylon sets the same bit, which would shut the very cells a track
// closes on.
bool Unbuildable(uint32_t x, uint32_t y) {
  const sHField* f = gHeightfieldCopy;
  // Without the loaded copy no cell counts as unbuildable.
  if (!f || !f->cells) return false;
  // Unsigned subtraction turns a cell before the start into a huge number, so the one comparison
  // below catches both sides.
  const uint32_t lx = x - static_cast<uint32_t>(gHeightfieldXStart), ly = y - static_cast<uint32_t>(gHeightfieldYStart);
  if (lx >= f->across || ly >= f->down) return false;
  return V3E2At<const uint32_t>(f->cells)[ly * f->across + lx] & HFQUAD_UNBUILDABLE;
}

bool Carries(const sPylonRecord* p, const tag_sTrackBrace* b) {
  if (!p || !b) return false;
  for (uint32_t i = 0; i < p->uiNumBraces && i < kMaxStackedBraces; ++i)
    if (p->apsBraces[i] == b) return true;
  return false;
}

// A missing brace or pylon gives cell (0, 0), which looks like a real cell. When the brace before
// the previous one is missing, DistanceAndAngle returns before it uses that cell.
void CellOf(const tag_sTrackBrace* b, uint32_t* x, uint32_t* y) {
  *x = b && b->psPylon ? b->psPylon->uiCellX : 0;
  *y = b && b->psPylon ? b->psPylon->uiCellY : 0;
}

bool OnSystemPylon(const tag_sTrackBrace* b) { return b && b->psPylon && (b->psPylon->uiFlags & PYLON_SYSTEM); }

// The brace a new or moved pylon follows when none is given.
tag_sTrackBrace* PreviousBrace(const tag_sCoasterInstance* c) {
  const sCoasterTrackParams& t = c->sTrack;
  if (Moving()) {
    tag_sTrackBrace* p = gPylonMoveBrace ? gPylonMoveBrace->psPrev : nullptr;
    // On a broken track an open end just before the moved brace is no predecessor. The null makes
    // Check skip the distance and turn to a previous pylon and test the pylons that follow
    // instead.
    if ((t.uiTrackFlags & TRACK_BROKEN) && p && (p->uiFlags & BRACE_OPEN_END)) return nullptr;
    return p;
  }
  return (t.uiTrackFlags & TRACK_BROKEN) ? t.psBuildBrace : t.psLastBrace;
}

bool DistanceAndAngle(const tag_sTrackBrace* p, const tag_sTrackBrace* before, const sPylonControl* limits,
                      uint32_t x, uint32_t y, uint32_t px, uint32_t py, uint32_t ppx, uint32_t ppy) {
  // Differences are taken in 64 bits because the cells are unsigned: 3 minus 5 must give -2, not a
  // wrapped value.
  const int64_t dx = static_cast<int64_t>(px) - x, dy = static_cast<int64_t>(py) - y;
  const int64_t d2 = dx * dx + dy * dy;
  // After a brace on a system pylon the distance limits apply only if that brace has number 2. The
  // angle limits below still apply to the others.
  const bool enforce = !(OnSystemPylon(p) && p->uiNumber != 2);
  if (enforce && (d2 < limits->uiMinPlaceDistSq || d2 > limits->uiMaxPlaceDistSq)) return false;
  // A turn needs three pylons, so with no brace before the previous one the distance alone
  // decides.
  if (!before) return true;
  const float a = XZAngleBetweenPylons(x, y, px, py, ppx, ppy);
  const float d = std::sqrt(static_cast<float>(d2));
  const float span = limits->fMaxPlaceDist - limits->fMinPlaceDist;
  // Position between the shortest and longest distance, from 0 to 1. The clamp matters where the
  // distance test was skipped, and a zero span counts as the shortest distance.
  const float l = std::clamp(span != 0 ? (d - limits->fMinPlaceDist) / span : 0.0f, kPylonClampMin, kPylonClampMax);
  // Four angles for system pylons come first, then four for the others. Within a group, 0 and 1
  // are the smallest and largest angle at the shortest distance, 2 and 3 those at the longest.
  // With distances 2 to 6 and an actual 4, l is 0.5, so minimums of 1 and 2 radians blend to 1.5.
  const float* k = limits->afAngles + (OnSystemPylon(p) ? 0 : 4);
  const float min = k[0] * (1 - l) + k[2] * l, max = k[1] * (1 - l) + k[3] * l;
  return !(std::fabs(a) < min - kAngleSlack || std::fabs(a) > max + kAngleSlack);
}

// The control is compared by address, so the pylon must have been built with this very control
// block, not one with equal values.
bool HasRoom(const sPylonRecord* p, const sPylonControl* stacking, uint32_t lowestFlags) {
  return p->psControl == stacking && p->uiNumBraces < stacking->uiMaxStackedPylons && p->apsBraces[0] &&
         !(p->apsBraces[0]->uiFlags & lowestFlags);
}

// Declared ahead because Following and Check call each other.
int Check(uint32_t x, uint32_t y, tag_sTrackBrace* given, uint32_t gpx, uint32_t gpy, uint32_t gppx, uint32_t gppy,
          bool top);

// The pylons after M must still be valid with the candidate standing before them.
bool Following(tag_sCoasterInstance* c, tag_sTrackBrace* m, uint32_t x, uint32_t y) {
  // Nothing needs testing when no brace is affected or the track stops at this one.
  if (!m || (m->uiFlags & BRACE_OPEN_END)) return true;
  tag_sTrackBrace* m1 = m->psNext;
  if (!m1) return true;
  uint32_t ppx, ppy, m1x, m1y;
  // A brace with no predecessor takes the last brace as the one before it, as on a closed circuit.
  CellOf(m->psPrev ? m->psPrev : c->sTrack.psLastBrace, &ppx, &ppy);
  CellOf(m1, &m1x, &m1y);
  // A turn spans three pylons, so changing M affects the next two. In a run A, M, C, D, this call
  // tests C against the candidate and A; the last call tests D against C and the candidate. M's
  // stored cell is not used, since it may still be the old one.
  if (!Check(m1x, m1y, m, x, y, ppx, ppy, false)) return false;
  if (m1->uiFlags & BRACE_OPEN_END) return true;
  tag_sTrackBrace* m2 = m1->psNext;
  // On an ended track the step past the last brace lands on the one after psFirstBrace, not on
  // psFirstBrace itself.
  if (!m2 && Moving() && (c->sTrack.uiTrackFlags & TRACK_ENDED) && c->sTrack.psFirstBrace)
    m2 = c->sTrack.psFirstBrace->psNext;
  if (!m2) return true;
  uint32_t m2x, m2y;
  CellOf(m2, &m2x, &m2y);
  return Check(m2x, m2y, m1, m1x, m1y, x, y, false) != 0;
}

// With a null brace, x and y are a candidate and the previous cells come from the track. With a
// brace, they belong to a pylon that already stands, the four cells replace the stored ones, and
// the ground and stacking tests are skipped. Returns 1 if valid, otherwise 0.
int Check(uint32_t x, uint32_t y, tag_sTrackBrace* given, uint32_t gpx, uint32_t gpy, uint32_t gppx, uint32_t gppy,
          bool top) {
  tag_sCoasterInstance* c = gCoasterEditInstance;
  if (!c || !c->psType || !OnMap(x, y)) return 0;
  if (!given && Unbuildable(x, y)) return 0;
  const sCoasterTrackParams& t = c->sTrack;
  const bool moving = Moving(), broken = t.uiTrackFlags & TRACK_BROKEN;
  const tag_sCoasterType* type = c->psType;
  tag_sTrackBrace* p = given ? given : PreviousBrace(c);
  const sPylonControl* stacking = ModeControl(c);
  tag_sTrackBrace* m = nullptr;  // whose following pylons are checked afterwards
  if (!moving && !given) {
    // The first brace of a track has nothing to be measured from, so only the ground and stacking
    // rules apply.
    if (p) {
      uint32_t px, py, ppx, ppy;
      CellOf(p, &px, &py);
      CellOf(p->psPrev, &ppx, &ppy);
      // Two successive pylons in one cell would have no direction between them.
      if (x == px && y == py) return 0;
      const bool loop = (gCoasterInputFlags & CINPUT_SPECIAL) || (t.psBuildBrace && (t.psBuildBrace->uiFlags & BRACE_LOOP));
      const sPylonControl* limits = loop ? &type->sSpecialControl : &type->sNormalControl;
      if (!DistanceAndAngle(p, p->psPrev, limits, x, y, px, py, ppx, ppy)) return 0;
    }
  } else if (moving && !given && !p) {
    // The moved brace has no predecessor here, so its own control decides stacking and the pylons
    // after it are the ones to satisfy.
    stacking = BraceControl(gPylonMoveBrace);
    m = gPylonMoveBrace;
  } else {
    // In this branch p is never null. Both neighbours wrap round the circuit: past the last brace
    // to the one after the first, and before the first to the last.
    tag_sTrackBrace* n = p->psNext ? p->psNext : (t.psFirstBrace ? t.psFirstBrace->psNext : nullptr);
    tag_sTrackBrace* b = p->psPrev ? p->psPrev : t.psLastBrace;
    if (moving) {
      auto any = [&](uint32_t flag) {
        return (b && (b->uiFlags & flag)) || (p->uiFlags & flag) || (n && (n->uiFlags & flag));
      };
      // Near the gap of a broken track the brace before p may lie on the other side of it.
      // Dropping it leaves the distance test but no turn test.
      if (any(BRACE_OPEN_END) && any(BRACE_REJOIN)) b = nullptr;
    }
    uint32_t px = gpx, py = gpy, ppx = gppx, ppy = gppy;
    if (!given) {
      CellOf(p, &px, &py);
      CellOf(b, &ppx, &ppy);
    }
    if (x == px && y == py) return 0;
    const bool loop = (gCoasterInputFlags & CINPUT_SPECIAL) || (p->uiFlags & BRACE_LOOP);
    const sPylonControl* limits = loop ? &type->sSpecialControl : &type->sNormalControl;
    if (!DistanceAndAngle(p, b, limits, x, y, px, py, ppx, ppy)) return 0;
    stacking = BraceControl(n);
    if (moving && top) m = gPylonMoveBrace;
  }
  // Stacking.
  const sPylonRecord* found = GetPylonAtCell(x, y, nullptr);
  if (found && !given) {
    if (moving) {
      const uint32_t room = stacking ? stacking->uiMaxStackedPylons : 0;
      // A brace moved within its own pylon is already in the count. With a maximum of 3 and three
      // braces there, the pylon accepts its own brace (3 > 3 is false) but refuses another (3 >=
      // 3).
      const bool own = Carries(found, gPylonMoveBrace);
      if (found->psOwner != c || found->psControl != stacking || !found->apsBraces[0] ||
          (found->apsBraces[0]->uiFlags & 0x600) || (own ? found->uiNumBraces > room : found->uiNumBraces >= room))
        return 0;
    } else if (found->psOwner != c) {
      return 0;
    } else if (!broken) {
      if (!stacking || !HasRoom(found, stacking, 0x200)) return 0;
      // Building onto the first brace's pylon before the track has ended makes the pylons after
      // that brace follow the candidate, so they are tested too.
      if (!(t.uiTrackFlags & TRACK_ENDED) && Carries(found, t.psFirstBrace)) m = t.psFirstBrace;
    } else if (Carries(found, c->psRejoinBrace)) {
      // The rejoin brace's pylon needs no free room, because PlacePylon joins the track there
      // without adding a brace.
      if (gCoasterWord1790 == 1) return 0;
      m = c->psRejoinBrace;
    } else if (!stacking || !HasRoom(found, stacking, 0x600)) {
      return 0;
    }
  }
  // Only the outermost call looks ahead; otherwise each following pylon would test its own
  // followers in turn.
  if (top && m && !Following(c, m, x, y)) return 0;
  return 1;
}

}  // namespace

// Angle at C between the directions to A and to E, in radians from 0 to pi, so smaller means a
// sharper turn. For A (0, 0), C (2, 0) and E (4, 0) the cosine is -4 / 4 = -1, which gives pi.
float XZAngleBetweenPylons(uint32_t ax, uint32_t ay, uint32_t cx, uint32_t cy, uint32_t ex, uint32_t ey) {
  const float ux = static_cast<float>(static_cast<int64_t>(ax) - cx), uy = static_cast<float>(static_cast<int64_t>(ay) - cy);
  const float vx = static_cast<float>(static_cast<int64_t>(ex) - cx), vy = static_cast<float>(static_cast<int64_t>(ey) - cy);
  const float lu = std::sqrt(ux * ux + uy * uy), lv = std::sqrt(vx * vx + vy * vy);
  // A zero direction has no angle: it passes as a straight run would.
  if (lu == 0 || lv == 0) return kCoasterPi;
  // Rounding can push the cosine slightly past 1 or -1, where acos returns NaN.
  const float dot = std::clamp((ux * vx + uy * vy) / (lu * lv), -1.0f, 1.0f);
  return std::acos(dot);
}

int IsValidPylonPosition(uint32_t cellX, uint32_t cellY, tag_sTrackBrace* brace, uint32_t prevX, uint32_t prevY,
                         uint32_t prePrevX, uint32_t prePrevY) {
  return Check(cellX, cellY, brace, prevX, prevY, prePrevX, prePrevY, true);
}

void SetPotentialPylonArea() {
  // An empty area (lowest above highest) until there is a brace to build from.
  gCoasterWord689C = gCoasterWord6898 = 1;
  gCoasterWord6894 = gCoasterWord6890 = 0;
  tag_sCoasterInstance* c = gCoasterEditInstance;
  if (!c || !c->psType || gHeightfieldWidth <= 0 || gHeightfieldHeight <= 0) return;
  const sCoasterTrackParams& t = c->sTrack;
  tag_sTrackBrace* ref = nullptr;
  const bool moving = Moving() && gPylonMoveBrace;
  // The reference has to be the brace the track will continue from, as in PreviousBrace, except
  // that an open end gives way to the brace after it.
  if (t.uiTrackFlags & TRACK_BROKEN) {
    if (moving) {
      ref = gPylonMoveBrace->psPrev;
      if (ref && (ref->uiFlags & BRACE_OPEN_END)) ref = ref->psNext;
    } else {
      ref = t.psBuildBrace;
    }
  } else {
    ref = moving ? gPylonMoveBrace->psPrev : t.psLastBrace;
  }
  while (ref && (ref->uiFlags & BRACE_PREVIEW)) ref = ref->psPrev;
  // Preview braces have been stepped over by now; if none remains, the area stays empty.
  if (!ref || !ref->psPylon) return;
  const int64_t x = ref->psPylon->uiCellX, y = ref->psPylon->uiCellY;
  // The root is cut to a whole number and one is added so that no reachable cell is lost: 50 gives
  // 7.07, then 8. The square still holds cells that are too far or too near, so each needs its own
  // test.
  const int64_t r = static_cast<int64_t>(std::sqrt(static_cast<double>(ModeControl(c)->uiMaxPlaceDistSq))) + 1;
  const int64_t x0 = gHeightfieldXStart, y0 = gHeightfieldYStart;
  // Signed arithmetic lets x - r go below zero before the limit is applied: 3 - 8 = -5 becomes the
  // map start.
  gCoasterWord689C = static_cast<uint32_t>(std::max(x - r, x0));
  gCoasterWord6898 = static_cast<uint32_t>(std::max(y - r, y0));
  // The high bounds are inclusive, hence the -1.
  gCoasterWord6894 = static_cast<uint32_t>(std::min(x + r, x0 + gHeightfieldWidth - 1));
  gCoasterWord6890 = static_cast<uint32_t>(std::min(y + r, y0 + gHeightfieldHeight - 1));
}

void GetPotentialPylonPositionArea(uint32_t* lowX, uint32_t* lowY, uint32_t* highX, uint32_t* highY) {
  if (lowX) *lowX = gCoasterWord689C;
  if (lowY) *lowY = gCoasterWord6898;
  if (highX) *highX = gCoasterWord6894;
  if (highY) *highY = gCoasterWord6890;
}

// Searches the pylons of every coaster, not just the edited one, so callers must check the owner.
// Pylons without a model and the cursor's pylon are passed over. The index is 0 when nothing is
// found, so test the returned pointer.
sPylonRecord* GetPylonAtCell(uint32_t cellX, uint32_t cellY, uint32_t* cellIndex) {
  sPylonRecord* found = nullptr;
  for (tag_sCoasterInstance* c = gCoasterInstances; c && !found; c = c->psNext)
    for (sPylonRecord* p = c->sTrack.psFirstPylon; p; p = p->psNext)
      if (p->uiCellX == cellX && p->uiCellY == cellY && !(p->uiFlags & (PYLON_NO_MODEL | PYLON_CURSOR))) {
        found = p;
        break;
      }
  if (cellIndex) *cellIndex = found ? found->uiCellIndex : 0;
  return found;
}

sPylonRecord* GetPylonUnderCursor(uint32_t* cellX, uint32_t* cellY, uint32_t* cellIndex) {
  // A cell is 10 world units wide, and world z runs along cell y.
  const uint32_t x = FloatToCell(static_cast<double>(gPointerWorldPosn.x / 10.0f));
  const uint32_t y = FloatToCell(static_cast<double>(gPointerWorldPosn.z / 10.0f));
  if (cellX) *cellX = x;
  if (cellY) *cellY = y;
  return GetPylonAtCell(x, y, cellIndex);
}

// Returns 1 when a brace was added or the track rejoined. A level of 255 means choose the level
// here. Restoring skips the charge, the loft calculation and the loop callbacks.
int PlacePylon(uint32_t cellX, uint32_t cellY, int restoring, sPylonRecord** pylonOut, tag_sTrackBrace** braceOut,
               uint32_t level, uint32_t modelId) {
  if (pylonOut) *pylonOut = nullptr;
  if (braceOut) *braceOut = nullptr;
  tag_sCoasterInstance* c = gCoasterEditInstance;
  if (!c || !c->psType) return 0;
  sCoasterTrackParams& t = c->sTrack;
  const tag_sCoasterType* type = c->psType;
  const sPylonControl* ctl = ModeControl(c);
  const bool replaying = Replaying();
  sPylonRecord* p = GetPylonAtCell(cellX, cellY, nullptr);
  if (p) {
    // Reaching the rejoin brace closes the gap: no brace is made or paid for, and the caller
    // receives the existing one.
    if ((t.uiTrackFlags & TRACK_BROKEN) && Carries(p, c->psRejoinBrace)) {
      tag_sTrackBrace* rejoin = c->psRejoinBrace;
      RejoinTrack(c);
      SetCoasterEditState(CBUTTON_LOFT);
      CoasterPanelEndTrack();
      if (pylonOut) *pylonOut = p;
      if (braceOut) *braceOut = rejoin;
      return 1;
    }
    const tag_sTrackBrace* top = p->uiNumBraces ? p->apsBraces[p->uiNumBraces - 1] : nullptr;
    // Refuses to stack on the brace laid just before: with next number 6, a top brace numbered 5
    // stops here. The pylon is still handed back although the result is 0.
    if (!restoring && top && t.uiNextBraceNumber == top->uiNumber + 1) {
      if (pylonOut) *pylonOut = p;
      return 0;
    }
  } else {
    p = NewPylon(cellX, cellY, 0, 0, ctl, nullptr);
    if (!p) return 0;
  }
  // Must be read before the countdown below: stages 2, 1 and 0 give parts 0, 1 and 2.
  const int32_t loopPart = 2 - static_cast<int32_t>(gCoasterWord1790);
  // Centre of the cell in world units: cell 4 gives 45.
  const float x = 10.0f * static_cast<float>(cellX) + 5, z = 10.0f * static_cast<float>(cellY) + 5;
  tag_sTrackBrace* b = nullptr;
  if (restoring) {
    b = NewTrackBrace(p, p->fX, p->fZ, 0, NEWBRACE_RESTORING, ctl, loopPart, level == 255 ? 0 : level, modelId);
  } else {
    float want = 0;
    GetNewBraceLoftInterval(p, ctl, t.psBuildBrace, c->psLastNormalBrace, gCoasterWord1790 == 2, 1, &want);
    uint32_t index = 0;
    float height = 0;
    DetermineLinkLevel(want, p, &index, &height, 0);
    b = NewTrackBrace(p, x, z, height, 0, ctl, loopPart, level == 255 ? index : level, 0);
  }
  if (!b) return 0;
  SetupBraceAnimFrameData(type, b);
  if (!restoring) {
    c->uiFlags |= COASTER_GENERATE | COASTER_SPEEDS;
    if (!replaying) Withdraw(FloatToCell(static_cast<double>(CalculateBraceCost(c, 1, b, &x, &z))));
  }
  if (gCoasterInputFlags & CINPUT_SPECIAL) {
    const uint32_t stage = gCoasterWord1790;
    // The countdown also runs while restoring or replaying, so later braces get the right part;
    // only the interface calls are left out. The test keeps the unsigned stage from wrapping below
    // 0.
    if (gCoasterWord1790) --gCoasterWord1790;
    if (stage == 1) {
      gCoasterInputFlags &= ~CINPUT_SPECIAL;
      if (!restoring && !replaying) UIHandleEndLoop();
    } else if (stage == 2 && !restoring && !replaying) {
      UIHandleMidLoop();
    }
  }
  // Comes after the special flag may have been cleared, since that flag selects the distance used
  // for the area.
  SetPotentialPylonArea();
  if (pylonOut) *pylonOut = p;
  if (braceOut) *braceOut = b;
  return 1;
}

// Any non-zero flags value is passed on as restoring. A failed placement reports mesh 0.
int PlacePylon(int cellX, int cellZ, int flags, uint32_t* meshOut) {
  tag_sTrackBrace* b = nullptr;
  const int placed = PlacePylon(static_cast<uint32_t>(cellX), static_cast<uint32_t>(cellZ), flags, nullptr, &b, 255, 0);
  if (meshOut) *meshOut = placed && b ? b->uiMeshInstance : 0;
  return placed;
}
