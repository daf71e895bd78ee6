/*
 * Writes visitor balance values as text fields, at two levels. VisitorBalanceSam puts the
 * park-wide groups straight into a SamText, while the shop functions build ride types whose usage
 * fields are merged in by VisitorUsage::AddTo. A shop starts as a copy of what Shop() returns,
 * gets its own effects and prices through AddTo, and is then handed back by value. The sideshow
 * also edits the fields it took over from Shop() before the merge.
 */
#include "tests/kit/visitor_sam.h"

#include <algorithm>
#include <string>

namespace kvl::kit {

std::vector<PeepTypeRow> DefaultPeepTypes() {
  return {{80, 300, 40}, {65, 500, 30}, {50, 600, 40}, {35, 700, 35},
          {65, 750, 30}, {80, 600, 40}, {45, 400, 30}, {80, 500, 40}};
}

void VisitorBalanceSam(SamText& s, const std::vector<PeepTypeRow>& types, const ArrivalValues& arrival,
                       const CellCosts& costs) {
  // The values are kept as text, so decimals such as 0.75 come out just as spelled. There are 31
  // fields here, so the loop below writes two PeepInfo lines: fields 0 to 15, then 16 to 30, where
  // std::min cuts the end from 32 back to 31.
  const SamText::Fields info = {{"ExitLevel", "120"}, {"ExitLevelVar", "60"}, {"StartingCashVarPc", "15"},
          {"SmallHappinessChange", "5"}, {"MediumHappinessChange", "15"}, {"BigHappinessChange", "25"},
          {"PerfectRide", "25"}, {"GoodRide", "15"}, {"OKRide", "5"}, {"RideVomitDivisor", "10"},
          {"ExcitementToCostDivisor", "4"}, {"MinimumEntryFee", "20"}, {"CheapPriceMultiplier", "0.75"},
          {"AveragePriceMultiplier", "1.25"}, {"ExpensivePriceMultiplier", "2.0"}, {"DecisionVariable1", "7"},
          {"DecisionVariable2", "5"}, {"DecisionVariable3", "5"}, {"DecisionVarDistWeight", "1"},
          {"DecisionVarQueueWeight", "1"}, {"DecisionVarExcitementWeight", "1"}, {"DecisionVarThirstWeight", "2"},
          {"DecisionVarHungerWeight", "2"}, {"DecisionVarToiletWeight", "2"}, {"DecisionVarIllnessWeight", "2"},
          {"OpinionForMuchTooHigh", "0"}, {"OpinionForTooHigh", "20"}, {"OpinionForTooLow", "100"},
          {"OpinionForAboutRight", "50"}, {"PrankeryLikelihood", "5"}, {"StinkbombLikelihood", "25"}};
  // A line names at most 16 fields.
  for (size_t at = 0; at < info.size(); at += 16)
    s.Line("PeepInfo", {}, SamText::Fields(info.begin() + static_cast<long>(at),
                                           info.begin() + static_cast<long>(std::min(at + 16, info.size()))));
  // The position in the vector becomes the row number, so reordering the types renumbers them. An
  // empty vector writes no PeepTypes row.
  for (uint32_t i = 0; i < types.size(); ++i)
    s.Row("PeepTypes", i, {{"PreferredExcitement", std::to_string(types[i].preferredExcitement)},
                           {"StartingCash", std::to_string(types[i].startingCash)},
                           {"BoredomThreshold", std::to_string(types[i].boredomThreshold)}});
  s.Line("Arrival", {}, {{"MinPeople", std::to_string(arrival.minPeople)},
                         {"TimeBetweenArrivals", std::to_string(arrival.timeBetweenArrivals)},
                         {"FixedRate", std::to_string(arrival.fixedRate)},
                         {"NewParkBonus", std::to_string(arrival.newParkBonus)},
                         {"PointsPerVisitor", std::to_string(arrival.pointsPerVisitor)}});
  s.Line("Costs", {}, {{"QueueCell", std::to_string(costs.queueCell)}, {"PathCell", std::to_string(costs.pathCell)},
                       {"KartTrackCell", std::to_string(costs.kartTrackCell)},
                       {"WaterTrackCell", std::to_string(costs.waterTrackCell)},
                       {"MapCell", std::to_string(costs.mapCell)}});
}

// Writes all fifteen fields, zeros included, so a second call on the same type overwrites the
// first instead of adding to it. Keys not listed here stay untouched.
void VisitorUsage::AddTo(RideTypeSam& type) const {
  const SamText::Fields fields = {
      {"ThirstEffect", std::to_string(thirst)},     {"HungerEffect", std::to_string(hunger)},
      {"VomitEffect", std::to_string(vomit)},       {"HappinessEffect", std::to_string(happiness)},
      {"LitterEffect", std::to_string(litter)},     {"FatigueEffect", std::to_string(fatigue)},
      {"InitPricePerUse", std::to_string(price)},   {"InitCostOfGoods", std::to_string(costOfGoods)},
      {"MinCapacity", std::to_string(minCapacity)}, {"MaxCapacity", std::to_string(maxCapacity)},
      {"MinDuration", std::to_string(minDuration)}, {"MaxDuration", std::to_string(maxDuration)},
      {"SpecialIngredient", std::to_string(specialIngredient)},
      {"AppearanceEffect", std::to_string(appearance)}, {"RipOffOK", std::to_string(ripOff)}};
  for (const auto& f : fields) {
    bool replaced = false;
    // A key already present keeps its place and only its value changes; without this the type
    // would name the field twice.
    for (auto& own : type.usage)
      if (own.first == f.first) own.second = f.second, replaced = true;
    if (!replaced) type.usage.push_back(f);
  }
}

RideTypeSam FoodShop() {
  RideTypeSam t = Shop();
  VisitorUsage u;
  // Members left unset are 0 and AddTo writes them too, so a capacity or duration set by Shop()
  // ends up as 0.
  u.hunger = 40, u.happiness = 5, u.litter = 30, u.price = 3, u.costOfGoods = 1, u.specialIngredient = 1;
  u.AddTo(t);
  return t;
}

RideTypeSam DrinksShop() {
  RideTypeSam t = Shop();
  VisitorUsage u;
  u.thirst = 40, u.happiness = 5, u.litter = 20, u.price = 2, u.costOfGoods = 1, u.specialIngredient = 3;
  u.AddTo(t);
  return t;
}

RideTypeSam Sideshow() {
  RideTypeSam t = Shop();
  for (auto& f : t.info)
    if (f.first == "WhichUIType") f.second = "2";
  // erase returns the element after the removed one, so the iterator steps forward only when
  // nothing was erased.
  for (auto it = t.usage.begin(); it != t.usage.end();)
    it = it->first == "ShopType" ? t.usage.erase(it) : it + 1;
  VisitorUsage u;
  u.happiness = 10, u.price = 4, u.costOfGoods = 6;
  u.AddTo(t);
  // These two are appended without AddTo's search for an existing key, so they must not already be
  // in the usage list.
  t.usage.push_back({"InitChanceOfLoosing", "50"});
  t.usage.push_back({"ExcitementLevel", "30"});
  return t;
}

}  // namespace kvl::kit
