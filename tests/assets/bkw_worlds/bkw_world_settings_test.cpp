// The settings files a converted world gets besides its items' own, checked against the game's
// registered tables and read back by the game's own readers.
#include "assets/bkw_worlds/bkw_world_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game/save/master_save.h"
#include "game/shell/shell_balance.h"
#include "game/world/bkw_extras.h"
#include "tests/assets/bkw_worlds/bkw_world_fixture.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/bkw_donors.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using kvl::test::ReadFile;
using kvl::test::TempDir;
using test::LevelsOnDisk;

using test::Arabian;

// Copies the characters alone, with no terminator added, so a reader of these bytes must go by the
// vector's size.
std::vector<uint8_t> Bytes(const std::string& s) { return {s.begin(), s.end()}; }

// Each entry stands for one outcome. With interface type 1 a RipOffOK of 150 is kept, while 50, a
// missing value and -5 all become 100. Rides.sam gives no type and loses its price, whereas type 2
// in Upgrades.sam keeps its price of 3.
TEST(BkwWorldSettings, ItemFolderFilesByInterfaceType) {
  TempDir dir;
  // This test has no fixture to register the tables, and a lookup of an unregistered name throws,
  // so registration has to come before the files are written.
  RegisterSamTables();
  const ItemFolderMap folders = {
      {"features/Features.sam", Bytes("Info.WhichUIType 1\r\nUsageInfo.RipOffOK 150\r\n")},
      {"rides/Rides.sam", Bytes("UsageInfo.InitPricePerUse 5\nUsageInfo.NoSuchField 1\n")},
      {"shops/Shops.sam", Bytes("Info.WhichUIType 1\nUsageInfo.RipOffOK 50\n")},
      {"sideshow/SideShow.sam", Bytes("Info.WhichUIType 1\n")},
      {"sideshow/z.sam", Bytes("Info.WhichUIType 1\nUsageInfo.RipOffOK -5\n")},
      {"upgrades/Upgrades.sam", Bytes("Info.WhichUIType 2\nUsageInfo.InitPricePerUse 3\n")},
      {"upgrades/a\nb.sam", Bytes("Info.WhichUIType 2\n")},
  };
  SamTableCache tables;
  Log log;
  WriteItemFolderSams(folders, tables, Writer{dir / "world", log}, log);
  // A negative RipOffOK is logged as none, the same as a missing one. The name with a line feed is
  // refused, and it is logged with a question mark so that the entry stays on one line.
  EXPECT_EQ(log.text.str(),
            "    rides/Rides.sam: no price per use (was 5)\n"
            "    shops/Shops.sam: RipOffOK 100 (was 50)\n"
            "    sideshow/SideShow.sam: RipOffOK 100 (was none)\n"
            "    sideshow/z.sam: RipOffOK 100 (was none)\n"
            "    left out: upgrades/a?b.sam (not a name the converter writes)\n");
  // The leading line feed makes the blank line between the copy's statements and the converter's
  // own.
  const char* const banner = "\n# Written by the Brackwell converter.\nUsageInfo.RipOffOK\t\t\t100\n";
  struct Case {
    const char* key;
    std::string text;
  } cases[] = {
      {"features/Features.sam", "Info.WhichUIType 1\nUsageInfo.RipOffOK 150\n"},
      {"rides/Rides.sam", ""},
      {"shops/Shops.sam", std::string("Info.WhichUIType 1\n") + banner},
      {"sideshow/SideShow.sam", std::string("Info.WhichUIType 1\n") + banner},
      {"sideshow/z.sam", std::string("Info.WhichUIType 1\n") + banner},
      {"upgrades/Upgrades.sam", "Info.WhichUIType 2\nUsageInfo.InitPricePerUse 3\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.key);
    const std::string written = ReadFile(dir / "world" / c.key);
    EXPECT_EQ(written, c.text);
    // The files come from five different folders, yet all are checked against the one rides.sam
    // table, so a statement kept in any of them must be known to that table.
    EXPECT_EQ(SamUnreadableLine("rides.sam", written), 0u);
  }
  // Seven files go in and the one with the refused name is left out. The count also shows that
  // Rides.sam is written although nothing remains in it.
  EXPECT_EQ(log.filesWritten, 6);
  // Entries carry the file name without its folder. A RipOffOK that was replaced counts as dropped
  // too, while SideShow.sam is absent because it had none to lose.
  EXPECT_EQ(log.dropped, (std::set<std::string>{"Rides.sam: UsageInfo.InitPricePerUse", "Rides.sam: UsageInfo.NoSuchField",
                                                "Shops.sam: UsageInfo.RipOffOK", "z.sam: UsageInfo.RipOffOK"}));
}

// The world is written into the game folder's levels, where the game's balance loader finds it.
class BkwWorldFiles : public kvl::test::RootsTest {
 protected:
  // The donor edition supplies the golden ticket thresholds and has to be on disk before a test
  // converts anything. Doing this in the constructor leaves the inherited SetUp in place, and dir
  // already exists because members are built before the constructor body runs.
  BkwWorldFiles() {
    kit::GameData eur;
    kit::AddBkwDonors(eur, "eur");
    eur.WriteGameFolder(dir / "assets" / "eur/Korvo Data");
  }

  // The world's files of the copy: the ticket booths, a threshold and the price the converter sets,
  // the gate, statements the game has no setting for.
  std::map<std::string, std::string> WorldFiles() const {
    // Paths are relative to the copy's levels folder. Each test takes its own map and may add or
    // erase entries before writing it out. The upper-case ENDHOARDINGS.SAM, the carriage returns
    // and the tab are there to exercise the lookup and the clean-up of lines.
    return {{"arabian/Standard.sam", "# Sultan's\r\nTicketBooth[0].PosX 10\r\nTicketBooth[1].PosY\t22\r\n"
                                     "GoldenTicketLocal.Visitors 99\r\nWeatherEffects.QualityForHeatWaveLow 80\r\n"
                                     "Nonsense.Thing 1\r\n"},
            {"arabian/global.sam", "ParkName.GateObjectId 12\nKeys.CostToEnter 9\nStaffPoolInfo.MaxHandymenInPark 4\n"
                                   "ParkInfo.AvailableFromStart 1\nTickets.CanEarnTicketsInTheme 0\n"},
            {"arabian/Hoardings.sam", "HoardingClicks[0].X 0\nHoardingClicks[0].Y 16\n"},
            {"arabian/ENDHOARDINGS.SAM", "HoardingClicks[0].X 32\n"}};
  }

  // Builds the lines expected at the end of Standard.sam from the same kit values that the donor
  // edition was written with, for example GoldenTicketLocal.Visitors, two tabs and 2501. The donor
  // is the jungle world because it costs 5 keys to enter, as this world does.
  std::string Thresholds() const {
    std::string lines;
    for (int field = 0; field < 7; ++field) {
      lines += std::string("GoldenTicketLocal.") + kit::kBkwTicketFields[field] + "\t\t" +
               std::to_string(kit::BkwDonorTicket("eur", "jungle", field)) + "\n";
    }
    return lines;
  }

  // This must stay the folder that the game's path data:levels:arabian: leads to, since the tests
  // write here and then load by that path.
  fs::path WorldFolder() const { return game() / "data/levels/arabian"; }
  std::string World(const std::string& name) const { return ReadFile(WorldFolder() / name); }

  // Holds the input side, the donor edition under assets and the copy under levels. The converted
  // files go to the game folder instead, so the two cannot mix.
  TempDir dir;
};

TEST_F(BkwWorldFiles, EveryFileFromTheCopyAndTheItems) {
  std::map<std::string, std::string> files = WorldFiles();
  // The key has no world folder, which makes this the copy-wide file. Its lines are shared out by
  // key: three go to BkwPeeps.sam, two to BkwBins.sam and one to BkwUmbrellas.sam. Costs.PathCell
  // belongs to none of them, and the commented FireRisk is not picked up.
  files["Standard.sam"] = "PeepInfo.WeatherModifierFrequency 7\nPeepTypes[0].Generation 1\n"
                          "  PeepHappinessWeatherEffects[0].Rain -2\nLitterBin.Capacity 30\r\nLitterBin.Dirty 12\n"
                          "PeepInfo.UmbrellaModifier 6\nCosts.PathCell 4\n# LitterBin.FireRisk 3\n";
  LevelsOnDisk copy(dir / "levels", files);
  // Old id 12 is the one the gate statement names, so global.sam must come out with 5000.
  const BkwIdMap ids = {{12, 5000}, {30, 5010}};
  // The second name carries a line feed followed by more text. It has to end up on one line inside
  // its comment, or the rest would stand as a line of its own.
  const std::vector<OutsideFeature> outside = {{5010, "features/fountain"}, {5020, "features/x\ny 7"}};
  const std::vector<UmbrellaShop> umbrellas = {{5030, "shops/brolly"}};
  const std::string lake;
  SamTableCache tables;
  Log log;
  WriteWorldSams(copy.levels, Arabian(), dir / "assets", tables, {ids, outside, umbrellas, lake},
                 Writer{WorldFolder(), log}, log);

  EXPECT_EQ(log.text.str(),
            "    Standard.sam: golden ticket thresholds of the jungle world (5 keys to enter, as this world) from " +
                (dir / "assets/eur/Korvo Data/data/levels/jungle/Standard.sam").string() +
                ": Visitors 2501, PeopleInPark 2502, Happiness 2503, AtLeastThisManyHappyPeople 2504, ProfitYear 2505, "
                "RecentVisitors 2506, RecentVisitorMonths 2507\n"
                "    BkwPeeps.sam: 4 lines\n"
                "    BkwBins.sam: 2 lines\n"
                "    BkwOutside.sam: 2 outside features (features/fountain 5010, features/x?y 7 5020)\n"
                "    BkwUmbrellas.sam: 1 umbrella shop (shops/brolly 5030), 1 lines of Brackwell's umbrella values\n");

  // The booth's index turns into a letter, 0 to A and 1 to B, while the value and the space or tab
  // before it stay as they were. The world's own Visitors 99 is gone, so the donor's 2501 is the
  // sole value for that key.
  EXPECT_EQ(World("Standard.sam"), "# Sultan's\nFixedItemInfo.TicketBoothAPosX 10\nFixedItemInfo.TicketBoothBPosY\t22\n"
                                   "\n# Written by the Brackwell converter.\n" +
                                       Thresholds());
  // The first three lines come from the copy-wide file and the last from the world's own
  // Standard.sam, which gives the 4 lines in the log.
  EXPECT_EQ(World("BkwPeeps.sam"),
            "# BKW Worlds and Rides: Brackwell's visitor types and weather effects, from the player's copy\n"
            "PeepInfo.WeatherModifierFrequency 7\nPeepTypes[0].Generation 1\nPeepHappinessWeatherEffects[0].Rain -2\n"
            "WeatherEffects.QualityForHeatWaveLow 80\n");
  EXPECT_EQ(World("BkwBins.sam"), "# BKW Worlds and Rides: Brackwell's litter bin values, from the player's copy\n"
                                  "LitterBin.Capacity 30\nLitterBin.Dirty 12\n");
  EXPECT_EQ(World("BkwOutside.sam"), "# BKW Worlds and Rides: Brackwell's outside features, placed when a park starts\n"
                                     "Outside\t5010\t\t# features/fountain\nOutside\t5020\t\t# features/x?y 7\n");
  EXPECT_EQ(World("BkwUmbrellas.sam"),
            "# BKW Worlds and Rides: the world's umbrella shops and Brackwell's umbrella values, from the player's copy\n"
            "UmbrellaShop\t5030\t\t# shops/brolly\nPeepInfo.UmbrellaModifier 6\n");
  // The copy's price and ticket statements give way to the converter's.
  EXPECT_EQ(World("global.sam"), "ParkName.GateObjectId 5000\n\n# Written by the Brackwell converter.\n"
                                 "Keys.CostToEnter\t\t\t\t\t5\nTickets.CanEarnTicketsInTheme\t\t1\n"
                                 "Tickets.CanSpendTicketsInTheme\t\t1\n");
  EXPECT_EQ(World("Hoardings.sam"), "HoardingClicks[0].X 0\nHoardingClicks[0].Y 16\n");
  // The file takes the converter's spelling and not the copy's upper-case one.
  EXPECT_EQ(World("EndHoardings.sam"), "HoardingClicks[0].X 32\n");
  EXPECT_FALSE(fs::exists(WorldFolder() / "BkwLake.sam"));
  // The set records what was taken out of each filtered file, even when the value lives on
  // elsewhere: QualityForHeatWaveLow is listed here and still reaches BkwPeeps.sam. The ticket
  // booth lines are missing from it because they were renamed, not dropped.
  EXPECT_EQ(log.dropped, (std::set<std::string>{"Standard.sam: GoldenTicketLocal.Visitors", "Standard.sam: Nonsense.Thing",
                                                "Standard.sam: WeatherEffects.QualityForHeatWaveLow",
                                                "global.sam: Keys.CostToEnter", "global.sam: ParkInfo.AvailableFromStart",
                                                "global.sam: StaffPoolInfo.MaxHandymenInPark",
                                                "global.sam: Tickets.CanEarnTicketsInTheme"}));

  // The game reads every file: the filtered ones line by line through its tables, the made ones
  // through its own readers.
  for (const auto& [file, table] : std::vector<std::pair<std::string, std::string>>{
           {"Standard.sam", "standard.sam"}, {"global.sam", "global.sam"}, {"Hoardings.sam", "hoardings.sam"},
           {"EndHoardings.sam", "endhoardings.sam"}}) {
    EXPECT_EQ(SamUnreadableLine(SamTableFor(table), World(file)), 0u) << file;
  }
  CGlobalParkDataBalance global;
  global.Init();
  // Loading by the game's own path also shows that the file lies where the game will look, which
  // the text comparisons above cannot.
  ASSERT_EQ(global.Load("data:levels:arabian:global.sam", LOAD_REPLACE), 1) << BalanceLastDiagnostic();
  EXPECT_EQ(global.Int(GPD_COSTTOENTER), 5);
  EXPECT_EQ(global.Int(GPD_GATEOBJECTID), 5000);
  EXPECT_EQ(global.Int(GPD_CANEARN), 1);
  auto standard = std::make_unique<CMainBalance>();
  ASSERT_EQ(standard->Load("data:levels:arabian:Standard.sam", LOAD_REPLACE), 1) << BalanceLastDiagnostic();
  int entry = -1;
  // The call leaves the row's index in entry, which starts at -1. The assertion must stop the test
  // on failure, because the next line would otherwise index with that -1.
  ASSERT_TRUE(standard->LocateBalanceTableRow("GoldenTicketLocal", "RecentVisitorMonths", &entry, 0, 0));
  EXPECT_EQ(standard->Refs()[entry].value->i, 2507);
  ASSERT_TRUE(standard->LocateBalanceTableRow("FixedItemInfo", "TicketBoothBPosY", &entry, 0, 0));
  EXPECT_EQ(standard->Refs()[entry].value->i, 22);
  // The readers take a pointer and a length, so the texts are kept in named strings that outlive
  // the calls. Passing World's result directly would need two temporaries, one for each argument.
  const std::string peepsText = World("BkwPeeps.sam"), binsText = World("BkwBins.sam"),
                    outsideText = World("BkwOutside.sam");
  BkwPeeps peeps;
  BkwParsePeeps(peepsText.data(), peepsText.size(), peeps);
  // The period of 7 comes from the copy-wide file and the threshold of 80 from the world's own, so
  // both sources must have reached the one file.
  EXPECT_EQ(peeps.weatherPeriod, 7);
  EXPECT_EQ(peeps.heatwaveThreshold, 80);
  BkwBins bins;
  BkwParseBins(binsText.data(), binsText.size(), bins);
  EXPECT_EQ(bins.capacity, 30);
  EXPECT_EQ(bins.dirty, 12);
  BkwOutsideTable table;
  BkwParseOutside(outsideText.data(), outsideText.size(), table);
  // The count is asserted before ids[1] is read. Two entries show that the line feed in the second
  // name did not add or break a statement.
  ASSERT_EQ(table.count, 2);
  EXPECT_EQ(table.ids[1], 5020);
}

TEST_F(BkwWorldFiles, NoCopyWideFileAnUnknownGateAndALake) {
  LevelsOnDisk copy(dir / "levels", WorldFiles());
  // The map has no entry for the gate's old id 12, so the statement keeps that number and the log
  // reports it.
  const BkwIdMap ids = {{30, 5010}};
  const std::string lake = "# lake\nLake.RideId 5010\n";
  SamTableCache tables;
  Log log;
  WriteWorldSams(copy.levels, Arabian(), dir / "assets", tables, {ids, {}, {}, lake}, Writer{WorldFolder(), log}, log);
  const std::string text = log.text.str();
  // The first log line tells of the thresholds and contains a temporary path. It is cut off here
  // because the test before this one compares it in full.
  EXPECT_EQ(text.substr(text.find('\n') + 1), "    BkwPeeps.sam: 1 lines\n"
                                               "    BkwBins.sam: 0 lines\n"
                                               "    id not remapped: global.sam: ParkName.GateObjectId 12\n");
  EXPECT_EQ(World("BkwPeeps.sam"),
            "# BKW Worlds and Rides: Brackwell's visitor types and weather effects, from the player's copy\n"
            "WeatherEffects.QualityForHeatWaveLow 80\n");
  // With no copy-wide file there are no bin values, yet the file is still written with its comment
  // line. The outside and umbrella files differ: with nothing to put in them they are not made at
  // all.
  EXPECT_EQ(World("BkwBins.sam"), "# BKW Worlds and Rides: Brackwell's litter bin values, from the player's copy\n");
  EXPECT_EQ(World("BkwLake.sam"), lake);
  EXPECT_FALSE(fs::exists(WorldFolder() / "BkwOutside.sam"));
  EXPECT_FALSE(fs::exists(WorldFolder() / "BkwUmbrellas.sam"));
  // The statement and its line feed are exactly 25 characters, so this compares the first line and
  // leaves the converter's lines after it aside.
  EXPECT_EQ(World("global.sam").substr(0, 25), "ParkName.GateObjectId 12\n");
  // The seven are Standard, global, Hoardings, EndHoardings, BkwPeeps, BkwBins and BkwLake.
  EXPECT_EQ(log.filesWritten, 7);
}

TEST_F(BkwWorldFiles, AMissingWorldFileStopsTheConversion) {
  std::map<std::string, std::string> files = WorldFiles();
  files.erase("arabian/ENDHOARDINGS.SAM");
  LevelsOnDisk copy(dir / "levels", files);
  SamTableCache tables;
  Log log;
  try {
    WriteWorldSams(copy.levels, Arabian(), dir / "assets", tables, {{}, {}, {}, ""}, Writer{WorldFolder(), log}, log);
    ADD_FAILURE() << "no error";
  } catch (const BkwConversionError& e) {
    EXPECT_STREQ(e.what(), "arabian/EndHoardings.sam is missing");
  }
  // Hoardings.sam was written before the missing file was looked up, and the error does not remove
  // it. A world folder that exists is therefore no sign that its conversion finished.
  EXPECT_TRUE(fs::exists(WorldFolder() / "Hoardings.sam"));
}

}  // namespace
}  // namespace kvl::assets
