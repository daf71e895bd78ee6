/*
 * Turns lists of fields into balance text and supplies ready-made attractions to write. The bank
 * account and the ride types append to a SamText the caller passes in, while a placement type
 * builds and returns its own. The functions that return ride types or placement types just fill in
 * data; no text exists until Write or Sam runs, so a test can change fields in between.
 */
#include "tests/kit/economy_sam.h"

namespace kvl::kit {

std::vector<LoanRow> DefaultLoans() {
  return {{100000, 20, 36, 0}, {50000, 20, 36, 1}, {25000, 20, 36, 2}, {10000, 20, 36, 3},
          {18000, 23, 24, 4},  {30000, 22, 30, 5}, {80000, 18, 48, 6}, {65000, 21, 30, 7}};
}

void BankAccountSam(SamText& s, int32_t initialCash, uint32_t admissionFee, const std::vector<LoanRow>& loans) {
  s.Line("BankAccountInfo", {}, {{"InitialCash", std::to_string(initialCash)},
                                 {"InitialAdmissionFee", std::to_string(admissionFee)}});
  // The row index is the loan's position in the list, counted from 0, and is separate from its
  // lender field, so reordered loans keep their lender. An empty list leaves the account line
  // alone.
  for (uint32_t i = 0; i < loans.size(); ++i)
    s.Row("LoanInfo", i, {{"LoanAmount", std::to_string(loans[i].amount)},
                          {"APRInPercent", std::to_string(loans[i].apr)},
                          {"RepaymentPeriodInMonths", std::to_string(loans[i].months)},
                          {"Lendername", std::to_string(loans[i].lender)}});
}

// Empty parts are left out altogether: Gates has no usage fields and no shape, so it yields an
// Info line and its three Upgrades rows.
void RideTypeSam::Write(SamText& s) const {
  if (!info.empty()) s.Line("Info", {}, info);
  if (!usage.empty()) s.Line("UsageInfo", {}, usage);
  for (uint32_t n = 0; n < upgrades.size(); ++n) s.Row("Upgrades", n, upgrades[n]);
  if (!shape.empty()) s.Map("Info.Shape", shape);
}

SamText PlacementType::Sam() const {
  SamText s;
  s.Line("Info", {}, {{"MapOffsetX", std::to_string(mapOffsetX)}, {"MapOffsetY", std::to_string(mapOffsetY)},
                      {"HasQueue", std::to_string(hasQueue)}, {"OverwritePriority", std::to_string(overwritePriority)}});
  // The names follow the order of adjust, so EastXAdjust, at index 2, takes adjust[2]. Reordering
  // one without the other would give values to the wrong side.
  static const char* kAdjust[8] = {"NorthXAdjust", "NorthYAdjust", "EastXAdjust", "EastYAdjust",
                                   "SouthXAdjust", "SouthYAdjust", "WestXAdjust", "WestYAdjust"};
  SamText::Fields bumper{{"WhichTrackType", std::to_string(whichTrackType)}};
  for (int i = 0; i < 8; ++i) bumper.push_back({kAdjust[i], std::to_string(adjust[i])});
  s.Line("Bumper", {}, bumper);
  s.Row("Upgrades", 0, {{"CostOfUpgrade", std::to_string(price)}});
  s.Map("Info.Shape", shape);
  return s;
}

PlacementType PlacedRide(int width, int height) {
  PlacementType t;
  for (int r = 0; r < height; ++r) {
    std::string row(static_cast<size_t>(width), '*');
    // The corners are set after the row is filled, so width must be at least 2: at 1 the 'S' would
    // replace the '8'. PlacedRide(3, 2) gives "8*S" and "***" with both offsets 1, since the
    // halves round down.
    if (r == 0) row.front() = '8', row.back() = 'S';
    t.shape.push_back(row);
  }
  t.mapOffsetX = width / 2;
  t.mapOffsetY = height / 2;
  return t;
}

PlacementType PlacedShop() {
  PlacementType t;
  t.shape = {"8*", "**"};
  t.hasQueue = 0;
  t.price = 300;
  return t;
}

PlacementType PlacedKartRide() {
  PlacementType t;
  t.shape = {"8*S", "*+*", "***"};
  t.whichTrackType = 1;
  // The ride stands on its footprint's corner: its track's two ends are found from that cell.
  t.mapOffsetX = 0;
  t.mapOffsetY = 0;
  return t;
}

namespace {
// Returns three equal rows for levels 0 to 2, so a test that needs the levels to differ must edit
// the rows afterwards.
std::vector<SamText::Fields> Levels(const std::string& cost, const std::string& speed, const std::string& capacity,
                                    const std::string& duration, const std::string& queueConstant) {
  std::vector<SamText::Fields> rows;
  for (int n = 0; n < 3; ++n)
    rows.push_back({{"CostOfUpgrade", cost}, {"InitSpeed", speed}, {"InitCapacity", capacity},
                    {"InitDuration", duration}, {"QueueWaitTimeConstant", queueConstant}, {"WearRate", "1"}});
  return rows;
}
}  // namespace

RideTypeSam QueuedRide2x2() {
  return {{{"IsChoosable", "1"}, {"HasQueue", "1"}, {"WhichUIType", "0"}},
          {{"InitPricePerUse", "5"}, {"EntryCellStandPosX", "0.25"}, {"EntryCellStandPosY", "0.5"},
           {"ExitCellAppearPosX", "0.5"}, {"ExitCellAppearPosY", "0.5"}, {"ExcitementLevel", "40"},
           {"MinDuration", "1"}, {"MaxDuration", "60"}, {"MinCapacity", "1"}, {"MaxCapacity", "20"}},
          Levels("2000", "10", "8", "20", "10"),
          {"XX", "XX"}};
}
RideTypeSam Shop() {
  return {{{"IsChoosable", "1"}, {"WhichUIType", "1"}},
          {{"InitPricePerUse", "3"}, {"InitCostOfGoods", "1"}, {"ShopType", "1"}},
          Levels("500", "0", "0", "0", "0"),
          {"X"}};
}
RideTypeSam Toilet() {
  return {{{"IsChoosable", "1"}, {"WhichUIType", "1"}}, {{"ProvidesRelief", "1"}}, Levels("400", "0", "0", "0", "0"),
          {"X"}};
}
RideTypeSam StaffRoom() {
  return {{{"WhichUIType", "3"}}, {{"ChillsYouOut", "1"}}, Levels("300", "0", "0", "0", "0"), {"X"}};
}
RideTypeSam LitterBin() {
  return {{{"WhichUIType", "3"}}, {{"HoldsLitter", "1"}}, Levels("50", "0", "0", "0", "0"), {"X"}};
}
RideTypeSam Gates() {
  return {{{"WhichUIType", "3"}, {"DontApplyOffset", "1"}}, {}, Levels("0", "0", "0", "0", "0"), {}};
}

}  // namespace kvl::kit
