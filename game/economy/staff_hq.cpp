/*
 * Keeps the park's staff in line once a month and guards its secured cells. The month-end message
 * trains staff from the budgets and then takes each staff kind that has members one step along its
 * strike course: a warning first, a strike at the next month end if the grievance lasts, and work
 * again a month later. A second message sends the nearest available guard after a visitor. The
 * daily call only posts last warnings and changes no strike state. The free functions at the end
 * pass calls on to the world's headquarters and do nothing, or return 0, without one.
 */
#include "game/economy/staff_hq.h"

#include "base/log.h"
#include "game/economy/park_analyser.h"
#include "game/interface/MessageCentre.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/rides/rsse.h"
#include "game/save/save_vars.h"
#include "game/world/map.h"
#include "game/world/world.h"
#include "host/content_overlays.h"

namespace {

constexpr int kEndOfMonth = 12, kPersonIdle = 14;
constexpr int32_t kWarning = 0, kLastWarning = 1, kStrike = 2, kWithdrawn = 3, kStrikeOver = 4;
constexpr int kDaysInMonth[12] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};

uint32_t Tick() { return gWorld ? gWorld->mGameTick : 0u; }

void Post(int32_t type, int32_t situation) {
  // The runs read the strikes' course from this line.
  KellsUtilities::UDebug("staff news for kind %d: situation %d on turn %u\n", type, situation, Tick());
  CMsgStaffInfo msg(type, situation);
  CMessageCentre::Get()->PostMessage(&msg);
}

// The staff kind is the index into kLists, so the table's order has to follow the kind numbers. A
// kind outside 0 to 4, or no world, gives 0 for an empty list.
ThingId ListHead(int32_t type) {
  if (!gWorld || type < 0 || type > 4) return 0;
  static const CWorld::ListKind kLists[5] = {CWorld::LIST_HANDYMAN, CWorld::LIST_MECHANIC, CWorld::LIST_ENTERTAINER,
                                             CWorld::LIST_GUARD, CWorld::LIST_RESEARCHER};
  return gWorld->ListHead(kLists[type]);
}

// Calls `visit` for each member of the kind's list.
template <typename Visit>
void EachOfKind(int32_t type, Visit visit) {
  // The step count ends the walk even if damaged links form a ring, since a list cannot hold more
  // members than there are things.
  int steps = 0;
  for (CStaff* s = STAFF_Of(ListHead(type)); s && steps < kThingArraySize; s = STAFF_Of(s->mNext), ++steps) visit(s);
}

// A float's whole part as a grievance counts it (255 for a value of 2^31 or more).
int32_t Counted(float v) {
  // Written as a negated comparison so that NaN, which fails every comparison, also counts as 0.
  // The two range checks keep the cast below defined; 14.9 counts as 14.
  if (!(v >= -2147483648.0f)) return 0;
  if (v >= 2147483648.0f) return 255;
  return static_cast<int32_t>(v);
}

bool HasMembers(int32_t type) { return STAFF_Of(ListHead(type)) != nullptr; }

}  // namespace

// The model and dead checks come before the cast, so callers get either a live headquarters or
// null.
CStaffHQ* StaffHQ() {
  CThing* t = gWorld ? gWorld->GetStaffHQ() : nullptr;
  return t && t->mModel == CThing::MODEL_STAFFHQ && !t->mDead ? static_cast<CStaffHQ*>(t) : nullptr;
}

// Months count from 0 here. January gives 31 - 6 = 25, and February gives 22, or 23 in a leap
// year; 2000 is a leap year and 1900 is not.
int32_t StrikeWarningDay(int32_t month, int32_t year) {
  if (month < 0 || month > 11) return 0;
  const bool leap = year % 4 == 0 && (year % 100 != 0 || year % 400 == 0);
  return month == 1 && leap ? 23 : kDaysInMonth[month] - 6;
}

// ---- Training ----

void CTrainingCentre::SetBudget(int32_t type, int32_t amount) {
  if (type < 0 || type > 4) return;
  mBudget[type] = amount < 0 ? 0 : amount;
  // Once set, the flag stays set: a later budget of 0 does not clear it.
  if (amount > 0) mHaveEverTrained = 1;
}

// Needs two passes, because a member's share depends on how many of the kind there are. The
// division drops the remainder: a budget of 100 for three members trains each with 33. Each kind
// met in the second pass was counted in the first, so the divisor is at least 1.
void CTrainingCentre::UpdateMonthly() {
  if (!gWorld) return;
  int32_t count[5] = {};
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed)
    if (const CStaff* s = e->thing ? STAFF_Of(e->thing->mId) : nullptr) ++count[s->GetStaffType()];
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed)
    if (CStaff* s = e->thing ? STAFF_Of(e->thing->mId) : nullptr) {
      const int32_t type = s->GetStaffType();
      s->TrainMe(mBudget[type] / count[type]);
    }
}

// ---- The headquarters ----

CStaffHQ::CStaffHQ() : CThing(MapId{1}, MODEL_STAFFHQ) {
  // A thing that got no id cannot receive messages, so it does not subscribe. The loading
  // constructor does not subscribe either; Serialise does it once the id is known.
  if (!mId) return;
  CMessageCentre::Get()->Subscribe(mId, kEndOfMonth);
  CMessageCentre::Get()->Subscribe(mId, kPersonIdle);
}

void CStaffHQ::ReceiveMessage(CMsg* msg) {
  if (!msg) return;
  if (msg->GetType() == kEndOfMonth) UpdateMonthly();
  if (msg->GetType() == kPersonIdle) DispatchGuard(static_cast<CMsgPersonIdle*>(msg)->mThingId);
}

// Leaves the strike level as it is, so a grievance that still stands at the next month end starts
// a new strike without a fresh warning.
void CStaffHQ::StopStrikeInProgress(int32_t type) {
  if (type < 0 || type > 4) return;
  const bool was = mStrikeLevel[type].mStriking != 0;
  mStrikeLevel[type].mStriking = 0;
  if (was && gModStrikeMessages) Post(type, kStrikeOver);
}

// The force flag gives every kind a grievance. Handymen also have one when more than a fifth of
// the walkable cells are littered, whatever their number.
bool CStaffHQ::StaffTypeHasAGrievance(int32_t type) const {
  if (mForceStrike) return true;
  if (type == STAFF_HANDYMAN) {
    if (CParkAnalyser* a = ParkAnalyser()) {
      const float littered = static_cast<float>(a->GetNumLitteredCells(1));
      const float walkable = static_cast<float>(a->GetNumWalkableCells(1));
      if (littered / walkable > 0.2f) return true;
    }
  }
  int32_t n = 0, energy = 0, happiness = 0;
  EachOfKind(type, [&](CStaff* s) {
    ++n;
    energy += Counted(s->mEnergy);
    happiness += Counted(s->mHappiness);
  });
  // Averages count only from four members up, and the division drops the fraction: four members
  // with a total energy of 59 average 14 and have a grievance, while a total of 60 gives 15 and
  // none.
  if (n > 3 && energy / n < 15) return true;
  return n > 3 && happiness / n < 15;
}

// With a lasting grievance, month ends run like this: level 1 and a warning, level 2 and a strike,
// strike over, level 3 and a strike, strike over, level 4 and a strike. Without a grievance the
// level falls back to 0, so the next one starts with a warning again. The age check holds for
// forced strikes too.
void CStaffHQ::ConsiderStriking(int32_t type) {
  if (!gWorld || gWorld->mMacroAI.mParkTime.GetFunnyTimeSinceSessionStart() < kStrikeAge) return;
  StrikeType& s = mStrikeLevel[type];
  if (!StaffTypeHasAGrievance(type)) {
    // Level 1 means warned but not yet out, the one state in which there is a warning to withdraw.
    if (s.mLevel == 1) Post(type, kWithdrawn);
    const bool was = s.mStriking != 0;
    s.mLevel = 0;
    s.mStriking = 0;
    if (was && gModStrikeMessages) Post(type, kStrikeOver);
    return;
  }
  if (s.mLevel == 0) {
    s.mLevel = 1;
    Post(type, kWarning);
    return;
  }
  if (s.mLevel < 4) ++s.mLevel;
  s.mStriking = 1;
  Post(type, kStrike);
}

void CStaffHQ::UpdateMonthly() {
  // Training comes before the checks below, so it also happens in a month when the park is closed.
  mTrainingCentre.UpdateMonthly();
  if (!mForceStrike) {
    if (!gWorld || gWorld->IsParkClosed()) return;
    CParkAnalyser* a = ParkAnalyser();
    if (!gModStrikeGate && a && a->GetVisitorsInPark(5)) return;
  }
  for (int32_t type = 0; type < 5; ++type) {
    // The turn stamp lets each kind act once per turn. Without it, a second month-end message in
    // the same turn would end a strike that the first had just started.
    if (!HasMembers(type) || mStrikeLevel[type].mLastMonthEndTurn == Tick()) continue;
    mStrikeLevel[type].mLastMonthEndTurn = Tick();
    int32_t out = 0;
    EachOfKind(type, [&](CStaff* s) { out += s->mState == CStaff::WalkingToStrike || s->mState == CStaff::Striking; });
    // A strike lasts until the next month end and stops without a look at the grievance. The level
    // stays, so the month end after that can go straight to another strike.
    if (mStrikeLevel[type].mStriking) {
      mStrikeLevel[type].mStriking = 0;
      if (gModStrikeMessages) Post(type, kStrikeOver);
    } else {
      ConsiderStriking(type);
    }
    // The runs read the strikes' course from this line: how many were out over the month, and what
    // the kind does from now on.
    KellsUtilities::UDebug("staff of kind %d at the month's end on turn %u: %d out on strike, strike level %d, %s\n",
                           type, Tick(), out, mStrikeLevel[type].mLevel,
                           mStrikeLevel[type].mStriking ? "striking" : "working");
  }
}

void CStaffHQ::ModEndOfDay() {
  if (!gWorld) return;
  int32_t year = 0, month = 1, day = 1;
  gWorld->mMacroAI.mParkTime.GetFunnyTime(&year, &month, &day);
  // GetFunnyTime counts months from 1, while StrikeWarningDay counts them from 0.
  if (day != StrikeWarningDay(month - 1, year)) return;
  if (!mForceStrike && gWorld->IsParkClosed()) return;
  for (int32_t type = 0; type < 5; ++type) {
    const StrikeType& s = mStrikeLevel[type];
    if (!HasMembers(type)) continue;
    // Picks the kinds that would go on strike at the coming month end: warned, or between two
    // strikes, and still with a grievance. Kinds at level 0 would only get their first warning
    // then.
    if ((s.mLevel == 1 || (s.mLevel >= 2 && s.mLevel <= 4 && !s.mStriking)) && StaffTypeHasAGrievance(type))
      Post(type, kLastWarning);
  }
}

// Compares squared distances, which order the guards as true distances would. A bestD of -1 means
// none found yet, equal distances keep the guard earlier in the list, and 0 comes back when no
// guard is available.
ThingId CStaffHQ::FindNearestAvailableGuard(MapId cell) const {
  ThingId best = 0;
  int64_t bestD = -1;
  const int cx = CMap::XOf(cell), cy = CMap::YOf(cell);
  EachOfKind(STAFF_GUARD, [&](CStaff* s) {
    if (!static_cast<CGuard*>(s)->IsAvailable()) return;
    const int64_t dx = s->CellX() - cx, dy = s->CellY() - cy;
    const int64_t d = dx * dx + dy * dy;
    if (bestD < 0 || d < bestD) bestD = d, best = s->GetThingId();
  });
  return best;
}

void CStaffHQ::DispatchGuard(ThingId visitor) {
  const CPerson* person = PERSON_Of(visitor);
  const CRegionEffectCell* effect = person && gWorldMap ? gWorldMap->GetRegionalEffectCell(person->GetMapId()) : nullptr;
  const int security = effect ? effect->mpEffect[CRegionEffectCell::SECURITY] : 0;
  // Security is above 0 only if the person was found, so the check also protects the use of person
  // here. An unsecured cell gets no guard.
  CStaff* guard = security > 0 ? STAFF_Of(FindNearestAvailableGuard(person->GetMapId())) : nullptr;
  if (person) {
    const MapId cell = person->GetMapId();
    KellsUtilities::UDebug("staff headquarters: visitor %u misbehaved at (%d,%d), security %d: guard %u sent\n",
                           static_cast<unsigned>(visitor), CMap::XOf(cell), CMap::YOf(cell), security,
                           guard ? static_cast<unsigned>(guard->GetThingId()) : 0u);
  }
  // The cast holds because the id came from the guards' list.
  if (guard) static_cast<CGuard*>(guard)->ProsecutePerp(visitor);
}

void CStaffHQ::ForceStrike(int32_t type) {
  if (type < 0 || type > 4) return;
  // One flag serves all kinds. A call clears it only when it is set and the given kind has passed
  // level 1; otherwise the call sets it, so repeating the call before that kind's first strike
  // leaves it on.
  mForceStrike = mForceStrike && mStrikeLevel[type].mLevel > 1 ? 0 : 1;
}

void CStaffHQ::DropStaff(MapId cell) {
  if (CStaff* staff = STAFF_Of(mStaffMemberPickedUp)) staff->DropMe(cell);
  // Cleared even when the id no longer names a staff member, so that nothing stays carried.
  mStaffMemberPickedUp = 0;
}

// Returns 1 on failure. Values are read back in the order they were written, so saving and loading
// must keep the same sequence. From kind 2 up only the base part is handled.
int CStaffHQ::Serialise(void* s, int saving, int kind, int version) {
  if (CThing::Serialise(s, saving, kind, version)) return 1;
  if (kind >= 2) return 0;
  if (MOVEVAR(s, mForceStrike, "mForceStrike", saving) ||
      MOVEVAR(s, mStaffMemberPickedUp, "mStaffMemberPickedUp", saving))
    return 1;
  for (StrikeType& level : mStrikeLevel)
    if (MOVEVAR(s, level, "mStrikeLevel[i]", saving)) return 1;
  for (int32_t& budget : mTrainingCentre.mBudget)
    if (MOVEVAR(s, budget, "mBudget[i]", saving)) return 1;
  if (MOVEVAR(s, mTrainingCentre.mHaveEverTrained, "mHaveEverTrained", saving)) return 1;
  if (!saving) {
    CMessageCentre::Get()->Subscribe(mId, kEndOfMonth);
    CMessageCentre::Get()->Subscribe(mId, kPersonIdle);
  }
  return 0;
}

// Must wait until all things are loaded, because the carried member may be read after the
// headquarters.
void CStaffHQ::CheckLinksAfterLoad() {
  if (!STAFF_Of(mStaffMemberPickedUp)) mStaffMemberPickedUp = 0;
}

void CStaffHQ_DropStaff(uint16_t cell) {
  if (CStaffHQ* hq = StaffHQ()) hq->DropStaff(cell);
}

ThingId CStaffHQ_CarriedStaff() {
  const CStaffHQ* hq = StaffHQ();
  return hq ? hq->mStaffMemberPickedUp : 0;
}

void CStaffHQ_ForceStrike(int kind) {
  if (CStaffHQ* hq = StaffHQ()) hq->ForceStrike(kind);
}

void CStaffHQ_ModEndOfDay() {
  if (CStaffHQ* hq = StaffHQ()) hq->ModEndOfDay();
}

void __sinit_StaffHQ_cpp() {
  // The module keeps no copy of the unit x-axis here: nothing read it.
}
