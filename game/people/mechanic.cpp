// Mechanics: take the jobs the mechanic headquarters hands out, walk to them, and repair, service
// or upgrade the attraction.
#include <string>

#include "base/log.h"
#include "game/economy/advisor.h"
#include "game/economy/mechanic_hq.h"
#include "game/economy/object.h"
#include "game/interface/MessageCentre.h"
#include "game/people/staff.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/save/save_vars.h"
#include "game/world/world.h"

namespace {

// A mechanic has one job at a time, held as an object id and looked up through Job on every use.
// ChooseWork takes it from the headquarters and reserves it, ModelState walks there, and SetState
// works out the length of the repair on entering Repairing. The repair then counts down a turn at
// a time, waits for any fix animation and ends in RepairFully. After that, or when a job falls
// through, NextChoice looks for general duties and then new work.
constexpr int kRideDeleted = 10;
constexpr int kHelpOnTheWay = 70;
constexpr int32_t kStandScript = 3, kWalkScript = 9, kRepairScript = 18;
constexpr int32_t kMechanicSprites = 6;

int32_t GradeOf(const CStaff& s) { return s.mCurrentPayGrade >= 0 && s.mCurrentPayGrade <= 4 ? s.mCurrentPayGrade : 0; }

}  // namespace

CMechanic::CMechanic(MapId cell) : CStaff(cell, MODEL_MECHANIC) {
  if (mId) Init(0);
}

CMechanic::CMechanic(MapId cell, int grade, int spriteVariant, int nameIndex)
    : CStaff(cell, MODEL_MECHANIC, grade, spriteVariant) {
  if (!mId) return;
  NameFromTable(nameIndex);
  Init(spriteVariant);
}

void CMechanic::Init(int spriteVariant) {
  mNext = 0;
  if (gWorld) gWorld->Register(CWorld::LIST_MECHANIC, this);
  mESPSprite = kMechanicSprites;
  mSpriteID = static_cast<uint32_t>(spriteVariant);
  mSpriteScript.SpawnSpriteScript(kStandScript, mESPSprite, spriteVariant);
  mObjectToRepair = 0;
  mDurationOfRepair = 0;
  // The mechanic is put in a defined idle state before work is sought, with no job set.
  BecomeIdle();
  CMessageCentre::Get()->Subscribe(mId, kRideDeleted);
  if (!DoGeneralStaffThing()) ChooseWork();
}

// Null once the object is dead, missing or of another model, so callers must test it on each turn.
CObject* CMechanic::Job() const {
  CThing* t = GetThing(mObjectToRepair);
  return t && !t->mDead && t->mModel == MODEL_OBJECT ? static_cast<CObject*>(t) : nullptr;
}

void CMechanic::ChooseNextAction() { NextChoice(); }

void CMechanic::NextChoice() {
  if (!DoGeneralStaffThing()) ChooseWork();
}

void CMechanic::ChooseWork() {
  if (!TooTiredToWork()) {
    CMechanicHQ* hq = MechanicHQ();
    // Overwrites the old job id, or clears it when there is no headquarters or no job.
    mObjectToRepair = hq ? hq->GetNewJob(mId) : 0;
    CObject* job = Job();
    if (job && SetDest(job->mEntryPos)) {
      // Reserved only after a route is found, so an attraction that cannot be reached is not held.
      job->AssignStaffMember(mId);
      // The advisor is told only about jobs that are neither flagged maintenance nor an upgrade.
      if (!job->IsFlaggedForMaintenance() && !job->RequiresUpgrade()) {
        CAdvisor_QueueRequest(CAdvisorRequest(kHelpOnTheWay, job->GetThingId(), job->mId));
      }
      SetState(WalkingToBreakdown);
      return;
    }
  }
  SetState(SetRandomDestination() ? Patrolling : Idle);
}

void CMechanic::SetState(int32_t state) {
  if (state == Repairing) {
    mSpriteScript.SetSpriteScript(kRepairScript);
    const uint32_t work = static_cast<uint32_t>(StaffValue("MechanicConstsPerGrade", "WorkDuration", GradeOf(*this)));
    CObject* job = Job();
    if (job && job->RequiresUpgrade()) {
      const RideInfo* info = job->GetDBInfo();
      // The length is looked up for the level being installed, one above the present one. A work
      // value of 50 and 3 units give 150 turns; missing ride info or a negative entry gives 0.
      const int32_t units =
          info ? info->mBalance.Int("Upgrades", "DurationOfUpgrade", job->mUpgradeLevel + 1) : 0;
      mDurationOfRepair = work * static_cast<uint32_t>(units < 0 ? 0 : units);
    } else {
      // Out-of-range and NaN conditions fail the test and count as 0, which keeps the float
      // conversion defined. A missing job counts as 0 too and gets the full duration.
      int32_t c = job && job->mCondition >= 0.0f && job->mCondition < 2147483648.0f ? static_cast<int32_t>(job->mCondition) : 0;
      if (c > 100) c = 100;
      // The worse the condition, the longer the work: at 75 with a work value of 200 it is 25 *
      // 200 / 100 = 50 turns, at 100 it is none. Multiplying first keeps the fraction from being
      // lost.
      mDurationOfRepair = static_cast<uint32_t>(100 - c) * work / 100u;
    }
  } else if (state == WalkingToBreakdown) {
    mSpriteScript.SetSpriteScript(kWalkScript);
  } else {
    CStaff::SetState(state);
    return;
  }
  mState = state;
}

void CMechanic::ModelState() {
  if (SharedState(163, [](CStaff& s) { static_cast<CMechanic&>(s).NextChoice(); })) return;
  switch (mState) {
    case WalkingToBreakdown: {
      CObject* job = Job();
      // Tested before each step, so a job deleted or given to another mechanic ends the walk
      // early.
      if (!job || job->mAssignedStaffMember != mId) {
        mObjectToRepair = 0;
        NextChoice();
        break;
      }
      const int walk = PeepWalks();
      if (walk == 1) break;
      if (walk == 2) {
        mObjectToRepair = 0;
        NextChoice();
      } else if (job->IsBrokenDown() || job->RequiresUpgrade() || job->IsFlaggedForMaintenance()) {
        SetState(Repairing);
      } else {
        NextChoice();
      }
      break;
    }
    case Repairing: {
      GetTiredWorking();
      CObject* job = Job();
      if (!job) {
        mObjectToRepair = 0;
        NextChoice();
        break;
      }
      // One is taken off per turn, and the repair itself waits until the count is 0.
      if (mDurationOfRepair > 0) {
        --mDurationOfRepair;
        break;
      }
      if (job->IsBrokenDown()) job->StartFixing();
      // Stays in Repairing with the count at 0 until the fix animation is over.
      if (job->IsPlayingFixAnim()) break;
      // The counter, the verb and the old condition are all taken before RepairFully, which
      // changes what they are read from. Breakdown comes before upgrade, and upgrade before
      // service, in both choices.
      ++(job->IsBrokenDown()       ? gStaffWorkDone.breakdownsRepaired
         : job->RequiresUpgrade() ? gStaffWorkDone.upgradesInstalled
                                  : gStaffWorkDone.ridesServiced);
      const char* work = job->IsBrokenDown() ? "repaired" : job->RequiresUpgrade() ? "upgraded" : "serviced";
      const float condition = job->mCondition;
      job->RepairFully(mId);
      KellsUtilities::UDebug("mechanic %u %s attraction %u at condition %.2f: now %.2f, upgrade level %d\n",
                             static_cast<unsigned>(mId), work, static_cast<unsigned>(job->GetThingId()), condition,
                             job->mCondition, static_cast<int>(job->mUpgradeLevel));
      mObjectToRepair = 0;
      NextChoice();
      break;
    }
    default: CStaff::ModelState(); break;
  }
}

void CMechanic::ReceiveMessage(CMsg* msg) {
  if (msg && msg->GetType() == kRideDeleted && mObjectToRepair &&
      static_cast<CMsgRide*>(msg)->mThingId == mObjectToRepair) {
    // Cleared first, so the idle mechanic no longer refers to the deleted attraction.
    mObjectToRepair = 0;
    SetState(Idle);
  }
  CStaff::ReceiveMessage(msg);
}

void CMechanic::FinalDestroy() {
  if (gWorld) gWorld->Unregister(CWorld::LIST_MECHANIC, this);
  // Lifts the reservation, which would otherwise keep naming a mechanic who is gone.
  if (CObject* job = Job()) job->UnassignStaffMember();
  CStaff::FinalDestroy();
}

// Returns 1 at the first field that fails. The remaining duration is saved, so a repair under way
// resumes where it stood.
int CMechanic::Serialise(void* s, int saving, int kind, int version) {
  if (CStaff::Serialise(s, saving, kind, version)) return 1;
  if (kind >= 2) return 0;
  return MOVEVAR(s, mDurationOfRepair, "mDurationOfRepair", saving) ||
                 MOVEVAR(s, mObjectToRepair, "mObjectToRepair", saving) || MOVEVAR(s, mNext, "mNext", saving)
             ? 1
             : 0;
}
