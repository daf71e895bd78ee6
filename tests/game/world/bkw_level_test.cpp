// A converted theme folder made by the kit, read by level set-up into the converted-world tables.
#include "base/mod_flags.h"
#include "game/rides/bkw_lake.h"
#include "game/world/bkw_extras.h"
#include "host/bkw_content.h"
#include "tests/game/world/tools_fixture.h"
#include "tests/kit/bkw_files.h"

namespace kvl::test {
namespace {

using BkwLevel = ToolsLevel;

TEST_F(BkwLevel, AConvertedThemeFolderFillsTheTablesAndPlacesItsOutsideFeatures) {
  const char* world = kBkwWorlds[0].folder;  // borrows from the jungle
  // Values checked below but not set here, such as the period 7, the cash 300 and the umbrella
  // modifier 6, come from the kit's own defaults.
  kvl::kit::BkwWorldFiles files;
  files.happiness[0][1] = -10;
  files.binDirty = 40;
  files.lakeRide = 5;
  files.lakeWater = {{3, 10, 12}};
  files.lakeCircles = {{1, 2, 0.5}};
  files.outside = {1601, 999};
  kvl::kit::BkwTheme(data_, world, files);
  data_.WriteGameFolder(game());
  const std::string folder = std::string("data:levels:") + world;

  // The files are already written, so only the flag can keep the tables from loading here; the
  // second set-up reads the same folder.
  gModBkwWorlds = false;
  kvl::BkwSetupLevel(folder.c_str());
  EXPECT_FALSE(kvl::gBkwPeeps.loaded);  // converted worlds switched off: defaults only

  gModBkwWorlds = true;
  kvl::BkwSetupLevel(folder.c_str());
  EXPECT_TRUE(kvl::gBkwPeeps.loaded);
  EXPECT_EQ(kvl::gBkwPeeps.weatherPeriod, 7);
  EXPECT_EQ(kvl::gBkwPeeps.types[2].startingCash, 300);
  EXPECT_FLOAT_EQ(kvl::gBkwPeeps.happiness[0][kvl::BKW_RAIN], -10);
  EXPECT_TRUE(kvl::gBkwBins.loaded);
  EXPECT_EQ(kvl::gBkwBins.dirty, 40);
  EXPECT_TRUE(kvl::gBkwUmbrellas.loaded);
  EXPECT_EQ(kvl::gBkwUmbrellas.umbrellaModifier, 6);
  EXPECT_TRUE(kvl::gBkwLake.present);
  // Column 11 lies inside the span 10 to 12 given for row 3.
  EXPECT_EQ(kvl::gBkwLake.water[3 * 128 + 11], 1);
  EXPECT_EQ(kvl::gBkwNewDay, &kvl::BkwGenerationsNewDay);
  kvl::BkwSetupOutside(folder.c_str());
  // This counts the ids read from the file, so 999 is included.
  EXPECT_EQ(kvl::gBkwOutside.count, 2);

  // The flag and the tables are globals that outlast this test, so set-up runs once more with the
  // flag off for the tests that follow.
  gModBkwWorlds = false;
  kvl::BkwSetupLevel(folder.c_str());
}

}  // namespace
}  // namespace kvl::test
