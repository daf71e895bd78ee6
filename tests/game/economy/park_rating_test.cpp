#include <gtest/gtest.h>

#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/world/map.h"
#include "tests/game/economy/park_stats_fixture.h"

namespace kvl::test {
namespace {

class Rating : public ParkStatsTest {
 protected:
  static CMapCell& At(int x, int y) { return *gWorldMap->GetMapCell(x, y); }
};

TEST_F(Rating, AFullParkRatesAHundredAndVisitorsCountByTheThousand) {
  EXPECT_EQ(analyser().GetOverallParkRating(), 0);
  CountedVisitors(999);
  EXPECT_EQ(analyser().GetOverallParkRating(), 19);
  CountedVisitors(1);
  EXPECT_EQ(analyser().GetOverallParkRating(), 20);

  // 14 rides (10 of them upgraded twice), 5 shops, 5 sideshows, 10 features, 4 staff of each kind.
  for (int i = 0; i < 14; ++i) Built(820, 0, 2 * i, 60)->mUpgradeLevel = i < 10 ? 2 : 0;
  for (int i = 0; i < 5; ++i) Built(821, 1, 2 * i, 64), Built(822, 2, 2 * i, 68);
  for (int i = 0; i < 10; ++i) Built(823, 3, 2 * i, 72);
  for (uint8_t model = CThing::MODEL_MECHANIC; model <= CThing::MODEL_RESEARCHER; ++model)
    for (int i = 0; i < 5; ++i) Staff(model);  // a fifth of each adds nothing
  EXPECT_EQ(analyser().GetOverallParkRating(), 100);
}

TEST_F(Rating, ValueCountsTheGroundInsideTheFenceAndTheAttractions) {
  for (int y = 0; y < kMapEdge; ++y)
    for (int x = 0; x < kMapEdge; ++x) {
      At(x, y).mType = CELL_GRASS;
      At(x, y).SetFlag(MAPFLAG_OUTSIDE);
    }
  for (int x = 0; x < 10; ++x) {
    At(x, 100).SetFlag(0);  // grass inside
    At(x, 101).SetFlag(0);
    At(x, 101).mType = CELL_WATER;
  }
  EXPECT_EQ(analyser().GetParkValue(0), 10 * 2 + 10 * 1);

  // A ride at half condition adds half the cost of its levels; a condemned one adds nothing.
  CObject* ride = Built(830, 0, 60, 60, {{"Upgrades[0].CostOfUpgrade", 1000}, {"Upgrades[1].CostOfUpgrade", 600}});
  ride->mUpgradeLevel = 1;
  ride->mCondition = 50.7f;
  EXPECT_EQ(analyser().GetParkValue(5), 30) << "still cached";
  EXPECT_EQ(analyser().GetParkValue(0) - 30, 0) << "still the same block of turns";
  world().mGameTick += 4;
  EXPECT_EQ(analyser().GetParkValue(0), 30 + 800);
  ride->mState = CObject::CONDEMNED;
  world().mGameTick += 4;
  EXPECT_EQ(analyser().GetParkValue(0), 30);
}

TEST_F(Rating, AttractionPointsShareATypeAndLoseTheNewBonus) {
  const std::map<std::string, int32_t> type = {
      {"Info.AttractionValue", 100}, {"Info.NewAttractionDecayTime", 10}, {"Attraction[0].NewBonus", 50},
      {"Attraction[1].NewBonus", 30}, {"Attraction[2].NewBonus", 10}};
  Choosable(840, 0, 40, 40, type);
  EXPECT_EQ(analyser().GetTotalParkAttractionPoints(), 150);
  Choosable(840, 0, 44, 40, type);
  EXPECT_EQ(analyser().GetTotalParkAttractionPoints(), 75 + 75) << "each copy adds half";
  struct Case {
    int days, points;
  } cases[] = {{10, 2 * 65}, {20, 2 * 55}, {30, 2 * 50}, {100, 2 * 50}};
  for (const Case& c : cases) {
    world().mGameTick = TurnsForDays(c.days);
    EXPECT_EQ(analyser().GetTotalParkAttractionPoints(), c.points) << c.days;
  }
  // Track rides count one by one, by their own age; a type without a new bonus has none.
  world().mGameTick = 0;
  Choosable(841, 0, 48, 40, {{"Info.AttractionValue", 40}});
  EXPECT_EQ(analyser().GetTotalParkAttractionPoints(), 150 + 40);
  gTestRideTypes[840].ints["Bumper.WhichTrackType"] = 1;
  PutRideTypes();
  for (CThing* t = GetThing(world().mFirstObject); t; t = GetThing(static_cast<CObject*>(t)->mNext))
    static_cast<CObject*>(t)->mIsTrackRideValid = 1;
  EXPECT_EQ(analyser().GetTotalParkAttractionPoints(), 150 + 150 + 40);
}

TEST_F(Rating, TheLitterSearchFindsTheNearestInAWholeSquare) {
  const int cx = 60, cy = 60;
  const ThingId handyman = 99;
  // 48 littered cells round the centre: more than the old 36-cell list held.
  for (int x = cx - 3; x <= cx + 3; ++x)
    for (int y = cy - 3; y <= cy + 3; ++y)
      if (x != cx || y != cy) At(x, y).mLitter = 1;
  EXPECT_EQ(analyser().GetNearbyLitteredCell(handyman, CMap::IdOf(cx, cy), 5), CMap::IdOf(cx - 1, cy));

  // Only far candidates: equal distances go to the lower column, then the lower row.
  for (int x = cx - 3; x <= cx + 3; ++x)
    for (int y = cy - 3; y <= cy + 3; ++y) At(x, y).mLitter = 0;
  At(cx + 2, cy).mLitter = At(cx, cy + 2).mLitter = At(cx, cy - 2).mLitter = 1;
  EXPECT_EQ(analyser().GetNearbyLitteredCell(handyman, CMap::IdOf(cx, cy), 5), CMap::IdOf(cx, cy - 2));
  At(cx - 2, cy).mLitter = 1;
  At(cx - 2, cy).mLitterCollector = 7;  // another handyman's
  EXPECT_EQ(analyser().GetNearbyLitteredCell(handyman, CMap::IdOf(cx, cy), 5), CMap::IdOf(cx, cy - 2));
  At(cx - 2, cy).mLitterCollector = handyman;
  EXPECT_EQ(analyser().GetNearbyLitteredCell(handyman, CMap::IdOf(cx, cy), 5), CMap::IdOf(cx - 2, cy));
  EXPECT_EQ(analyser().GetNearbyLitteredCell(handyman, CMap::IdOf(cx, cy), 1), 0);
  // In the map's corner the square is clipped.
  At(0, 1).mLitter = 1;
  EXPECT_EQ(analyser().GetNearbyLitteredCell(handyman, CMap::IdOf(0, 0), 5), CMap::IdOf(0, 1));
}

TEST_F(Rating, PatrolsCamerasAndGridCounts) {
  for (int x = 10; x < 20; ++x) At(x, 5).mType = CELL_PATH;
  CStaff* guard = Staff(CThing::MODEL_GUARD);
  guard->SetPatrolArea(CMap::IdOf(10, 4), CMap::IdOf(14, 6));
  EXPECT_EQ(analyser().PercentageOfAreaPatrolledBy(CThing::MODEL_GUARD, CParkAnalyser::AREA_PATHS), 50);
  EXPECT_EQ(analyser().PercentageOfAreaPatrolledBy(CThing::MODEL_HANDYMAN, CParkAnalyser::AREA_PATHS), 0);
  EXPECT_EQ(analyser().PercentageOfAreaPatrolledBy(CThing::MODEL_GUARD, 7), 0);
  EXPECT_EQ(At(12, 5).mPatrolled, 1u) << "an unknown area leaves the marks";
  EXPECT_EQ(analyser().NumberOfStaffTypeWithPatrolArea(0), 1);

  // The walkable count of one 4 x 4 block, cached with the block's own value.
  CParkAnalyserCell* block = analyser().GetAnalyserCell(CMap::IdOf(13, 5));
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->mStartX, 12);
  EXPECT_EQ(block->mStartY, 4);
  EXPECT_EQ(block->GetNumWalkableCells(0), 4);
  At(12, 6).mType = CELL_PATH;
  EXPECT_EQ(block->GetNumWalkableCells(0), 4);
  world().mGameTick += 4;
  EXPECT_EQ(block->GetNumWalkableCells(0), 5);
  EXPECT_EQ(analyser().GetNumWalkableCells(0), 11);
  At(12, 6).mLitter = 1;
  EXPECT_EQ(analyser().GetPercentageLitteredCells(), 100 / 11);

  // Cameras: the share of land whose security effect is above 0.
  EXPECT_EQ(analyser().PercentageOfParkCoveredByCameras(), 0);
  for (int i = 0; i < kMapCells; ++i) gWorldMap->GetRegionalEffectCell(static_cast<MapId>(i + 1))->mpEffect[3] = 1;
  EXPECT_EQ(analyser().PercentageOfParkCoveredByCameras(), 100);
}

}  // namespace
}  // namespace kvl::test
