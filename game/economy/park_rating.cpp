// The analyser's park-wide figures: the rating out of 100, the park value, the attraction points,
// the grid counts, patrol and camera cover, and the searches around one map cell.
#include <cstdlib>
#include <string>

#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/economy/park_walks.h"
#include "game/economy/research_lab.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/people/staff_pool.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/world/map.h"
#include "game/world/world.h"

namespace {

// 86400 seconds of 10000000 units each. Dividing the park time difference by this gives whole
// days.
constexpr int64_t kDay = 864000000000LL;

using park_walks::EachObject;

// Every map cell with its column and row.
template <typename Visit>
void EachCell(Visit visit) {
  // The cell is passed by a non-const reference, so a visit may change it, as ClearMapData does.
  if (!gWorldMap) return;
  for (int y = 0; y < kMapEdge; ++y)
    for (int x = 0; x < kMapEdge; ++x) visit(*gWorldMap->GetMapCell(x, y), x, y);
}

// The cells of the square of the radius around a cell, clipped to the map, column by column.
template <typename Visit>
void EachCellAround(MapId cell, int radius, Visit visit) {
  // Valid cell ids run from 1 to kMapCells. Any other id or a negative radius visits nothing,
  // which callers see as a count of 0.
  if (!gWorldMap || cell == 0 || cell > kMapCells || radius < 0) return;
  const int cx = CMap::XOf(cell), cy = CMap::YOf(cell);
  // Clipping keeps GetMapCell in range: column 2 with radius 4 covers columns 0 to 6. A false from
  // the visit ends both loops, not just the current column.
  const int x0 = cx - radius < 0 ? 0 : cx - radius, x1 = cx + radius > kMapEdge - 1 ? kMapEdge - 1 : cx + radius;
  const int y0 = cy - radius < 0 ? 0 : cy - radius, y1 = cy + radius > kMapEdge - 1 ? kMapEdge - 1 : cy + radius;
  for (int x = x0; x <= x1; ++x)
    for (int y = y0; y <= y1; ++y)
      if (!visit(*gWorldMap->GetMapCell(x, y), x, y)) return;
}

// The things standing on a cell; false from the visit stops the walk.
template <typename Visit>
bool EachThingOn(const CMapCell& cell, Visit visit) {
  // The step limit ends the walk even on a circular chain. The result is false only when the visit
  // stopped it, so a caller inside EachCellAround can return it directly to stop the outer walk as
  // well.
  int steps = 0;
  for (ThingId id = cell.GetWho(); id && steps < kThingArraySize; ++steps) {
    CThing* t = GetThing(id);
    if (!t) break;
    if (!visit(t)) return false;
    id = t->mMapChild;
  }
  return true;
}

bool Walkable(const CMapCell& c) { return c.IsPath() || c.IsQueue(); }
bool Littered(const CMapCell& c) { return c.mLitter != 0; }
// Track and coaster pylons are not included, and the patrol percentage adds them itself.
bool Developed(const CMapCell& c) {
  return c.IsPath() || c.IsQueue() || c.IsEntrance() || c.IsExit() || c.IsBridge() || c.IsRide();
}
bool Land(const CMapCell& c) { return !c.IsWater() && !c.IsFreeform() && !c.IsLake(); }

int Capped(int n, int most) { return n >= most ? most : n; }

}  // namespace

// Counts the cells of this block's own rectangle that pass the test and caches the number in the
// given slot. Each test needs its own slot, or one count would be returned for another.
template <typename Test>
int CParkAnalyserCell::Count(int slot, uint32_t maxAge, Test test) {
  CParkAnalyserVal<int>& cached = mInts[slot];
  if (cached.IsFresh(maxAge)) return cached.Get();
  int n = 0;
  if (gWorldMap)
    for (int y = mStartY; y < mStartY + mSizeY; ++y)
      for (int x = mStartX; x < mStartX + mSizeX; ++x)
        if (const CMapCell* c = gWorldMap->GetMapCell(x, y)) n += test(*c);
  cached.Set(n);
  return n;
}

int CParkAnalyserCell::GetNumWalkableCells(uint32_t maxAge) { return Count(kWalkable, maxAge, Walkable); }
int CParkAnalyserCell::GetNumLitteredCells(uint32_t maxAge) { return Count(kLittered, maxAge, Littered); }
int CParkAnalyserCell::GetNumDevelopedCells(uint32_t maxAge) { return Count(kDeveloped, maxAge, Developed); }

// Each block checks its own freshness, so the total may combine counts made at different times,
// all within maxAge.
int CParkAnalyser::GetNumWalkableCells(uint32_t maxAge) {
  int n = 0;
  for (auto& c : mCells) n += c.GetNumWalkableCells(maxAge);
  return n;
}
int CParkAnalyser::GetNumLitteredCells(uint32_t maxAge) {
  int n = 0;
  for (auto& c : mCells) n += c.GetNumLitteredCells(maxAge);
  return n;
}
int CParkAnalyser::GetNumDevelopedCells(uint32_t maxAge) {
  int n = 0;
  for (auto& c : mCells) n += c.GetNumDevelopedCells(maxAge);
  return n;
}

// The parts add up to 100: visitors 20, rides 20, shops 10, sideshows 10, features 10, upgraded
// rides 10, and five staff types at 4 each.
int CParkAnalyser::GetOverallParkRating() {
  const int visitors = NumberOfVisitorsInPark();
  // One point for every 50 visitors, so 350 give 7.
  int rating = visitors >= 1000 ? 20 : visitors * 20 / 1000;
  const int rides = NumberOfObjectTypeInPark(0, 0);
  // One and a half points per ride, truncated: 7 rides give 10, 13 give 19, and 14 reach the cap.
  rating += 3 * rides >= 40 ? 20 : 3 * rides / 2;
  const int shops = NumberOfObjectTypeInPark(1, 0), sideshows = NumberOfObjectTypeInPark(2, 0);
  rating += 2 * shops >= 10 ? 10 : 2 * shops;
  rating += 2 * sideshows >= 10 ? 10 : 2 * sideshows;
  rating += Capped(NumberOfObjectTypeInPark(3, 0), 10);
  // Rides at upgrade level 2 or higher score again here, on top of their share above.
  rating += Capped(NumberOfObjectTypeInPark(0, 2), 10);
  for (uint8_t model : {MODEL_HANDYMAN, MODEL_MECHANIC, MODEL_ENTERTAINER, MODEL_GUARD, MODEL_RESEARCHER})
    rating += Capped(NumberOfStaffType(model), 4);
  return rating;
}

int CParkAnalyser::GetParkValue(uint32_t maxAge) {
  if (mParkValue.IsFresh(maxAge)) return mParkValue.Get();
  int value = 0;
  EachCell([&](const CMapCell& c, int, int) {
    if (c.IsFlag(MAPFLAG_OUTSIDE)) return;
    // The amounts add up for a cell with several properties: a path that is also a bridge is worth
    // 13.
    value += (c.IsWater() ? 1 : 0) + (c.IsPath() ? 3 : 0) + (c.IsQueue() ? 5 : 0) + (c.IsEntrance() ? 1 : 0) +
             (c.IsExit() ? 1 : 0) + (c.IsBridge() ? 10 : 0) + (c.IsGrass() ? 2 : 0) + (c.IsTrack() ? 50 : 0);
  });
  EachObject([&](CObject* o) {
    if (o->IsCondemned()) return;
    const RideInfo* info = o->GetDBInfo();
    if (!info) return;
    int cost = 0;
    // Row 0 is included, so a ride at level 2 is worth the sum of rows 0, 1 and 2.
    for (int k = 0; k <= o->mUpgradeLevel; ++k) cost += info->mBalance.Int("Upgrades", "CostOfUpgrade", k);
    // Condition scales the cost: 3000 at condition 80 adds 2400.
    value += cost * AnalyserByte(o->mCondition) / 100;
  });
  mParkValue.Set(value);
  return value;
}

int CParkAnalyser::GetTotalParkAttractionPoints() const {
  if (!gWorld) return 0;
  int total = 0;
  EachObject([&](CObject* o) {
    const int ui = AnalyserUIType(o);
    if ((ui != 0 && ui != 2) || !o->IsAvailableToChoose()) return;
    const ObjectControl* control = gWorld->mControls.GetObjectControl(o->mId, 1);
    const RideInfo* info = o->GetDBInfo();
    // Requiring at least one in the park also keeps the share used as divisor below from being 0.
    if (!control || control->mNumberInPark < 1 || !info) return;
    const CRideBalance& b = info->mBalance;
    int age, share;
    // An object with a track type has its own age and keeps its full points. Other types take
    // their age from the first one built and split the points between the copies: a total of 80
    // over three copies adds 26 each, 78 together.
    if (b.Int("Bumper", "WhichTrackType") != 0) {
      age = static_cast<int>(o->GetObjectAge());
      share = 1;
    } else {
      const int64_t since = gWorld->mMacroAI.mParkTime.GetFunnyTimeSinceGameTurn(
          static_cast<uint32_t>(control->mFirstBuiltTick));
      age = static_cast<int>(since / kDay);
      share = control->mNumberInPark;
    }
    // A type without a decay time has no new bonus (it would divide by zero).
    const int decay = b.Int("Info", "NewAttractionDecayTime");
    // Periods 0 to 2 have a bonus row, and 3 stands for no bonus. With a decay of 10, age 25 falls
    // in period 2 and age 30 earns nothing extra.
    const int period = decay > 0 ? age / decay : 3;
    const int bonus = period >= 0 && period <= 2 ? b.Int("Attraction", "NewBonus", period) : 0;
    total += (bonus + b.Int("Info", "AttractionValue")) / share;
  });
  return total;
}

int CParkAnalyser::GetPercentageLitteredCells() const {
  int littered = 0, counted = 0;
  EachCell([&](const CMapCell& c, int, int) {
    littered += Littered(c);
    // Littered cells off the paths are counted as well, so the littered number cannot exceed the
    // total and the result stays within 100.
    counted += Walkable(c) || Littered(c);
  });
  return counted ? littered * 100 / counted : 0;
}

int CParkAnalyser::NumberOfCellsCoveredByObjects() const {
  int n = 0;
  EachCell([&](const CMapCell& c, int, int) {
    // The tests are joined with or, so a cell with several of these properties counts once.
    n += c.IsEntrance() || c.IsExit() || c.IsRide() || c.IsTrack() || c.IsCoasterPylon();
  });
  return n;
}

void CParkAnalyser::ClearMapData() {
  EachCell([](CMapCell& c, int, int) { c.mPatrolled = 0; });
}

void CParkAnalyser::MarkAreaPatrolledBy(uint8_t model) {
  // Old marks are wiped first, so mPatrolled describes just the model asked about last.
  ClearMapData();
  if (!gWorld || !gWorldMap) return;
  for (ThingId id = gWorld->GetUsedThingHead(); id;) {
    CThing* t = GetThing(id);
    if (!t) break;
    if (!t->mDead && CThing::IsStaff(t->mModel) && t->mModel == model && CStaff_HasPatrolArea(t)) {
      MapId from = 0, to = 0;
      CStaff_GetPatrolArea(t, &from, &to);
      // Both corners must be valid ids with the rows in order. Reversed columns need no test,
      // since the loop over x then does not run.
      if (from && to && from <= kMapCells && to <= kMapCells && CMap::YOf(to) >= CMap::YOf(from))
        for (int x = CMap::XOf(from); x <= CMap::XOf(to); ++x)
          for (int y = CMap::YOf(from); y <= CMap::YOf(to); ++y) gWorldMap->GetMapCell(x, y)->mPatrolled = 1;
    }
    id = gWorld->GetNextUsedThing(t);
  }
}

int CParkAnalyser::PercentageOfAreaPatrolledBy(uint8_t model, int areaType) {
  // Marks are rebuilt for the whole map on each call, even for an area type that ends up returning
  // 0.
  MarkAreaPatrolledBy(model);
  bool (*counts)(const CMapCell&) = nullptr;
  switch (areaType) {
    case AREA_LAND: counts = Land; break;
    case AREA_DEVELOPED:
      counts = [](const CMapCell& c) { return Developed(c) || c.IsTrack() || c.IsCoasterPylon(); };
      break;
    case AREA_ENTRANCES: counts = [](const CMapCell& c) { return c.IsEntrance(); }; break;
    case AREA_PATHS: counts = Walkable; break;
    default: return 0;
  }
  int marked = 0, counted = 0;
  EachCell([&](const CMapCell& c, int, int) {
    if (!counts(c)) return;
    ++counted;
    marked += c.mPatrolled != 0;
  });
  return counted ? marked * 100 / counted : 0;
}

int CParkAnalyser::PercentageOfParkCoveredByCameras() const {
  if (!gWorldMap) return 0;
  int covered = 0, land = 0;
  EachCell([&](const CMapCell& c, int x, int y) {
    if (!Land(c)) return;
    ++land;
    const CRegionEffectCell* fx = gWorldMap->GetRegionalEffectCell(CMap::IdOf(x, y));
    // A cell without a regional effect record still counts as land but as uncovered.
    covered += fx && fx->mpEffect[CRegionEffectCell::SECURITY] > 0;
  });
  return land ? covered * 100 / land : 0;
}

int CParkAnalyser::GetAverageHappinessAroundPoint(MapId cell, uint32_t radius) const {
  int sum = 0, n = 0;
  // The radius is limited before the cast, since a large unsigned value could turn negative and
  // EachCellAround would visit nothing.
  EachCellAround(cell, radius > 127 ? 127 : static_cast<int>(radius), [&](const CMapCell& c, int, int) {
    return EachThingOn(c, [&](CThing* t) {
      if (const CPerson* p = t->mModel == MODEL_PERSON ? PERSON_Of(t->mId) : nullptr) {
        ++n;
        sum += AnalyserByte(p->mHappiness);
      }
      return true;
    });
  });
  return n ? sum / n : 0;
}

int CParkAnalyser::CountNeighboursOfType(uint8_t model, MapId cell, int radius, int any) const {
  int n = 0;
  EachCellAround(cell, radius, [&](const CMapCell& c, int, int) {
    return EachThingOn(c, [&](CThing* t) {
      if (t->mModel == model) ++n;
      // With any set, the first match stops the walk over the cell and, through the returned
      // false, over the square. The answer is then 1 or 0 instead of a full count.
      return !(any && n > 0);
    });
  });
  return any ? (n > 0 ? 1 : 0) : n;
}

bool CParkAnalyser::IsNearbyThingOfType(uint8_t model, MapId cell, int radius) const {
  return CountNeighboursOfType(model, cell, radius, 1) != 0;
}

MapId CParkAnalyser::GetNearbyLitteredCell(ThingId handyman, MapId cell, int radius) const {
  // The best candidate is kept as the square is visited, so a square of any size fits.
  MapId best = 0;
  int bestDistance = 0;
  if (cell == 0 || cell > kMapCells) return 0;
  const int cx = CMap::XOf(cell), cy = CMap::YOf(cell);
  EachCellAround(cell, radius, [&](const CMapCell& c, int x, int y) {
    // Litter already claimed by another handyman is passed over, while a cell claimed by the
    // asking one stays eligible. The claim itself is not made here.
    if (c.mLitter != 0 && (c.mLitterCollector == 0 || c.mLitterCollector == handyman)) {
      // Distance is columns plus rows, so 3 across and 2 down is 5. The strict comparison keeps
      // the first cell visited on a tie, which is the one in the lowest column and then the lowest
      // row.
      const int d = std::abs(x - cx) + std::abs(y - cy);
      if (best == 0 || d < bestDistance) best = CMap::IdOf(x, y), bestDistance = d;
    }
    return true;
  });
  return best;
}
