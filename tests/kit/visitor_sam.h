// Balance text of the park's visitors: the main balance groups `PeepInfo`, `PeepTypes`, `Arrival`
// and `Costs` with the built-in defaults, and the visitor keys of a ride type (the `UsageInfo`
// effects, price and operating limits) with the small park's food shop, drinks shop and sideshow.
#pragma once

#include <cstdint>
#include <vector>

#include "tests/kit/economy_sam.h"
#include "tests/kit/sam_text.h"

namespace kvl::kit {

struct PeepTypeRow {
  int32_t preferredExcitement, startingCash, boredomThreshold;
};
// The eight default visitor types.
std::vector<PeepTypeRow> DefaultPeepTypes();

struct ArrivalValues {
  int32_t minPeople = 10, timeBetweenArrivals = 20, fixedRate = 0, newParkBonus = 100, pointsPerVisitor = 5;
};
struct CellCosts {
  int32_t queueCell = 10, pathCell = 10, kartTrackCell = 20, waterTrackCell = 20, mapCell = 100;
};

// `PeepInfo` with every default, the types as rows of `PeepTypes`, `Arrival` and `Costs`.
void VisitorBalanceSam(SamText& s, const std::vector<PeepTypeRow>& types = DefaultPeepTypes(),
                       const ArrivalValues& arrival = ArrivalValues(), const CellCosts& costs = CellCosts());

// What a use of a ride type does to a visitor, and what it costs and holds.
struct VisitorUsage {
  int32_t thirst = 0, hunger = 0, vomit = 0, happiness = 0, litter = 0, fatigue = 0;
  int32_t price = 0, costOfGoods = 0;
  int32_t minCapacity = 0, maxCapacity = 0, minDuration = 0, maxDuration = 0;
  int32_t specialIngredient = 0, appearance = 0, ripOff = 0;
  // Written into the type's `UsageInfo` fields (replacing ones it names).
  void AddTo(RideTypeSam& type) const;
};
// The small park's shops and sideshow, each one cell with its entrance.
RideTypeSam FoodShop();
RideTypeSam DrinksShop();
RideTypeSam Sideshow();

}  // namespace kvl::kit
