/*
 * Checks how a boat ride and an obstacle's water are joined into the text that tells the game
 * about the lake. IsLakeRide first decides whether an item qualifies and fills a LakeRide;
 * BkwLakeSam then looks for water that holds the ride's circles and writes the text, or nothing.
 * The tests of the second step fill the LakeRide by hand, so a failure points at one step. The
 * text is also given to the game's own parser, which keeps writer and reader in agreement.
 */
#include "assets/bkw_worlds/bkw_lake_rides.h"

#include <gtest/gtest.h>

#include "game/rides/bkw_lake.h"
#include "game/world/bkw_extras.h"
#include "tests/kit/bkw_obstacles.h"

namespace kvl::assets {
namespace {

using Bytes = std::vector<uint8_t>;

Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// With its defaults the item qualifies; a case spoils it by moving the bumper file or changing its
// text. Two of the four meshes lie in texture folders and must not be taken for boats.
Item BoatRide(const std::string& bumperName = "bumper.sam",
              const std::string& bumper = kit::BkwBumperSam({{125, 39, 20}}, {})) {
  Item item;
  item.folder = "rides";
  item.gameFolder = "rides";
  item.name = "boats";
  item.id = 5030;
  item.members = {{"boats.sam", Text("Bumper.BumperType -11\n")},
                  {"Boat.MD2", Text("mesh")},
                  {"parts/hull.md2", Text("hull")},
                  {"Textures/water.md2", Text("no")},
                  {"stexture/wake.md2", Text("no")},
                  {bumperName, Text(bumper)}};
  return item;
}

// The settings text is an argument of its own and it decides: the first two refused cases keep an
// item whose boats.sam still says -11.
TEST(IsLakeRide, TheBoatRideWithCirclesInItsOwnBumperFile) {
  LakeRide ride;
  ASSERT_TRUE(IsLakeRide(BoatRide(), "Bumper.BumperType -11\n", ride));
  EXPECT_EQ(ride.rideId, 5030);
  EXPECT_EQ(ride.label, "rides/boats");
  EXPECT_EQ(ride.path, "rides/boats");
  EXPECT_NE(ride.bumperSam.find("ColObjects[0].X 125"), std::string::npos);
  std::vector<std::string> meshes;
  for (const BkwWadMember& m : ride.meshes) meshes.push_back(m.name);
  EXPECT_EQ(meshes, (std::vector<std::string>{"Boat.MD2", "parts/hull.md2"}));

  struct Case {
    const char* what;
    Item item;
    std::string settings;
  };
  const std::vector<Case> refused = {
      {"another type", BoatRide(), "Bumper.BumperType -10\n"},
      {"no type", BoatRide(), ""},
      {"bumper.sam in a folder", BoatRide("sub/bumper.sam"), "Bumper.BumperType -11\n"},
      {"no circles", BoatRide("bumper.sam", "Buoys[0].X 1\n"), "Bumper.BumperType -11\n"},
  };
  for (const Case& c : refused) {
    LakeRide untouched;
    // The 7 is a marker. A refusal must leave the caller's ride as it was, so a ride found earlier
    // is not half overwritten.
    untouched.rideId = 7;
    EXPECT_FALSE(IsLakeRide(c.item, c.settings, untouched)) << c.what;
    EXPECT_EQ(untouched.rideId, 7) << c.what;
  }
}

BkwObstacleResult Water(const std::string& name, std::vector<std::pair<int32_t, int32_t>> cells) {
  BkwObstacleResult r;
  r.name = name;
  r.state = "before clearing";
  r.blockedCells = std::move(cells);
  r.hasSunkenPart = true;
  r.sunkenLevel = -1.25f;
  return r;
}

// Water is written as row, first column, last column. Row 7 has columns 3, 4, 6 and a repeated 4,
// giving the runs 3 to 4 and 6 to 6; with column 2 of row 8 that is 4 cells in 3 runs. Repeated
// circles are merged, while repeated buoys are both kept.
TEST(BkwLakeSam, WaterRunsCirclesAndBuoysTheGameReads) {
  LakeRide ride;
  ride.rideId = 5030;
  ride.label = "rides/boats";
  // Circles 0, 1 (no radius), 2 (same as 0), 3; circle 4 has X 512 and ends the list.
  ride.bumperSam =
      kit::BkwBumperSam({{35, 75, 10}, {40, 70, 10}, {35, 75, 10}, {45, 72, 5}, {512, 70, 10}, {40, 70, 10}},
                        {{31, 71}, {31, 71}});
  // Finds where "Rad" starts in circle 1's statement and misspells it at equal length, so that
  // circle loses its radius and nothing else in the text moves.
  const size_t rad = ride.bumperSam.find("ColObjects[1].Rad") + std::string("ColObjects[1].").size();
  ride.bumperSam.replace(rad, 3, "Xad");
  BkwObstacleReport report;
  report.results = {Water("dry", {{3, 7}}), Water("lake", {{3, 7}, {4, 7}, {6, 7}, {2, 8}, {4, 7}})};
  // The dry obstacle stands first and has a cell under the circles, but without a sunken part it
  // is passed over.
  report.results[0].hasSunkenPart = false;
  Log log;
  const std::string text = BkwLakeSam(ride, report, log);
  EXPECT_EQ(text,
            "# BKW Worlds and Rides: The Great Lake's water and its boats' circles and buoys, from the player's copy\n"
            "Lake.RideId 5030\n"
            "Lake.WaterLevel -1.250\n"
            "Lake.Water 7 3 4\n"
            "Lake.Water 7 6 6\n"
            "Lake.Water 8 2 2\n"
            "Lake.Circle 35 75 10\n"
            "Lake.Circle 45 72 5\n"
            "Lake.Buoy 31 71\n"
            "Lake.Buoy 31 71\n");
  EXPECT_EQ(log.text.str(),
            "    BkwLake.sam: ride rides/boats (5030) on obstacle lake's water, 4 cells in 3 runs, level -1.250, 2 "
            "circles, 2 buoys; its boats' wake kept\n");

  kvl::BkwLake lake;
  kvl::BkwParseLake(text.data(), text.size(), lake);
  EXPECT_TRUE(lake.present);
  EXPECT_EQ(lake.rideTypeId, 5030);
  EXPECT_FLOAT_EQ(lake.waterLevel, -1.25f);
  // The grid has 128 columns to a row, so row 7 begins at 7 * 128. Columns 3 and 4 are water and 5
  // lies between the runs, hence the sum of 2.
  EXPECT_EQ(lake.water[7 * 128 + 3] + lake.water[7 * 128 + 4] + lake.water[7 * 128 + 5], 2);
  EXPECT_EQ(lake.circles.size(), 2u);
  EXPECT_EQ(lake.buoys.size(), 2u);
}

// One obstacle's water must hold the whole set of circles. X 125, Y 39 falls in cell (12, 3),
// which is water, but X 130 falls in column 13 and that alone rejects the lake.
TEST(BkwLakeSam, NoWaterHoldsTheCircles) {
  struct Case {
    const char* what;
    std::string bumper;
    std::vector<BkwObstacleResult> results;
    std::string line;
  };
  BkwObstacleResult leftOut = Water("left", {{12, 3}});
  // A reason in leftOut rules the obstacle out even though its water would hold the circle.
  leftOut.leftOut = "no mesh";
  const std::vector<Case> cases = {
      {"no circles", kit::BkwBumperSam({}, {}), {Water("lake", {{12, 3}})}, "its 0 circles"},
      {"a circle outside", kit::BkwBumperSam({{125, 39, 5}, {130, 39, 5}}, {}), {Water("lake", {{12, 3}})},
       "its 2 circles"},
      {"left out", kit::BkwBumperSam({{125, 39, 5}}, {}), {leftOut}, "its 1 circles"},
  };
  for (const Case& c : cases) {
    LakeRide ride;
    ride.label = "rides/boats";
    ride.bumperSam = c.bumper;
    BkwObstacleReport report;
    report.results = c.results;
    Log log;
    EXPECT_EQ(BkwLakeSam(ride, report, log), "") << c.what;
    EXPECT_EQ(log.text.str(), "    lake ride rides/boats: no obstacle's water holds " + c.line +
                                  "; its boats stay on its plot\n")
        << c.what;
  }
  // Cell (X / 10, Y / 10) rounds toward zero: X -5 lies in column 0.
  LakeRide ride;
  // X 511 falls in column 51, since 511 / 10 = 51. Rounding down would put X -5 in column -1,
  // outside the water, and no text would be written.
  ride.bumperSam = kit::BkwBumperSam({{-5, 39, 5}, {511, 39, 5}}, {});
  BkwObstacleReport report;
  report.results = {Water("lake", {{0, 3}, {51, 3}})};
  Log log;
  EXPECT_NE(BkwLakeSam(ride, report, log), "");
}

}  // namespace
}  // namespace kvl::assets
