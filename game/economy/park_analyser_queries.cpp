// The analyser's questions about visitors, staff and attractions, answered by walking the live
// things or the attraction list; only the few cached forms keep their answer for some turns.
#include <cstdlib>

#include "game/coasters/coaster_train.h"
#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/economy/park_walks.h"
#include "game/economy/research_lab.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/people/staff_pool.h"
#include "game/rides/bumper_rides.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/shell/shell_balance.h"
#include "game/world/cell_tools.h"
#include "game/world/world.h"

namespace {

// Every live thing in creation order.
template <typename Visit>
void EachThing(Visit visit) {
  if (!gWorld) return;
  // The list is followed by id, and an id that no longer resolves ends the walk, so later things
  // would go unvisited.
  for (ThingId id = gWorld->GetUsedThingHead(); id;) {
    CThing* thing = GetThing(id);
    if (!thing) break;
    if (!thing->mDead) visit(thing);
    // The next id is read from the thing after the visit, so a visit must leave the thing alive
    // and in the list.
    id = gWorld->GetNextUsedThing(thing);
  }
}

using park_walks::EachObject;

// Visitors inside the park.
template <typename Visit>
void EachVisitorInside(Visit visit) {
  // Two tests come before the visit: the model first, then a person lookup that may still give
  // null. Callers can therefore use the pointer they receive without checking it.
  EachThing([&](CThing* t) {
    if (t->mModel != CThing::MODEL_PERSON) return;
    if (const CPerson* p = PERSON_Of(t->mId)) {
      if (p->IsInsidePark()) visit(p);
    }
  });
}

int CountVisitorsInside() {
  int n = 0;
  EachThing([&](CThing* t) {
    if (t->mModel != CThing::MODEL_PERSON) return;
    const CPerson* p = PERSON_Of(t->mId);
    // The comparison is added as 0 or 1, and a failed lookup short-circuits to 0. The same
    // counting idiom is used throughout the queries below.
    n += p && p->IsInsidePark();
  });
  return n;
}

RideKey kShopType{"UsageInfo", "ShopType"};
RideKey kWhichTrackType{"Bumper", "WhichTrackType"};
// A missing object or missing database info reads as 0, which a caller cannot tell from a stored
// 0. Tests against a non-zero type are thus also a check that the info exists.
int32_t Key(const CObject* o, RideKey& key) {
  const RideInfo* v = o ? o->GetDBInfo() : nullptr;
  return v ? v->Int(key) : 0;
}
// The interface types used in these queries are 0 for rides, 1 for shops, 2 for sideshows and 3
// for features.
bool IsRide(const CObject* o) { return AnalyserUIType(o) == 0; }
// Toilets and staff rooms are recognised by an object flag, not by interface type, so they can
// overlap with the type counts.
bool IsToilet(const CObject* o) { return (o->mFlags & CObject::FLAG_RELIEF) != 0; }
bool IsStaffRoom(const CObject* o) { return (o->mFlags & CObject::FLAG_CHILLS) != 0; }

// Picks by a value; on equal values the earlier-built thing wins. The lists run newest first, so
// a thing met later replaces the pick when it is at least as good.
template <typename V>
struct Pick {
  bool highest;
  // Stays false until the first offer, which is accepted whatever its value. Without it a search
  // for the lowest value would be stuck at the initial 0.
  bool any = false;
  V best{};
  ThingId id = 0;
  void Offer(V value, ThingId thing) {
    // The comparison includes equality to give the tie rule. With highest set, offers of 5 from
    // thing 9, 7 from thing 4 and 7 from thing 2 end with thing 2.
    if (!any || (highest ? value >= best : value <= best)) {
      any = true;
      best = value;
      id = thing;
    }
  }
  // With no offers the answer is 0 and the id is 0. Since 0 can also be a real best value, a
  // caller that must tell them apart has to look at the id. A null out pointer is allowed.
  V Answer(ThingId* out) const {
    if (out) *out = id;
    return any ? best : V{};
  }
};

// The sum of the newest 30 entries of a daily ring, saturated to 32 bits.
uint32_t Sum30(const CHistory<unsigned int, 30>& ring) {
  // Summed as a double because thirty 32-bit entries can add up to more than 32 bits hold.
  double sum = 0;
  ring.GetSumOfLast(sum, 30);
  if (sum < 0) return 0;
  // The clamp comes before the cast because converting a double outside the range of the target
  // type is undefined.
  if (sum >= 4294967296.0) return 4294967295u;
  return static_cast<uint32_t>(sum);
}

// How good value an object is over its last 30 days: 100 less the visitors who walked away at its
// price for every 100 customers, 0 once as many walked away as bought. The walk-aways alone rose
// with the price's badness, so the shop everyone walked away from was picked as the best value and
// the one nobody refused as the worst, and the advisor praised and scolded them that way round.
bool ValueFigure(const CObject* o, uint32_t* figure) {
  // An object without customers has no figure at all: false is returned, *figure is left
  // untouched, and the division below is avoided.
  const uint32_t customers = Sum30(o->mCustomersHistory);
  if (customers == 0) return false;
  // The product is taken in 64 bits since a saturated sum times 100 would overflow 32. With 40
  // customers and 10 walk-aways this gives 1000 / 40 = 25, so the figure is 75. The division
  // truncates, so 1 walk-away among 300 customers still scores 100.
  const uint64_t walkedAway = uint64_t{Sum30(o->mWalkAwaysHistory)} * 100u / customers;
  *figure = walkedAway >= 100 ? 0u : static_cast<uint32_t>(100 - walkedAway);
  return true;
}

// The test is strict: an age of exactly 30 is still too young. An accepted object has therefore
// stood for the whole span that the 30-entry histories cover.
bool OldEnough(const CObject* o) { return o->GetObjectAge() > 30; }

// Shops of the type (0: the plain forms' types 1, 5 and 6) older than 30 days.
bool ShopMatches(const CObject* o, int shopType) {
  // The interface type and age are tested before the database is read. A shop whose type reads as
  // 0 matches no request, because shopType 0 means the set 1, 5 and 6 and not a literal 0.
  if (AnalyserUIType(o) != 1 || !OldEnough(o)) return false;
  const int32_t t = Key(o, kShopType);
  return shopType == 0 ? t == 1 || t == 5 || t == 6 : t == shopType;
}

// Shared by the best and worst value queries. The match function filters the objects and arg is
// handed to it unchanged, then Pick keeps the winner. When nothing qualifies, 0 is returned and
// *out becomes 0.
uint32_t ValuePick(bool highest, ThingId* out, bool (*match)(const CObject*, int), int arg) {
  Pick<uint32_t> pick{highest};
  EachObject([&](CObject* o) {
    uint32_t figure = 0;
    // The order matters: ValueFigure fills the figure just when it returns true, and Offer runs
    // only after that.
    if (match(o, arg) && ValueFigure(o, &figure)) pick.Offer(figure, o->GetThingId());
  });
  return pick.Answer(out);
}

// Works like ValuePick but ranks by customer satisfaction. With needCustomers set, ValueFigure
// serves purely as a test that the object had customers in its last 30 entries, and the figure
// itself is dropped.
int SatisfactionPick(bool highest, ThingId* out, bool (*match)(const CObject*, int), int arg, bool needCustomers) {
  Pick<int> pick{highest};
  EachObject([&](CObject* o) {
    uint32_t figure = 0;
    if (match(o, arg) && (!needCustomers || ValueFigure(o, &figure)))
      pick.Offer(o->GetCustomerSatisfaction(), o->GetThingId());
  });
  return pick.Answer(out);
}

// The unnamed int is there to fit the match signature the pick helpers expect, and its value has
// no effect.
bool SideshowMatches(const CObject* o, int) { return AnalyserUIType(o) == 2 && OldEnough(o); }

// Returns the sum and writes the head count through count, which must not be null. Keeping the two
// apart lets callers choose an integer or a float average and handle an empty staff themselves.
int StaffHappinessSum(uint8_t model, bool anyStaff, int* count) {
  int sum = 0, n = 0;
  EachThing([&](CThing* t) {
    // With anyStaff the model argument is ignored. Without it the model is compared as given, with
    // no check that it is a staff model, so the caller has to make that check.
    if (anyStaff ? !CThing::IsStaff(t->mModel) : t->mModel != model) return;
    ++n;
    sum += AnalyserByte(CStaff_GetHappiness(t));
  });
  *count = n;
  return sum;
}

int32_t BalanceInt(const char* group, const char* field, int row) { return EconomyBalanceValue(group, field, row); }

// The world's ride types of one interface type.
template <typename Visit>
void EachRideType(Visit visit) {
  // No filter is applied here, and callers test the interface type themselves. GetNextRide takes
  // no position, so the database keeps it, and a visit must not start a second walk.
  for (RideInfo* info = gRideDatabase.GetFirstRide(); info; info = gRideDatabase.GetNextRide()) visit(info);
}
int RideTypeUI(const RideInfo* info) { return info->mBalance.Int("Info", "WhichUIType"); }
int RideTypeTicketCost(const RideInfo* info) { return info->mBalance.Int("UsageInfo", "GoldenTicketCost"); }
// Gives null without a world, and the lookup result is also treated as possibly null, so each
// predicate tests the control before using it.
const ObjectControl* ControlOf(ObjectId id) { return gWorld ? gWorld->mControls.GetObjectControl(id, 1) : nullptr; }

// Counts types, not built objects. The predicate is a plain function pointer, so lambdas passed in
// cannot capture, and the flag they need travels through the all parameter instead.
int CountTypes(int uiType, bool (*want)(const RideInfo*, const ObjectControl*, bool), bool all) {
  int n = 0;
  EachRideType([&](RideInfo* info) {
    if (RideTypeUI(info) == uiType && want(info, ControlOf(info->mId), all)) ++n;
  });
  return n;
}

int TrackType(const CObject* o) { return Key(o, kWhichTrackType); }

}  // namespace

// Visitors.

int CParkAnalyser::NumberOfVisitorsInPark() const { return CountVisitorsInside(); }

int CParkAnalyser::GetVisitorsInPark(uint32_t maxAge) {
  // The walk over the things is skipped while the stored count is fresh enough for maxAge. A
  // recount is stored, so later callers share it.
  if (!mVisitorsInPark.IsFresh(maxAge)) mVisitorsInPark.Set(NumberOfVisitorsInPark());
  return mVisitorsInPark.Get();
}

// Looks at the two ticket booth cells alone and counts the people there who are in the waiting
// state. The result is recounted on each call and also stored in mVisitorsOutsidePark.
int CParkAnalyser::NumberOfVisitorsOutsidePark() {
  int n = 0;
  if (gWorld) {
    for (int booth = 0; booth < 2; ++booth) {
      CMapCell* cell = gWorld->mMap.GetMapCell(gWorld->mMap.GetTicketBoothPos(booth));
      int steps = 0;
      // Follows the chain of things standing on the cell. The step limit ends the loop even if the
      // chain were to run in a circle, and a null cell starts it at 0 so it does not run.
      for (ThingId id = cell ? cell->GetWho() : 0; id && steps < kThingArraySize; ++steps) {
        CThing* t = GetThing(id);
        if (!t) break;
        const CPerson* p = t->mModel == CThing::MODEL_PERSON ? PERSON_Of(id) : nullptr;
        if (p && p->mState == CPerson::WaitingForParkToOpen) ++n;
        id = t->mMapChild;
      }
    }
  }
  mVisitorsOutsidePark.Set(n);
  return n;
}

// The comparison is strict, here and in the hunger and toilet counts: with level 50 a visitor at
// 50 is left out and one at 51 is counted.
int CParkAnalyser::NumberOfThirstyVisitors(uint8_t level) const {
  int n = 0;
  EachVisitorInside([&](const CPerson* p) { n += AnalyserByte(p->mThirst) > level; });
  return n;
}

int CParkAnalyser::NumberOfHungryVisitors(uint8_t level) const {
  int n = 0;
  EachVisitorInside([&](const CPerson* p) { n += AnalyserByte(p->mHunger) > level; });
  return n;
}

int CParkAnalyser::NumberOfVisitorsNeedingToilet(uint8_t level) const {
  int n = 0;
  EachVisitorInside([&](const CPerson* p) { n += AnalyserByte(p->mToilet) > level; });
  return n;
}

int CParkAnalyser::NumberOfVisitorsWithBalloons() const {
  int n = 0;
  // A non-zero balloon script is what marks a visitor as holding a balloon.
  EachVisitorInside([&](const CPerson* p) { n += p->mBalloonScript != 0; });
  return n;
}

int CParkAnalyser::NumberOfVisitorsWithCostumes() const {
  int n = 0;
  EachVisitorInside([&](const CPerson* p) { n += p->mESPSprite == 2; });
  return n;
}

// The share is truncated, so 2 of 3 visitors give 66, and an empty park gives 0. This form and the
// Under form are both strict, so visitors exactly at the level are in neither and the two need not
// add up to 100.
int CParkAnalyser::PercentageOfVisitorsWithHappinessOver(int level) const {
  int n = 0, inside = 0;
  EachVisitorInside([&](const CPerson* p) {
    ++inside;
    n += AnalyserByte(p->mHappiness) > level;
  });
  return inside ? n * 100 / inside : 0;
}

int CParkAnalyser::PercentageOfVisitorsWithHappinessUnder(int level) const {
  int n = 0, inside = 0;
  EachVisitorInside([&](const CPerson* p) {
    ++inside;
    n += AnalyserByte(p->mHappiness) < level;
  });
  return inside ? n * 100 / inside : 0;
}

float CParkAnalyser::GetHappinessLevel(uint32_t) const {
  // A closed park reports 0 even while visitors are still inside. The age argument is unnamed and
  // unused, so the average is worked out afresh on each call.
  if (!gWorld || gWorld->IsParkClosed()) return 0.0f;
  int sum = 0, n = 0;
  EachVisitorInside([&](const CPerson* p) {
    ++n;
    sum += AnalyserByte(p->mHappiness);
  });
  return n ? static_cast<float>(sum) / static_cast<float>(n) : 0.0f;
}

// Tallies the last thought of each visitor inside, then keeps three slots holding the most
// frequent types. Each later type displaces the slot it exceeds by the most, which is the slot
// with the smallest count.
void CParkAnalyser::GetThreeMostDominantThoughts(uint8_t* first, uint8_t* second, uint8_t* third) const {
  constexpr int kTypes = 23;
  int count[kTypes] = {};
  EachVisitorInside([&](const CPerson* p) {
    const int t = p->thoughts.mLastThought;
    // The range test guards the array index, so a thought outside 0 to 22 is ignored.
    if (t >= 0 && t < kTypes) ++count[t];
  });
  // Thought 0 is cleared so it cannot win a place. It still fills the first slot at the start, and
  // with a count of 0 any thought that occurs can displace it.
  count[0] = 0;
  int slot[3] = {0, 1, 2};
  for (int t = 3; t < kTypes; ++t) {
    int d0 = count[t] - count[slot[0]];
    const int d1 = count[t] - count[slot[1]], d2 = count[t] - count[slot[2]];
    // Raising a negative lead to 0 makes the later comparisons demand a real gain. With leads of
    // -5 and -3 the second slot would otherwise be replaced by a rarer thought.
    if (d0 <= 0) d0 = 0;
    if (d0 < d1) {
      if (d1 < d2)
        slot[2] = t;
      else
        slot[1] = t;
    } else if (d0 < d2) {
      // Example with slot counts 4, 5 and 3 and a new count of 6: the leads are 2, 1 and 3, so the
      // third slot is replaced. The slots then hold 4, 5 and 6, which shows that they form a set
      // and not a ranking.
      slot[2] = t;
    } else if (count[t] > count[slot[0]]) {
      slot[0] = t;
    }
  }
  // A slot whose count is 0 is reported as 23, one past the last type, to mean no thought. Null
  // output pointers are skipped.
  uint8_t* out[3] = {first, second, third};
  for (int i = 0; i < 3; ++i)
    if (out[i]) *out[i] = static_cast<uint8_t>(count[slot[i]] == 0 ? kTypes : slot[i]);
}

int CParkAnalyser::HowBusyIsPark() {
  const int n = GetVisitorsInPark(0);
  // Scales visitors to 0 to 100 with full marks from 200 on: 151 visitors give 75.
  return n >= 200 ? 100 : n / 2;
}

bool CParkAnalyser::GatesOpen() const { return gWorld && !gWorld->IsParkClosed(); }

// Staff.

int CParkAnalyser::NumberOfStaffType(uint8_t model) const {
  int n = 0;
  // The staff test makes a non-staff model answer 0, even when things of that model exist.
  EachThing([&](CThing* t) { n += CThing::IsStaff(t->mModel) && t->mModel == model; });
  return n;
}

// Walks the list itself instead of using EachThing and has no mDead test. Staff marked dead but
// still in the list are counted here, so the total can exceed the sum of the per-type counts.
int CParkAnalyser::NumberOfStaff() const {
  int n = 0;
  if (!gWorld) return 0;
  for (ThingId id = gWorld->GetUsedThingHead(); id;) {
    CThing* t = GetThing(id);
    if (!t) break;
    n += CThing::IsStaff(t->mModel);
    id = gWorld->GetNextUsedThing(t);
  }
  return n;
}

int CParkAnalyser::NumberOfStaffTooTiredToWork() const {
  int n = 0;
  EachThing([&](CThing* t) { n += CThing::IsStaff(t->mModel) && CStaff_TooTiredToWork(t); });
  return n;
}

int CParkAnalyser::NumberOfStaffTypeWithPatrolArea(uint8_t model) const {
  int n = 0;
  EachThing([&](CThing* t) {
    // Model 0 stands for staff of any type.
    n += CThing::IsStaff(t->mModel) && (model == 0 || t->mModel == model) && CStaff_HasPatrolArea(t);
  });
  return n;
}

int CParkAnalyser::AverageQualityOfStaffType(uint8_t model) const {
  int sum = 0, n = 0;
  EachThing([&](CThing* t) {
    if (t->mModel != model || !CThing::IsStaff(model)) return;
    ++n;
    sum += CStaff_GetPayGrade(t);
  });
  // The grade sum is expressed as a percentage of 5 per head. Two staff on grades 2 and 4 give 6 *
  // 100 / 10 = 60.
  return n ? sum * 100 / (n * 5) : 0;
}

int CParkAnalyser::AverageHappinessOfStaffType(uint8_t model) const {
  int n = 0;
  // The staff check is made here because StaffHappinessSum does not make it for a single model.
  // For other models n stays 0 and the answer is 0.
  const int sum = CThing::IsStaff(model) ? StaffHappinessSum(model, false, &n) : 0;
  return n ? sum / n : 0;
}

int CParkAnalyser::AverageHappinessOfStaff() const {
  int n = 0;
  const int sum = StaffHappinessSum(0, true, &n);
  return n ? sum / n : 0;
}

float CParkAnalyser::GetStaffHappinessLevel(uint32_t) const {
  int n = 0;
  const int sum = StaffHappinessSum(0, true, &n);
  return n ? static_cast<float>(sum) / static_cast<float>(n) : 0.0f;
}

int CParkAnalyser::CurrentNumberOfStaffTypeForHire(int staffType) const { return CStaffDB_GetNumStaffOfType(staffType); }

int CParkAnalyser::CurrentResearcherAbility() const {
  if (!gWorld) return 0;
  int sum = 0, steps = 0;
  // Follows the world's own researcher list. A thing of another model, a missing thing or the step
  // limit ends the walk.
  for (CThing* t = GetThing(gWorld->mFirstResearcher); t && t->mModel == CThing::MODEL_RESEARCHER && steps < kThingArraySize;
       t = GetThing(WORLD_NextInList(t)), ++steps) {
    const int grade = CStaff_GetPayGrade(t);
    // The grade is used as a row number in the balance table, so grades outside 0 to 4 add
    // nothing.
    if (grade >= 0 && grade < 5) sum += BalanceInt("ResearcherConstsPerGrade", "ResearchAbility", grade);
  }
  return sum;
}

int CParkAnalyser::MaxResearcherAbility() const {
  // The ceiling for the sum above: the permitted number of researchers, each with the ability of
  // grade 4, the highest row that sum reads.
  return BalanceInt("StaffPoolInfo", "MaxResearchersInPark", -1) *
         BalanceInt("ResearcherConstsPerGrade", "ResearchAbility", 4);
}

// Objects, research and availability.

int CParkAnalyser::GetRidesInPark(uint32_t maxAge) {
  if (!mRidesInPark.IsFresh(maxAge)) {
    int n = 0;
    EachObject([&](CObject* o) { n += IsRide(o); });
    mRidesInPark.Set(n);
  }
  return mRidesInPark.Get();
}

int CParkAnalyser::NumberOfObjectTypeInPark(int uiType, int minimumUpgrade) const {
  int n = 0;
  EachObject([&](CObject* o) {
    if (AnalyserUIType(o) != uiType) return;
    // The minimum upgrade applies to rides alone, and for other types the argument is ignored.
    if (uiType == 0 && o->mUpgradeLevel < minimumUpgrade) return;
    ++n;
  });
  return n;
}

int CParkAnalyser::NumberOfClosedObjectTypeInPark(int uiType) const {
  int n = 0;
  EachObject([&](CObject* o) { n += AnalyserUIType(o) == uiType && o->IsClosed(); });
  return n;
}

int CParkAnalyser::NumberOfObjectInPark(ObjectId type) const {
  // Reads the running count kept in the type's control record, so no walk over the objects is
  // needed. An unknown type gives 0.
  const ObjectControl* c = ControlOf(type);
  return c ? c->mNumberInPark : 0;
}

int CParkAnalyser::GetHighestUpgradeLevelForObject(ObjectId type) const {
  // Starting at -1 lets the caller tell a type with no object in the park from one standing at
  // upgrade level 0.
  int best = -1;
  EachObject([&](CObject* o) {
    if (o->mId == type && o->mUpgradeLevel > best) best = o->mUpgradeLevel;
  });
  return best;
}

int CParkAnalyser::TypesOfRidesAvailable(bool all) const {
  // Rides that cost golden tickets are left out unless all is set.
  return CountTypes(
      0, [](const RideInfo* info, const ObjectControl* c, bool every) {
        return c && c->mAvailable && (every || RideTypeTicketCost(info) == 0);
      },
      all);
}

namespace {
bool Researched(const RideInfo*, const ObjectControl* c, bool) { return c && c->mAvailable; }
}  // namespace

// Researched ignores its last argument, so the flag makes no difference for shops, sideshows and
// features.
int CParkAnalyser::TypesOfShopsAvailable(bool) const { return CountTypes(1, Researched, true); }
int CParkAnalyser::TypesOfSideshowsAvailable(bool) const { return CountTypes(2, Researched, true); }
int CParkAnalyser::TypesOfFeaturesAvailable(bool) const { return CountTypes(3, Researched, true); }
int CParkAnalyser::TypesOfUpgradesAvailable(bool) const {
  // Counts ride types whose control has reached upgrade level 1 or more, without asking whether
  // the type is available.
  return CountTypes(
      0, [](const RideInfo*, const ObjectControl* c, bool) { return c && c->mUpgradeLevel >= 1; }, true);
}

int CParkAnalyser::TypesOfRidesLeftToResearch() const { return CResearchLab_GetNumberLeftToResearch(0); }
int CParkAnalyser::TypesOfShopsLeftToResearch() const { return CResearchLab_GetNumberLeftToResearch(1); }
int CParkAnalyser::TypesOfSideshowsLeftToResearch() const { return CResearchLab_GetNumberLeftToResearch(2); }
int CParkAnalyser::TypesOfFeaturesLeftToResearch() const { return CResearchLab_GetNumberLeftToResearch(3); }

bool CParkAnalyser::AllObjectsResearchedAndPresent() const {
  // Anything left to research settles the answer before the types are walked.
  if (CResearchLab_GetNumberLeftToResearch(5) > 0) return false;
  bool all = true;
  EachRideType([&](RideInfo* info) {
    // Types of interface type 4 and those with a golden ticket cost are not required. Each
    // remaining type needs at least one object in the park.
    if (RideTypeUI(info) == 4 || RideTypeTicketCost(info) != 0) return;
    const ObjectControl* c = ControlOf(info->mId);
    if (!c || c->mNumberInPark <= 0) all = false;
  });
  return all;
}

int CParkAnalyser::PercentageOfTotalObjectsInPark() const {
  int types = 0, built = 0;
  EachRideType([&](RideInfo* info) {
    // Just the types with a golden ticket cost enter either count. With 5 of 8 such types built
    // the answer is 62.
    if (RideTypeTicketCost(info) <= 0) return;
    ++types;
    const ObjectControl* c = ControlOf(info->mId);
    built += c && c->mNumberInPark > 0;
  });
  return types ? built * 100 / types : 0;
}

int CParkAnalyser::TypesOfParticularObjectTypeInPark(int uiType, bool all) const {
  return CountTypes(
      uiType, [](const RideInfo* info, const ObjectControl* c, bool every) {
        return c && c->mNumberInPark > 0 && (every || RideTypeTicketCost(info) == 0);
      },
      all);
}

// Toilets and staff rooms.

int CParkAnalyser::NumberOfToiletsInPark() {
  int n = 0;
  EachObject([&](CObject* o) { n += IsToilet(o); });
  mToiletsInPark.Set(n);
  return n;
}

int CParkAnalyser::NumberOfClosedToiletsInPark() const {
  int n = 0;
  EachObject([&](CObject* o) { n += IsToilet(o) && o->IsClosed(); });
  return n;
}

int CParkAnalyser::NumberOfStaffRoomsInPark() const {
  int n = 0;
  EachObject([&](CObject* o) { n += IsStaffRoom(o); });
  return n;
}

int CParkAnalyser::NumberOfClosedStaffRoomsInPark() const {
  int n = 0;
  EachObject([&](CObject* o) { n += IsStaffRoom(o) && o->IsClosed(); });
  return n;
}

int CParkAnalyser::AvgFilthLevelOfToilets() const {
  int sum = 0, n = 0;
  EachObject([&](CObject* o) {
    if (!IsToilet(o)) return;
    ++n;
    // Filth is the complement of condition: a toilet at condition 70 adds 30.
    sum += 100 - AnalyserByte(o->mCondition);
  });
  return n ? sum / n : 0;
}

ThingId CParkAnalyser::FilthiestToilet(int& filth) const {
  Pick<int> pick{true};
  EachObject([&](CObject* o) {
    if (IsToilet(o)) pick.Offer(100 - AnalyserByte(o->mCondition), o->GetThingId());
  });
  ThingId id = 0;
  filth = pick.Answer(&id);
  return id;
}

float CParkAnalyser::GetAverageToiletQueueLenght() const {
  int sum = 0, n = 0;
  EachObject([&](CObject* o) {
    if (!IsToilet(o)) return;
    ++n;
    sum += o->GetNumPeopleInQueue();
  });
  return n ? static_cast<float>(sum) / static_cast<float>(n) : 0.0f;
}

// Rides.

int CParkAnalyser::NumberOfBrokenDownRidesInPark() const {
  int n = 0;
  EachObject([&](CObject* o) { n += IsRide(o) && o->IsBrokenDown(); });
  return n;
}

int CParkAnalyser::NumberOfWornRidesInPark(int level) const {
  int n = 0;
  // A broken-down ride counts as worn whatever its condition, while others must be strictly below
  // the level.
  EachObject([&](CObject* o) { n += IsRide(o) && (AnalyserByte(o->mCondition) < level || o->IsBrokenDown()); });
  return n;
}

int CParkAnalyser::GetAverageExcitementLevelOfAllRides(uint32_t maxAge) {
  if (!mAverageExcitement.IsFresh(maxAge)) {
    int sum = 0, n = 0;
    EachObject([&](CObject* o) {
      if (!IsRide(o)) return;
      ++n;
      sum += o->GetExcitementLevel(false);
    });
    // The average is truncated and covers closed rides too. A park without rides stores 0.
    mAverageExcitement.Set(n ? sum / n : 0);
  }
  return mAverageExcitement.Get();
}

int CParkAnalyser::GetScariestRide(ThingId* out) const {
  Pick<int> pick{true};
  EachObject([&](CObject* o) {
    if (IsRide(o)) pick.Offer(o->GetExcitementLevel(false), o->GetThingId());
  });
  return pick.Answer(out);
}

ThingId CParkAnalyser::FindRideWithUnconnectedQueue(bool includeCurrent) const {
  ThingId found = 0;
  const CObject* current = includeCurrent ? nullptr : LLCM_GetCurrentObject();
  EachObject([&](CObject* o) {
    // The object walk has no early exit, so later objects are passed over once one is found. The
    // first match in list order is the answer.
    if (found || o == current) return;
    const uint16_t both = CObject::FLAG_CHOOSABLE | CObject::FLAG_QUEUE;
    // Both flags must be set, hence the comparison with the full mask and not just with zero.
    if ((o->mFlags & both) == both && !o->IsBOQConnected()) found = o->GetThingId();
  });
  return found;
}

// Shops and sideshows.

uint32_t CParkAnalyser::GetShopWithBestValue(int shopType, ThingId* out) const {
  return ValuePick(true, out, ShopMatches, shopType);
}
uint32_t CParkAnalyser::GetShopWithBestValue(ThingId* out) const { return ValuePick(true, out, ShopMatches, 0); }
uint32_t CParkAnalyser::GetShopWithWorstValue(int shopType, ThingId* out) const {
  return ValuePick(false, out, ShopMatches, shopType);
}
uint32_t CParkAnalyser::GetShopWithWorstValue(ThingId* out) const { return ValuePick(false, out, ShopMatches, 0); }
int CParkAnalyser::GetShopWithBestSatisfaction(int shopType, ThingId* out) const {
  // Shops are ranked by satisfaction even with no recent customers, whereas the sideshow forms
  // pass true and leave such objects out.
  return SatisfactionPick(true, out, ShopMatches, shopType, false);
}
int CParkAnalyser::GetShopWithBestSatisfaction(ThingId* out) const {
  return SatisfactionPick(true, out, ShopMatches, 0, false);
}
int CParkAnalyser::GetShopWithWorstSatisfaction(int shopType, ThingId* out) const {
  return SatisfactionPick(false, out, ShopMatches, shopType, false);
}
int CParkAnalyser::GetShopWithWorstSatisfaction(ThingId* out) const {
  return SatisfactionPick(false, out, ShopMatches, 0, false);
}
uint32_t CParkAnalyser::GetSideshowWithBestValue(ThingId* out) const { return ValuePick(true, out, SideshowMatches, 0); }
uint32_t CParkAnalyser::GetSideshowWithWorstValue(ThingId* out) const {
  return ValuePick(false, out, SideshowMatches, 0);
}
int CParkAnalyser::GetSideshowWithBestSatisfaction(ThingId* out) const {
  return SatisfactionPick(true, out, SideshowMatches, 0, true);
}
int CParkAnalyser::GetSideshowWithWorstSatisfaction(ThingId* out) const {
  return SatisfactionPick(false, out, SideshowMatches, 0, true);
}

// Track rides and coasters.

uint8_t CParkAnalyser::GetMostExcitingGokart(ThingId* out) const {
  Pick<int> pick{true};
  EachObject([&](CObject* o) {
    // Track type 1 selects the go-karts, here and in the crossroads query.
    if (IsRide(o) && TrackType(o) == 1) pick.Offer(o->GetExcitementLevel(false), o->GetThingId());
  });
  return static_cast<uint8_t>(pick.Answer(out));
}

int CParkAnalyser::GetGokartWithMostCrossRoads(ThingId* out) const {
  Pick<int> pick{true};
  EachObject([&](CObject* o) {
    if (!IsRide(o) || TrackType(o) != 1) return;
    int32_t crossings = 0;
    BMP_CountTrackSections(o->mTrackRideHandle, nullptr, nullptr, &crossings, nullptr);
    pick.Offer(crossings, o->GetThingId());
  });
  return pick.Answer(out);
}

int CParkAnalyser::GetLongestTrackRide(ThingId* out, ObjectId type) const {
  Pick<int> pick{true};
  EachObject([&](CObject* o) {
    // Type 0 accepts any track ride, otherwise the object must be of exactly that type. Length is
    // the section count that BMP_CountTrackSections returns.
    if (IsRide(o) && o->IsTrackRide() && (type == 0 || o->mId == type))
      pick.Offer(BMP_CountTrackSections(o->mTrackRideHandle, nullptr, nullptr, nullptr, nullptr), o->GetThingId());
  });
  return pick.Answer(out);
}

int CParkAnalyser::GetLongestTrackRideOfTrackType(ThingId* out, int trackType) const {
  Pick<int> pick{true};
  EachObject([&](CObject* o) {
    // Selects by the WhichTrackType value alone, which reads as 0 for a ride without database
    // info.
    if (IsRide(o) && TrackType(o) == trackType)
      pick.Offer(BMP_CountTrackSections(o->mTrackRideHandle, nullptr, nullptr, nullptr, nullptr), o->GetThingId());
  });
  return pick.Answer(out);
}

unsigned CParkAnalyser::GetCoasterWithMostLoops(ThingId* out, ObjectId type) const {
  Pick<unsigned> pick{true};
  EachObject([&](CObject* o) {
    // As with track rides, type 0 means coasters of any type.
    if (!IsRide(o) || !o->IsCoaster() || (type != 0 && o->mId != type)) return;
    uint32_t loops = 0;
    GetCoasterTrackStats(o, nullptr, nullptr, nullptr, &loops);
    pick.Offer(loops, o->GetThingId());
  });
  return pick.Answer(out);
}

unsigned CParkAnalyser::GetHighestCoaster(ThingId* out, ObjectId type) const {
  Pick<unsigned> pick{true};
  EachObject([&](CObject* o) {
    if (!IsRide(o) || !o->IsCoaster() || (type != 0 && o->mId != type)) return;
    float height = 0;
    GetCoasterTrackStats(o, nullptr, &height, nullptr, nullptr);
    // The range is checked first because casting a float outside the unsigned range is undefined,
    // and NaN fails the test and becomes 0. The fraction is dropped, so 37.9 and 37.2 tie at 37
    // and the earlier-built coaster wins.
    pick.Offer(height > 0 && height < 4294967296.0f ? static_cast<unsigned>(height) : 0u, o->GetThingId());
  });
  return pick.Answer(out);
}
