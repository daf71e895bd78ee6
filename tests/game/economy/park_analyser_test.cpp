/*
 * Checks the park's statistics keeper: values cached by turn, monthly histories, its saved form,
 * and queries about visitors, staff, shops and researched types. Tests fill a small world, feed
 * the analyser by direct calls or by messages posted through CMessageCentre, and read the figures
 * back. A history collects in mTemp and gains an entry at the month end, with age 0 as the newest.
 * The world knows its analyser by thing id, so a test that deletes all things has to make and
 * register a new one before asking again.
 */
#include "game/economy/park_analyser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <vector>

#include "game/economy/bank_account.h"
#include "game/interface/MessageCentre.h"
#include "studio/FileSystem.h"
#include "tests/game/economy/park_stats_fixture.h"

namespace kvl::test {
namespace {

class Analyser : public ParkStatsTest {
 protected:
  // The analyser saved and loaded back into a fresh record; the load's result.
  int Reload(CParkAnalyser& into, int loadKind = 1) {
    wml::FileSystem::CMemFile file;
    file.Open(4096);
    // A failed save gives -1, which keeps it apart from the 1 that the foreign grid test expects
    // from a refused load.
    if (analyser().Serialise(&file, 1, 1, 0)) return -1;
    // Rewinds to the first byte, since writing left the position at the end of the record.
    file.Seek(0, 0);
    return into.Serialise(&file, 0, loadKind, 0);
  }
};

TEST_F(Analyser, CachedValuesLiveForTheirBlockOfFourTurns) {
  // Ticks 8 and 11 both give 2 when divided by 4, and 12 gives 3, which starts a new block. The
  // count of 3 made here is therefore still returned at tick 11, although a fourth visitor has
  // come in by then.
  world().mGameTick = 8;
  CountedVisitors(3);
  EXPECT_EQ(analyser().GetVisitorsInPark(0), 3);
  CountedVisitors(1);
  world().mGameTick = 11;  // the same block of four
  EXPECT_EQ(analyser().GetVisitorsInPark(0), 3);
  world().mGameTick = 12;
  EXPECT_EQ(analyser().GetVisitorsInPark(1), 3) << "one block old is young enough for age 1";
  EXPECT_EQ(analyser().GetVisitorsInPark(0), 4);

  // A loaded value keeps its flag but not its turn: a small maximum age works it out again. The
  // saved analyser's value is due again too, so the two count alike from here.
  CParkAnalyser loaded(static_cast<const CSerialise*>(nullptr));
  ASSERT_EQ(Reload(loaded), 0);
  EXPECT_TRUE(loaded.mVisitorsInPark.mWorkedOut);
  EXPECT_EQ(loaded.mVisitorsInPark.mTurnWorkedOut, 0u);
  // Saving changes the saved analyser too: its turn goes back to 0. At tick 12 a maximum age of 0
  // then forces a new count in both, so both see 4 + 2 = 6 visitors.
  EXPECT_EQ(analyser().mVisitorsInPark.mTurnWorkedOut, 0u);
  CountedVisitors(2);
  EXPECT_EQ(loaded.GetVisitorsInPark(0), 6);
  EXPECT_EQ(analyser().GetVisitorsInPark(0), 6);
}

TEST_F(Analyser, ASavedRecordLoadsWholeAndAForeignGridFails) {
  analyser().mMonthlyBalance.SetAtEnd(1234);
  analyser().mMonthlyHappiness.SetAtEnd(55.5f);
  analyser().OfferOpinionOn(3, 77);
  analyser().mLifetimeVisitors = 42;
  // The value needs more than 32 bits, so a load that kept only the low half would be noticed.
  analyser().mLastStrike = XnTimeStamp(0x123456789ALL);
  // The cast selects the constructor that takes a CSerialise pointer, giving a bare record for the
  // load to fill.
  CParkAnalyser loaded(static_cast<const CSerialise*>(nullptr));
  ASSERT_EQ(Reload(loaded), 0);
  int balance = 0;
  float happiness = 0;
  unsigned char opinion = 0;
  EXPECT_TRUE(loaded.mMonthlyBalance.GetValue(balance, 0));
  EXPECT_EQ(balance, 1234);
  EXPECT_TRUE(loaded.mMonthlyHappiness.GetValue(happiness, 0));
  EXPECT_EQ(happiness, 55.5f);
  EXPECT_TRUE(loaded.mOpinions[3].GetValue(opinion, 0));
  EXPECT_EQ(opinion, 77);
  EXPECT_EQ(loaded.mLifetimeVisitors, 42);
  EXPECT_EQ(loaded.mLastStrike.m_time, 0x123456789ALL);
  // Index 33 starting at square (4, 4) fits a grid 32 cells wide with 4 squares to a cell: 33 = 1
  // x 32 + 1, so column 1 of row 1.
  EXPECT_EQ(loaded.mCells[33].mStartX, 4);
  EXPECT_EQ(loaded.mCells[33].mStartY, 4);

  // Load kind 2 moves nothing past the thing head.
  CParkAnalyser untouched(static_cast<const CSerialise*>(nullptr));
  ASSERT_EQ(Reload(untouched, 2), 0);
  // The saved record holds 42, so 0 shows that the field was skipped while the load still reported
  // success.
  EXPECT_EQ(untouched.mLifetimeVisitors, 0);

  // Each row spoils one grid or map dimension through a member pointer. The save writes the wrong
  // value without complaint, and it is the load that returns 1.
  const struct {
    int32_t CParkAnalyser::*field;
    int32_t value;
  } foreign[] = {{&CParkAnalyser::mMapSquaresPerCell, 8}, {&CParkAnalyser::mGridSizeX, 64},
                 {&CParkAnalyser::mGridSizeY, 16},        {&CParkAnalyser::mMapSizeX, 256},
                 {&CParkAnalyser::mMapSizeY, 64}};
  for (const auto& f : foreign) {
    const int32_t kept = analyser().*f.field;
    analyser().*f.field = f.value;
    CParkAnalyser target(static_cast<const CSerialise*>(nullptr));
    EXPECT_EQ(Reload(target), 1) << f.value;
    // Put back so that the next row fails through its own field alone.
    analyser().*f.field = kept;
  }
}

TEST_F(Analyser, TheMonthEndPushesTheSixteenSeriesAndClearsTheMonthSums) {
  CParkAnalyser& a = analyser();
  CHistory<int, 144>* sums[] = {&a.mMonthlyExpenditure, &a.mMonthlyWages,         &a.mMonthlyTraining,
                                &a.mMonthlyIncome,      &a.mMonthlyAdmission,     &a.mMonthlyShopTakings,
                                &a.mMonthlySideshowTakings, &a.mMonthlyArrivals};
  // Distinct sums, 100 to 107, show up any series pushed into the wrong history. The admissions
  // below leave them alone, as 104 and 107 are still expected for admission and arrivals.
  for (int i = 0; i < 8; ++i) sums[i]->mTemp = 100 + i;
  bank_->mBalance = 777;
  CountedVisitors(5);
  a.PersonPaidAdmission(30);
  a.PersonPaidAdmission(20);
  // This keeps the highest price, so the later ticket at 20 does not lower it.
  EXPECT_EQ(a.mMostPaidForTicket, 30);
  int challengeNotes = 0;
  for (const auto& p : CMessageCentre::Get()->posted) challengeNotes += p.type == 26 && p.value == 11;
  EXPECT_EQ(challengeNotes, 2);
  // The month's figure is the average of the stays, (4 + 6) / 2 = 5.
  a.mStayLengths.SetAtEnd(4);
  a.mStayLengths.SetAtEnd(6);
  a.IveMisbehaved(0);
  a.IveMisbehaved(2);

  CMsgEndOfMonth month;
  CMessageCentre::Get()->PostMessage(&month);  // the analyser listens for it

  // Age 0 is the newest entry. An empty history fails the expectation inside the lambda, and the
  // -1 keeps a value that was never written from passing as 0.
  auto newest = [](const CHistory<int, 144>& ring) {
    int v = -1;
    EXPECT_TRUE(ring.GetValue(v, 0));
    return v;
  };
  EXPECT_EQ(newest(a.mMonthlyBalance), 777);
  for (int i = 0; i < 8; ++i) {
    EXPECT_EQ(newest(*sums[i]), 100 + i) << i;
    EXPECT_EQ(sums[i]->mTemp, 0) << i;
  }
  EXPECT_EQ(newest(a.mMonthlyVisitorsInPark), 5);
  // The two paid admissions make up this figure; the five visitors placed by the fixture do not
  // add to it.
  EXPECT_EQ(newest(a.mMonthlyLifetimeVisitors), 2);
  EXPECT_EQ(newest(a.mMonthlyRidesInPark), 0);
  EXPECT_EQ(newest(a.mMonthlyStayLength), 5);
  EXPECT_EQ(newest(a.mMonthlyParkRating), 0);  // 5 visitors are not a point yet
  EXPECT_EQ(newest(a.mMonthlyParkValue), a.GetParkValue(0));
  float happiness = -1;
  EXPECT_TRUE(a.mMonthlyHappiness.GetValue(happiness, 0));
  EXPECT_EQ(happiness, 50.0f);  // the five visitors as they came in
  EXPECT_EQ(a.mMisbehavingKids, 0);
  EXPECT_EQ(a.mMisbehavingKidsThatGotAwayWithIt, 0);
  // The running total survives the month end, while the two monthly counters above start again
  // from 0.
  EXPECT_EQ(a.mMisbehavingKidsEver, 2);

  // Visitors in the last months: only months that have ended count, and never 144 or more back.
  a.mLifetimeVisitors = 10;
  // The figure is today's lifetime count minus the one stored at that age: 10 - 2 = 8. Only one
  // month has ended, so age 1 has no entry and gives 0.
  EXPECT_EQ(a.NumberOfVisitorsInLastMonths(0), 8);
  EXPECT_EQ(a.NumberOfVisitorsInLastMonths(1), 0);
  // 150 is more than the 144 places in the ring, so the oldest entry, at age 143, is also 10 and
  // gives 18 - 10 = 8.
  for (int m = 0; m < 150; ++m) a.UpdateEndOfMonth();  // the ring wraps: every month now holds 10
  a.mLifetimeVisitors = 18;
  EXPECT_EQ(a.NumberOfVisitorsInLastMonths(143), 8);
  EXPECT_EQ(a.NumberOfVisitorsInLastMonths(144), 0);
  EXPECT_EQ(a.NumberOfVisitorsInLastMonths(500), 0);
}

TEST_F(Analyser, VisitorQueriesCountInsideTheOpenPark) {
  // How busy: half the visitors inside, 100 from 200 on.
  for (const auto& [visitors, busy] : std::map<int, int>{{0, 0}, {199, 99}, {200, 100}}) {
    // This removes the analyser as well, so the world state, analyser_ and the registered id are
    // all set again before the first query.
    world().DeleteAllThings();
    world().mWorldState = CWorld::WORLD_RUNNING;
    analyser_ = MakeThing<CParkAnalyser>();
    world().mParkAnalyser = analyser_->GetThingId();
    CountedVisitors(visitors);
    // These seven are outside and must not count. If they did, the 199 case would become 206 and
    // give 100 instead of 199 / 2 = 99.
    CountedVisitors(7, false);
    EXPECT_EQ(analyser().HowBusyIsPark(), busy) << visitors;
  }

  // Happiness 40 .. 130 (capped at 100 in the byte value); share over 50 is strictly above.
  world().DeleteAllThings();
  world().mWorldState = CWorld::WORLD_RUNNING;
  analyser_ = MakeThing<CParkAnalyser>();
  world().mParkAnalyser = analyser_->GetThingId();
  LayPaths(10, 10, 19, 10);
  for (int i = 0; i < 10; ++i) {
    CPerson* p = MakeThing<CPerson>(CMap::IdOf(10 + i, 10));
    // The values are 40, 50, 60, 70, 80, 90 and four times 100, 790 in all, so the average is 79.
    // Eight lie above 50 and one below; the person at exactly 50 counts in neither share.
    p->mHappiness = static_cast<float>(std::min(40 + 10 * i, 100));
    p->thoughts.mLastThought = 5;
  }
  EXPECT_EQ(analyser().PercentageOfVisitorsWithHappinessOver(50), 80);
  EXPECT_EQ(analyser().PercentageOfVisitorsWithHappinessUnder(50), 10);
  EXPECT_FLOAT_EQ(analyser().GetHappinessLevel(), 79.0f);
  uint8_t t[3] = {};
  analyser().GetThreeMostDominantThoughts(&t[0], &t[1], &t[2]);
  // All ten share thought 5, so the second and third places have no candidate and hold the filler
  // 23.
  EXPECT_EQ(std::vector<int>(t, t + 3), (std::vector<int>{5, 23, 23}));
  world().mParkClosed = 1;
  EXPECT_EQ(analyser().GetHappinessLevel(), 0.0f) << "closed parks are not happy";
}

TEST_F(Analyser, EmptyParkThoughtsAndStaffFigures) {
  uint8_t t[3] = {};
  analyser().GetThreeMostDominantThoughts(&t[0], &t[1], &t[2]);
  EXPECT_EQ(std::vector<int>(t, t + 3), (std::vector<int>{23, 23, 23}));

  // With no guards there is nothing to average, and the answer is 0 rather than a division by
  // zero.
  EXPECT_EQ(analyser().AverageQualityOfStaffType(CThing::MODEL_GUARD), 0);
  Staff(CThing::MODEL_GUARD, 4, 70.0f);
  Staff(CThing::MODEL_GUARD, 4, 50.0f);
  Staff(CThing::MODEL_HANDYMAN, 0, 90.0f);
  EXPECT_EQ(analyser().AverageQualityOfStaffType(CThing::MODEL_GUARD), 80);
  // Guards average (70 + 50) / 2 = 60. With the handyman's 90 the whole staff averages 210 / 3 =
  // 70.
  EXPECT_EQ(analyser().AverageHappinessOfStaffType(CThing::MODEL_GUARD), 60);
  EXPECT_EQ(analyser().AverageHappinessOfStaff(), 70);
  EXPECT_EQ(analyser().NumberOfStaffType(CThing::MODEL_GUARD), 2);
  EXPECT_EQ(analyser().NumberOfStaff(), 3);
}

TEST_F(Analyser, ShopFiguresPickTheEarlierShopOnATie) {
  const XnTimeStamp old(world().mMacroAI.mParkTime.GetFunnyTime().m_time - 40 * 864000000000LL);
  CObject* first = Built(800, 1, 50, 50, {{"UsageInfo.ShopType", 2}});
  CObject* second = Built(800, 1, 52, 50, {{"UsageInfo.ShopType", 2}});
  CObject* quiet = Built(800, 1, 54, 50, {{"UsageInfo.ShopType", 2}});
  // All three shops get the same build time, well before the park clock, so age cannot decide
  // between them.
  for (CObject* shop : {first, second, quiet}) shop->mBuildTime = old;
  for (CObject* shop : {first, second}) {
    shop->mCustomersHistory.SetAtEnd(10);
    shop->mWalkAwaysHistory.SetAtEnd(2);
  }
  ThingId picked = 0;
  // 2 walked away at the price for 10 customers: 100 - 20.
  EXPECT_EQ(analyser().GetShopWithBestValue(2, &picked), 80u);
  EXPECT_EQ(picked, first->GetThingId());
  // The two shops tie at 80, and the first one built wins the worst search as well as the best.
  EXPECT_EQ(analyser().GetShopWithWorstValue(2, &picked), 80u);
  EXPECT_EQ(picked, first->GetThingId());
  // A shop without customers has no value figure, but it has a satisfaction. The shop most walk
  // away from is the worst value, down to 0 however many more walked away than bought.
  second->mWalkAwaysHistory.SetAtEnd(30);  // 32 x 100 / 10 walked away
  // The plain result would be 100 - 320, which the unsigned return type could not hold, so the
  // figure stops at 0.
  EXPECT_EQ(analyser().GetShopWithWorstValue(2, &picked), 0u);
  EXPECT_EQ(picked, second->GetThingId());
  EXPECT_EQ(analyser().GetShopWithBestValue(2, &picked), 80u);
  EXPECT_EQ(picked, first->GetThingId());
  analyser().GetShopWithBestSatisfaction(2, &picked);
  EXPECT_EQ(picked, first->GetThingId());
  // Too young to judge, and of another kind: never picked.
  EXPECT_EQ(analyser().GetShopWithBestValue(4, &picked), 0u);
  // The id from the previous query is overwritten with 0. The figure alone cannot tell that
  // nothing was found, since a real shop scored 0 above.
  EXPECT_EQ(picked, 0);
}

TEST_F(Analyser, ResearchedTypesAndUpgradeLevels) {
  // -1 means that no such object stands in the park, which differs from 0, a ride that is built
  // but not upgraded.
  EXPECT_EQ(analyser().GetHighestUpgradeLevelForObject(810), -1);
  CObject* ride = Built(810, 0, 50, 50);
  EXPECT_EQ(analyser().GetHighestUpgradeLevelForObject(810), 0);
  ride->mUpgradeLevel = 2;
  EXPECT_EQ(analyser().GetHighestUpgradeLevelForObject(810), 2);

  gTestRideTypes[811].ints["Info.WhichUIType"] = 2;
  // The type values are published before the message is posted, so the analyser can look up type
  // 811 while handling it.
  PutRideTypes();
  CMsgResearchCompleted done(811, 2);
  CMessageCentre::Get()->PostMessage(&done);
  EXPECT_EQ(analyser().LastOfObjectTypeResearched(2, 0), 811);
  // Only one completion has been recorded, so the place before it reads 0.
  EXPECT_EQ(analyser().LastOfObjectTypeResearched(2, 1), 0);
  gTestRideTypes[812].ints["Info.WhichUIType"] = 4;  // fixed items keep no ring
  CMsgResearchCompleted fixed(812, 0);
  PutRideTypes();
  CMessageCentre::Get()->PostMessage(&fixed);
  // Goes through all four rings, so type 812 cannot have slipped into one belonging to another
  // kind.
  for (int type = 0; type < 4; ++type) EXPECT_NE(analyser().LastOfObjectTypeResearched(type, 0), 812);
}

}  // namespace
}  // namespace kvl::test
