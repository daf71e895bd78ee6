// The donor wads and golden ticket thresholds a converted world takes from the player's own game, over
// editions written by the content kit.
#include "assets/bkw_worlds/bkw_donors.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "tests/assets/bkw_worlds/bkw_world_fixture.h"
#include "tests/kit/bkw_donors.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using kvl::test::ReadFile;
using kvl::test::TempDir;

using test::Arabian;

// An edition's game folder below the assets folder, written without the importer.
void WriteEdition(const fs::path& assets, const std::string& folder, const std::string& name,
             void (*edit)(kit::GameData&) = nullptr) {
  kit::GameData data;
  kit::AddBkwDonors(data, name);
  if (edit) edit(data);
  data.WriteGameFolder(assets / folder);
}

std::string Thrown(const std::function<void()>& call) {
  try {
    call();
  } catch (const BkwConversionError& e) {
    return e.what();
  }
  return "(no error)";
}

std::string DonorText(const fs::path& wad) {
  std::vector<BkwWadMember> members;
  std::string error;
  const std::string bytes = ReadFile(wad);
  EXPECT_TRUE(ReadBkwWad({bytes.begin(), bytes.end()}, members, error)) << error;
  return members.size() == 1 ? std::string(members[0].bytes.begin(), members[0].bytes.end()) : "";
}

TEST(BkwDonors, TheFourWadsOfTheFirstEditionWithTheMysteryItem) {
  TempDir dir;
  const fs::path assets = dir / "assets";
  // The US PC edition alone: the fourth folder is the source.
  WriteEdition(assets, "us-pc/Korvo Data", "us-pc");
  Log log;
  CopyDonorItems(assets, Arabian(), Writer{dir / "world", log}, log);
  const std::string level = (assets / "us-pc/Korvo Data/data/levels/jungle/").string();
  EXPECT_EQ(log.text.str(), "    rides/mystery.wad: copied from the jungle world of " + level + "rides/mystery.wad\n"
                            "    features/ground.wad: copied from the jungle world of " + level + "features/ground.wad\n"
                            "    features/groundc.wad: copied from the jungle world of " + level + "features/groundc.wad\n"
                            "    advisor.wad: copied from the jungle world of " + level + "advisor.wad\n");
  EXPECT_EQ(log.filesWritten, 4);
  for (const char* file : kit::kBkwDonorFiles) {
    EXPECT_EQ(ReadFile(dir / "world" / file), kit::BkwDonorWad("us-pc", "jungle", file)) << file;
  }

  // A European edition without the mystery item: the US edition after it is the source.
  TempDir two;
  WriteEdition(two / "assets", "eur/Korvo Data", "eur");
  fs::remove(two / "assets/eur/Korvo Data/data/levels/jungle/rides/mystery.wad");
  WriteEdition(two / "assets", "us/Korvo Data", "us");
  Log usLog;
  CopyDonorItems(two / "assets", Arabian(), Writer{two / "world", usLog}, usLog);
  EXPECT_EQ(DonorText(two / "world/advisor.wad"), "kit donor advisor.wad of the jungle world, us edition\n");
}

TEST(BkwDonors, WhatStopsTheConversion) {
  TempDir dir;
  const fs::path assets = dir / "assets";
  Log log;
  const Writer writer{dir / "world", log};
  EXPECT_EQ(Thrown([&] { CopyDonorItems(assets, Arabian(), writer, log); }),
            "no Korvoland data to take the jungle world's mystery item from (rides/mystery.wad under "
            "<data folder>/assets/<edition>/Korvo Data/data/levels/jungle): import Korvoland first");

  // No advisor: the first three files are written, then the conversion stops naming it.
  WriteEdition(assets, "eur/Korvo Data", "eur");
  const fs::path level = assets / "eur/Korvo Data/data/levels/jungle";
  fs::remove(level / "advisor.wad");
  EXPECT_EQ(Thrown([&] { CopyDonorItems(assets, Arabian(), writer, log); }),
            "the jungle world of the player's Korvoland data has no advisor.wad");
  EXPECT_TRUE(fs::exists(dir / "world/features/groundc.wad"));
  EXPECT_EQ(log.filesWritten, 3);

  // Not a wad: the wrong first bytes, or too short to be one.
  const std::string wad = kit::BkwDonorWad("eur", "jungle", "advisor.wad");
  for (const std::string& bytes : {"XWMW" + wad.substr(4), wad.substr(0, 87)}) {
    test::PutFile(level / "advisor.wad", bytes);
    EXPECT_EQ(Thrown([&] { CopyDonorItems(assets, Arabian(), writer, log); }),
              (level / "advisor.wad").string() + " is not a wad");
  }
  fs::remove(level / "advisor.wad");
  fs::create_directories(level / "Advisor.wad");
  EXPECT_EQ(Thrown([&] { CopyDonorItems(assets, Arabian(), writer, log); }),
            "cannot read " + (level / "Advisor.wad").string());
}

TEST(BkwDonors, TicketThresholdsOfTheWorldWithTheSamePrice) {
  TempDir dir;
  const fs::path assets = dir / "assets";
  // The first fitting world lacks RecentVisitorMonths: it is passed over for the next edition's.
  WriteEdition(assets, "eur/Korvo Data", "eur", [](kit::GameData& d) {
    d.Put("data/levels/jungle/Standard.sam", "GoldenTicketLocal.Visitors 1\nGoldenTicketLocal.PeopleInPark 2\n");
  });
  WriteEdition(assets, "us-pc/Korvo Data", "us-pc");
  Log log;
  const std::vector<std::string> lines = TicketThresholds(assets, Arabian(), log);
  ASSERT_EQ(lines.size(), 7u);
  EXPECT_EQ(lines[0], "GoldenTicketLocal.Visitors\t\t" + std::to_string(kit::BkwDonorTicket("us-pc", "jungle", 0)));
  EXPECT_EQ(lines[6],
            "GoldenTicketLocal.RecentVisitorMonths\t\t" + std::to_string(kit::BkwDonorTicket("us-pc", "jungle", 6)));
  EXPECT_EQ(log.text.str(),
            "    Standard.sam: golden ticket thresholds of the jungle world (5 keys to enter, as this world) from " +
                (assets / "us-pc/Korvo Data/data/levels/jungle/Standard.sam").string() +
                ": Visitors 3501, PeopleInPark 3502, Happiness 3503, AtLeastThisManyHappyPeople 3504, "
                "ProfitYear 3505, RecentVisitors 3506, RecentVisitorMonths 3507\n");

  // With no other fitting world the conversion stops.
  fs::remove_all(assets / "us-pc");
  EXPECT_EQ(Thrown([&] { TicketThresholds(assets, Arabian(), log); }),
            "no Korvoland world costing 5 keys to enter with its golden ticket thresholds (GoldenTicketLocal.* in "
            "<data folder>/assets/<edition>/Korvo Data/data/levels/<world>/Standard.sam) for Sultan Sands: "
            "import Korvoland first");
}

// The kit's donor editions in a launcher data folder serve all three converted worlds, from the
// first edition folder in the search order.
TEST(BkwDonors, TheKitsEditionsServeEveryWorld) {
  TempDir dir;
  kit::WriteBkwDonorEditions(dir / "data");
  const fs::path assets = dir / "data" / "assets";
  for (const WorldSpec& world : kWorlds) {
    SCOPED_TRACE(world.name);
    Log log;
    CopyDonorItems(assets, world, Writer{dir / world.name, log}, log);
    for (const char* file : kit::kBkwDonorFiles) {
      EXPECT_EQ(DonorText(dir / world.name / file),
                "kit donor " + std::string(file) + " of the " + world.donorWorld + " world, eur edition\n");
    }
    const std::vector<std::string> lines = TicketThresholds(assets, world, log);
    ASSERT_EQ(lines.size(), 7u);
    for (int field = 0; field < 7; ++field) {
      EXPECT_EQ(lines[field], std::string("GoldenTicketLocal.") + kit::kBkwTicketFields[field] + "\t\t" +
                                  std::to_string(kit::BkwDonorTicket("eur", world.donorWorld, field)));
    }
  }
  EXPECT_TRUE(fs::is_regular_file(assets / "us/Korvo Data/data/levels/space/advisor.wad"));
}

}  // namespace
}  // namespace kvl::assets
