// The PlayStation rides converted from the kit's disc: the driver's staging, refusals and install, and
// the importer's road from a dropped disc to ride folders the game's content-ride reader finds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <thread>

#include "assets/containers/source.h"
#include "assets/formats/sam_check.h"
#include "assets/import/importer.h"
#include "assets/ps1/ps1_convert.h"
#include "assets/ps1/ps1_disc.h"
#include "engine/models/v3e2_check.h"
#include "host/content_overlay.h"
#include "tests/kit/game_data.h"
#include "tests/kit/ps1_disc.h"
#include "tests/kit/ps1_donors.h"
#include "tests/kit/wad.h"
#include "tests/support/cancel_points.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

// The stream does not create folders, so the parents are made first. Opening this way also empties
// an existing file, which is how tests below overwrite converter.txt in an installed tree.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }

// Every file below the folder (relative, '/' separators) with its bytes.
std::map<std::string, std::string> Tree(const fs::path& folder) {
  std::map<std::string, std::string> files;
  // The recursive iterator throws on a missing folder, so a tree that was never made reads as an
  // empty map instead.
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    // Folders themselves are not recorded, so two trees that differ only in empty folders compare
    // equal.
    if (entry.is_regular_file()) files[entry.path().lexically_relative(folder).generic_string()] = ReadFile(entry.path());
  }
  return files;
}

// A map iterates in key order, so the names come out sorted and can be compared directly with the
// sorted list of RideFiles.
std::vector<std::string> Names(const std::map<std::string, std::string>& files) {
  std::vector<std::string> names;
  for (const auto& [name, bytes] : files) names.push_back(name);
  return names;
}

// The files a converted ride folder holds, for a base name and the number of its textures.
std::vector<std::string> RideFiles(const std::string& name, int textures, bool feature) {
  const std::string base = "_" + name;
  // The base already starts with an underscore, so for "jack" the easy variant is
  // "Easy__jack.sam", with two of them.
  std::vector<std::string> files = {base + ".RSE", base + ".md2", base + ".sam", "Easy_" + base + ".sam"};
  for (const char* suffix : {"c"}) files.push_back(base + suffix + ".md2");
  // A feature has neither the four animation models nor a sign. With five textures a ride folder
  // therefore holds 30 files and a feature folder 25.
  if (!feature) {
    for (const char* suffix : {"m1", "i", "b", "r"}) files.push_back(base + suffix + ".md2");
    files.push_back(base + ".sgn");
  }
  for (const char* language :
       {"american", "english", "French", "German", "Spanish", "Italian", "Dutch", "Swedish", "Danish", "Polish"}) {
    files.push_back(std::string(language) + ".txt");
  }
  for (int t = 0; t < textures; ++t) {
    // Textures drop the leading underscore and keep at most four letters of the name, with a
    // number of at least two digits: "obver" and 0 give "obve00.tga". The same file name appears
    // in both texture folders.
    const std::string file = name.substr(0, 4) + (t < 10 ? "0" : "") + std::to_string(t) + ".tga";
    files.push_back("textures/" + file);
    files.push_back("stexture/" + file);
  }
  // This must be the plain byte order a std::string map uses, capitals before the underscore and
  // small letters, or equal sets of files would compare unequal.
  std::sort(files.begin(), files.end());
  return files;
}

class Ps1Convert : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so every Ps1Convert test starts with a
  // recognised disc. Each test has a fixture of its own, so one may erase rides from its disc
  // without touching the others.
  void SetUp() override {
    std::string error;
    ASSERT_EQ(RecognisePs1(MakeMemoryBlob(kit::Ps1KitImage()), disc, error), 2) << error;
  }

  // The donor archives of one edition, as the importer installs an edition.
  void LayDonors(const std::string& edition = "us") {
    // The tests below tell the donors apart by their content: rides end with the pumpkin script's
    // trailer and the feature with the rock's, and signs are laid for the jungle, hallow and space
    // worlds only. Names and folders here have to stay in step with those checks.
    const fs::path game = data / "assets" / edition / "Korvo Data" / "data" / "levels";
    Write(game / "jungle/rides/bouncy.wad", kit::Wad({{"bouncy.md2", Text(kit::Ps1DonorModel("bouncy"))},
                                                      {"bouncym1.md2", Text(kit::Ps1DonorModel("bouncym1"))},
                                                      {"bouncy.sgn", Text(kit::Ps1DonorSign("jungle"))}}));
    Write(game / "hallow/rides/pumpkin.wad",
          kit::Wad({{"pumpkin.rse", Text(kit::Ps1DonorScript("Pumpkin", kit::Ps1DonorScriptTrailer("pumpkin")))},
                    {"pumpkin.sgn", Text(kit::Ps1DonorSign("hallow"))}}));
    Write(game / "space/rides/bouncy.wad", kit::Wad({{"bouncy.sgn", Text(kit::Ps1DonorSign("space"))}}));
    Write(game / "hallow/features/5x5rck.wad",
          kit::Wad({{"5x5rck.rse", Text(kit::Ps1DonorScript("Rock", kit::Ps1DonorScriptTrailer("rock")))}}));
  }

  // The message is cleared first, so what a test reads afterwards comes from this run and not from
  // SetUp or an earlier conversion.
  bool Convert() {
    error.clear();
    return ConvertPs1(disc, data.string(), error);
  }

  test::TempDir dir;
  // Members are initialised in the order they are declared, so dir has to stay above data.
  fs::path data = dir / "data";
  Ps1Disc disc;
  std::string error;
};

TEST_F(Ps1Convert, WithoutDonorsNothingIsMade) {
  // The assets folder exists but holds no edition, so the donors are what the conversion lacks.
  // The message comes without the "PlayStation conversion failed: " prefix that the other refusals
  // carry.
  fs::create_directories(data / "assets");
  EXPECT_FALSE(Convert());
  EXPECT_EQ(error, "drop your US or European PC disc too, then drop the PlayStation disc again.");
  EXPECT_FALSE(fs::exists(data / "assets/.staging"));
  EXPECT_FALSE(fs::exists(data / "assets/ps1"));
}

TEST_F(Ps1Convert, ClaimsTheNextStagingFolderAndInstallsEveryRide) {
  LayDonors();
  // The names 0 and 1 are taken before the run. The conversion has to leave both folders standing,
  // though they are empty, and clear away the one it claimed itself.
  fs::create_directories(data / "assets/.staging/ps1-0");
  fs::create_directories(data / "assets/.staging/ps1-1");
  ASSERT_TRUE(Convert()) << error;
  EXPECT_TRUE(fs::exists(data / "assets/.staging/ps1-0"));
  EXPECT_TRUE(fs::exists(data / "assets/.staging/ps1-1"));
  EXPECT_FALSE(fs::exists(data / "assets/.staging/ps1-2"));
  EXPECT_EQ(ReadFile(data / "assets/ps1/converter.txt"), "2\n");

  const fs::path levels = data / "assets/ps1/data/levels";
  for (const ps1::Spec& spec : ps1::specs) {
    // Number 203 is the Tower, the one spec installed under "features"; the other seven go under
    // "rides".
    const bool feature = spec.rideNumber == 203;
    // For example, jack with number 201 in the hallow world is expected in
    // levels/hallow/rides/_jack_201.
    const fs::path folder = levels / spec.world / (feature ? "features" : "rides") /
                            ("_" + spec.name + "_" + std::to_string(spec.rideNumber));
    const std::map<std::string, std::string> files = Tree(folder);
    // Comparing the whole list catches a stray file left in the folder as well as a missing one.
    EXPECT_EQ(Names(files), RideFiles(spec.name, 5, feature)) << spec.name;
    const std::string base = "_" + spec.name;
    EXPECT_TRUE(V3E2FileSound(reinterpret_cast<const uint8_t*>(files.at(base + ".md2").data()), files.at(base + ".md2").size()))
        << spec.name;
    EXPECT_EQ(SamUnreadableLine(base + ".sam", files.at(base + ".sam")), 0u) << spec.name;
    // The script keeps the donor's header and trailing blocks and carries the ride's name.
    const std::string& rse = files.at(base + ".RSE");
    EXPECT_EQ(rse.substr(0, 4), "RSSE");
    // The title must be followed by its zero byte, so a longer name that merely begins with it
    // does not pass. The one-character string is needed because appending a "\0" literal would add
    // nothing.
    EXPECT_NE(rse.find(spec.title + std::string(1, '\0')), std::string::npos);
    const std::string trailer = Text(kit::Ps1DonorScriptTrailer(feature ? "rock" : "pumpkin"));
    EXPECT_EQ(rse.substr(rse.size() - trailer.size()), trailer) << spec.name;
    if (!feature) {
      // The main animation runs the record's frames; the still ones their own counts.
      for (const auto& [suffix, frames] : {std::pair<const char*, uint32_t>{"m1", 20}, {"i", 10}, {"r", 60}}) {
        const std::string& a = files.at(base + suffix + ".md2");
        const std::vector<uint8_t> anim(a.begin(), a.end());
        // The word at 152 is an offset into the file, and the frame count lies 8 bytes past the
        // place it points to.
        EXPECT_EQ(ps1::u32(anim, ps1::u32(anim, 152) + 8), frames) << base << suffix;
        // The word at 44 counts the file without four of its bytes: a model of 1000 bytes has to
        // hold 996 there.
        EXPECT_EQ(ps1::u32(anim, 44), anim.size() - 4);
      }
      // Hallow and space rides carry their own world's sign; a ride of any other world gets the
      // jungle one.
      const char* world = spec.world == "hallow" ? "hallow" : spec.world == "space" ? "space" : "jungle";
      EXPECT_EQ(files.at(base + ".sgn"), Text(kit::Ps1DonorSign(world))) << spec.name;
    }
  }
  // The Tower's still object rises out of the ground.
  const std::string tower = ReadFile(levels / "hallow/features/_obver_203/_obverc.md2");
  // The count is found through the offset at 152, as for the animations above. Each braced pair
  // builds a temporary byte vector from the file's text.
  EXPECT_EQ(ps1::u32({tower.begin(), tower.end()}, ps1::u32({tower.begin(), tower.end()}, 152) + 8), 90u);

  // The game's content-ride reader finds all eight.
  std::vector<std::string> notes;
  // Each note the reader leaves is turned into a failure below, so a ride that is found but
  // complained about does not pass.
  const std::vector<ContentRide> rides = FindContentRides(data / "assets/ps1", {}, &notes);
  EXPECT_EQ(rides.size(), 8u);
  for (const std::string& note : notes) ADD_FAILURE() << note;
  std::vector<int> numbers;
  for (const ContentRide& ride : rides) numbers.push_back(ride.number);
  // Sorting makes the comparison independent of the order in which the reader finds the folders.
  std::sort(numbers.begin(), numbers.end());
  EXPECT_EQ(numbers, (std::vector<int>{201, 202, 203, 204, 205, 206, 207, 208}));

  // Converting again replaces the rides and leaves no backup behind.
  ASSERT_TRUE(Convert()) << error;
  for (const auto& entry : fs::recursive_directory_iterator(data / "assets/ps1")) {
    // Searching backwards from position 0 can match only at the start of the name, so this tests
    // for a prefix.
    EXPECT_EQ(entry.path().filename().string().rfind(".ps1-previous-", 0), std::string::npos) << entry.path();
  }
}

TEST_F(Ps1Convert, LinksOnTheWayOutAreRefusedBeforeStaging) {
  LayDonors();
  fs::create_directories(dir / "elsewhere");
  fs::create_directories(data / "assets/ps1");
  // The link sits on the path to data/levels, so rides written through it would land in
  // "elsewhere". That folder staying empty shows that nothing followed the link.
  fs::create_directory_symlink(dir / "elsewhere", data / "assets/ps1/data");
  EXPECT_FALSE(Convert());
  EXPECT_EQ(error, "PlayStation conversion failed: PlayStation output folder contains a symbolic link");
  EXPECT_FALSE(fs::exists(data / "assets/.staging"));
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));

  // Removing a link leaves its target alone. It has to go, or the output folder would be refused
  // again and the staging check never reached.
  fs::remove(data / "assets/ps1/data");
  fs::create_directory_symlink(dir / "elsewhere", data / "assets/.staging");
  EXPECT_FALSE(Convert());
  EXPECT_EQ(error, "PlayStation conversion failed: PlayStation staging folder contains a symbolic link");
  EXPECT_TRUE(fs::is_empty(dir / "elsewhere"));
}

TEST_F(Ps1Convert, ADiscLackingARideLeavesTheInstalledTreeAlone) {
  LayDonors();
  ASSERT_TRUE(Convert()) << error;
  // A finished conversion writes "2\n", and the same disc would give the same rides again. The
  // changed stamp makes a wrongly repeated install show up as a difference in the tree.
  Write(data / "assets/ps1/converter.txt", "1\n");
  const std::map<std::string, std::string> before = Tree(data / "assets/ps1");
  // One missing ride fails the whole conversion; the seven that could still be made are not
  // installed.
  disc.rides.erase("SPACE/JUMPER");
  EXPECT_FALSE(Convert());
  EXPECT_EQ(error, "PlayStation conversion failed: PlayStation ride is missing");
  EXPECT_EQ(Tree(data / "assets/ps1"), before);
  // The check throws on a missing path, so it needs the staging folder itself to remain, with
  // nothing in it.
  EXPECT_TRUE(fs::is_empty(data / "assets/.staging"));

  // A damaged record is named by its reader's message, on the same terms.
  Ps1Disc damaged;
  // A fresh disc is needed because the fixture's has just lost a ride and would fail for that
  // reason instead.
  ASSERT_EQ(RecognisePs1(MakeMemoryBlob(kit::Ps1KitImage()), damaged, error), 2) << error;
  damaged.folio[damaged.rides.at("JUNGLE/BUNGIE").mesh].resize(100);
  EXPECT_FALSE(ConvertPs1(damaged, data.string(), error));
  // Only the prefix is compared, since the rest is the reader's own wording.
  EXPECT_EQ(error.rfind("PlayStation conversion failed: ", 0), 0u) << error;
  EXPECT_EQ(Tree(data / "assets/ps1"), before);
}

// The import's cancel: set before the start nothing is made; set at the first cancel point after a ride
// was staged, the conversion stops right there before any ride is installed, and its staging folder goes.
TEST_F(Ps1Convert, ACancelPublishesNothingAndLeavesNoStagingFolder) {
  LayDonors();
  ASSERT_TRUE(Convert()) << error;
  // The stamp differs from what a conversion writes, so an install that went through despite the
  // cancel would change the tree.
  Write(data / "assets/ps1/converter.txt", "1\n");
  const std::map<std::string, std::string> before = Tree(data / "assets/ps1");

  std::atomic<bool> cancel{true};
  EXPECT_FALSE(ConvertPs1(disc, data.string(), error, &cancel));
  EXPECT_EQ(error, kPs1Cancelled);
  EXPECT_EQ(Tree(data / "assets/ps1"), before);
  EXPECT_TRUE(fs::is_empty(data / "assets/.staging"));

  // The flag is still set from the first half and would stop this run before anything was staged.
  cancel = false;
  bool seen = false;
  int pointsAfterCancel = 0;
  std::string midwayError;
  bool converted = true;
  {
    // The hook lasts as long as this object, and the inner block ends it before the results are
    // checked.
    test::AtCancelPoints hold([&] {
      // Once the flag is set, any further call means the conversion passed the point where it
      // should have stopped. The count must stay 0, not 1.
      if (cancel) {
        ++pointsAfterCancel;
        return;
      }
      // The staging folder may not exist yet at the first points. The error code ends the walk
      // quietly where the throwing form would raise an exception inside the conversion.
      std::error_code ec;
      for (fs::recursive_directory_iterator it(data / "assets/.staging", ec), end; !ec && it != end; it.increment(ec))
        seen = seen || it->is_regular_file(ec);
      // Folders alone do not count: the cancel is set only once a regular file lies in staging.
      cancel = seen;
    });
    converted = ConvertPs1(disc, data.string(), midwayError, &cancel);
  }
  EXPECT_TRUE(seen) << "the conversion ended before a ride was staged";
  EXPECT_EQ(pointsAfterCancel, 0) << "the conversion went on past its cancel";
  EXPECT_FALSE(converted);
  EXPECT_EQ(midwayError, kPs1Cancelled);
  EXPECT_EQ(Tree(data / "assets/ps1"), before);
  EXPECT_TRUE(fs::is_empty(data / "assets/.staging"));
}

// The player's road: the PC edition is installed, then the PlayStation disc is dropped on the importer.
TEST(Ps1ConvertImport, ADroppedDiscBecomesRidesTheGameFinds) {
  test::TempDir dir;
  const fs::path data = dir / "data";
  kit::GameData game;
  kit::AddPs1Donors(game);
  // The donors are added before the folder is written, so they are part of the installed US
  // edition when the importer looks for them.
  game.WriteDataFolder(data, Edition::Us);

  const fs::path image = dir / "kvl.bin";
  const std::vector<uint8_t> bytes = kit::Ps1KitImage(2352, 2);
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  ImporterConfig config;
  config.dataFolder = data.string();
  Importer importer(std::move(config));
  std::string error;
  ASSERT_TRUE(importer.Open(error)) << error;
  const ImportReport report = importer.Import({image.string()});
  // The text after the check is evaluated only when it fails, so front() is not called on an empty
  // list.
  EXPECT_TRUE(report.errors.empty()) << report.errors.front();
  // The eight specs are reported as seven rides plus the Tower, so a change in their number
  // changes this line too.
  EXPECT_EQ(report.ps1Lines, (std::vector<std::string>{"PlayStation rides: 7 rides and the Tower converted from the "
                                                       "Europe disc (PSX.EXE)."}));
  EXPECT_TRUE(report.ps1Converted);

  EXPECT_EQ(ReadFile(data / "assets/ps1/converter.txt"), "2\n");
  EXPECT_EQ(ReadPs1ConverterStamp(data.string()), 2);
  EXPECT_EQ(Names(Tree(data / "assets/ps1/data/levels/hallow/rides/_jack_201")), RideFiles("jack", 5, false));
  EXPECT_EQ(Names(Tree(data / "assets/ps1/data/levels/hallow/features/_obver_203")), RideFiles("obver", 5, true));
  EXPECT_EQ(FindContentRides(data / "assets/ps1", {}, nullptr).size(), 8u);
  EXPECT_TRUE(fs::is_empty(data / "assets/.staging"));
}

// The same road through the program itself: "--import" of the disc into a data folder holding the
// US edition, its log naming the conversion.
// The importer's cancel (the window's Cancel, or SIGINT or SIGTERM to --import) reaches the conversion:
// set at the first cancel point after a ride was staged, the import ends there with no ride published.
TEST(Ps1ConvertImport, ACancelDuringTheConversionLeavesNothingBehind) {
  test::TempDir dir;
  const fs::path data = dir / "data";
  kit::GameData game;
  kit::AddPs1Donors(game);
  game.WriteDataFolder(data, Edition::Us);
  const fs::path image = dir / "kvl.bin";
  const std::vector<uint8_t> bytes = kit::Ps1KitImage(2352, 2);
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  ImporterConfig config;
  config.dataFolder = data.string();
  Importer importer(std::move(config));
  std::string error;
  ASSERT_TRUE(importer.Open(error)) << error;
  bool seen = false;
  int pointsAfterCancel = 0;
  // The hook is in place before Start, so no cancel point of the import is missed. Declared after
  // the importer it refers to, it is also destroyed before it.
  test::AtCancelPoints hold([&] {
    if (seen) {
      ++pointsAfterCancel;
      return;
    }
    std::error_code ec;
    // Only files below a "ps1-" folder count, so anything else found in staging does not set off
    // the cancel too early.
    for (fs::recursive_directory_iterator it(data / "assets/.staging", ec), end; !ec && it != end; it.increment(ec))
      seen = seen || (it->is_regular_file(ec) && it->path().string().find("/ps1-") != std::string::npos);
    if (seen) importer.Cancel();
  });
  ASSERT_TRUE(importer.Start({image.string()}, error)) << error;
  const ImportReport report = importer.Wait();
  EXPECT_TRUE(seen) << "the import ended before a ride was staged";
  EXPECT_EQ(pointsAfterCancel, 0) << "the conversion went on past its cancel";
  EXPECT_TRUE(report.cancelled);
  EXPECT_FALSE(report.ps1Converted);
  // The disc is still named as recognised, and the cancel's text takes the place of the
  // conversion's result. It is reported in this line, not among the errors.
  EXPECT_EQ(report.ps1Lines,
            (std::vector<std::string>{"PlayStation disc recognised (Europe, PSX.EXE); " + std::string(kPs1Cancelled)}));
  EXPECT_FALSE(fs::exists(data / "assets/ps1"));
  // There is no converter.txt at this point, and the stamp then reads as 1, which keeps it apart
  // from the 2 of a finished conversion.
  EXPECT_EQ(ReadPs1ConverterStamp(data.string()), 1);
  EXPECT_TRUE(fs::is_empty(data / "assets/.staging"));
}

TEST(Ps1ConvertImport, TheLauncherConvertsADroppedDiscAndSaysSo) {
  test::TempDir dir;
  const fs::path data = dir / "data";
  kit::GameData game;
  kit::AddPs1Donors(game);
  game.WriteDataFolder(data, Edition::Us);
  const fs::path image = dir / "kvl.iso";
  const std::vector<uint8_t> bytes = kit::Ps1KitImage();
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  // The child's home and data locations point into the temporary folder, so the run stays apart
  // from those of the user running the tests.
  fs::create_directories(dir / "home");
  const test::ChildResult run = test::RunChild(
      KVL_LAUNCHER_KIT_EXE, {"--data", data.string(), "--import", image.string()},
      {{"HOME", (dir / "home").string()}, {"XDG_DATA_HOME", (dir / "xdg").string()}, {"KVL_GAME_DIR", ""}});
  EXPECT_NE(run.err.find("import: PlayStation rides: 7 rides and the Tower converted from the Europe disc (PSX.EXE)."),
            std::string::npos)
      << run.err;
  EXPECT_EQ(ReadPs1ConverterStamp(data.string()), 2);
  EXPECT_EQ(FindContentRides(data / "assets/ps1", {}, nullptr).size(), 8u);
}

// A crafted image whose root names twenty thousand directories, each a full 16 MiB of the same zeros
// further on: every one alone is within bounds, but walking them all would read hundreds of GiB. The
// program refuses it on one line instead of reading on.
TEST(Ps1ConvertImport, AnImageOfOverlappingDirectoriesIsRefusedNotWalked) {
  test::TempDir dir;
  constexpr uint32_t kBlock = 2048, kChildren = 20000, kChildSize = 16u << 20, kRoot = 20;
  // Each record takes 34 bytes, so the root is 680000 bytes long, or 333 blocks. The zeros then
  // start at block 20 + 333 + 1 = 354.
  constexpr uint32_t kRootSize = kChildren * 34;
  constexpr uint32_t kZeros = kRoot + (kRootSize + kBlock - 1) / kBlock + 1;
  // The last child starts at block 354 + 19999 and covers 8192 blocks, ending at 28545 of 28546.
  // Every child thus lies inside the image, and bounds checks on single directories cannot refuse
  // it.
  constexpr uint32_t kBlocks = kZeros + kChildren + kChildSize / kBlock;
  // Writes the low byte first: 680000 becomes 40 60 0A 00 in hex. ISO 9660 stores these numbers in
  // both byte orders, and only the little-endian half is filled here.
  auto put32 = [](std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  };
  std::vector<uint8_t> head(size_t{kZeros} * kBlock, 0);
  // The primary volume descriptor of an ISO 9660 image lies in block 16; its type byte is 1.
  uint8_t* pvd = head.data() + 16 * kBlock;
  pvd[0] = 1;
  std::memcpy(pvd + 1, "CD001", 5);
  // The system identifier is a 32-byte field padded with spaces, so the padding goes in before the
  // name.
  std::memset(pvd + 8, ' ', 32);
  std::memcpy(pvd + 8, "PLAYSTATION", 11);
  put32(head, 16 * kBlock + 80, kBlocks);
  // The block size 2048 is 0x0800, so the low byte is 0 and the high byte 8.
  head[16 * kBlock + 128] = kBlock & 0xFF;
  head[16 * kBlock + 129] = kBlock >> 8;
  // The root's own directory record is embedded at byte 156 of the descriptor, with its first
  // block at offset 2 and its size at offset 10, as in the child records below.
  put32(head, 16 * kBlock + 156 + 2, kRoot);
  put32(head, 16 * kBlock + 156 + 10, kRootSize);
  for (uint32_t i = 0; i < kChildren; ++i) {
    const size_t record = size_t{kRoot} * kBlock + 34u * i;
    head[record] = 34;
    // Each child starts one block after the one before, so no two share a first block although
    // neighbours overlap in all but one block. Skipping directories already seen by their start
    // would not shorten the walk.
    put32(head, record + 2, kZeros + i);
    put32(head, record + 10, kChildSize);
    // The flag 0x02 marks the record as a directory; without it the reader would have nothing to
    // descend into.
    head[record + 25] = 0x02;
    head[record + 32] = 1;
    head[record + 33] = 'D';
  }
  const fs::path image = dir / "crafted.iso";
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(head.data()), std::streamsize(head.size()));
  // The file grows from 354 blocks to 28546, about 56 MiB, which matches the volume size in the
  // descriptor. The added bytes read as zeros.
  fs::resize_file(image, uint64_t{kBlocks} * kBlock);  // the zeros stay a hole on the disk

  fs::create_directories(dir / "home");
  const test::ChildResult run = test::RunChild(
      KVL_LAUNCHER_KIT_EXE, {"--data", (dir / "data").string(), "--import", image.string()},
      {{"HOME", (dir / "home").string()}, {"XDG_DATA_HOME", (dir / "xdg").string()}, {"KVL_GAME_DIR", ""}}, 120);
  EXPECT_NE(run.err.find("crafted.iso: PlayStation disc refused: ISO directory tree is too large"), std::string::npos)
      << run.err;
  EXPECT_NE(run.exitCode, -1) << "the import did not end";
  // Processor time is bounded rather than elapsed time, so a busy machine does not by itself fail
  // the test.
  EXPECT_LT(run.cpuSeconds, 30) << run.err;
}

}  // namespace
}  // namespace kvl::assets
