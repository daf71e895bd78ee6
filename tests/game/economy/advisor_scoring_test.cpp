// The advisor's scoring rules: the message table, the balance file's description, the game-type
// rule, the round robin and the saved round-robin position.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/game/economy/advisor_fixture.h"

namespace kvl::test {
namespace {

using AdvisorScoring = AdvisorTest;

TEST_F(AdvisorScoring, TheMessageTableAnswersPerMessageAndDefaultsOutsideIt) {
  const CAdvisorScoring& s = TheScoring();
  const struct {
    AdvisorMessage m;
    int32_t first, count, maxQueue, category, minTime;
    bool once, tutorial;
  } cases[] = {
      {0, 1, 1, 1, 0, 120, false, false},       {10, 29, 3, 1, 0, 120, false, false},
      {11, 32, 3, 1, 9, 0, true, false},        {17, 49, 3, 1, 4, 900, false, false},
      {93, 248, 2, 255, 0, 120, false, false},  {141, 338, 2, 1, 5, 600, false, false},
      {146, 348, 1, 1, 3, 1800, false, false},  {185, 404, 1, 1, 1, 0, true, true},
      {217, 458, 6, 255, 2, 0, false, false},   {219, 458, 6, 255, 2, 0, false, false},
      {229, 468, 2, 255, 2, 0, false, false},   {291, 551, 1, 1, 1, 0, true, true},
      {321, 583, 1, 1, 0, 120, false, false},   {322, 586, 1, 1, 1, 0, true, true},
      {341, 584, 1, 1, 1, 0, true, true},       {342, 585, 1, 1, 1, 0, true, true},
      {350, 612, 1, 1, 0, 120, false, false},   {351, 614, 0, 0, 10, 0, false, false},
      {352, 614, 0, 0, 10, 0, false, false},    {-1, 614, 0, 0, 10, 0, false, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(s.GetFirstResponseFor(c.m), c.first) << c.m;
    EXPECT_EQ(s.GetNumResponsesFor(c.m), c.count) << c.m;
    EXPECT_EQ(s.GetMaxDuplicatesInQueueFor(c.m), c.maxQueue) << c.m;
    EXPECT_EQ(s.GetMessageCategory(c.m), c.category) << c.m;
    EXPECT_EQ(s.GetMinTimeFor(c.m), c.minTime) << c.m;
    EXPECT_EQ(s.SayOnlyOnce(c.m), c.once) << c.m;
    EXPECT_EQ(s.IsThisATutorialMessage(c.m), c.tutorial) << c.m;
    EXPECT_EQ(s.GetCyclingFor(c.m), c.m >= 0 && c.m <= 350 ? 2 : 5) << c.m;
  }
  EXPECT_TRUE(s.HasThisBeenKilledTooManyTimes(185, 3));
  EXPECT_FALSE(s.HasThisBeenKilledTooManyTimes(185, 2));
  EXPECT_FALSE(s.HasThisBeenKilledTooManyTimes(3, 100));  // no slap limit for general messages
}

TEST_F(AdvisorScoring, TheBalanceDescriptionHoldsEveryKeyOfTheFile) {
  // A table's fields hold one value per row.
  int values = 0, fields = 0;
  for (int i = 0; i < gAdvisorBalanceDescriptionRows; ++i) {
    const BalanceDescription& d = gAdvisorBalanceDescription[i];
    if (d.kind >= BALANCE_INT && d.kind < BALANCE_END) ++fields;
    if (d.kind == BALANCE_GROUP_END || d.kind == BALANCE_TABLE_END) {
      values += fields * (d.kind == BALANCE_TABLE_END ? d.count : 1);
      fields = 0;
    }
  }
  EXPECT_EQ(gAdvisorBalanceDescriptionRows, 775);
  EXPECT_EQ(values, 391);
  const CAdvisorBalance& b = TheScoring().mBalance;
  EXPECT_EQ(b.Value("GeneralAdvisor", "MinScoreForConsideration"), 25);
  EXPECT_EQ(b.Value("MessageGroups", "MinTimeSameMessage", 3), 1800);
  EXPECT_EQ(b.Value("RidesBuildRides", "Score"), -50);
  EXPECT_FLOAT_EQ(b.Real("WealthHighRepayLoan", "Margin"), 1.2f);
  EXPECT_EQ(b.Value("NoSuchGroup", "Score"), 0);
}

TEST_F(AdvisorScoring, GameTypesFilterTheMessages) {
  // 3 every game, 18 normal only, 0 every game; easy games (2) lose the normal-only ones.
  const struct {
    int32_t type;
    AdvisorMessage m;
    bool valid;
  } cases[] = {{0, 18, true}, {2, 18, false}, {1, 18, false}, {1, 3, true}, {2, 3, true}, {2, 281, false},
               {0, 351, false}, {0, 352, false}};
  for (const auto& c : cases) {
    gGameType = c.type;
    EXPECT_EQ(TheScoring().IsThisValidInTheCurrentMode(c.m), c.valid) << c.type << " " << c.m;
  }
  // An easy game scores the staff-area messages 18 to 21 at -1 however the park stands.
  park_.Set(ParkFigure::MonthsInGame, 40).Set(ParkFigure::Staff, 5, 4).Set(ParkFigure::Staff, 5, 5);
  gGameType = 0;
  EXPECT_GT(TheScoring().GetScoreFor(18), 0);
  gGameType = 2;
  for (AdvisorMessage m = 18; m <= 21; ++m) EXPECT_EQ(TheScoring().GetScoreFor(m), -1) << m;
  ThingId thing = 9;
  uint32_t value = 9;
  EXPECT_EQ(TheScoring().LastMinuteCheck(18, thing, value), -1);
  EXPECT_EQ(thing, 0);
  EXPECT_EQ(value, 0u);
}

TEST_F(AdvisorScoring, TheRoundRobinSkipsRowsWithoutATurnAndWraps) {
  CAdvisorScoring& s = TheScoring();
  // Message 0 is a skip row: the call scores row 1 and moves on to 2.
  s.mNextToScore = 0;
  park_.Set(ParkFigure::Staff, 0, 0).Set(ParkFigure::ObjectsOfKind, 1, 0).Set(ParkFigure::VisitorsOutside, 3);
  EXPECT_EQ(s.GetHighestScoringFromNext(1), 1);  // 3 waiting x 20
  EXPECT_EQ(s.mNextToScore, 2);
  // Rows 33 to 57 are skip rows: from 33 the next scored row is 58.
  s.mNextToScore = 33;
  EXPECT_EQ(s.GetHighestScoringFromNext(1), 352);
  EXPECT_EQ(s.mNextToScore, 59);
  // The last row, then the wrap: 0 is skipped again.
  s.mNextToScore = 350;
  s.GetHighestScoringFromNext(1);
  EXPECT_EQ(s.mNextToScore, 351);
  EXPECT_EQ(s.GetHighestScoringFromNext(1), 1);
  EXPECT_EQ(s.mNextToScore, 2);
  // A high score the queueing rules refuse is passed over.
  advisor_->QueueRequest(CAdvisorRequest(1));
  s.mNextToScore = 1;
  EXPECT_EQ(s.GetHighestScoringFromNext(1), 352);
  EXPECT_EQ(s.GetHighestScoringFromNext(0), 352);
  EXPECT_EQ(s.mNextToScore, 2);
}

TEST_F(AdvisorScoring, TheSavedPositionIsCheckedWhenRead) {
  const struct {
    uint32_t stored;
    int32_t read;
  } cases[] = {{0, 0}, {200, 200}, {351, 351}, {0xC8000000u, 200}, {0x5F010000u, 351}, {352, 0},
               {0x60010000u, 0}, {0xFFFFFFFFu, 0}};
  for (const auto& c : cases) {
    std::string bytes(4, '\0');
    std::memcpy(bytes.data(), &c.stored, 4);
    Write(bytes);
    TheScoring().mNextToScore = 77;
    EXPECT_EQ(TheScoring().Load(Open("rb")), 1);
    EXPECT_EQ(TheScoring().mNextToScore, c.read) << std::hex << c.stored;
  }
  Write("ab");
  EXPECT_EQ(TheScoring().Load(Open("rb")), 0);
  TheScoring().mNextToScore = 123;
  EXPECT_EQ(TheScoring().Save(Open("wb")), 1);
  EXPECT_EQ(Close(), std::string("\x7B\0\0\0", 4));
}

}  // namespace
}  // namespace kvl::test
