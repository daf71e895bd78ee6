/*
 * Keeps one cursor, mNextObject, into the world's linked list of attractions and uses it to share
 * out repair work. GetNewJob moves the cursor one attraction on at each call, then walks the list
 * as a ring and picks the nearest free job. Claims live in each attraction's mAssignedStaffMember,
 * which the search reads but does not write, so claiming the returned job is up to the caller. A
 * breakdown message takes a separate path: ReceiveMessage passes it to RideBrokenDown, which looks
 * at the mechanics and may queue one piece of advice.
 */
#include "game/economy/mechanic_hq.h"

#include "game/economy/advisor.h"
#include "game/economy/object.h"
#include "game/interface/MessageCentre.h"
#include "game/people/staff.h"
#include "game/save/save_vars.h"
#include "game/world/world.h"

namespace {

constexpr int kRideBrokenDown = 7;
constexpr int kNoMechanics = 68, kAllBusy = 69, kHelpOnTheWay = 70;

// Null for a dead thing or another model, so the list walks below stop at such a link instead of
// casting it.
CObject* ObjectOf(ThingId id) {
  CThing* t = GetThing(id);
  return t && !t->mDead && t->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(t) : nullptr;
}

void Advise(int message, const CObject& object) {
  CAdvisor_QueueRequest(CAdvisorRequest(message, object.GetThingId(), object.mId));
}

}  // namespace

CMechanicHQ* MechanicHQ() {
  CThing* t = gWorld ? gWorld->GetMechanicHQ() : nullptr;
  return t && t->mModel == CThing::MODEL_MECHANICHQ && !t->mDead ? static_cast<CMechanicHQ*>(t) : nullptr;
}

CMechanicHQ::CMechanicHQ() : CThing(MapId{1}, MODEL_MECHANICHQ) {
  // An id of 0 has nothing to receive messages for, so it is not subscribed.
  if (mId) CMessageCentre::Get()->Subscribe(mId, kRideBrokenDown);
}

// A maintenance flag on a FLAG_RELIEF attraction does not count here, but the same attraction is a
// job once it breaks down or awaits an upgrade.
bool CMechanicHQ::IsJob(CObject* o) {
  return o && (o->IsBrokenDown() || (o->IsFlaggedForMaintenance() && !(o->mFlags & CObject::FLAG_RELIEF)) ||
               o->RequiresUpgrade());
}

// With attractions A, B, C and the cursor on A, the search starts at B and visits B, C, A; the
// next call starts at C. An unknown mechanic id makes each distance 0, so the first job in that
// order wins.
ThingId CMechanicHQ::GetNewJob(ThingId mechanic) {
  if (!gWorld) return 0;
  const ThingId first = gWorld->mFirstObject;
  ThingId start = first;
  if (mNextObject) {
    // A cursor on a deleted attraction is not found and the search starts at the head.
    int steps = 0;
    for (CObject* o = ObjectOf(first); o && steps < kThingArraySize; o = ObjectOf(o->mNext), ++steps)
      if (o->GetThingId() == mNextObject) {
        start = o->mNext;
        break;
      }
  }
  mNextObject = start;
  // A start of 0 means an empty list or a cursor that was on the last entry. The cursor is now 0
  // too, so the next call begins at the head.
  if (!start) return 0;
  const CThing* staff = GetThing(mechanic);
  CObject* best = nullptr;
  int64_t bestD = 0xFFFFFFFFll;
  for (int steps = 0; steps < kThingArraySize; ++steps) {
    CObject* a = ObjectOf(mNextObject);
    if (!a) break;
    mNextObject = a->mNext ? a->mNext : first;
    if (IsJob(a) && (a->mAssignedStaffMember == 0 || a->mAssignedStaffMember == mechanic)) {
      const int64_t dx = staff ? a->CellX() - staff->CellX() : 0, dy = staff ? a->CellY() - staff->CellY() : 0;
      const int64_t d = dx * dx + dy * dy;
      // Squared distance is enough for comparing. The strict test leaves a tie with the attraction
      // met first after the cursor.
      if (d < bestD) best = a, bestD = d;
    }
    if (mNextObject == start) break;
  }
  // The loop used the cursor as its walking position; putting it back to the start makes
  // successive calls advance by one attraction, not by a whole lap.
  mNextObject = start;
  return best ? best->GetThingId() : 0;
}

// Neither argument is read: the release covers attractions held by any worker. Unlike IsJob, it
// also takes in flagged FLAG_RELIEF attractions.
void CMechanicHQ::ReassignJobsAfterDrop(ThingId, MapId) {
  if (!gWorld) return;
  int steps = 0;
  for (CObject* o = ObjectOf(gWorld->mFirstObject); o && steps < kThingArraySize; o = ObjectOf(o->mNext), ++steps)
    if ((o->IsBrokenDown() || o->IsFlaggedForMaintenance() || o->RequiresUpgrade()) && o->mAssignedStaffMember)
      o->UnassignStaffMember();
}

void CMechanicHQ::ReceiveMessage(CMsg* msg) {
  if (msg && msg->GetType() == kRideBrokenDown) RideBrokenDown(static_cast<CMsgRide*>(msg)->mThingId);
}

void CMechanicHQ::RideBrokenDown(ThingId id) {
  CObject* a = ObjectOf(id);
  if (!a || !gWorld) return;
  if (!gWorld->mFirstMechanic) {
    Advise(kNoMechanics, *a);
    return;
  }
  int steps = 0;
  // The first mechanic who matches either test ends the walk, so list order matters. One already
  // on this attraction brings advice unless maintenance was requested; an idle one outside general
  // states 3 and 4 ends it silently.
  for (CStaff* s = STAFF_Of(gWorld->mFirstMechanic); s && steps < kThingArraySize; s = STAFF_Of(s->mNext), ++steps) {
    const ThingId job = static_cast<CMechanic*>(s)->mObjectToRepair;
    if (job == id) {
      if (!a->IsFlaggedForMaintenance()) Advise(kHelpOnTheWay, *a);
      return;
    }
    const int32_t general = s->GetGeneralStaffState();
    if (job == 0 && general != 3 && general != 4) return;
  }
  Advise(kAllBusy, *a);
}

int CMechanicHQ::Serialise(void* s, int saving, int kind, int version) {
  if (CThing::Serialise(s, saving, kind, version)) return 1;
  if (kind >= 2) return 0;
  if (MOVEVAR(s, mNextObject, "mNextObject", saving)) return 1;
  // The loading constructor subscribes to nothing, so a loaded headquarters must do it here, once
  // its id has been read.
  if (!saving) CMessageCentre::Get()->Subscribe(mId, kRideBrokenDown);
  return 0;
}

void __sinit_MechanicHQ_cpp() {
  // The module keeps no copy of the unit x-axis here: nothing read it.
}
