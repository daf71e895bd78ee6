// Handymen: sweep litter off path cells, clean toilets and, on converted worlds, empty litter bins.
#include <algorithm>
#include <vector>

#include "base/log.h"
#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/interface/MessageCentre.h"
#include "game/people/staff.h"
#include "game/rides/rsse.h"
#include "game/save/save_vars.h"
#include "game/world/bkw_extras.h"
#include "game/world/map.h"
#include "game/world/world.h"
#include "host/content_overlays.h"

namespace {

// ChooseWork looks for jobs in a fixed order: dirty bins on converted worlds, then litter, then
// toilets, and last a random walk or idling. The target is a litter cell or an object id, and
// toilets and bins share mToiletToClean. Each job is reserved by writing the handyman's id on the
// cell or object. ModelState checks that reservation again before cleaning starts, then times the
// work by tick. Objects are looked up by id each time, since one may be deleted between turns.
constexpr int kRideDeleted = 10;
constexpr int32_t kStandScript = 3, kWalkScript = 9, kSweepScript = 17;
constexpr int32_t kHandymanSprites = 5;

uint32_t Tick() { return gWorld ? gWorld->mGameTick : 0u; }
int32_t Draw() { return gWorld ? gWorld->GetRand() : 0; }
int32_t GradeOf(const CStaff& s) { return s.mCurrentPayGrade >= 0 && s.mCurrentPayGrade <= 4 ? s.mCurrentPayGrade : 0; }
int32_t Value(const CStaff& s, const char* field) { return StaffValue("HandymanConstsPerGrade", field, GradeOf(s)); }

// Gives null for a missing or dead thing and for one that is not an object. The list walks below
// also end on that null.
CObject* ObjectOf(ThingId id) {
  CThing* t = GetThing(id);
  return t && !t->mDead && t->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(t) : nullptr;
}

CMapCell* CellOf(MapId id) { return gWorldMap && id ? gWorldMap->GetMapCell(id) : nullptr; }

bool ConvertedWorld() { return gModBkwWorlds && kvl::gBkwThemeIsMod; }

// The count of 16 script variables has to match as well as the flag, because the bin code reads
// and writes variables by fixed index, up to 11.
bool IsBin(const CObject* o) {
  const RSSE_SCRIPT* script = o ? o->Script() : nullptr;
  return o && (o->mFlags & CObject::FLAG_LITTER) && script && script->variableCount == 16;
}

// Squared distance in cells, compared with a squared range. At range 5 an object 3 by 4 cells away
// gives 25, which is not below 25 and so is out of range.
int64_t Distance2(const CThing& a, const CThing& b) {
  const int64_t dx = a.CellX() - b.CellX(), dy = a.CellY() - b.CellY();
  return dx * dx + dy * dy;
}

}  // namespace

// Maps a draw to a position within the cell in steps of 13, kept between 13 and 117: 0 and 1 give
// 13, 5 gives 65, 9 and above give 117.
uint8_t CHandyman::SweepSpot(int32_t draw) {
  if (draw <= 0) return 13;
  return draw <= 9 ? static_cast<uint8_t>(13 * draw) : 117;
}

CHandyman::CHandyman(MapId cell) : CStaff(cell, MODEL_HANDYMAN) {
  if (mId) Init(0);
}

CHandyman::CHandyman(MapId cell, int grade, int spriteVariant, int nameIndex)
    : CStaff(cell, MODEL_HANDYMAN, grade, spriteVariant) {
  if (!mId) return;
  NameFromTable(nameIndex);
  Init(spriteVariant);
}

// Both targets must be cleared before ChooseWork, since ReleaseBin reads mToiletToClean.
void CHandyman::Init(int spriteVariant) {
  mNext = 0;
  if (gWorld) gWorld->Register(CWorld::LIST_HANDYMAN, this);
  mSpriteID = static_cast<uint32_t>(spriteVariant);
  mESPSprite = kHandymanSprites;
  mSpriteScript.SpawnSpriteScript(kStandScript, mESPSprite, spriteVariant);
  mTimeStartedCleaning = 0;
  mTargetLitterCell = 0;
  mToiletToClean = 0;
  CMessageCentre::Get()->Subscribe(mId, kRideDeleted);
  if (!DoGeneralStaffThing()) ChooseWork();
}

void CHandyman::UpdateTurn() {
  CStaff::UpdateTurn();
  if (mState == Idle) {
    const uint32_t idle = static_cast<uint32_t>(StaffValue("PerGradeStaffConsts", "IdleDuration", GradeOf(*this)));
    // An idle duration of 0 would divide by zero, so it gets its own case. With 50 the check falls
    // on ticks 0, 50, 100 and so on.
    const bool due = idle ? Tick() % idle == 0 : Tick() == 0;
    CParkAnalyser* analyser = ParkAnalyser();
    // The litter search runs only when due. DoGeneralStaffThing stands last because it may itself
    // give the handyman something to do.
    if (due && analyser && analyser->GetNearbyLitteredCell(mId, GetMapId(), Value(*this, "DetectionRange")) &&
        !DoGeneralStaffThing())
      ChooseWork();
  }
  thoughts.ProcessThoughtBubbles();
}

void CHandyman::ChooseNextAction() {
  if (!DoGeneralStaffThing()) ChooseWork();
}

void CHandyman::ChooseWork() {
  if (!TooTiredToWork()) {
    if (ConvertedWorld()) {
      // A bin still held from before is let go first, so that taking a new one does not leave two
      // reserved.
      ReleaseBin();
      if (const ThingId bin = FindNearestDirtyBin()) {
        // The search has already planned the route and reserved the bin, so only the target and
        // state remain to be set.
        mToiletToClean = bin;
        mTargetLitterCell = 0;
        SetState(WalkingToBin);
        return;
      }
    }
    CParkAnalyser* analyser = ParkAnalyser();
    const MapId c = analyser ? analyser->GetNearbyLitteredCell(mId, GetMapId(), Value(*this, "DetectionRange")) : 0;
    mTargetLitterCell = c;
    if (c) {
      // The same cell is always swept from the same spot.
      if (gWorld) gWorld->SeedRand(c);
      // These must be the first two draws after the seeding, x before y; a draw in between would
      // move the spot. The mask keeps them in 0 to 127.
      const int32_t r1 = Draw() & 127, r2 = Draw() & 127;
      if (SetDest(MapPos{static_cast<uint8_t>(CMap::XOf(c)), SweepSpot(r1)},
                  MapPos{static_cast<uint8_t>(CMap::YOf(c)), SweepSpot(r2)})) {
        // Marked only once a route exists, so a cell out of reach is not reserved. If no route is
        // found the handyman wanders and does not look for toilets.
        if (CMapCell* cell = CellOf(c)) cell->MarkForLitterCollection(mId);
        SetState(WalkingToLitter);
        return;
      }
    } else {
      mToiletToClean = FindNearestDirtyToilet();
      if (mToiletToClean) {
        SetState(WalkingToCleanToilet);
        return;
      }
    }
  }
  SetState(SetRandomDestination() ? Patrolling : Idle);
}

// Keeps the nearest toilet that can be reached, using SetDest as the test. That call also changes
// the walk's goal, so a nearer toilet that fails after a good one was found makes it necessary to
// plan the good one again.
ThingId CHandyman::FindNearestDirtyToilet() {
  if (!gWorld) return 0;
  const int64_t range = Value(*this, "DetectionRange");
  CObject* best = nullptr;
  int64_t bestD = 0xFFFFFFFFll;
  bool lastWasBest = true;
  int steps = 0;
  // The step limit ends the walk even if the list should loop.
  for (CObject* o = ObjectOf(gWorld->mFirstObject); o && steps < kThingArraySize; o = ObjectOf(o->mNext), ++steps) {
    if (!(o->mFlags & CObject::FLAG_RELIEF)) continue;
    if (o->mAssignedStaffMember && o->mAssignedStaffMember != mId) continue;
    const int64_t d = Distance2(*this, *o);
    // A toilet flagged for maintenance counts at any distance; one that is merely dirty must be
    // within the detection range.
    if (d >= bestD || !(o->IsFlaggedForMaintenance() || (o->IsDirty() && d < range * range))) continue;
    lastWasBest = SetDest(o->mEntryPos) != 0;
    if (lastWasBest) best = o, bestD = d;
  }
  if (!best) return 0;
  if (!lastWasBest) SetDest(best->mEntryPos);
  best->AssignStaffMember(mId);
  return best->GetThingId();
}

// Collects the candidates first, then tries them from nearest to farthest. The first SetDest that
// succeeds is the last one made, so the route needs no second planning.
ThingId CHandyman::FindNearestDirtyBin() {
  if (!gWorld) return 0;
  const int64_t range = Value(*this, "DetectionRange");
  // The range is squared below, which would turn a negative one into a valid distance.
  if (range <= 0) return 0;
  struct Candidate {
    CObject* bin;
    int64_t d;
  };
  std::vector<Candidate> found;
  int steps = 0;
  // At most 64 candidates are kept, the first in list order and not the nearest.
  for (CObject* o = ObjectOf(gWorld->mFirstObject); o && steps < kThingArraySize && found.size() < 64;
       o = ObjectOf(o->mNext), ++steps) {
    if (!IsBin(o)) continue;
    const RSSE_SCRIPT* s = o->Script();
    const int32_t dirty = RSSE_Getvar(s, 11);
    // Variable 4 is the number of pieces and variable 11 the threshold: at a threshold of 5, a bin
    // with 4 is skipped and one with 5 qualifies. Non-zero variable 1 also rules a bin out; it is
    // what ModelState sets when emptying.
    if (dirty <= 0 || RSSE_Getvar(s, 4) < dirty || RSSE_Getvar(s, 1) != 0) continue;
    if (o->mAssignedStaffMember && o->mAssignedStaffMember != mId) continue;
    const int64_t d = Distance2(*this, *o);
    if (d < range * range) found.push_back({o, d});
  }
  // Stable, so bins at equal distance keep their list order.
  std::stable_sort(found.begin(), found.end(), [](const Candidate& a, const Candidate& b) { return a.d < b.d; });
  for (const Candidate& c : found)
    if (SetDest(c.bin->mEntryPos)) {
      c.bin->AssignStaffMember(mId);
      return c.bin->GetThingId();
    }
  return 0;
}

// Also returns a bin, as both kinds use the same id field.
CObject* CHandyman::ToiletObject() const { return ObjectOf(mToiletToClean); }

// Does nothing when the target is a toilet, and unassigns a bin only if it is still this
// handyman's.
void CHandyman::ReleaseBin() {
  CObject* bin = ToiletObject();
  if (!bin || !IsBin(bin)) return;
  if (bin->mAssignedStaffMember == mId) bin->UnassignStaffMember();
  mToiletToClean = 0;
}

void CHandyman::DropLitterTarget() {
  mTargetLitterCell = 0;
  ChooseNextAction();
}

void CHandyman::SetState(int32_t state) {
  switch (state) {
    case WalkingToLitter:
    case WalkingToCleanToilet:
    case WalkingToBin:
      mPurposeSpeed = 25;
      mSpriteScript.SetSpriteScript(kWalkScript);
      break;
    case CleaningLitter:
    case CleaningToilet:
    case EmptyingBin:
      // The end of the work is measured from this tick, so the cleaning states have to be entered
      // through SetState.
      mTimeStartedCleaning = Tick();
      mSpriteScript.SetSpriteScript(kSweepScript);
      break;
    default: CStaff::SetState(state); return;
  }
  mState = state;
}

void CHandyman::ModelState() {
  const uint32_t work = static_cast<uint32_t>(Value(*this, "WorkDuration"));
  if (SharedState(161, [](CStaff& s) { static_cast<CHandyman&>(s).ChooseNextAction(); })) return;
  switch (mState) {
    case WalkingToLitter: {
      CMapCell* cell = CellOf(mTargetLitterCell);
      // Checked before the step: if the cell is now marked for someone else, the walk is dropped
      // at once.
      if (!cell || cell->mLitterCollector != mId) {
        DropLitterTarget();
        break;
      }
      const int walk = PeepWalks();
      if (walk == 1) break;
      if (walk == 0 && cell->mLitter) {
        // Moves the handyman to the exact planned spot, so that sweeping happens where SweepSpot
        // chose.
        Teleport(MapPos::FromWord(mAccurateDestX), MapPos::FromWord(mAccurateDestY));
        SetState(CleaningLitter);
      } else {
        DropLitterTarget();
      }
      break;
    }
    case CleaningLitter:
      GetTiredWorking();
      if (Tick() - mTimeStartedCleaning > work) {
        const CMapCell* own = CellOf(GetMapId());
        // Tested again when the time is up, so litter already gone from the cell is not counted as
        // swept.
        if (own && own->mLitter)
          if (CMapCell* target = CellOf(mTargetLitterCell)) {
            target->RemoveLitter();
            ++gStaffWorkDone.litterSwept;
          }
        mTargetLitterCell = 0;
        ChooseNextAction();
      }
      break;
    case WalkingToCleanToilet: {
      const int walk = PeepWalks();
      if (walk == 1) break;
      CObject* toilet = ToiletObject();
      // Cleaning starts only if the walk succeeded, the toilet still exists, the handyman stands
      // on its entry cell and the reservation is still his.
      if (walk == 2 || !toilet || GetMapId() != toilet->mEntryPos || toilet->mAssignedStaffMember != mId)
        SetState(Idle);
      else
        SetState(CleaningToilet);
      break;
    }
    case CleaningToilet:
      GetTiredWorking();
      if (Tick() - mTimeStartedCleaning > work) {
        // A toilet deleted during the work is skipped, but the handyman still goes back to idle.
        if (CObject* toilet = ToiletObject()) {
          toilet->CleanFully();
          toilet->Reopen();
          ++gStaffWorkDone.toiletsCleaned;
        }
        mSpriteScript.SetSpriteScript(kStandScript);
        SetState(Idle);
      }
      break;
    // Both bin states share the clean-up at the end: every way out that sets release unassigns the
    // bin, clears the target and goes idle.
    case WalkingToBin:
    case EmptyingBin: {
      CObject* bin = ToiletObject();
      // If the world does not count as converted, the job is given up without walking or working.
      bool release = !ConvertedWorld();
      if (!release && mState == WalkingToBin) {
        const int walk = PeepWalks();
        if (walk == 1) break;
        if (walk == 0 && IsBin(bin) && bin->mAssignedStaffMember == mId && bin->mEntryPos == GetMapId())
          SetState(EmptyingBin);
        else
          release = true;
      } else if (!release) {
        GetTiredWorking();
        if (Tick() - mTimeStartedCleaning <= work) break;
        if (bin) {
          // Logged before variable 1 is set, so the number of pieces is the one found in the bin.
          KellsUtilities::UDebug("bin %u emptied by handyman %u on turn %u with %d pieces in it\n",
                                 static_cast<unsigned>(bin->mId), static_cast<unsigned>(mId), Tick(),
                                 static_cast<int>(RSSE_Getvar(bin->Script(), 4)));
          RSSE_Setvar(bin->Script(), 1, 1);
          ++gStaffWorkDone.binsEmptied;
        }
        mSpriteScript.SetSpriteScript(kStandScript);
        release = true;
      }
      if (!release) break;
      if (bin && bin->mAssignedStaffMember == mId) bin->UnassignStaffMember();
      mToiletToClean = 0;
      SetState(Idle);
      break;
    }
    default: CStaff::ModelState(); break;
  }
}

void CHandyman::ReceiveMessage(CMsg* msg) {
  if (msg && msg->GetType() == kRideDeleted && mToiletToClean &&
      static_cast<CMsgRide*>(msg)->mThingId == mToiletToClean) {
    mToiletToClean = 0;
    if (mState == CleaningToilet || mState == EmptyingBin) mSpriteScript.SetSpriteScript(kStandScript);
    SetState(Idle);
  }
  CStaff::ReceiveMessage(msg);
}

void CHandyman::FinalDestroy() {
  if (gWorld) gWorld->Unregister(CWorld::LIST_HANDYMAN, this);
  if (CObject* toilet = ToiletObject()) toilet->UnassignStaffMember();
  CStaff::FinalDestroy();
}

// Returns 1 at the first failing field. Since mToiletToClean covers bins as well, a bin job is
// saved with no field of its own.
int CHandyman::Serialise(void* s, int saving, int kind, int version) {
  if (CStaff::Serialise(s, saving, kind, version)) return 1;
  if (kind >= 2) return 0;
  return MOVEVAR(s, mTargetLitterCell, "mTargetLitterCell", saving) ||
                 MOVEVAR(s, mTimeStartedCleaning, "mTimeStartedCleaning", saving) ||
                 MOVEVAR(s, mToiletToClean, "mToiletToClean", saving) || MOVEVAR(s, mNext, "mNext", saving)
             ? 1
             : 0;
}
