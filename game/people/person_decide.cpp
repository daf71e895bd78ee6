// The visitor's choices: how it scores an attraction, which one it walks to, the detours it takes
// on the way, its closer look at the back of the queue, and the nearest bin, entertainer and
// fireworks.
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

#include "game/economy/object.h"
#include "game/people/bkw_visitors.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/shell/shell_balance.h"
#include "game/world/map.h"
#include "game/world/map_directions.h"
#include "game/world/weather.h"
#include "game/world/world.h"

namespace {

// Row: the attraction's effect on a need / 10; column: the need's whole part / 10.
const uint8_t kNeedMatchTable[11][11] = {
    {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0},          {0, 0, 1, 2, 5, 7, 11, 15, 20, 25, 31},
    {0, 0, 1, 4, 7, 11, 16, 21, 28, 36, 44},    {0, 0, 2, 4, 8, 13, 19, 26, 35, 44, 54},
    {0, 0, 2, 5, 10, 15, 22, 30, 40, 51, 63},   {0, 0, 2, 6, 11, 17, 25, 34, 45, 57, 70},
    {0, 0, 3, 6, 12, 19, 27, 37, 49, 62, 77},   {0, 0, 3, 7, 13, 20, 30, 40, 53, 67, 83},
    {0, 0, 3, 8, 14, 22, 32, 43, 57, 72, 89},   {0, 0, 3, 8, 15, 23, 34, 46, 60, 76, 94},
    {0, 1, 4, 9, 16, 25, 36, 49, 64, 81, 100},
};
// By (need + 4) / 5.
const uint8_t kAmountMatchTable[21] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 5, 10, 20, 30, 40, 50, 60, 75, 90, 100};

uint32_t Tick() { return gWorld ? gWorld->mGameTick : 0u; }

int32_t Saturate(double v) {
  // Casting a double outside the integer range is undefined, so large products are held at the
  // limit: 3000000000 becomes 2147483647. NaN gives the minimum.
  if (std::isnan(v) || v <= -2147483649.0) return std::numeric_limits<int32_t>::min();
  if (v >= 2147483648.0) return std::numeric_limits<int32_t>::max();
  return static_cast<int32_t>(v);
}

// Effects of 110 and more (or negative ones, whose low byte is large) are held at the last row.
uint32_t NeedMatch(int32_t effect, int32_t need) {
  uint32_t row = static_cast<uint32_t>(effect & 0xFF) / 10u;
  if (row > 10) row = 10;
  uint32_t column = static_cast<uint32_t>(need) / 10u;
  if (column > 10) column = 10;
  // An effect of 80 and a need of 75 read row 8, column 7, which is 43. A strong effect therefore
  // counts for little until the need itself is high.
  return kNeedMatchTable[row][column];
}

uint32_t AmountMatch(int32_t need) {
  // Rounds up to steps of five. Needs up to 40 score 0, a need of 62 gives index 13 and scores 20,
  // and 100 gives index 20 and scores 100.
  uint32_t index = static_cast<uint32_t>(need + 4) / 5u;
  return kAmountMatchTable[index > 20 ? 20 : index];
}

// A visitor weighs every attraction with the same handful of PeepInfo values, read once per
// attraction per visitor. The main balance's descriptions never change, so each name's entry is
// found once and its value read live; the result is PeepInfoValue's.
struct PeepInfoEntry {
  const char* field;
  int entry;
};
int32_t CachedPeepInfo(PeepInfoEntry* e) {
  if (!gMainBalance.Initialised()) return 0;
  // The index is kept rather than a pointer to the value, and a failed lookup puts -1 back so that
  // the next call tries again.
  if (e->entry < 0 && !gMainBalance.LocateBalanceTableRow("PeepInfo", e->field, &e->entry, 0, 0)) {
    e->entry = -1;
    return 0;
  }
  const BalanceValueRef* ref = &gMainBalance.Refs()[e->entry];
  return ref->value ? ref->value[0].i : 0;
}
PeepInfoEntry gDistWeight = {"DecisionVarDistWeight", -1};
PeepInfoEntry gQueueWeight = {"DecisionVarQueueWeight", -1};
PeepInfoEntry gExcitementWeight = {"DecisionVarExcitementWeight", -1};
PeepInfoEntry gThirstWeight = {"DecisionVarThirstWeight", -1};
PeepInfoEntry gHungerWeight = {"DecisionVarHungerWeight", -1};
PeepInfoEntry gToiletWeight = {"DecisionVarToiletWeight", -1};
PeepInfoEntry gIllnessWeight = {"DecisionVarIllnessWeight", -1};
PeepInfoEntry gDecisionVariable1 = {"DecisionVariable1", -1};
PeepInfoEntry gDecisionVariable2 = {"DecisionVariable2", -1};
PeepInfoEntry gDecisionVariable3 = {"DecisionVariable3", -1};

// Held to 16 bits, so a part score of 100 times its weight is at most 6553500, far inside 32 bits.
uint32_t Weight(PeepInfoEntry* e) { return static_cast<uint32_t>(CachedPeepInfo(e)) & 0xFFFFu; }

RideKey kExcitementLevelKey{"UsageInfo", "ExcitementLevel"};
RideKey kThirstEffectKey{"UsageInfo", "ThirstEffect"};
RideKey kHungerEffectKey{"UsageInfo", "HungerEffect"};
RideKey kIndoorsKey{"UsageInfo", "ISIndoors"};
RideKey kGoldenTicketCostKey{"UsageInfo", "GoldenTicketCost"};
RideKey kUpgradeCostKey{"Upgrades", "CostOfUpgrade"};

CObject* ObjectOf(ThingId id) {
  CThing* thing = GetThing(id);
  // Returns null for dead things and other models, which also ends the list walks below.
  return thing && !thing->mDead && thing->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(thing) : nullptr;
}

int32_t Sq(int32_t v) { return v * v; }

}  // namespace

int32_t CPerson::GetPreferredExcitement() const {
  int32_t converted = 0;
  if (kvl::BkwPreferredExcitement(*this, &converted)) return converted;
  // The type's value is cut to 0 to 255, so it cannot be mistaken for the -1 that
  // CalculateOptionScore takes as not yet read.
  return PeepTypeValue(mPersonType, "PreferredExcitement") & 0xFF;
}

uint32_t CPerson::CalculateOptionScore(CObject* object) {
  int32_t preferred = -1;
  return CalculateOptionScore(object, &preferred);
}

// Builds a weighted average of part scores for distance, queue, excitement and needs, then
// multiplies it for special cases and divides it for rides in the recent histories. The parts that
// apply depend on the attraction, so sum and weights must grow together.
uint32_t CPerson::CalculateOptionScore(CObject* object, int32_t* preferred) {
  if (!object) return 0;
  const RideInfo* info = object->GetDBInfo();
  if (!info) return 0;
  // The last attraction visited is refused outright; older ones are just marked down near the end.
  if (CObject* last = ObjectOf(mPreviousRides[0]))
    if (last->mId == object->mId) return 0;
  const MapId back = object->GetBackOfQueue();
  const int32_t bx = CMap::XOf(back), by = CMap::YOf(back);
  const int32_t d2 = Sq(CellX() - bx) + Sq(CellY() - by);
  // Works on the squared distance, so no root is needed. At 15 cells in a straight line, 100 * 225
  // / 450 is 50 and the part score 50; from a squared distance of 450, about 21 cells, it is 0.
  uint32_t distance = 100u - static_cast<uint32_t>(std::min(100 * d2 / 450, 100));
  if (gWorldMap)
    if (const CRegionEffectCell* effect = gWorldMap->GetRegionalEffectCell(back)) {
      const int32_t pull = effect->mpEffect[CRegionEffectCell::ATTRACTION];
      if (pull != 0) distance /= static_cast<uint32_t>(pull);
    }
  // Each weight is read once: an attraction's score is weighed with the same value throughout.
  const uint32_t distWeight = Weight(&gDistWeight);
  uint32_t weights = distWeight;
  uint32_t sum = distance * distWeight;
  // The queue counts only from close by, such as two cells away in both directions. Further off,
  // neither its score nor its weight enters the average.
  if (d2 <= 8) {
    uint32_t cells = object->mQueueSizeInCells ? object->mQueueSizeInCells : 1u;
    // Four people per cell count as full: a queue of two cells holding four people gives 400 / 8,
    // so the part score is 50. The size is taken as at least one cell to avoid dividing by zero.
    const int32_t queue = 100 - static_cast<int32_t>(static_cast<uint32_t>(object->GetNumPeopleInQueue()) * 100u / (4u * cells));
    const uint32_t w = static_cast<uint32_t>(CachedPeepInfo(&gQueueWeight));
    sum += static_cast<uint32_t>(queue) * w;
    weights += w;
  }
  if (info->Int(kExcitementLevelKey) != 0) {
    // The preference is the visitor's own and reads the balance each time: read once per go.
    if (*preferred < 0) *preferred = GetPreferredExcitement();
    // The part score falls by two for each point of difference. A preference of 60 against a level
    // of 80 gives (50 - 20) * 2, which is 60; a difference of 50 or more gives 0.
    int32_t m = std::abs(*preferred - object->GetExcitementLevel(false));
    if (m > 50) m = 50;
    const uint32_t excitementWeight = Weight(&gExcitementWeight);
    sum += static_cast<uint32_t>((50 - m) * 2) * excitementWeight;
    weights += excitementWeight;
  }
  const uint32_t thirstWeight = Weight(&gThirstWeight), hungerWeight = Weight(&gHungerWeight);
  const uint32_t toiletWeight = Weight(&gToiletWeight), illnessWeight = Weight(&gIllnessWeight);
  sum += NeedMatch(info->Int(kThirstEffectKey), Whole(mThirst)) * thirstWeight;
  sum += NeedMatch(info->Int(kHungerEffectKey), Whole(mHunger)) * hungerWeight;
  if (object->mFlags & CObject::FLAG_RELIEF) {
    sum += AmountMatch(Whole(mToilet)) * toiletWeight;
    sum += AmountMatch(Whole(mVomit)) * illnessWeight;
  }
  // The toilet and illness weights are added even where no relief is offered, so such an
  // attraction gets a lower average.
  weights += thirstWeight + hungerWeight + toiletWeight + illnessWeight;
  uint32_t score = weights ? sum / weights : 0u;
  // From here on the average is multiplied, for new attractions and for indoor ones while it
  // rains, so a score can pass 100.
  if (static_cast<uint32_t>(CachedPeepInfo(&gDecisionVariable1)) >= object->GetObjectAge())
    score *= static_cast<uint32_t>(CachedPeepInfo(&gDecisionVariable2));
  if (WeatherCurrentDrops() > 0 && info->Int(kIndoorsKey) != 0 && !kvl::BkwIgnoresRain())
    score *= static_cast<uint32_t>(CachedPeepInfo(&gDecisionVariable3));
  const int32_t tickets = info->Int(kGoldenTicketCostKey);
  const int32_t price = info->Int(kUpgradeCostKey);
  if (tickets > 0) {
    // The division is whole: 1 to 8 tickets leave the score as it is, 9 to 18 double it and 19 to
    // 28 triple it.
    score = static_cast<uint32_t>(Saturate(static_cast<double>(score) * ((tickets + 1) / 10 + 1)));
  } else if (price != 0 && static_cast<float>(price) / 3000.0f > 1.0f) {
    // Applies to prices above 3000. A price of 6000 gives 2 / 10 + 1, so a score of 50 becomes 60.
    const float factor = static_cast<float>(price) / 3000.0f / 10.0f + 1.0f;
    score = static_cast<uint32_t>(Saturate(static_cast<double>(static_cast<float>(score) * factor)));
  }
  const ThingId id = object->GetThingId();
  for (int i = 0; i < 4; ++i)
    if (mPreviousRides[i] == id) {
      // The newer the visit, the larger the divisor: slot 1 divides by 4 and slot 3 by 2. The
      // break counts a ride once, at its newest place.
      score /= static_cast<uint32_t>(5 - i);
      break;
    }
  for (int i = 0; i < 4; ++i)
    if (mPreviousTemporaryRides[i] == id) score /= static_cast<uint32_t>(5 - i);
  return score;
}

void CPerson::MakeMajorDecision() {
  // Cleared first, so the visitor has no destination if nothing below is good enough.
  mMajorDest = 0;
  if (!gWorld) return;
  uint32_t best = 0;
  int steps = 0;
  int32_t preferred = -1;
  // The step limit ends the walk even if the list were to loop.
  for (CObject* o = ObjectOf(gWorld->mFirstObject); o && steps < kThingArraySize; o = ObjectOf(o->mNext), ++steps) {
    if (!(o->mFlags & CObject::FLAG_CHOOSABLE) || !o->GetBackOfQueue()) continue;
    const uint32_t score = CalculateOptionScore(o, &preferred);
    // A score below 10 is never worth a walk, even if it is the best on offer.
    if (score <= 9 || score < best) continue;
    // On a tie the later attraction can win on odd ticks, while on even ticks the earlier one
    // stays.
    if (score == best && Tick() % 2 == 0) continue;
    if (!o->IsAvailableToChoose()) continue;
    if (kvl::BkwRefusesToilet(*this, o)) continue;
    // Tried last, and just for a candidate that would win, because it sets the visitor's route as
    // well as telling whether there is one.
    if (SetDest(o->GetBackOfQueue())) {
      mMajorDest = o->GetThingId();
      best = score;
    }
  }
}

void CPerson::LookForMinorDest() {
  CObject* major = ObjectOf(mMajorDest);
  if (!major || !gWorldMap) return;
  const MapId back = major->GetBackOfQueue();
  if (!back) return;
  const int32_t bx = CMap::XOf(back), by = CMap::YOf(back), x = CellX(), y = CellY();
  const int32_t d = Sq(x - bx) + Sq(y - by);
  CObject* candidate = nullptr;
  uint32_t best = 0;
  for (int cx = x - 2; cx <= x + 1; ++cx)
    for (int cy = y - 2; cy <= y + 1; ++cy) {
      // Skips cells no nearer to the back of the major attraction's queue than the visitor is, so
      // a detour does not lead away from the goal.
      if (!CMap::IsXYValid(cx, cy) || Sq(cx - bx) + Sq(cy - by) >= d) continue;
      const CMapCell* cell = gWorldMap->GetMapCell(cx, cy);
      for (ThingId at = cell->GetWho(), n = 0; at && n < kThingArraySize; ++n) {
        CThing* t = GetThing(at);
        if (!t) break;
        CObject* o = ObjectOf(at);
        if (o && at != mMajorDest && o->IsAvailableToChoose() && !kvl::BkwRefusesToilet(*this, o)) {
          const uint32_t score = CalculateOptionScore(o);
          if (score > best || (score == best && Tick() % 2 == 1)) {
            best = score;
            candidate = o;
          }
        }
        // Things on one cell are chained through mMapChild, so the chain must go on past those
        // that are not attractions.
        at = t->mMapChild;
      }
    }
  if (!candidate) return;
  const NavMode mode = pilot.nav_mode;
  const int w1 = MAP_count_walking_distance(major->mEntryPos, GetMapId(), mode);
  const int w2 = MAP_count_walking_distance(major->mEntryPos, candidate->mEntryPos, mode);
  // Straight-line nearness is not enough: the candidate must also be nearer to the major entry on
  // foot. With the visitor 12 steps away, a candidate at 9 is taken and one at 12 is not; -1 for
  // either drops the detour.
  if (w1 == -1 || w2 == -1 || w1 <= w2) return;
  thoughts.RecordEvent(23, candidate->GetThingId());
  // Saved before it is overwritten, so the original goal is still known after the detour.
  mSavedMajorDest = mMajorDest;
  mMajorDest = candidate->GetThingId();
  SetDest(candidate->mEntryPos);
}

int32_t CPerson::ScoreOnCloserInspection(CObject* object) {
  if (object->IsDirty()) return 100;
  const int32_t e = GetPreferredExcitement(), l = object->GetExcitementLevel(false);
  // Negative when the attraction is tamer than the visitor likes and positive when it is wilder: a
  // preference of 60 gives -20 at level 40 and 20 at level 80. The result stays within 50 either
  // way, so the 100 for dirt stands apart.
  return e >= l ? -std::min(e - l, 50) : std::min(l - e, 50);
}

ThingId CPerson::FindNearestReachableLitterBin(int radius) {
  if (!gWorld) return 0;
  ThingId found = 0;
  int32_t best = std::numeric_limits<int32_t>::max();
  int steps = 0;
  for (CObject* o = ObjectOf(gWorld->mFirstObject); o && steps < kThingArraySize; o = ObjectOf(o->mNext), ++steps) {
    if (!(o->mFlags & CObject::FLAG_LITTER)) continue;
    const int32_t d2 = Sq(o->CellX() - CellX()) + Sq(o->CellY() - CellY());
    // SetDest is the reachability test and also sets the route, so it runs last, for bins nearer
    // than the best so far. The radius itself is excluded: with a radius of 5, a bin 3 and 4 cells
    // away has a squared distance of 25 and fails.
    if (d2 < radius * radius && d2 < best && SetDest(o->mEntryPos)) {
      found = o->GetThingId();
      best = d2;
    }
  }
  return found;
}

ThingId CPerson::FindNearestEntertainer() const {
  if (!gWorld) return 0;
  ThingId found = 0;
  int32_t best = std::numeric_limits<int32_t>::max();
  int steps = 0;
  for (ThingId id = gWorld->mFirstEntertainer; id && steps < kThingArraySize; ++steps) {
    CThing* t = GetThing(id);
    // A missing thing or one of another model ends the search, and the nearest found so far is
    // returned. Reachability is not tested.
    if (!t || t->mModel != MODEL_ENTERTAINER) break;
    const int32_t d2 = Sq(t->CellX() - CellX()) + Sq(t->CellY() - CellY());
    if (d2 < best) best = d2, found = id;
    id = WORLD_NextInList(t);
  }
  return found;
}

ThingId CPerson::FindNearestFireworks() const {
  // Most parks have no fireworks: then none of the attractions walked below would be one.
  if (!gWorld || OBJECT_FireworksInTable() == 0) return 0;
  ThingId found = 0;
  // The limit is a squared distance below 5: two cells in a straight line (4) or one cell
  // diagonally (2) will do, while two across and one down (5) is too far.
  int32_t best = 5;
  int steps = 0;
  for (CObject* o = ObjectOf(gWorld->mFirstObject); o && steps < kThingArraySize; o = ObjectOf(o->mNext), ++steps) {
    if (!(o->mFlags & CObject::FLAG_FIREWORKS) || RSSE_Getvar(o->Script(), 0) != 0) continue;
    const int32_t d2 = Sq(o->CellX() - CellX()) + Sq(o->CellY() - CellY());
    if (d2 < best) best = d2, found = o->GetThingId();
  }
  return found;
}
