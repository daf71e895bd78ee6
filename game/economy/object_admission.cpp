// Admission and the ride cycle: who is led from the front of the queue, how the ride script takes a
// visitor on board and lets riders off, the operating settings and the excitement rating.
#include <algorithm>
#include <cmath>
#include <string>

#include "base/log.h"
#include "game/coasters/coaster_train.h"
#include "game/economy/object.h"
#include "game/people/person.h"
#include "game/rides/bumper_rides.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/world/world.h"

namespace {

// Runs the boarding handshake between queue and ride script, and derives the operating limits and
// the excitement from the ride database. LetPeopleOn calls the front visitor forward and reserves
// the boarding in mPersonBeingLoaded, AdmitPerson moves that id into script variable 0, and
// LetPeopleOff empties variable 1, where the script names a rider to release. Zero in either
// variable means the slot is free. While mCanLoad is 0 the queue is worked off by ShutQueueStep
// instead, one visitor per call.
RideKey kWhichUIType{"Info", "WhichUIType"};
RideKey kMinDuration{"UsageInfo", "MinDuration"};
RideKey kMaxDuration{"UsageInfo", "MaxDuration"};
RideKey kMinCapacity{"UsageInfo", "MinCapacity"};
RideKey kMaxCapacity{"UsageInfo", "MaxCapacity"};
RideKey kExcitementLevel{"UsageInfo", "ExcitementLevel"};
RideKey kWhichTrackType{"Bumper", "WhichTrackType"};
RideKey kInitSpeed{"Upgrades", "InitSpeed"};
RideKey kInitDuration{"Upgrades", "InitDuration"};

float Ratio(float value) { return value < 0.75f ? 0.75f : value > 1.25f ? 1.25f : value; }

}  // namespace

int32_t CObject::Kind() const {
  const RideInfo* info = GetDBInfo();
  return info ? info->Int(kWhichUIType) : -1;
}

// Whole units of 864000000000, rounded down, so 2.5 units count as 2. A build time later than the
// park clock gives 0 instead of wrapping to a huge unsigned age.
uint32_t CObject::GetObjectAge() const {
  if (!gWorld) return 0;
  const int64_t age = (gWorld->mMacroAI.mParkTime.GetFunnyTime() - mBuildTime).m_time / 864000000000LL;
  return age < 0 ? 0u : static_cast<uint32_t>(age);
}

uint32_t CObject::SetOperatingSpeed(uint32_t speed) {
  RSSE_SetRideSpeed(Script(), static_cast<int32_t>(speed));
  mOperatingSpeed = speed;
  return speed;
}

// Without a database record the upper limit is skipped and the duration passes unchanged. With
// limits 30 and 90, a wish for 120 becomes 90, and script variable 3 and the field both get the
// clamped value.
uint8_t CObject::SetOperatingDuration(uint8_t duration) {
  const RideInfo* info = GetDBInfo();
  const uint8_t lo = static_cast<uint8_t>(info ? info->Int(kMinDuration) : 0);
  const uint8_t hi = static_cast<uint8_t>(info ? info->Int(kMaxDuration) : 0);
  if (duration < lo)
    duration = lo;
  else if (duration > hi && info)
    duration = hi;
  RSSE_Setvar(Script(), 3, duration);
  mOperatingDuration = duration;
  return duration;
}

uint8_t CObject::SetOperatingCapacity(uint8_t capacity) {
  const RideInfo* info = GetDBInfo();
  const int32_t lo = info ? info->Int(kMinCapacity) : 0, hi = info ? info->Int(kMaxCapacity) : 0;
  // Limits that are both 0, as with a missing record, leave the capacity as asked.
  if (lo + hi > 0) {
    if (capacity < static_cast<uint8_t>(lo))
      capacity = static_cast<uint8_t>(lo);
    else if (capacity > static_cast<uint8_t>(hi))
      capacity = static_cast<uint8_t>(hi);
  }
  RSSE_Setvar(Script(), 2, capacity);
  mOperatingCapacity = capacity;
  return capacity;
}

// While out of order (broken down, awaiting its upgrade or condemned) a run's log tells what the
// attraction did with its queue and its riders, turn by turn.
void CObject::NoteOutOfOrder(const char* what, uint32_t visitor) const {
  if (mState == FUNCTIONING || mState == IDLE) return;
  KellsUtilities::UDebug("attraction %u, out of order: visitor %u %s on turn %u\n", static_cast<unsigned>(mId),
                         static_cast<unsigned>(visitor), what, gWorld ? gWorld->mGameTick : 0u);
}

void CObject::ShutQueueStep() {
  CPerson* first = PERSON_Of(mFirstInQ);
  if (first && RSSE_Getvar(Script(), 0) != mFirstInQ && first->mState == CPerson::WaitingForScriptToAdmitMe) {
    const ThingId front = mFirstInQ;
    first->ForceRideAdmittance();
    if (first->mState == CPerson::OnRide) NoteOutOfOrder("taken on from its queue", front);
  } else if (first) {
    // Anyone else at the front is dropped, including a visitor already named in variable 0, which
    // RemovePersonFromQueue then clears.
    NoteOutOfOrder("sent away from its queue", mFirstInQ);
    RemovePersonFromQueue(mFirstInQ);
    first->DismissFromQueue();
  }
}

void CObject::LetPeopleOn() {
  if (mCanLoad == 0) {
    ShutQueueStep();
    return;
  }
  RSSE_SCRIPT* script = Script();
  if (RSSE_Getvar(script, 2) <= 0) KellsUtilities::UDebug("Object has zero capacity");
  const RideInfo* info = GetDBInfo();
  const int32_t track = info ? info->Int(kWhichTrackType) : 0;
  // Variable 5 is measured against the capacity in variable 2: 7 against 8 leaves room, 8 against
  // 8 does not. Track types 2 and 3 skip this test.
  const bool room = RSSE_Getvar(script, 5) < RSSE_Getvar(script, 2) || track == 3 || track == 2;
  const bool between = RSSE_Getvar(script, 9) == 0 || (mFlags & FLAG_CONTINUOUS);
  if (RSSE_Getvar(script, 0) == 0 && room && between) {
    if (mPersonBeingLoaded == 0) {
      CPerson* first = PERSON_Of(mFirstInQ);
      if (first && first->ReadyForAdmitting()) {
        first->OnAdmittance();
        mPersonBeingLoaded = mFirstInQ;
      }
    }
    return;
  }
  CPerson* loading = PERSON_Of(mPersonBeingLoaded);
  // Reached only while the gate above is closed. A reservation whose visitor is gone or no longer
  // boarding is dropped, or it would keep the next one from being called.
  if (mPersonBeingLoaded && (!loading || loading->mState != CPerson::BeingLoaded)) {
    KellsUtilities::UDebug("Object %d thinks person %d is being loaded, person thinks otherwise", GetThingId(),
                           mPersonBeingLoaded);
    mPersonBeingLoaded = 0;
  }
}

// The reservation is given up even when variable 0 is still occupied and the answer is false, but
// a broken down, condemned or closed attraction refuses without touching it. A visitor other than
// the reserved one is logged, not refused.
bool CObject::AdmitPerson(ThingId person) {
  if (mState == BROKEN_DOWN || mState == CONDEMNED || mCanLoad == 0) return false;
  if (mPersonBeingLoaded != person) KellsUtilities::UDebug("admitting wrong person - check debug output");
  mPersonBeingLoaded = 0;
  if (RSSE_Getvar(Script(), 0) != 0) return false;
  RSSE_Setvar(Script(), 0, person);
  return true;
}

// Means something only after AdmitPerson has stored the front visitor in variable 0: it turns true
// once that variable or the front of the queue changes. With an empty queue and a free slot both
// are 0 and the answer is false.
bool CObject::FinishedAdmitting() const { return RSSE_Getvar(Script(), 0) != mFirstInQ; }

void CObject::PersonLeftDuringAdmittance(ThingId person) {
  if (mPersonBeingLoaded != person)
    KellsUtilities::UDebug(
        "Person %d: telling object %d about leaving during admittance, but object not expecting me (expecting %d "
        "instead)",
        person, GetThingId(), mPersonBeingLoaded);
  mPersonBeingLoaded = 0;
  if (RSSE_Getvar(Script(), 0) == person) RSSE_Setvar(Script(), 0, 0);
}

void CObject::LetPeopleOff() {
  const int32_t rider = RSSE_Getvar(Script(), 1);
  if (rider == 0) return;
  // Script variables come from downloaded parks: only a live visitor is let off.
  CPerson* person = rider > 0 && rider < kThingArraySize ? PERSON_Of(static_cast<ThingId>(rider)) : nullptr;
  if (!person) {
    KellsUtilities::UDebug("Object %d: trying to dismiss person %d, but they're not on this ride!", GetThingId(), rider);
    RSSE_Setvar(Script(), 1, 0);
    return;
  }
  if (person->mState != CPerson::OnRide)
    KellsUtilities::UDebug("Object %d: trying to dismiss person %d, but they're not on this ride!", GetThingId(), rider);
  // A refused exit keeps the id in variable 1, so the next call tries again.
  if (!person->ExitRide()) return;
  RSSE_Setvar(Script(), 1, 0);
  NoteOutOfOrder("let off", static_cast<uint32_t>(rider));
}

int32_t CObject::GetExcitementLevel(bool baseOnly) const {
  const RideInfo* info = GetDBInfo();
  const int32_t base = info ? info->Int(kExcitementLevel) : 0;
  if (baseOnly || base == 0) return base;
  if (info->Int(kWhichUIType) == 2)
    return GetProspectiveExcitementLevel(mCostOfGoods, mPricePerUse, mChanceOfWinning);
  return GetProspectiveExcitementLevel(static_cast<int32_t>(mOperatingSpeed), mOperatingDuration, mOperatingCapacity);
}

// The arguments depend on the kind: cost of goods, price and winning chance for kind 2, otherwise
// speed, duration and capacity, of which capacity does not enter the result.
int32_t CObject::GetProspectiveExcitementLevel(int32_t a, int32_t b, int32_t c) const {
  const RideInfo* info = GetDBInfo();
  if (!info) return 0;
  if (info->Int(kWhichUIType) == 2) {
    int32_t d = a - b;
    d = d < 0 ? 0 : d > 100 ? 100 : d;
    // Cost 60, price 24 and chance 50 give a difference of 36, its root 6, and 20 + 24 = 44.
    const float v = 20.0f + static_cast<float>(c) * std::sqrt(static_cast<float>(d)) / 10.0f * 0.8f;
    return static_cast<uint8_t>(static_cast<int32_t>(v));
  }
  if (info->Int(kWhichTrackType) == 3) {
    const uint32_t coaster = RSSE_GetCoasterHandle(static_cast<uint32_t>(mRideScriptHandle));
    if (!coaster) return 0;
    float sickness = 0.0f, excitement = 0.0f;
    GetCoasterPeepStats(coaster, &sickness, &excitement);
    return static_cast<int32_t>(50.0f + 0.5f * excitement);
  }
  int32_t e = info->Int(kExcitementLevel);
  if (mTrackRideHandle) {
    // The track's shape counts: crossings most, then plain sections, then the longest straight.
    int32_t plain = 0, straight = 0, crossings = 0, links = 0;
    BMP_CountTrackSections(mTrackRideHandle, &plain, &straight, &crossings, &links);
    // The shape adds at most 40 points and the database level keeps 60 percent: 2 crossings, 10
    // plain sections and a straight of 5 make 31, a level of 70 adds 42, together 73.
    const int32_t shape = std::clamp(3 * crossings + 2 * plain + straight, 0, 40);
    e = std::clamp(shape + e * 60 / 100, 0, 100);
  }
  const float initSpeed = static_cast<float>(info->Int(kInitSpeed, mUpgradeLevel));
  const float initDuration = static_cast<float>(info->Int(kInitDuration, mUpgradeLevel));
  // A zero initial value counts as ratio 1. Speed 200 against 100 is held to 1.25, so with the
  // duration at its initial value a level of 80 becomes 100.
  const float speed = Ratio(initSpeed != 0.0f ? static_cast<float>(a) / initSpeed : 1.0f);
  const float duration = Ratio(initDuration != 0.0f ? static_cast<float>(b) / initDuration : 1.0f);
  const float v = duration * speed * static_cast<float>(e);
  return static_cast<int32_t>(v);
}
