// One world of the sibling game converted on its own, over kit copies that lack or change one thing
// each: what the world folder receives and what the report says about it.
#include "assets/bkw_worlds/bkw_world.h"

#include <gtest/gtest.h>
#include <time.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_wad.h"
#include "assets/containers/folder_source.h"
#include "launcher/startup.h"
#include "tests/kit/bkw_donors.h"
#include "tests/kit/bkw_obstacles.h"
#include "tests/kit/bkw_world_copy.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using kit::BkwCopy;
using test::ReadFile;

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// The match is by prefix, so a path ending in "/" takes out everything below that folder, while a
// full file name takes out that file alone. A prefix that matches nothing changes nothing and
// raises no error.
void Drop(BkwCopy& copy, const std::string& prefix) {
  std::erase_if(copy.files, [&](const kit::BkwCopyFile& f) { return f.path.starts_with(prefix); });
}

// Returns a reference into copy.files, so tests can edit a file's bytes in place. It holds only as
// long as the list is not changed.
std::string& FileOf(BkwCopy& copy, const std::string& path) {
  for (kit::BkwCopyFile& f : copy.files) {
    if (f.path == path) return f.bytes;
  }
  // Throwing makes a test fail when the kit no longer holds the path it wants to edit, instead of
  // letting it run on an unchanged copy.
  throw std::runtime_error("no " + path);
}

// The cast only lets both overloads share one lookup. Nothing is written through it, and the
// result is const again.
const std::string& FileOf(const BkwCopy& copy, const std::string& path) {
  return FileOf(const_cast<BkwCopy&>(copy), path);
}

// Uses EXPECT, since ASSERT needs a function that returns void. An unreadable wad is therefore
// recorded as a failure, and the names read so far are still returned.
std::vector<std::string> MemberNames(const std::string& wad) {
  std::vector<BkwWadMember> members;
  std::string error;
  EXPECT_TRUE(ReadBkwWad(Bytes(wad), members, error)) << error;
  std::vector<std::string> names;
  for (const BkwWadMember& m : members) names.push_back(m.name);
  return names;
}

bool Has(const std::vector<std::string>& names, const std::string& name) {
  return std::find(names.begin(), names.end(), name) != names.end();
}

// The three worlds with the rest of each, and the copy-wide settings.
BkwCopy Base(const kit::BkwWorldRestSpec& spec = {}) {
  BkwCopy copy;
  copy.Worlds();
  // One spec serves all three worlds, so a case that sets lakeRide or sounds changes each of them,
  // even though it converts only one.
  for (const char* world : {"arabian", "water", "science"}) kit::BkwWorldRest(copy, world, spec);
  return kit::BkwCopyStandard(copy);
}

// Finds the converter's own entry for the world. An unknown name throws, because there is no
// neutral entry to return.
const WorldSpec& Spec(const std::string& name) {
  for (const WorldSpec& w : kWorlds) {
    if (w.name == name) return w;
  }
  throw std::runtime_error("no world " + name);
}

// The donor editions are written once for the suite and shared by its tests, while each test has
// its own folder. log and staging describe the latest Convert call, so results have to be checked
// before the next call replaces them.
class BkwWorldTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    RegisterSamTables();
    donors_ = new test::TempDir;
    kit::WriteBkwDonorEditions(donors_->path());
  }
  static void TearDownTestSuite() {
    delete donors_;
    donors_ = nullptr;
  }

  // Converts one world of the copy; the conversion error, empty when it went through.
  std::string Convert(const BkwCopy& copy, const std::string& world) {
    // The counter gives every conversion its own pair of folders. The first call in a test uses
    // copy1 and staging1, the second copy2 and staging2, so nothing from one run can turn up in
    // the next.
    const fs::path folder = dir / ("copy" + std::to_string(++runs));
    copy.WriteFolder(folder);
    std::string message;
    std::unique_ptr<Source> source = OpenFolder(folder.string(), message);
    EXPECT_TRUE(source) << message;
    // Levels holds pointers to the source's entries, so source has to stay alive until
    // ConvertWorld returns.
    Levels levels;
    levels.source = source.get();
    for (const Entry& entry : source->Entries()) {
      // The keys are the lower-case paths without the 12 characters of "data/levels/":
      // "Data/levels/arabian/global.sam" is entered as "arabian/global.sam". The entry itself
      // keeps the copy's spelling.
      const std::string low = bkw::Lower(entry.path);
      if (entry.kind == EntryKind::Data && low.starts_with("data/levels/"))
        levels.entries.emplace_back(low.substr(12), &entry);
    }
    // The entries were appended in the source's order, so they are sorted once all of them are in
    // and before the conversion uses them.
    levels.sort();
    // Made before the conversion starts, so the lines written ahead of an error can still be
    // checked after it.
    log = std::make_unique<Log>();
    staging = dir / ("staging" + std::to_string(runs));
    SamTableCache tables;
    try {
      ConvertWorld(levels, nullptr, Spec(world), staging, donors_->path() / "assets", tables, nullptr, *log);
    } catch (const BkwConversionError& e) {
      // Only the converter's own error becomes a result that a test can compare. Another exception
      // type passes through and fails the test.
      return e.what();
    }
    return {};
  }

  // Points into the staging folder of the latest conversion, so Convert has to run first.
  fs::path Out(const std::string& world, const std::string& name) const {
    return staging / "data" / "levels" / world / name;
  }

  static test::TempDir* donors_;
  test::TempDir dir;
  int runs = 0;
  std::unique_ptr<Log> log;
  fs::path staging;
};

test::TempDir* BkwWorldTest::donors_ = nullptr;

// Each case starts from a full copy, changes one thing, converts one world, and compares the error
// and the log. The log is searched for substrings, so the order of the lines is not checked.
TEST_F(BkwWorldTest, EachStepTellsWhatItFoundOrMissed) {
  const std::string arabian = "Data/levels/arabian/";
  struct Case {
    const char* what;
    std::function<void(BkwCopy&)> change;
    kit::BkwWorldRestSpec spec;
    std::string world = "arabian";
    std::string error;  // empty: the world converts
    // The leading spaces matter in these texts and in absent: "    gate " does not match "    no
    // gate item", and "    obstacle " does not match "    left out: obstacles/".
    std::vector<std::string> lines;
    std::vector<std::string> absent;
  };
  const auto none = [](BkwCopy&) {};
  const std::vector<Case> cases = {
      {"the whole world", none, {}, "arabian", "",
       {"world arabian:\n", "    gate features/Gates named \"Sultan Sands\"\n",
        "    wad terrain.wad (7 files)\n", "    obstacle rock0: ", "    terrain base.md2: 0 quads with a clear texture hidden\n",
        "    copied sky/ (2 files)\n", "    copied Music/ (2 files)\n", "    copied Sound/ (1 files)\n",
        "    lobby music: park music group 1, samples", "    left out: speech/\n", "    left out: online_standard.sam\n"},
       {"no gate item", "missing: terrain.wad", "missing: sharetex.wad", "missing: 2dmap", "event 224"}},
      {"an empty world fails before its line", [&](BkwCopy& c) { Drop(c, arabian); }, {}, "arabian",
       "the world arabian is missing from Data/levels", {}, {"world arabian:"}},
      {"no global.sam: no gate, and the settings file is missing", [&](BkwCopy& c) { Drop(c, arabian + "global.sam"); },
       {}, "arabian", "arabian/global.sam is missing",
       {"    no gate item (global.sam's ParkName.GateObjectId is -1)\n"}, {"    gate "}},
      {"a gate id without a number: the next line counts",
       [&](BkwCopy& c) {
         // The added line comes first but has no number after the key, so the search goes on to
         // the kit's own line and the named gate is still found.
         std::string& global = FileOf(c, arabian + "global.sam");
         global = "ParkName.GateObjectId gate\r\n" + global;
       },
       {}, "arabian", "", {"    gate features/Gates named \"Sultan Sands\"\n"}, {"no gate item"}},
      {"no gate id with a number",
       [&](BkwCopy& c) { FileOf(c, arabian + "global.sam") = "ParkName.GateObjectId 5x\r\nParkName.GateObjectId\r\n"; },
       {}, "arabian", "", {"    no gate item (global.sam's ParkName.GateObjectId is -1)\n"}, {"    gate "}},
      {"no sharetex.wad", [&](BkwCopy& c) { Drop(c, arabian + "sharetex.wad"); }, {}, "arabian", "",
       {"    missing: sharetex.wad (the donor world's is used)\n"}, {"    wad sharetex.wad"}},
      {"obstacle wads in a sub-folder are passed over, in capitals they count",
       [&](BkwCopy& c) {
         // Held by value, because adding files to the copy may move the string that FileOf refers
         // to.
         const std::string rock = FileOf(c, arabian + "obstacles/rock0.wad");
         // ROCK7.WAD lies directly in obstacles/ and has to be reported in its own spelling.
         // rock8.wad lies one folder deeper, and its name must not appear in the log at all.
         c.File(arabian + "obstacles/ROCK7.WAD", rock).File(arabian + "obstacles/old/rock8.wad", rock);
       },
       {}, "arabian", "", {"    obstacle rock0: ", "    obstacle ROCK7: "}, {"rock8"}},
      {"obstacles and a terrain.wad without base.md2",
       [&](BkwCopy& c) {
         // The wad is present but holds only a texture, so the log counts 1 file and gives the
         // lack of base.MD2 as the reason for leaving the obstacles out.
         FileOf(c, arabian + "terrain.wad") = Text(BuildBkwWad({{"textures/grass.tga", Bytes("tga")}}));
       },
       {}, "arabian", "", {"    left out: obstacles/ (terrain.wad has no base.MD2)\n", "    wad terrain.wad (1 files)\n"},
       {"    obstacle ", "    terrain "}},
      {"obstacles and no terrain.wad", [&](BkwCopy& c) { Drop(c, arabian + "terrain.wad"); }, {}, "arabian", "",
       {"    missing: terrain.wad (the donor world's is used)\n"}, {"left out: obstacles/", "    obstacle "}},
      {"a lake ride without water hides its boats' wake", none, {.lakeRide = true}, "arabian", "",
       {"    wake hidden: rides/Boats/boat.md2 (no lake for its boats)\n", "no obstacle's water holds its 1 circles"},
       {"BkwLake.sam: ride"}},
      {"a lake ride on a sunken rock's water keeps its wake", none, {.lakeRide = true, .lakeWater = true}, "arabian",
       "", {"    BkwLake.sam: ride rides/Boats ("}, {"wake hidden"}},
      {"the science world's loud ambient sound is turned down", none, {}, "science", "",
       {"    Sound/cat_AmbientSFX.map: event 224 volume 100 to 6\n"}, {}},
      {"no sky, music or sound files", none, {.sounds = false}, "arabian", "",
       {"    lobby music: the donor's (the world has no Music/cat_musicSFX.map and Music/MusicHD.sdt)\n"},
       {"    copied "}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Built anew for each case, so no change carries over to the next one.
    BkwCopy copy = Base(c.spec);
    c.change(copy);
    // A case that expects an error still goes on to the log checks. Without global.sam, for
    // example, the line about the gate item is written first and the conversion fails afterwards.
    EXPECT_EQ(Convert(copy, c.world), c.error);
    const std::string text = log->text.str();
    for (const std::string& line : c.lines) EXPECT_NE(text.find(line), std::string::npos) << line << "\n" << text;
    for (const std::string& line : c.absent) EXPECT_EQ(text.find(line), std::string::npos) << line << "\n" << text;
    // This text has to stay the same as the title of that case in the table, or the check is
    // skipped without notice. A world that is missing must not leave a staging folder behind.
    if (std::string(c.what) == "an empty world fails before its line") {
      EXPECT_FALSE(fs::exists(staging));
    }
  }
}

TEST_F(BkwWorldTest, TerrainListsAreNamedForTheWorld) {
  BkwCopy copy = Base();
  // The kit's terrain holds "Arabian.tct" already.
  std::vector<BkwWadMember> terrain;
  std::string error;
  ASSERT_TRUE(ReadBkwWad(Bytes(FileOf(copy, "Data/levels/arabian/terrain.wad")), terrain, error)) << error;
  // A list at the top of the wad under another name and with its ending in capitals. Afterwards
  // that name is gone and the wad has an arabian.tct.
  terrain.push_back({"Other.TCT", Bytes("other")});
  // A list inside a folder of the wad has to keep its name.
  terrain.push_back({"textures/inner.tct", Bytes("inner")});
  FileOf(copy, "Data/levels/arabian/terrain.wad") = Text(BuildBkwWad(terrain));
  ASSERT_EQ(Convert(copy, "arabian"), "");
  const std::vector<std::string> names = MemberNames(ReadFile(Out("arabian", "terrain.wad")));
  // Has compares case exactly, so this name and the lower-case one below are two different
  // members.
  EXPECT_TRUE(Has(names, "Arabian.tct"));
  EXPECT_TRUE(Has(names, "arabian.tct"));
  EXPECT_TRUE(Has(names, "textures/inner.tct"));
  EXPECT_FALSE(Has(names, "Other.TCT"));
}

// The processor time this thread has used, in seconds.
double ThreadSeconds() {
  timespec now{};
  // Counts processor time instead of elapsed time, so waiting and other processes do not disturb
  // the comparison. Work done on another thread would not be counted.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
  return double(now.tv_sec) + double(now.tv_nsec) / 1e9;
}

// A crafted lake ride lists its circles by the ten thousand, every one twice: four times the circles
// take about four times the processor time (not sixteen), and the lake file keeps each circle once, in
// order.
TEST_F(BkwWorldTest, ALakeOfManyCirclesConvertsInTimeThatGrowsWithThem) {
  const std::string boats = "Data/levels/arabian/rides/Boats.wad";
  auto lake = [&](int32_t count) {
    BkwCopy copy = Base({.lakeRide = true, .lakeWater = true});
    std::vector<BkwWadMember> members;
    std::string error;
    EXPECT_TRUE(ReadBkwWad(Bytes(FileOf(copy, boats)), members, error)) << error;
    std::vector<kit::BkwBumperCircle> circles;
    // n = 0 and 1 give d = 0 and the circle 21 25 1, n = 2 and 3 give 25 25 1, and n = 4 and 5
    // give 21 25 2. Each d has its own pair of first and last number, so exactly count different
    // circles are listed.
    for (int32_t n = 0; n < 2 * count; ++n) {
      const int32_t d = n / 2;  // each circle twice in a row
      circles.push_back({21 + d % 2 * 4, 25, 1 + d / 2});
    }
    bool replaced = false;
    for (BkwWadMember& member : members) {
      if (member.name != "bumper.sam") continue;
      member.bytes = Bytes(kit::BkwBumperSam(circles, {{22, 22}}));
      replaced = true;
    }
    // Without this check a renamed member would leave the kit's small list in place, and the
    // timing would prove nothing.
    EXPECT_TRUE(replaced);
    FileOf(copy, boats) = Text(BuildBkwWad(members));
    return copy;
  };
  // Both copies are built before the clock is read, so building them is not part of the measured
  // time.
  const BkwCopy small = lake(25000), large = lake(100000);
  double start = ThreadSeconds();
  ASSERT_EQ(Convert(small, "arabian"), "");
  const double smallSeconds = ThreadSeconds() - start;
  start = ThreadSeconds();
  ASSERT_EQ(Convert(large, "arabian"), "");
  const double largeSeconds = ThreadSeconds() - start;
  // The large copy was converted last, so Out and log refer to it.
  const std::string text = ReadFile(Out("arabian", "BkwLake.sam"));
  size_t circles = 0;
  for (size_t at = 0; (at = text.find("Lake.Circle ", at)) != std::string::npos; ++at) ++circles;
  // 200,000 circles were listed, and half of them were repeats.
  EXPECT_EQ(circles, 100000u);
  EXPECT_NE(text.find("Lake.Circle 21 25 1\nLake.Circle 25 25 1\nLake.Circle 21 25 2\n"), std::string::npos);
  EXPECT_NE(log->text.str().find(", 100000 circles, 1 buoys;"), std::string::npos);
  // Linear growth gives a factor near 4 and quadratic growth one near 16. A limit of 8 tells them
  // apart and leaves room for uneven timing.
  EXPECT_LT(largeSeconds, 8 * smallSeconds) << largeSeconds << " s against " << smallSeconds << " s";
}

TEST_F(BkwWorldTest, OnlyTheScienceWorldsAmbientSoundIsPatched) {
  const BkwCopy copy = Base();
  const std::string map = Text(kit::BkwAmbientMap());
  ASSERT_EQ(Convert(copy, "arabian"), "");
  EXPECT_EQ(ReadFile(Out("arabian", "Sound/cat_AmbientSFX.map")), map);
  EXPECT_EQ(log->text.str().find("event 224"), std::string::npos);
  // Replaces log and staging, which is why the checks of the arabian world come before it.
  ASSERT_EQ(Convert(copy, "science"), "");
  const std::string patched = ReadFile(Out("science", "Sound/cat_AmbientSFX.map"));
  // The volume is changed in place: the bytes differ but the length stays the same.
  EXPECT_EQ(patched.size(), map.size());
  EXPECT_NE(patched, map);
  // Copied files and folders keep their bytes and the copy's spelling below the game's folder names.
  EXPECT_EQ(ReadFile(Out("science", "sky/textures/Clouds.tga")), FileOf(copy, "Data/levels/science/sky/textures/Clouds.tga"));
  EXPECT_EQ(ReadFile(Out("science", "scape.omp")), "scape of science\r\n");
  EXPECT_TRUE(fs::exists(Out("science", "Sound/LobbyMusicHD.sdt")));
}

// The key has to match exactly and stand outside a comment, with a whole number after it. Lines
// that fail this are passed over, and -1 means that none was left. 99999999999 does not fit 32
// bits, so the 4 on the next line counts, while in the list of none, 7 and 8 the search stops at
// 7. A negative number such as -3 is returned as it stands.
TEST(BkwGateObjectId, TheFirstLineWithANumber) {
  struct Case {
    std::string text;
    int32_t id;
  };
  const std::vector<Case> cases = {
      {"", -1},
      {"ParkName.GateObjectId\r\n", -1},
      {"ParkName.GateObjectId 12x\r\n", -1},
      {"ParkName.GateObjectIdX 5\r\n", -1},
      {"# ParkName.GateObjectId 5\r\n", -1},
      {"  ParkName.GateObjectId\t -3 # the gate\r\n", -3},
      {"ParkName.GateObjectId none\nParkName.GateObjectId 7\nParkName.GateObjectId 8\n", 7},
      {"ParkName.GateObjectId 99999999999\nParkName.GateObjectId 4", 4},
  };
  for (const Case& c : cases) EXPECT_EQ(BkwGateObjectId(c.text), c.id) << c.text;
}

}  // namespace
}  // namespace kvl::assets
