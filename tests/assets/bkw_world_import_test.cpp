// The player's road for the sibling game: a whole kit copy dropped on the importer, with the player's
// own game editions in the data folder, becomes three converted worlds with their sprites, lobby
// islands, report and stamp; a second drop replaces them, and the bonus disk dropped later adds its
// rides to them.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "assets/bkw_convert.h"
#include "assets/importer.h"
#include "assets/sam_check.h"
#include "launcher/startup.h"
#include "tests/kit/bkw_copy.h"
#include "tests/kit/bkw_donors.h"
#include "tests/kit/bkw_world_copy.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

const std::string kGolden = KVL_GOLDEN;

class BkwWorldImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterSamTables();
    kit::WriteBkwDonorEditions(data);
  }

  ImportReport Drop(const fs::path& path) {
    ImporterConfig config;
    config.dataFolder = data.string();
    Importer importer(std::move(config));
    std::string error;
    EXPECT_TRUE(importer.Open(error)) << error;
    EXPECT_TRUE(importer.Start({path.string()}, error)) << error;
    return importer.Wait();
  }

  // The report with the places and the time of this run put back to what the golden file holds.
  std::string Report() const {
    std::string text = ReadFile(bkw / "converted.txt");
    const std::string root = dir.path().string();
    for (size_t at; (at = text.find(root)) != std::string::npos;) text.replace(at, root.size(), "<dir>");
    return std::regex_replace(text, std::regex(R"(, [0-9]+ s\n)"), ", <seconds> s\n");
  }

  test::TempDir dir;
  fs::path data = dir / "data";
  fs::path bkw = data / "assets" / "bkw";
};

TEST_F(BkwWorldImportTest, ACopyBecomesThreeWorldsAndTheBonusDiskAddsItsRidesLater) {
  kit::BkwConvertibleCopy().WriteFolder(dir / "copy");
  ImportReport report = Drop(dir / "copy");
  ASSERT_EQ(report.bkwLines, std::vector<std::string>{"Rollmark AKA Brackwell: 3 worlds converted from the Rollmark copy."});

  const fs::path levels = bkw / "data" / "levels";
  for (const char* world : {"arabian", "water", "science"}) {
    SCOPED_TRACE(world);
    for (const char* name :
         {"features/Gates/Gates.sam", "rides/Twister/Twister.sam", "shops/Kebab/Kebab.sam", "rides/Rides.sam",
          "shops/Shops.sam", "rides/mystery.wad", "features/ground.wad", "features/groundc.wad", "advisor.wad",
          "terrain.wad", "sharetex.wad", "2dmap.tga", "scape.omp", "hoardings.map", "sky/Sky.md2",
          "sky/textures/Clouds.tga", "Music/MusicHD.sdt", "Sound/cat_AmbientSFX.map", "Sound/LobbyMusicHD.sdt",
          "Sound/cat_locallobbymusicBANK.map", "Sound/cat_locallobbymusicSFX.map", "Standard.sam", "BkwPeeps.sam",
          "BkwBins.sam", "BkwOutside.sam", "BkwUmbrellas.sam", "global.sam", "Hoardings.sam", "EndHoardings.sam"}) {
      EXPECT_TRUE(fs::exists(levels / world / name)) << name;
    }
    EXPECT_FALSE(fs::exists(levels / world / "features" / "Bench"));
    EXPECT_FALSE(fs::exists(levels / world / "BkwLake.sam"));
    // The world files the converter filtered are read whole by the game's own tables.
    for (const char* name : {"Standard.sam", "global.sam", "Hoardings.sam", "EndHoardings.sam"}) {
      EXPECT_EQ(SamUnreadableLine(name, ReadFile(levels / world / name)), 0u) << name;
    }
  }
  EXPECT_TRUE(fs::is_directory(bkw / "data" / "esprites"));
  EXPECT_TRUE(fs::is_directory(bkw / "data" / "lobby"));
  EXPECT_EQ(ReadFile(bkw / "converter.txt").substr(0, 3), "34\n");
  const std::string golden = ReadFile(fs::path(kGolden) / "bkw_converted.txt");
  EXPECT_EQ(Report(), golden);

  // A second drop replaces the worlds, the report says the same.
  std::ofstream(levels / "arabian" / "left.txt") << "from the first run";
  report = Drop(dir / "copy");
  ASSERT_EQ(report.bkwLines, std::vector<std::string>{"Rollmark AKA Brackwell: 3 worlds converted from the Rollmark copy."});
  EXPECT_FALSE(fs::exists(levels / "arabian" / "left.txt"));
  EXPECT_EQ(Report(), golden);

  // The bonus disk dropped on its own converts the remembered copy again with its rides.
  kit::BkwCopy::BonusDisk().WriteFolder(dir / "bonus");
  report = Drop(dir / "bonus");
  ASSERT_FALSE(report.addOnLines.empty());
  EXPECT_EQ(report.addOnLines.back().rfind("Rollmark Bonus Disk: added Carpet (Sultan Sands)", 0), 0u)
      << report.addOnLines.back();
  EXPECT_TRUE(fs::exists(levels / "arabian" / "rides" / "Carpet" / "Carpet.sam"));
  EXPECT_TRUE(fs::exists(levels / "water" / "shops" / "Shell" / "Shell.sam"));
  EXPECT_TRUE(fs::exists(levels / "science" / "features" / "Orb" / "Orb.sam"));
  EXPECT_NE(ReadFile(bkw / "converted.txt").find("the add-on kept in assets/bkw/bonus (3 items added"),
            std::string::npos);
}

}  // namespace
}  // namespace kvl::assets
