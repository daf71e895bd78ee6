// What an attraction charges and earns: cost of goods, takings and costs booked into the bank and
// the daily histories, customers and satisfaction, the prize draw, toilet dirt and the resale value.
#include <string>

#include "base/log.h"
#include "game/economy/bank_account.h"
#include "game/economy/challenges.h"
#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/world/map.h"
#include "game/world/world.h"

// Books takings and costs in the bank, the running day and the lifetime totals, and derives
// profit, satisfaction and the share of winners from the last 30 history entries. Kinds 1 and 2
// also feed challenge counters 12 and 13, where takings are added and costs subtracted, so these
// hold a net sum. Toilet use lowers mCondition until the map effector changes from clean to dirty,
// and CleanFully reverses that.
extern int32_t gGameType;

uint32_t (*gResidualValuePercentage)(const CObject* object) = [](const CObject* object) {
  return object->GetResidualValuePercentage();
};

namespace {

RideKey kSpecialIngredient{"UsageInfo", "SpecialIngredient"};
RideKey kShopType{"UsageInfo", "ShopType"};
RideKey kCostOfUpgrade{"Upgrades", "CostOfUpgrade"};
RideKey kScrapValueYears[4] = {{"Upgrades", "ScrapValueYear1"},
                               {"Upgrades", "ScrapValueYear2"},
                               {"Upgrades", "ScrapValueYear3"},
                               {"Upgrades", "ScrapValueYear4"}};

CBankAccount* Bank() { return gWorld ? static_cast<CBankAccount*>(gWorld->GetBankAccount()) : nullptr; }

float Half(float v) { return v < -0.5f ? -0.5f : v > 0.5f ? 0.5f : v; }

// The challenge counter a shop's sale counts on, or -1.
int SaleCounter(int32_t shopType, int32_t ingredient) {
  switch (shopType) {
    case 1: return 5;
    case 2:
    case 4:
      // Types 2 and 4 count by ingredient, and the first two counters are crossed: ingredient 1
      // counts on 2, ingredient 2 on 1.
      switch (ingredient) {
        case 1: return 2;
        case 2: return 1;
        case 3: return 3;
        case 4: return 4;
        default: return -1;
      }
    case 3: return 8;
    case 5: return 7;
    case 6: return 6;
    default: return -1;
  }
}

}  // namespace

int32_t CObject::GetCostOfGoods() const {
  return GetProspectiveCostOfGoods(static_cast<float>(mQualityOfGoods),
                                   static_cast<float>(static_cast<uint8_t>(mAmountOfSpecialIngredient)));
}

int32_t CObject::GetProspectiveCostOfGoods(float quality, float amount) const {
  const RideInfo* info = GetDBInfo();
  const int32_t ingredient = info ? info->Int(kSpecialIngredient) : 0;
  const float q = Half((quality - 50.0f) / 200.0f);
  const float i = Half((static_cast<float>(static_cast<uint8_t>(static_cast<int32_t>(amount))) - 50.0f) / 200.0f);
  // Quality and amount are neutral at 50. With a base cost of 80, quality 100 and amount 75 add
  // 0.25 and 0.125, which makes 110. For ingredients 1 and 3 a larger amount makes the goods
  // cheaper, here 90.
  const float factor = ingredient == 1 || ingredient == 3 ? 1.0f + q - i : 1.0f + q + i;
  return static_cast<int32_t>(factor * static_cast<float>(mCostOfGoods));
}

void CObject::RecordNewTakings(uint32_t amount) {
  if (CBankAccount* bank = Bank()) bank->MakeDeposit(amount);
  mTakingsHistory.mTemp += amount;
  mTotalTakings += amount;
  const RideInfo* info = GetDBInfo();
  const int32_t kind = Kind();
  if (kind == 1) {
    if (CParkAnalyser* a = ParkAnalyser()) a->mMonthlyShopTakings.mTemp += static_cast<int32_t>(amount);
    CChallengeHQ_AddToCounter(12, static_cast<int32_t>(amount), 0, 0);
    // Kind 1 can only come from a record that was found, so info is not null here.
    const int counter = SaleCounter(info->Int(kShopType), info->Int(kSpecialIngredient));
    if (counter >= 0) CChallengeHQ_AddToCounter(counter, 1, mId, GetThingId());
  } else if (kind == 2) {
    if (CParkAnalyser* a = ParkAnalyser()) a->mMonthlySideshowTakings.mTemp += static_cast<int32_t>(amount);
    CChallengeHQ_AddToCounter(13, static_cast<int32_t>(amount), 0, 0);
  }
}

void CObject::RecordACost(uint32_t amount) {
  mCostsHistory.mTemp += amount;
  mTotalCosts += amount;
  if (CBankAccount* bank = Bank()) bank->MakeWithdrawal(amount);
  const int32_t kind = Kind();
  if (kind == 1) CChallengeHQ_AddToCounter(12, -static_cast<int32_t>(amount), 0, 0);
  if (kind == 2) CChallengeHQ_AddToCounter(13, -static_cast<int32_t>(amount), 0, 0);
}

void CObject::HadCustomer() {
  // The lifetime count matters beyond statistics: the first customer ends the full value granted
  // in GetResidualValuePercentage.
  ++mNumCustomers;
  ++mCustomersHistory.mTemp;
}

void CObject::WalkedAway() {
  ++mNumWalkAways;
  ++mWalkAwaysHistory.mTemp;
}

void CObject::HadAWinner() { ++mWinnersHistory.mTemp; }

void CObject::ExpressSatisfaction(int32_t value) {
  int32_t& day = mSatisfactionHistory.mTemp;
  // A new opinion weighs as much as the day's earlier ones together: 40, then 20, then 10 leave
  // 40, 30 and 20. Zero stands for no opinion yet, so after an average of exactly 0 the next value
  // is taken whole.
  day = day == 0 ? value : (value + day) / 2;
}

int32_t CObject::GetProfitability() const {
  double takings = 0, costs = 0;
  mTakingsHistory.GetSumOfLast(takings, 30);
  mCostsHistory.GetSumOfLast(costs, 30);
  return static_cast<int32_t>(takings - costs);
}

int32_t CObject::GetCustomerSatisfaction() const {
  int32_t average = 0;
  mSatisfactionHistory.GetAverageOfLast(average, 30);
  return average + 50;
}

uint32_t CObject::GetPercentageOfWinners() const {
  double winners = 0, customers = 0;
  mWinnersHistory.GetSumOfLast(winners, 30);
  mCustomersHistory.GetSumOfLast(customers, 30);
  const uint32_t c = static_cast<uint32_t>(customers);
  // Rounded down: 7 winners among 30 customers are 23 percent. No customers gives 0 instead of a
  // division by zero.
  return c == 0 ? 0u : static_cast<uint32_t>(winners) * 100u / c;
}

int CObject::WillIWin(ThingId) {
  const uint8_t chance = static_cast<uint8_t>(mChanceOfWinning);
  if (Kind() != 2 && chance < 100)
    KellsUtilities::UDebug("Non-sideshow object number %d has <100%% chance of winning", GetThingId());
  const uint32_t r = gWorld ? static_cast<uint32_t>(gWorld->GetRand()) : 0u;
  const int win = chance >= r % 100u ? 1 : 0;
  RSSE_Setvar(Script(), 11, win);
  return win;
}

bool CObject::IsDirty() const { return (mFlags & FLAG_RELIEF) && static_cast<int32_t>(mCondition) < 25; }

void CObject::PersonUsedToilet(uint32_t amount) {
  // In game type 1 use causes no wear, and a toilet that is already dirty gets cleaned instead.
  if (gGameType == 1) {
    if (IsDirty()) CleanFully();
    return;
  }
  const bool wasDirty = IsDirty();
  float condition = mCondition - static_cast<float>(amount) / 20.0f;
  mCondition = condition < 0.0f ? 0.0f : condition > 100.0f ? 100.0f : condition;
  // Acts only on the step from clean to dirty, so the effectors are exchanged once and not at each
  // further use. An amount of 100 takes 5 points: 29 falls to 24, below the limit of 25.
  if ((mFlags & FLAG_RELIEF) && !wasDirty && IsDirty() && gWorldMap) {
    gWorldMap->RemoveRegionalEffector(REGION_CLEAN_TOILET, GetMapId());
    gWorldMap->AddRegionalEffector(REGION_DIRTY_TOILET, GetMapId());
    // A run's log tells when a toilet got dirty, and the cleaning below when it was clean again.
    KellsUtilities::UDebug("attraction %u got dirty on turn %u\n", static_cast<unsigned>(mId),
                           gWorld ? gWorld->mGameTick : 0u);
  }
}

void CObject::CleanFully() {
  if (IsDirty())
    KellsUtilities::UDebug("attraction %u cleaned on turn %u\n", static_cast<unsigned>(mId),
                           gWorld ? gWorld->mGameTick : 0u);
  // Must come before mCondition is raised: IsDirty reads it and would no longer report the dirt
  // whose effector has to go.
  if (IsDirty() && gWorldMap) {
    gWorldMap->RemoveRegionalEffector(REGION_DIRTY_TOILET, GetMapId());
    gWorldMap->AddRegionalEffector(REGION_CLEAN_TOILET, GetMapId());
  }
  RSSE_Setvar(Script(), 8, 0);
  mCondition = 100.0f;
  mAssignedStaffMember = 0;
  mRequestedService = 0;
}

uint32_t CObject::GetResidualValuePercentage() const {
  const RideInfo* info = GetDBInfo();
  if (!info || !gWorld) return 0;
  const int64_t age = (gWorld->mMacroAI.mParkTime.GetFunnyTime() - mBuildTime).m_time;
  const int64_t years = age / 315360000000000LL;
  // A year here is 365 of the units in GetObjectAge, and this limit is 30 of them. Within it an
  // attraction without customers keeps its full value, provided the first scrap value at level 0
  // is above 0.
  if (years == 0 && age < 25920000000000LL && mNumCustomers == 0 && info->Int(kScrapValueYears[0], 0) > 0)
    return 100;
  // Later years stay on the fourth entry: 1 year picks index 1, 5 years pick index 3.
  const int index = years <= 0 ? 0 : years >= 3 ? 3 : static_cast<int>(years);
  return static_cast<uint32_t>(info->Int(kScrapValueYears[index], mUpgradeLevel));
}

uint32_t CObject::GetCurrentResidualValue() const {
  const RideInfo* info = GetDBInfo();
  // Multiplies before dividing, since 60 / 100 alone would truncate to 0: 60 percent of 2500 is
  // 1500. The cost is that of level 0 even after upgrades.
  return GetResidualValuePercentage() * static_cast<uint32_t>(info ? info->Int(kCostOfUpgrade, 0) : 0) / 100u;
}
