// The settings files of the converted worlds read by the game itself: each ".sam" the conversion wrote
// or filtered loads whole through the game's own balance tables, from the converted folder as the game
// looks files up.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "assets/bkw_copy/bkw_disc.h"
#include "assets/bkw_worlds/bkw_convert.h"
#include "game/rides/ride_db.h"
#include "game/save/master_save.h"
#include "game/shell/balance.h"
#include "game/shell/shell_balance.h"
#include "launcher/startup.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/bkw_donors.h"
#include "tests/kit/bkw_world_copy.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;

class BkwWorldLoadTest : public test::RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    RegisterSamTables();
    kit::WriteBkwDonorEditions(top() / "data");
  }
};

TEST_F(BkwWorldLoadTest, TheGameReadsEveryConvertedSettingsFile) {
  kit::BkwConvertibleCopy().WriteFolder(top() / "copy");
  BkwDisc disc;
  std::string message;
  ASSERT_EQ(RecogniseBkwPath((top() / "copy").string(), SniffOptions(), disc, message), kBkwCopy) << message;
  disc.path = (top() / "copy").string();
  std::string error;
  ASSERT_TRUE(ConvertBkw(disc, top() / "data", error, nullptr)) << error;
  // The converted folder is where the game looks its files up.
  config().gameFolder = top() / "data" / "assets" / "bkw";

  for (const WorldSpec& world : kWorlds) {
    SCOPED_TRACE(world.name);
    const std::string folder = "data:levels:" + world.name + ":";
    CGlobalParkDataBalance global;
    global.Init();
    ASSERT_EQ(global.Load((folder + "global.sam").c_str(), LOAD_REPLACE), 1) << BalanceLastDiagnostic();
    EXPECT_EQ(global.Int(GPD_COSTTOENTER), world.keysToEnter);
    EXPECT_EQ(global.Int(GPD_CANEARN), 1);
    // The gate statement names the gate item's new id, and that item is in the world.
    const int32_t gate = global.Int(GPD_GATEOBJECTID);
    CRideBalance gates;
    gates.Init();
    ASSERT_EQ(gates.Load((folder + "features:Gates:Gates.sam").c_str(), LOAD_REPLACE), 1) << BalanceLastDiagnostic();
    EXPECT_EQ(gates.Int("Info", "Id"), gate);
    EXPECT_GE(gate, world.firstId);

    CMainBalance standard;
    EXPECT_EQ(standard.Load((folder + "Standard.sam").c_str(), LOAD_REPLACE), 1) << BalanceLastDiagnostic();
    for (const char* name : {"Hoardings.sam", "EndHoardings.sam"}) {
      CHoardingsBalance hoardings;
      EXPECT_EQ(hoardings.Load((folder + name).c_str(), LOAD_REPLACE), 1) << name << " " << BalanceLastDiagnostic();
    }
    for (const char* name : {"rides:Rides.sam", "shops:Shops.sam", "sideshow:Sideshow.sam", "features:Features.sam",
                             "rides:Twister:Twister.sam", "shops:Kebab:Kebab.sam", "shops:Brolly:Brolly.sam",
                             "sideshow:Darts:Darts.sam", "features:Statue:Statue.sam", "upgrades:Paint:Paint.sam",
                             "features:FToilet:FToilet.sam"}) {
      CRideBalance ride;
      ride.Init();
      EXPECT_EQ(ride.Load((folder + name).c_str(), LOAD_REPLACE), 1) << name << " " << BalanceLastDiagnostic();
    }
  }
}

}  // namespace
}  // namespace kvl::assets
