#include "tests/kit/economy_sam.h"

namespace kvl::kit {

std::vector<LoanRow> DefaultLoans() {
  return {{100000, 20, 36, 0}, {50000, 20, 36, 1}, {25000, 20, 36, 2}, {10000, 20, 36, 3},
          {18000, 23, 24, 4},  {30000, 22, 30, 5}, {80000, 18, 48, 6}, {65000, 21, 30, 7}};
}

void BankAccountSam(SamText& s, int32_t initialCash, uint32_t admissionFee, const std::vector<LoanRow>& loans) {
  s.Line("BankAccountInfo", {}, {{"InitialCash", std::to_string(initialCash)},
                                 {"InitialAdmissionFee", std::to_string(admissionFee)}});
  for (uint32_t i = 0; i < loans.size(); ++i)
    s.Row("LoanInfo", i, {{"LoanAmount", std::to_string(loans[i].amount)},
                          {"APRInPercent", std::to_string(loans[i].apr)},
                          {"RepaymentPeriodInMonths", std::to_string(loans[i].months)},
                          {"Lendername", std::to_string(loans[i].lender)}});
}

void RideTypeSam::Write(SamText& s) const {
  if (!info.empty()) s.Line("Info", {}, info);
  if (!usage.empty()) s.Line("UsageInfo", {}, usage);
  for (uint32_t n = 0; n < upgrades.size(); ++n) s.Row("Upgrades", n, upgrades[n]);
  if (!shape.empty()) s.Map("Info.Shape", shape);
}

namespace {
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
           {"ExitCellAppearPosX", "0.5"}, {"ExitCellAppearPosY", "0.5"}, {"ExcitementLevel", "40"}},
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
