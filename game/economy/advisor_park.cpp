// The park as the advisor's scorers see it: each figure asked of the analyser, the bank account,
// the calendar, the headquarters, the research lab, the golden tickets and the main balance.
// Without a world (or the singleton asked of) a figure reads 0.
#include "game/economy/advisor_scoring.h"

#include "game/economy/bank_account.h"
#include "game/economy/golden_tickets.h"
#include "game/economy/park_analyser.h"
#include "game/economy/research_lab.h"
#include "game/economy/staff_hq.h"
#include "game/save/master_save.h"
#include "game/world/world.h"

namespace {

// A day in units of 100 ns: 86400 seconds times 10000000.
constexpr int64_t kDay = 864000000000LL;
// Thirty of these days, whatever the calendar month.
constexpr int64_t kMonth = 25920000000000LL;

CAdvisorPark gWorldPark;
// Null means the real park. AdvisorPark picks between the two on each call, so a replacement takes
// effect at once.
CAdvisorPark* gPark = nullptr;

CBankAccount* Bank() {
  // Looked up afresh on each call and checked by model before the cast, so callers only have to
  // test for null.
  CThing* t = gWorld ? gWorld->GetBankAccount() : nullptr;
  return t && t->mModel == CThing::MODEL_BANKACCOUNT ? static_cast<CBankAccount*>(t) : nullptr;
}

int64_t SessionSpan() { return gWorld ? gWorld->mMacroAI.mParkTime.GetFunnyTimeSinceSessionStart() : 0; }

// The area kind the analyser marks for a staff model's patrols.
int AreaKindOf(int model) {
  // PatrolledPercent hands both the model and this kind to the analyser; models not listed go in
  // with kind 0.
  switch (model) {
    case 4: return 2;
    case 5: return 3;
    case 6: return 1;
    default: return 0;
  }
}

int TypesAvailable(const CParkAnalyser& a, int kind) {
  // Kinds outside 0 to 3 all land on upgrades, so a caller's wrong kind gives a plausible number,
  // not an error.
  switch (kind) {
    case 0: return a.TypesOfRidesAvailable(false);
    case 1: return a.TypesOfShopsAvailable(false);
    case 2: return a.TypesOfSideshowsAvailable(false);
    case 3: return a.TypesOfFeaturesAvailable(false);
    default: return a.TypesOfUpgradesAvailable(false);
  }
}

int LeftToResearch(const CParkAnalyser& a, int kind) {
  // Has no case for upgrades: 3 and anything else unlisted count features, where TypesAvailable
  // would give upgrades for 4.
  switch (kind) {
    case 0: return a.TypesOfRidesLeftToResearch();
    case 1: return a.TypesOfShopsLeftToResearch();
    case 2: return a.TypesOfSideshowsLeftToResearch();
    default: return a.TypesOfFeaturesLeftToResearch();
  }
}

// The row number is the n passed with MainBalance, from 0 for Visitors to 9 for
// MaxResearchersInPark. Rows can't be reordered or inserted without changing the numbering the
// callers use.
const char* const kMainKeys[][2] = {
    {"GoldenTicketLocal", "Visitors"},      {"GoldenTicketLocal", "Happiness"},
    {"GoldenTicketLocal", "AtLeastThisManyHappyPeople"}, {"GoldenTicketLocal", "PeopleInPark"},
    {"GoldenTicketLocal", "ProfitYear"},    {"StaffPoolInfo", "MaxHandymenInPark"},
    {"StaffPoolInfo", "MaxMechanicsInPark"}, {"StaffPoolInfo", "MaxEntertainersInPark"},
    {"StaffPoolInfo", "MaxGuardsInPark"},   {"StaffPoolInfo", "MaxResearchersInPark"},
};

// Analyser figures; a null analyser reads 0.
double AnalyserFigure(CParkAnalyser& a, ParkFigure f, int n, ThingId* found) {
  switch (f) {
    case ParkFigure::GatesOpen: return a.GatesOpen() ? 1 : 0;
    case ParkFigure::ObjectsOfKind: return a.NumberOfObjectTypeInPark(n, 0);
    case ParkFigure::TypesBuilt: return a.TypesOfParticularObjectTypeInPark(n, false);
    case ParkFigure::TypesBuiltAll: return a.TypesOfParticularObjectTypeInPark(n, true);
    case ParkFigure::ClosedOfKind: return a.NumberOfClosedObjectTypeInPark(n);
    case ParkFigure::TypesAvailable: return TypesAvailable(a, n);
    case ParkFigure::TypesLeftToResearch: return LeftToResearch(a, n);
    // Type 0 stands for the whole staff here, while the per-type figures below pass n on as it is.
    case ParkFigure::Staff: return n == 0 ? a.NumberOfStaff() : a.NumberOfStaffType(static_cast<uint8_t>(n));
    case ParkFigure::StaffWithPatrol: return a.NumberOfStaffTypeWithPatrolArea(static_cast<uint8_t>(n));
    case ParkFigure::StaffQuality: return a.AverageQualityOfStaffType(static_cast<uint8_t>(n));
    case ParkFigure::StaffTooTired: return a.NumberOfStaffTooTiredToWork();
    case ParkFigure::StaffForHire: return a.CurrentNumberOfStaffTypeForHire(n);
    case ParkFigure::StaffHappiness: return a.GetStaffHappinessLevel(0);
    case ParkFigure::PatrolledPercent: return a.PercentageOfAreaPatrolledBy(static_cast<uint8_t>(n), AreaKindOf(n));
    case ParkFigure::ResearcherAbility: return a.CurrentResearcherAbility();
    case ParkFigure::MaxResearcherAbility: return a.MaxResearcherAbility();
    case ParkFigure::DaysSinceStaffHired: return a.GetDaysSinceLastStaffHired();
    case ParkFigure::DaysSinceObjectBuilt: return a.GetDaysSinceLastObjectBuilt();
    case ParkFigure::VisitorsInPark: return a.NumberOfVisitorsInPark();
    case ParkFigure::VisitorsOutside: return a.NumberOfVisitorsOutsidePark();
    case ParkFigure::VisitorsEver: return a.NumberOfVisitorsSinceBeginning();
    case ParkFigure::Thirsty: return a.NumberOfThirstyVisitors(static_cast<uint8_t>(n));
    case ParkFigure::Hungry: return a.NumberOfHungryVisitors(static_cast<uint8_t>(n));
    case ParkFigure::NeedingToilet: return a.NumberOfVisitorsNeedingToilet(static_cast<uint8_t>(n));
    case ParkFigure::WithBalloons: return a.NumberOfVisitorsWithBalloons();
    case ParkFigure::WithCostumes: return a.NumberOfVisitorsWithCostumes();
    case ParkFigure::HappinessUnder: return a.PercentageOfVisitorsWithHappinessUnder(n);
    case ParkFigure::Happiness: return a.GetHappinessLevel(0);
    case ParkFigure::Busy: return a.HowBusyIsPark();
    case ParkFigure::Misbehaving: return a.MisbehavingVisitorsLastMonth(n != 0);
    case ParkFigure::WornRides: return a.NumberOfWornRidesInPark(n);
    case ParkFigure::BrokenRides: return a.NumberOfBrokenDownRidesInPark();
    case ParkFigure::LitteredPercent: return a.GetPercentageLitteredCells();
    case ParkFigure::DevelopedCells: return a.GetNumDevelopedCells(0);
    case ParkFigure::Toilets: return a.NumberOfToiletsInPark();
    case ParkFigure::ClosedToilets: return a.NumberOfClosedToiletsInPark();
    case ParkFigure::StaffRooms: return a.NumberOfStaffRoomsInPark();
    case ParkFigure::ClosedStaffRooms: return a.NumberOfClosedStaffRoomsInPark();
    case ParkFigure::ToiletFilth: return a.AvgFilthLevelOfToilets();
    // Two results come from one search: the filth is the figure, and the toilet's id goes out
    // through found when the caller wants it.
    case ParkFigure::FilthiestToilet: {
      int filth = 0;
      const ThingId toilet = a.FilthiestToilet(filth);
      if (found) *found = toilet;
      return filth;
    }
    case ParkFigure::CompleteOpinions: return a.HaveCompleteSetOfOpinions(n) ? 1 : 0;
    case ParkFigure::AverageOpinion: return a.GetAverageOpinionOn(n);
    // The sign of n picks the group, here and in the three cases after it: -1 asks for sideshows,
    // 0 for all shops, and 3 for shops of type 3. The result is the value itself; the analyser is
    // given found to name the thing it belongs to.
    case ParkFigure::WorstValue:
      return n < 0 ? a.GetSideshowWithWorstValue(found) : n == 0 ? a.GetShopWithWorstValue(found)
                                                                 : a.GetShopWithWorstValue(n, found);
    case ParkFigure::WorstSatisfaction:
      return n < 0 ? a.GetSideshowWithWorstSatisfaction(found)
             : n == 0 ? a.GetShopWithWorstSatisfaction(found)
                      : a.GetShopWithWorstSatisfaction(n, found);
    case ParkFigure::BestValue:
      return n < 0 ? a.GetSideshowWithBestValue(found) : n == 0 ? a.GetShopWithBestValue(found)
                                                                : a.GetShopWithBestValue(n, found);
    case ParkFigure::BestSatisfaction:
      return n < 0 ? a.GetSideshowWithBestSatisfaction(found)
             : n == 0 ? a.GetShopWithBestSatisfaction(found)
                      : a.GetShopWithBestSatisfaction(n, found);
    // The figure is the ride's id, not a count, so it is good for a test against 0 but not for
    // comparing sizes.
    case ParkFigure::UnconnectedQueue: {
      const ThingId ride = a.FindRideWithUnconnectedQueue(false);
      if (found) *found = ride;
      return ride;
    }
    case ParkFigure::AverageExcitement: return a.GetAverageExcitementLevelOfAllRides(10);
    case ParkFigure::ScariestRide: return a.GetScariestRide(found);
    case ParkFigure::ParkValue: return a.GetParkValue(10);
    case ParkFigure::ObjectsPercent: return a.PercentageOfTotalObjectsInPark();
    case ParkFigure::BusLoadsHeld: return a.mBusLoads.HowFarBack();
    case ParkFigure::BusLoad: {
      int load = 0;
      // Returns -1 when there is no entry at n, to keep that apart from a recorded load of 0.
      // BusLoadsHeld tells how far back entries go.
      return a.mBusLoads.GetValue(load, n) ? load : -1;
    }
    // Divides by the months really summed, not by n: asked for 12 with only 3 on record that total
    // 900, it gives 300 and not 75. With nothing summed it gives 0 and avoids dividing by zero.
    case ParkFigure::WagesAverage:
    case ParkFigure::IncomeAverage: {
      double sum = 0;
      const int summed = (f == ParkFigure::WagesAverage ? a.mMonthlyWages : a.mMonthlyIncome).GetSumOfLast(sum, n);
      return summed > 0 ? sum / summed : 0;
    }
    // Gives the number of months summed and drops the sum, so a caller can tell whether the
    // average above rests on enough history.
    case ParkFigure::WagesMonths:
    case ParkFigure::IncomeMonths: {
      double sum = 0;
      return (f == ParkFigure::WagesMonths ? a.mMonthlyWages : a.mMonthlyIncome).GetSumOfLast(sum, n);
    }
    default: return 0;
  }
}

}  // namespace

CAdvisorPark& AdvisorPark() { return gPark ? *gPark : gWorldPark; }
// Takes a pointer without owning it: the object must live until another is set, and null brings
// the real park back.
void SetAdvisorPark(CAdvisorPark* park) { gPark = park; }

double CAdvisorPark::Figure(ParkFigure f, int n, ThingId* found) {
  // Cleared before anything else, so a figure that names no thing can't leave an old id with the
  // caller.
  if (found) *found = 0;
  switch (f) {
    case ParkFigure::ParkOpen: return gWorld && !gWorld->IsParkClosed() ? 1 : 0;
    // The division is done in whole numbers before the conversion, so part days are dropped: 36
    // hours read as 1 day.
    case ParkFigure::DaysInGame: return static_cast<double>(SessionSpan() / kDay);
    case ParkFigure::MonthsInGame: return static_cast<double>(SessionSpan() / kMonth);
    case ParkFigure::ResearchSpeed: {
      CResearchLab* lab = ResearchLab();
      return lab ? lab->GetResearchSpeed(n) : 0;
    }
    case ParkFigure::TrainingBudget: {
      CStaffHQ* hq = StaffHQ();
      // The range test protects the five-entry budget array; an n outside it reads 0, just like a
      // park without headquarters.
      return hq && n >= 0 && n < 5 ? hq->mTrainingCentre.mBudget[n] : 0;
    }
    case ParkFigure::HaveEverTrained: {
      CStaffHQ* hq = StaffHQ();
      return hq ? hq->mTrainingCentre.mHaveEverTrained : 0;
    }
    case ParkFigure::Balance: return Bank() ? Bank()->GetBalance() : 0;
    case ParkFigure::LoansBought: return Bank() ? Bank()->GetNumberOfLoansBought() : 0;
    // Reads -1 without an account, where the other bank figures read 0; a caller has to test for
    // it before using the result as a loan number.
    case ParkFigure::CheapestLoan: return Bank() ? Bank()->GetCheapestLoanTaken() : -1;
    case ParkFigure::OutstandingOnLoan: return Bank() ? Bank()->OutstandingOnLoan(n) : 0;
    case ParkFigure::TotalOutstanding: return Bank() ? Bank()->TotalOutstandingOnLoans() : 0;
    case ParkFigure::LoanAvailable: return Bank() && Bank()->AnyLoanAvailable() ? 1 : 0;
    // Whole days only, so 36 hours in the red read as 1. RedSpan100ns below gives the same span
    // undivided, 1296000000000, for finer limits.
    case ParkFigure::DaysInRed: return Bank() ? static_cast<double>(Bank()->BeenInTheRedFor() / kDay) : 0;
    case ParkFigure::RedSpan100ns: return Bank() ? static_cast<double>(Bank()->BeenInTheRedFor()) : 0;
    case ParkFigure::ProfitThisYear: return Bank() ? Bank()->GetProfitThisYear() : 0;
    case ParkFigure::TicketsHeld: return GoldenTicketControl().HowManyTickets();
    case ParkFigure::HaveLocalTicket: return MasterSave()->HaveTicket(static_cast<GoldenTicketTypeLocal>(n)) ? 1 : 0;
    case ParkFigure::MainBalance:
      // MAX_RESEARCHERS has to stay the number of the last row in kMainKeys, or this reads past
      // the table or shuts rows out.
      return n >= 0 && n <= MAX_RESEARCHERS ? EconomyBalanceValue(kMainKeys[n][0], kMainKeys[n][1], -1) : 0;
    case ParkFigure::BusStop: return gWorld ? gWorld->mMap.GetBusStopPos(1) : 0;
    default: break;
  }
  // Figures not answered above come from the analyser, so those cases keep working without one. A
  // new figure that needs no analyser belongs in the switch above, or it would read 0 whenever the
  // analyser is absent.
  CParkAnalyser* analyser = ParkAnalyser();
  return analyser ? AnalyserFigure(*analyser, f, n, found) : 0;
}
