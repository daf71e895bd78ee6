// The converted worlds' five files, the hashes, the day numbers and the features outside the park.
#include "game/world/bkw_extras.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "game/rides/bkw_lake.h"
#include "host/content_overlays.h"
#include "tests/game/rides/ride_db_support.h"
#include "tests/game/world/map_fixture.h"

namespace {

using namespace kvl;

// Each call parses into a new table, so a field that no accepted line sets still has its default.
// The checks on rejected values below rely on this.
template <typename T, typename F>
T Parse(const std::string& text, F parse) {
  T table;
  parse(text.data(), text.size(), table);
  return table;
}

// Three generations of one type each, rain making generation 0 unhappier, period 7.
const char kPeeps[] =
    "PeepInfo.WeatherModifierFrequency 7   # weekly\n"
    "PeepInfo.StartingCashVarPc 150\n"
    "PeepTypes[0].Generation.SpeedMultiplier 0 0.5\n"
    "PeepTypes[1].Generation.SpeedMultiplier 1 1.5\n"
    "PeepTypes[2].Generation.SpeedMultiplier 2 1\n"
    "PeepTypes[2].StartingCash 40x\n"
    "PeepHappinessWeatherEffects[0].Rain.Heatwave -10 5\n";

TEST(BkwFiles, PeepsKeepWellFormedLinesAndNeedAllThreeGenerations) {
  // The period reads as 7 despite the "# weekly" after it, while 150 is refused and leaves the
  // spread at -1. The flags are 3 after a line that gives both fields, and 0 further down, where
  // the line is ignored.
  BkwPeeps p = Parse<BkwPeeps>(kPeeps, BkwParsePeeps);
  EXPECT_TRUE(p.loaded);
  EXPECT_EQ(p.weatherPeriod, 7);
  EXPECT_EQ(p.startingCashSpread, -1);  // out of range
  EXPECT_EQ(p.typeCount, 3);
  EXPECT_EQ(p.types[0].generation, 0);
  EXPECT_FLOAT_EQ(p.types[0].speedMultiplier, 0.5f);
  EXPECT_EQ(p.types[0].flags, 3);
  EXPECT_EQ(p.types[2].startingCash, 0);  // "40x" is no number
  // The key names two columns and the values follow in the same order: -10 goes to rain, 5 to
  // heatwave.
  EXPECT_FLOAT_EQ(p.happiness[0][BKW_RAIN], -10);
  EXPECT_FLOAT_EQ(p.happiness[0][BKW_HEATWAVE], 5);
  EXPECT_EQ(p.generationLists[1][0], 1);

  // One value for two fields: ignored; no generation 2: not loaded.
  p = Parse<BkwPeeps>("PeepTypes[0].Generation.SpeedMultiplier 1\n", BkwParsePeeps);
  EXPECT_EQ(p.types[0].flags, 0);
  // Both lines are well formed, but generation 2 has no type, and that alone keeps the table from
  // counting as loaded.
  p = Parse<BkwPeeps>("PeepTypes[0].Generation.SpeedMultiplier 0 1\nPeepTypes[1].Generation.SpeedMultiplier 1 1\n",
                      BkwParsePeeps);
  EXPECT_FALSE(p.loaded);
}

TEST(BkwFiles, BinsUmbrellasLakeAndOutside) {
  // A refused Dirty leaves the default 15 and the table not loaded, even though Capacity on the
  // next line is taken. The second text has Dirty alone and loads, with leading blanks, a tab and
  // a CRLF ending.
  BkwBins bins = Parse<BkwBins>("LitterBin.Dirty 123456\nLitterBin.Capacity 30\n", BkwParseBins);
  EXPECT_FALSE(bins.loaded);
  EXPECT_EQ(bins.dirty, 15);
  EXPECT_EQ(bins.capacity, 30);
  bins = Parse<BkwBins>("  LitterBin.Dirty\t40\r\n", BkwParseBins);
  EXPECT_TRUE(bins.loaded);
  EXPECT_EQ(bins.dirty, 40);

  BkwUmbrellaTable u = Parse<BkwUmbrellaTable>(
      "UmbrellaShop 12\nUmbrellaShop 12\nUmbrellaShop 0\nPeepInfo.UmbrellaModifier 6\n"
      "GenericUmbrellaModifiers.ScalingFactor 11\nGenericUmbrellaModifiers.YAdjustCamera -2.5\n"
      "PersonSpriteUmbrellaModifiers[3].FPY 1\nPersonSpriteUmbrellaModifiers[3].FPCentreOffsetX 2\n"
      "PersonSpriteUmbrellaModifiers[3].FPCentreOffsetZ 3\nPersonSpriteUmbrellaModifiers[3].FPHandPosAngle 90\n"
      "PersonSpriteUmbrellaModifiers[3].FPHandPosDistance 4\nPersonSpriteUmbrellaModifiers[10].Y 5\n",
      BkwParseUmbrellas);
  EXPECT_TRUE(u.loaded);
  // The repeated 12 and the 0 add no shop. Likewise the scale of 11 leaves 1, and a height for
  // sprite 10 sets no bit in the mask.
  EXPECT_EQ(u.shopCount, 1);
  EXPECT_EQ(u.shops[0], 12);
  EXPECT_EQ(u.umbrellaModifier, 6);
  EXPECT_FLOAT_EQ(u.scalingFactor, 1.0f);
  EXPECT_FLOAT_EQ(u.cameraAdjust[1], -2.5f);
  EXPECT_EQ(u.spriteHeightMask, 0u);
  // The hand lies at the centre offset plus distance times sine in x and cosine in z: 2 + 4 and 3
  // + 0 at 90 degrees. Two entries further round the ring the angle is 180, so z is 3 - 4 = -1.
  EXPECT_NEAR(u.handRing[3][0][0], 2 + 4, 1e-4);  // 90 degrees: along x
  EXPECT_NEAR(u.handRing[3][0][1], 3, 1e-4);
  EXPECT_NEAR(u.handRing[3][2][1], 3 - 4, 1e-4);  // 180 degrees

  BkwLake lake;
  const std::string lakeText =
      "Lake.RideId 5\nLake.Circle 1 2 0.5\nLake.Water 3 -1000000 2000000000\nLake.Water 200 1 2\nLake.Buoy 1 1\n";
  BkwParseLake(lakeText.data(), lakeText.size(), lake);
  EXPECT_TRUE(lake.present);
  ASSERT_EQ(lake.circles.size(), 1u);
  // Coordinates and radius are scaled by about 307 and rounded, not cut off: 0.5 gives 154, where
  // cutting off would give 153.
  EXPECT_EQ(lake.circles[0].x, 307);
  EXPECT_EQ(lake.circles[0].z, 614);
  EXPECT_EQ(lake.circles[0].radius, 154);
  // Cells are indexed as row * 128 + column. The span from -1000000 to 2000000000 is clipped to
  // columns 0 to 127, so it fills row 3 without spilling into row 4.
  EXPECT_EQ(lake.water[3 * 128 + 0], 1);
  EXPECT_EQ(lake.water[3 * 128 + 127], 1);
  EXPECT_EQ(lake.water[4 * 128 + 0], 0);

  BkwOutsideTable out = Parse<BkwOutsideTable>("Outside 7\nOutside 7\n  Outside\t9\nOutside 0\nOutside 9x\n", BkwParseOutside);
  ASSERT_EQ(out.count, 2);
  EXPECT_EQ(out.ids[0], 7);
  EXPECT_EQ(out.ids[1], 9);
  // The length bounds the first text, and the whole word must match: three letters of "Rain" are
  // not enough.
  EXPECT_TRUE(kvl::detail::PeepEqual("Rain", 4, "Rain"));
  EXPECT_FALSE(kvl::detail::PeepEqual("Rain", 3, "Rain"));
}

TEST(BkwFiles, HashesAndDayNumbers) {
  // hash(0, 0) is 0; the others by the steps written out.
  EXPECT_EQ(BkwHash(0, 0), 0u);
  // Unsigned 32-bit arithmetic wraps, which the multiplications need. Xor, shift and multiply all
  // keep zero at zero, hence hash(0, 0).
  uint32_t x = 5u ^ 0x9e37e78eu;
  x *= 0x7feb352du;
  x ^= x >> 15;
  x *= 0x846ca68bu;
  x ^= x >> 16;
  EXPECT_EQ(BkwHash(5, 0x9e37e78eu), x);
  EXPECT_NE(BkwHash2(x), x);
  EXPECT_NE(BkwHash3(5), BkwHash3(6));
  // Arguments are the day, the month from 0 and the years since 1900, so this is 1 January of year
  // 1, day 0. Below, 28 February to 1 March takes two days in 2000 but one in 1900, a century year
  // not divisible by 400.
  EXPECT_EQ(BkwParkDayNumber(1, 0, 1 - 1900), 0);
  EXPECT_EQ(BkwParkDayNumber(1, 2, 2000 - 1900) - BkwParkDayNumber(28, 1, 2000 - 1900), 2);  // leap year
  EXPECT_EQ(BkwParkDayNumber(1, 2, 1900 - 1900) - BkwParkDayNumber(28, 1, 1900 - 1900), 1);
  EXPECT_EQ(BkwParkDayNumber(1, 12, 100), BkwParkDayNumber(1, 0, 100));  // no days before month 12
}

using BkwWorld = kvl::test::MapFixture;

TEST_F(BkwWorld, OutsideFeaturesAreMadeOnlyForKnownTypes) {
  kvl::test::ResetRideRecords();
  const uint16_t ids[2] = {1601, 999};  // the gates feature, and a type the database lacks
  // The result counts the features made, not the ids passed in: 1601 counts and 999 does not.
  EXPECT_EQ(BkwPlaceOutside(ids, 2), 1);
  kvl::test::ClearRideRecords();
}

}  // namespace
