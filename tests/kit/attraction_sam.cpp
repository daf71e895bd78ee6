/*
 * Describes ride types as field lists that a test can adjust before turning them into balance
 * text. The public builders go through one helper that adds the category, track and add-on fields,
 * or start from another builder's result and change it. Sam() then writes whatever the fields hold
 * at that moment, so changes have to come before that call.
 */
#include "tests/kit/attraction_sam.h"


namespace kvl::kit {

// The type is written first, then the three optional lines. An empty list drops its line entirely,
// which lets a test clear a field to leave that line out.
SamText AttractionSam::Sam() const {
  SamText s;
  type.Write(s);
  if (!research.empty()) s.Line("Research", {}, research);
  if (!bumper.empty()) s.Line("Bumper", {}, bumper);
  if (!addOn.empty()) s.Line("AddOn", {}, addOn);
  return s;
}

namespace {

std::vector<SamText::Fields> Levels(const std::vector<std::string>& redSpeed, const std::vector<std::string>& redCapacity) {
  std::vector<SamText::Fields> rows;
  const char* costs[3] = {"2000", "1500", "2500"};
  for (int n = 0; n < 3; ++n)
    rows.push_back({{"CostOfUpgrade", costs[n]},
                    {"InitSpeed", "50"},
                    {"InitCapacity", "12"},
                    {"InitDuration", "5"},
                    {"RedLineSpeed", redSpeed[n]},
                    {"RedLineCapacity", redCapacity[n]},
                    {"WearRate", "1"}});
  return rows;
}

// Starts with track type 0 and no upgrade; callers overwrite these afterwards.
AttractionSam Category(RideTypeSam type, int category) {
  AttractionSam a;
  a.type = std::move(type);
  a.research = {{"Category", std::to_string(category)}};
  a.bumper = {{"WhichTrackType", "0"}};
  a.addOn = {{"UpgradesId", "0"}, {"UpgradeType", "0"}};
  return a;
}

}  // namespace

AttractionSam TimedRide() {
  RideTypeSam t{{{"IsChoosable", "1"}, {"HasQueue", "1"}, {"WhichUIType", "0"}, {"DurationUnit", "1"}},
                {{"InitPricePerUse", "5"}, {"ExcitementLevel", "40"}, {"MinSpeed", "10"}, {"MaxSpeed", "110"},
                 {"MinCapacity", "2"}, {"MaxCapacity", "22"}, {"MinDuration", "1"}, {"MaxDuration", "30"}},
                Levels({"60", "80", "100"}, {"10", "15", "20"}),
                {"XX", "XX"}};
  return Category(t, 0);
}

AttractionSam OneCapacityRide() {
  AttractionSam a = TimedRide();
  for (auto& [field, value] : a.type.info)
    if (field == "DurationUnit") value = "0";
  // Equal minimum and maximum leave no range to adjust. The loop changes fields already present
  // and adds none.
  for (auto& [field, value] : a.type.usage) {
    if (field == "MinCapacity" || field == "MaxCapacity") value = "8";
    if (field == "MinSpeed" || field == "MaxSpeed") value = "50";
  }
  return a;
}

AttractionSam CoasterRide() {
  AttractionSam a = TimedRide();
  a.bumper = {{"WhichTrackType", "3"}};
  return a;
}

AttractionSam IngredientShop(int ingredient) {
  RideTypeSam t{{{"IsChoosable", "1"}, {"WhichUIType", "1"}},
                {{"InitPricePerUse", "3"}, {"InitCostOfGoods", "1"}, {"ShopType", "1"},
                 {"SpecialIngredient", std::to_string(ingredient)}},
                Levels({"0", "0", "0"}, {"0", "0", "0"}),
                {"X"}};
  return Category(t, 1);
}

AttractionSam PrizeSideshow(bool winnable) {
  RideTypeSam t{{{"IsChoosable", "1"}, {"WhichUIType", "2"}},
                {{"InitPricePerUse", "4"}, {"InitPrizeValue", "20"}, {"InitChanceOfLoosing", "60"},
                 {"NonWinnableSideshow", winnable ? "0" : "1"}},
                Levels({"0", "0", "0"}, {"0", "0", "0"}),
                {"X"}};
  return Category(t, 2);
}

AttractionSam ToiletFeature() {
  AttractionSam a = Category(Toilet(), 3);
  // Takes effect only if Toilet() already lists this field.
  for (auto& [field, value] : a.type.info)
    if (field == "WhichUIType") value = "3";
  return a;
}

AttractionSam StaffRoomFeature() { return Category(StaffRoom(), 3); }

AttractionSam PlainFeature() {
  return Category(RideTypeSam{{{"IsChoosable", "1"}, {"WhichUIType", "3"}}, {}, Levels({"0", "0", "0"}, {"0", "0", "0"}), {"X"}},
                  3);
}

AttractionSam PlacedUpgrade(int upgradesId) {
  AttractionSam a = Category(RideTypeSam{{{"IsChoosable", "1"}, {"WhichUIType", "0"}}, {}, Levels({"0", "0", "0"}, {"0", "0", "0"}), {"X"}},
                             0);
  // Replaces both default add-on fields, so the kind must be given again with the id.
  a.addOn = {{"UpgradesId", std::to_string(upgradesId)}, {"UpgradeType", "2"}};
  return a;
}


}  // namespace kvl::kit
