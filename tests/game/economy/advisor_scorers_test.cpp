// The advisor's scorers over a park of set figures: the score, and the subject a scorer hands on.
#include <gtest/gtest.h>

#include <initializer_list>

#include "tests/game/economy/advisor_fixture.h"

namespace kvl::test {
namespace {

using AdvisorScorers = AdvisorTest;
using PF = ParkFigure;

// One figure of the test park. SetPark files it under the pair of f and a, so the "hype drops" row
// can hold BusLoad 40 at index 0 and BusLoad 50 at index 1 side by side. A scorer that asks for
// the same f with another a reads 0.
struct SetFigure {
  ParkFigure f;
  double v;
  int a = 0;
};

// One row of the table: the park to build, the message to score and the three results expected.
// The fields from found on may be left out, and a row that does so still asserts that the scorer
// handed on 0.
struct ScorerCase {
  const char* what;
  AdvisorMessage m;
  std::vector<SetFigure> figures;
  int32_t score;
  ThingId found = 0;       // the subject handed on
  uint32_t secondary = 0;  // the value handed on
  // Kept apart from found because a search may find a thing that the scorer doesn't hand on: at
  // WorstValue 50 object is 41 but found is 0, while the toilet with filth 20 also scores 0 and
  // yet hands on 55.
  ThingId object = 0;      // the object a search finds
};

TEST_F(AdvisorScorers, EachRuleScoresTheParkItSees) {
  // Rows often come in pairs on either side of a limit: VisitorsEver 650 of 1000 scores 0 and 651
  // scores 150. The poor value rows gain ten points for each unit below 50, so 49 gives 10, 45
  // gives 50 and 30 gives 200. Red spans are written as days times 864000000000, the number of 100
  // ns units in a day.
  const ScorerCase cases[] = {
      {"welcome", 0, {}, 100000},
      {"build rides after 26 days", 62, {{PF::DaysInGame, 26}}, 28},
      {"not while a ride type is built", 62, {{PF::DaysInGame, 26}, {PF::TypesBuiltAll, 1, 0}}, 0},
      {"every ride type built, nobody researching", 16,
       {{PF::ParkOpen, 1}, {PF::TypesLeftToResearch, 2, 0}, {PF::TypesAvailable, 4, 0}, {PF::TypesBuilt, 4, 0}}, 90},
      {"one more type to research, few built", 15,
       {{PF::ParkOpen, 1}, {PF::TypesLeftToResearch, 1, 0}, {PF::TypesAvailable, 4, 0}, {PF::TypesBuilt, 2, 0}}, 0},
      {"most types built", 15,
       {{PF::ParkOpen, 1}, {PF::TypesLeftToResearch, 1, 0}, {PF::TypesAvailable, 4, 0}, {PF::TypesBuilt, 3, 0}}, 25},
      {"poor value at the threshold", 238, {{PF::WorstValue, 50, 2}}, 0, 0, 0, 41},
      {"poor value just under it", 238, {{PF::WorstValue, 49, 2}}, 10, 41, 49, 41},
      {"poor value of every shop", 239, {{PF::WorstValue, 30, 0}}, 200, 41, 30, 41},
      {"poor sideshow value", 242, {{PF::WorstValue, 45, -1}}, 50, 41, 45, 41},
      {"great satisfaction", 253, {{PF::BestSatisfaction, 80, 2}}, 40, 41, 80, 41},
      {"in the red with a loan to take", 103, {{PF::Balance, -10}, {PF::LoanAvailable, 1}}, 0},
      {"take the loan", 102, {{PF::Balance, -10}, {PF::LoanAvailable, 1}}, 70},
      {"in the red, no loan left", 103, {{PF::Balance, -10}, {PF::RedSpan100ns, 89.0 * 864000000000.0}}, 75},
      {"three months in the red", 104, {{PF::Balance, -10}, {PF::RedSpan100ns, 100.0 * 864000000000.0}}, 50},
      {"a month left", 105, {{PF::Balance, -10}, {PF::RedSpan100ns, 150.0 * 864000000000.0}}, 110},
      {"more upgrades scores 2", 64, {{PF::Staff, 1, 8}, {PF::TypesAvailable, 2, 4}}, 2},
      {"open the park", 1, {{PF::ObjectsOfKind, 1, 2}, {PF::VisitorsOutside, 4}}, 80},
      {"close an empty park", 2, {{PF::GatesOpen, 1}}, 99},
      {"litter, no handymen", 8, {{PF::ParkOpen, 1}, {PF::LitteredPercent, 10}}, 27},
      {"heavy litter", 9, {{PF::ParkOpen, 1}, {PF::LitteredPercent, 30}}, 64},
      {"mechanics for the rides", 7, {{PF::DaysSinceStaffHired, 30}, {PF::ObjectsOfKind, 9, 0}, {PF::Staff, 1, 4}}, 50},
      {"hired too lately", 7, {{PF::DaysSinceStaffHired, 29}, {PF::ObjectsOfKind, 9, 0}}, 0},
      {"dirty toilet, filth in range", 86, {{PF::ParkOpen, 1}, {PF::ToiletFilth, 70}}, 70, 55, 0, 55},
      {"dirty toilet, too clean: found all the same", 86, {{PF::ParkOpen, 1}, {PF::ToiletFilth, 20}}, 0, 55, 0, 55},
      {"filthy toilet", 88, {{PF::ParkOpen, 1}, {PF::ToiletFilth, 95}}, 190, 55, 0, 55},
      {"tickets for visitors held at 100 percent", 276,
       {{PF::ParkOpen, 1}, {PF::MainBalance, 100, GT_PEOPLE_IN_PARK}, {PF::VisitorsInPark, 500}}, 120},
      {"tickets b at 70 percent", 275,
       {{PF::ParkOpen, 1}, {PF::MainBalance, 100, GT_PEOPLE_IN_PARK}, {PF::VisitorsInPark, 70}}, 100},
      {"near the first ticket", 314, {{PF::MainBalance, 1000, GT_VISITORS}, {PF::VisitorsEver, 651}}, 150},
      {"not yet near", 314, {{PF::MainBalance, 1000, GT_VISITORS}, {PF::VisitorsEver, 650}}, 0},
      {"the cap is the group's limit", 114, {{PF::MainBalance, 10, MAX_HANDYMEN}, {PF::Staff, 10, 5}}, 80},
      {"a cap of its own", 115, {{PF::MainBalance, 7, MAX_HANDYMEN}, {PF::Staff, 7, 5}}, 80},
      {"big busload", 140, {{PF::BusLoadsHeld, 1}, {PF::BusLoad, 61, 0}, {PF::BusStop, 4242}}, 100, 0, 4242},
      {"the first bus explains tickets", 281, {{PF::BusLoadsHeld, 1}}, 200},
      {"hype drops", 124, {{PF::BusLoadsHeld, 2}, {PF::BusLoad, 40, 0}, {PF::BusLoad, 50, 1}}, 75},
      {"wages above twice the income", 107,
       {{PF::DaysInGame, 90}, {PF::WagesMonths, 3, 3}, {PF::IncomeMonths, 3, 3}, {PF::WagesAverage, 201, 3},
        {PF::IncomeAverage, 100, 3}},
       90},
      {"staff unhappy: guards", 35, {}, 50},
      {"strike ended badly: researchers", 57, {}, 120},
      {"tutorial", 200, {}, 1000},
      {"tutorial panel between its days", 185, {{PF::DaysInGame, 11}}, 110},
      {"challenge", 320, {}, 200},
  };
  for (const ScorerCase& c : cases) {
    // Assigning over park_ empties both of its maps but keeps its address, which SetUp gave to
    // SetAdvisorPark. Without this, figures of earlier rows would leak into later ones. The
    // scoring object itself is not reset between rows.
    park_ = SetPark();
    for (const SetFigure& f : c.figures) park_.Set(f.f, f.v, f.a);
    if (c.object) {
      // Found things are filed by figure alone, without the index, so one id can serve all three
      // searches whichever of them the row's message runs.
      park_.Found(PF::WorstValue, c.object).Found(PF::BestSatisfaction, c.object).Found(PF::FilthiestToilet, c.object);
    }
    // Both start at 0 for each row, so a scorer that leaves them untouched matches the default
    // found and secondary.
    ThingId thing = 0;
    uint32_t value = 0;
    // EXPECT rather than ASSERT lets the remaining rows run after a mismatch, with c.what naming
    // the row that failed.
    EXPECT_EQ(TheScoring().LastMinuteCheck(c.m, thing, value), c.score) << c.what;
    EXPECT_EQ(thing, c.found) << c.what;
    EXPECT_EQ(value, c.secondary) << c.what;
  }
}

}  // namespace
}  // namespace kvl::test
