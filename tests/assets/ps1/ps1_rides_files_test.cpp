// The converted ride's small files and how they reach the data folder: the converter stamp, the install
// of a staged ride, ride scripts, balance and sign-name texts, and the donors they are built over.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>

#include "assets/formats/sam_check.h"
#include "assets/ps1/ps1_convert.h"
#include "tests/kit/bytes.h"
#include "tests/kit/ps1_donors.h"
#include "tests/kit/ps1_ride.h"
#include "tests/kit/wad.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets::ps1 {
namespace {

namespace fs = std::filesystem;
using test::ReadFile;

// Creates the parent folders first, so a test can name a file in a tree that does not exist yet.
// Binary mode keeps line ends as given, and a file already there loses its old text.
void Write(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary) << text;
}

// ---- the stamp

TEST(Ps1Stamp, ReadsTheFirstLineStrictly) {
  test::TempDir dir;
  const std::string data = dir.path().string();
  EXPECT_EQ(ReadPs1ConverterStamp(data), 1);  // none yet
  // Digits must begin the first line and only blanks or a carriage return may follow them: "02"
  // and "2 \t" read as 2, while " 2" and "2 x" are refused. Nine digits are taken and ten are not,
  // although 1234567890 would still fit an int. Whatever is refused reads as 1, the same answer as
  // no stamp at all.
  const struct {
    const char* text;
    int version;
  } cases[] = {{"2\n", 2},          {"2", 2},      {"2\r\n", 2},       {"2 \t\n", 2},   {"02\n", 2},
               {"7\nrest\n", 7},    {"v2\n", 1},   {"2x\n", 1},        {"", 1},         {"1234567890\n", 1},
               {"123456789\n", 123456789}, {" 2\n", 1}, {"2 x\n", 1}};
  for (const auto& c : cases) {
    Write(Ps1ConverterStampPath(data), c.text);
    EXPECT_EQ(ReadPs1ConverterStamp(data), c.version) << '"' << c.text << '"';
  }
  // A pipe or an endless device in the stamp's place is no stamp, read at once.
  fs::remove(Ps1ConverterStampPath(data));
  // A plain open of a pipe for reading waits until something opens it for writing, which nothing
  // does here, so a reader that did not look at the file type first would hang the test.
  ASSERT_EQ(mkfifo(Ps1ConverterStampPath(data).c_str(), 0644), 0);
  EXPECT_EQ(ReadPs1ConverterStamp(data), 1);
  fs::remove(Ps1ConverterStampPath(data));
  // /dev/zero gives zeros without end and no line feed, so reading on to the end of the first line
  // would never finish.
  fs::create_symlink("/dev/zero", Ps1ConverterStampPath(data));
  EXPECT_EQ(ReadPs1ConverterStamp(data), 1);
}

TEST(Ps1Stamp, IsWrittenThroughAPartFileAndNeverThroughALink) {
  test::TempDir dir;
  const std::string data = dir.path().string();
  std::string error;
  ASSERT_TRUE(WritePs1ConverterStamp(data, error)) << error;
  // The two bytes are the digit 2 and a line feed, so the reader gives 2 for them further down.
  EXPECT_EQ(ReadFile(Ps1ConverterStampPath(data)), std::string("\x32\x0A"));
  EXPECT_FALSE(fs::exists(dir / "assets/ps1/converter.txt.part"));
  ASSERT_TRUE(WritePs1ConverterStamp(data, error)) << error;  // replaced
  EXPECT_EQ(ReadPs1ConverterStamp(data), 2);

  // A link at the final name is refused and left as it is, unlike a link at the temporary name,
  // which the loop below expects to be removed.
  const fs::path elsewhere = dir / "elsewhere.txt";
  Write(elsewhere, "mine\n");
  fs::remove(Ps1ConverterStampPath(data));
  fs::create_symlink(elsewhere, Ps1ConverterStampPath(data));
  EXPECT_FALSE(WritePs1ConverterStamp(data, error));
  EXPECT_EQ(error, "PlayStation converter stamp is a symbolic link");
  EXPECT_EQ(ReadFile(elsewhere), "mine\n");
  EXPECT_TRUE(fs::is_symlink(Ps1ConverterStampPath(data)));

  // A symbolic or a hard link planted at the temporary name is removed, not written through: the file
  // it points at keeps its bytes and the stamp is written.
  for (const bool hard : {false, true}) {
    // The first pass takes away the link made above, which would otherwise bring the refusal
    // again; remove deletes the link and not its target. The second pass takes away the stamp
    // written by the first.
    fs::remove(Ps1ConverterStampPath(data));
    const fs::path part = Ps1ConverterStampPath(data).string() + ".part";
    if (hard) {
      // A hard link is a second name for the same file and does not show up as a symbolic link.
      // Opening it for writing would empty elsewhere.txt, so the name itself has to go before
      // anything is written.
      fs::create_hard_link(elsewhere, part);
    } else {
      fs::create_symlink(elsewhere, part);
    }
    EXPECT_TRUE(WritePs1ConverterStamp(data, error)) << error;
    EXPECT_EQ(ReadFile(elsewhere), "mine\n");
    EXPECT_FALSE(fs::is_symlink(Ps1ConverterStampPath(data)));
    // symlink_status looks at the name itself. Plain exists would follow a link and report one
    // with no target as absent.
    EXPECT_FALSE(fs::exists(fs::symlink_status(part)));
  }
}

// ---- install and staging

TEST(Ps1Install, MovesARideInWhateverWasLeftBefore) {
  test::TempDir dir;
  const fs::path rides = dir / "levels/hallow/rides";
  const fs::path target = rides / "_jack_201";
  // The backup stands beside the ride, under the ride's folder name with a prefix.
  const fs::path backup = rides / ".ps1-previous-_jack_201";
  const struct {
    const char* what;
    bool target, backup;
  } cases[] = {{"an empty tree", false, false},
               {"an older ride", true, false},
               {"a lone backup", false, true},
               {"a backup beside the ride", true, true}};
  for (const auto& c : cases) {
    // Each case begins from an empty tree, so neither the ride nor the backup of one case can
    // decide the next.
    fs::remove_all(dir / "levels");
    fs::remove_all(dir / "staged");
    Write(dir / "staged/_jack.md2", "new");
    if (c.target) Write(target / "_jack.md2", "old");
    if (c.backup) Write(backup / "_jack.md2", "older");
    std::string error;
    ASSERT_TRUE(InstallPs1Ride(dir / "staged", target, error)) << c.what << ": " << error;
    EXPECT_EQ(ReadFile(target / "_jack.md2"), "new") << c.what;
    // No backup may outlast a successful install, whether it was there before or belongs to this
    // one.
    EXPECT_FALSE(fs::exists(backup)) << c.what;
    EXPECT_FALSE(fs::exists(dir / "staged")) << c.what;
  }
  // The last case moved the staged folder away, so this call has nothing to install and must fail
  // with a message.
  std::string error;
  EXPECT_FALSE(InstallPs1Ride(dir / "staged", target, error));
  EXPECT_EQ(error, "converted staging folder is missing");
}

TEST(Ps1Install, ClearingStagingNeverEntersALink) {
  test::TempDir dir;
  Write(dir / "kept/precious.txt", "keep");
  Write(dir / "staging/ps1-0/_jack_201/_jack.md2", "x");
  // A recursive delete that followed this link would empty the kept folder; only the link may go.
  fs::create_directory_symlink(dir / "kept", dir / "staging/ps1-0/link");
  clearStaging(dir / "staging/ps1-0");
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "staging/ps1-0")));
  EXPECT_EQ(ReadFile(dir / "kept/precious.txt"), "keep");
  clearStaging(dir / "nothing here");  // reports nothing
}

// ---- ride scripts

TEST(Ps1Script, TheRiderProgramsHaveTheirShapes) {
  const std::vector<uint32_t> unseated = riderScript(false);
  const std::vector<uint32_t> seated = riderScript(true);
  // The seated program is 22 words longer, yet both open with the same ten words.
  EXPECT_EQ(unseated.size(), 169u);
  EXPECT_EQ(seated.size(), 191u);
  const std::vector<uint32_t> first = {0x80000025, 0x10000000, 0x80000011, 0, 0,
                                       0x80000006, 0x80000026, 0x40000006, 0x80000021, 0x20000006};
  EXPECT_EQ(std::vector<uint32_t>(unseated.begin(), unseated.begin() + 10), first);
  EXPECT_EQ(std::vector<uint32_t>(seated.begin(), seated.begin() + 10), first);

  // Every branch lands on an instruction, and the places branched to are the program's labels.
  auto targets = [](const std::vector<uint32_t>& code) {
    // A set drops repeated branches to one place and sorts the rest, so the order of the branches
    // in the code does not matter to the comparison.
    std::set<uint32_t> found;
    for (size_t i = 0; i < code.size(); ++i) {
      // A word whose top four bits are 2 is a branch, and its low 28 bits are the index of the
      // word it goes to. Word 9 of both programs, 0x20000006, goes to word 6, which is 0x80000026.
      if ((code[i] & 0xF0000000u) != 0x20000000u) continue;
      const uint32_t to = code[i] - 0x20000000u;
      EXPECT_LT(to, code.size());
      // A failed EXPECT does not stop the lambda, so this guard keeps a branch past the end from
      // reading outside the code.
      if (to < code.size()) {
        // An instruction has its top bit set. A smaller word is an operand or a branch, and
        // landing on one is an error.
        EXPECT_GE(code[to], 0x80000000u) << "branch at " << i;
      }
      found.insert(to);
    }
    return found;
  };
  // closed, board, go, unload, break, nobody, nowait, nowear, leaving, left, empty, broken, main, shut.
  EXPECT_EQ(targets(unseated), (std::set<uint32_t>{6, 13, 21, 45, 68, 71, 85, 95, 105, 112, 117, 125, 131, 149}));
  // Both programs share their targets up to 85. The seated one adds 90 and 99, and from there each
  // target lies 22 words later, the difference in length: 95 becomes 117 and 149 becomes 171.
  EXPECT_EQ(targets(seated),
            (std::set<uint32_t>{6, 13, 21, 45, 68, 71, 85, 90, 99, 117, 127, 134, 139, 147, 153, 171}));
}

TEST(Ps1Script, KeepsTheDonorAroundTheNewCodeAndName) {
  const std::vector<uint8_t> trailing = kit::Ps1DonorScriptTrailer("pumpkin");
  const std::vector<uint8_t> donor = kit::Ps1DonorScript("Pumpkin", trailing);
  // Three words of code fix the offsets below: the count is at 48, the code runs from 52 to 64,
  // the name length is at 64, the name at 68, and the trailing blocks start at 80.
  const std::vector<uint32_t> code = {0x80000006, 0x8000001F, 0x20000000};
  const std::vector<uint8_t> out = script(donor, "Crazy Clown", code);
  EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 24), std::vector<uint8_t>(donor.begin(), donor.begin() + 24));
  EXPECT_EQ(u32(out, 24), 0u);
  EXPECT_EQ(u32(out, 48), 3u);
  EXPECT_EQ(u32(out, 52), 0x80000006u);
  EXPECT_EQ(u32(out, 64), 12u);  // "Crazy Clown" and its zero
  // The explicit length of 12 keeps the closing zero in the comparison.
  EXPECT_EQ(std::string(out.begin() + 68, out.begin() + 80), std::string("Crazy Clown\0", 12));
  EXPECT_EQ(std::vector<uint8_t>(out.begin() + 80, out.end()), trailing);

  // A donor whose name block is empty is taken; its trailing blocks still follow the new name.
  std::vector<uint8_t> bare = kit::Ps1DonorScript("", {1, 2, 3});
  // The kit's donor has five code words, so its name length is at 72 and the name at 76. An empty
  // name still has its zero byte there; dropping it and setting the length to 0 gives a block with
  // no bytes at all.
  bare.erase(bare.begin() + static_cast<std::ptrdiff_t>(52 + 4 * 5 + 4));  // drop the lone zero
  kit::Put32(bare, 52 + 4 * 5, 0);
  const std::vector<uint8_t> renamed = script(bare, "A long name that is written whole", {});
  // With no code words the name length comes straight after the header, at 52. The name has 33
  // characters, and its zero makes 34.
  EXPECT_EQ(u32(renamed, 52), 34u);
  EXPECT_EQ(std::vector<uint8_t>(renamed.end() - 3, renamed.end()), (std::vector<uint8_t>{1, 2, 3}));

  // 51 bytes are less than the fixed header. 52 zero bytes pass that check and declare no code,
  // but end just where the name length should be read.
  const struct {
    std::vector<uint8_t> donor;
    const char* error;
  } bad[] = {{std::vector<uint8_t>(51, 0), "short donor script"},
             {std::vector<uint8_t>(52, 0), "short PS1 record"},
             {[&] {
                std::vector<uint8_t> d = donor;
                kit::Put32(d, 52 + 4 * 5, 1000);
                return d;
              }(),
              "damaged donor script"}};
  for (const auto& c : bad) {
    try {
      script(c.donor, "x", code);
      // Reached only if script() returned without throwing.
      ADD_FAILURE() << c.error;
    } catch (const std::runtime_error& e) {
      EXPECT_STREQ(e.what(), c.error);
    }
  }
}

// ---- balance and sign-name texts

// A ride record of the given footprint, markers, seats and capacities, parsed.
struct Ride {
  Ride(int width, int depth, uint16_t exitColumn, uint16_t entranceColumn, uint16_t entranceRow, bool seated,
       std::array<uint32_t, 3> capacity) {
    kit::Ps1RideModel m;
    m.groups = {kit::Ps1Faces(2)};
    m.width = uint8_t(width);
    m.depth = uint8_t(depth);
    m.capacity = capacity;
    if (seated) {
      m.seatCount = 1;
      m.seats = {0};
    }
    // The markers are written into the finished bytes through the table whose offset is at 20.
    // This has to happen before MeshEntry is built, because it parses the record.
    record = kit::Ps1RideBytes(m);
    const uint32_t t = u32(record, 20);
    kit::Put16(record, t + 12, exitColumn);
    kit::Put16(record, t + 16, entranceColumn);
    kit::Put16(record, t + 18, entranceRow);
    // The face count must agree with the two faces given to the model, not with the ride the spec
    // was taken from.
    spec.faces = 2;
    entry = std::make_unique<MeshEntry>(spec, record);
  }
  Spec spec = specs.front();
  std::vector<uint8_t> record;
  // A pointer lets the entry be built at the end of the constructor, once spec and record are
  // ready. Being declared last, it is also destroyed before them.
  std::unique_ptr<MeshEntry> entry;
};

// Splits at CR LF only, so a lone line feed stays inside its line. Text that ends in CR LF gives a
// last empty string: "a\r\nb\r\n" becomes "a", "b" and "".
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2) lines.push_back(text.substr(start, at - start));
  lines.push_back(text.substr(start));
  return lines;
}

// Returns the rows between a key line and the closing "---". The line right after the key opens
// the block and is skipped without a look at it. A key that is not found, or is the last line,
// gives no rows.
std::vector<std::string> Block(const std::vector<std::string>& lines, const std::string& key) {
  std::vector<std::string> rows;
  auto at = std::find(lines.begin(), lines.end(), key);
  if (at == lines.end() || ++at == lines.end()) return rows;
  for (++at; at != lines.end() && *at != "---"; ++at) rows.push_back(*at);
  return rows;
}

TEST(Ps1Texts, ShapeAndHoardingMarkTheEntranceAndExit) {
  test::TempDir dir;
  // Columns are mirrored in the text: in a ride 4 wide, column c is written at 3 - c. Entrance
  // column 2 gives the S at index 1, entrance column 1 gives the N at index 2, and exit column 0
  // gives the 8 at index 3. The entrance is S in row 0 and N in row 2, the last.
  const struct {
    uint16_t entranceColumn, entranceRow;
    std::vector<std::string> shape;
  } cases[] = {{2, 0, {"*S*8", "****", "****"}}, {1, 2, {"***8", "****", "**N*"}}};
  for (const auto& c : cases) {
    Ride ride(4, 3, 0, c.entranceColumn, c.entranceRow, false, {0, 0, 0});
    rideSam(*ride.entry, dir.path(), "_jack", 0);
    const std::vector<std::string> lines = Lines(ReadFile(dir / "_jack.sam"));
    EXPECT_EQ(Block(lines, "Info.Shape"), c.shape);
    // The hoarding outlines the 4 by 3 footprint and is the same wherever the entrance is.
    EXPECT_EQ(Block(lines, "Info.Hoarding"), (std::vector<std::string>{"F..7", "[..]", "L..J"}));
  }
}

TEST(Ps1Texts, SeatedAndUnseatedRidesWriteTheirOwnLines) {
  test::TempDir dir;
  // Whole lines are compared, so a tab in place of a space matters. With capacities 4, 6 and 8 the
  // unseated ride has a maximum of 8, the last of them, while the seated one has 12, the places
  // passed to rideSam.
  const struct {
    bool seated;
    int places;
    std::array<uint32_t, 3> capacity;
    std::vector<std::string> present;
  } cases[] = {
      {false, 0, {4, 6, 8}, {"Info.RideTypeStringIndex 15", "Info.DurationUnit\t3", "Upgrades[1].QueueWaitTimeConstant\t9",
                             "UsageInfo.MaxCapacity\t8", "Upgrades[0].CostOfResearch\t0", "Upgrades[2].CostOfResearch\t3000",
                             "Upgrades[2].CostOfUpgrade\t1500", "UsageInfo.ExcitementLevel\t5"}},
      {true, 12, {4, 6, 8}, {"Info.RideTypeStringIndex 7", "Info.DurationUnit\t1", "Upgrades[0].InitDuration\t30",
                             "Upgrades[2].RedLineDuration\t55", "Upgrades[1].QueueWaitTimeConstant\t135",
                             "UsageInfo.MaxCapacity\t12", "Upgrades[1].InitCapacity\t6", "Upgrades[1].RedLineCapacity\t6"}},
  };
  for (const auto& c : cases) {
    Ride ride(2, 2, 0, 1, 0, c.seated, c.capacity);
    rideSam(*ride.entry, dir.path(), "_jack", c.places);
    const std::string text = ReadFile(dir / "_jack.sam");
    const std::vector<std::string> lines = Lines(text);
    for (const std::string& line : c.present) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end()) << line;
    }
    EXPECT_EQ(lines[1], "# Converted from PS1 ride entry 140 by ps1conv.py");
    EXPECT_EQ(lines[3], "Info.Id\t\t\t2134");
    EXPECT_EQ(lines[4], "Info.Name\t\t\"Crazy Clown\"");
    // Counting, unlike finding, also catches a line written twice.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "Upgrades[1].InitDuration\t30"), c.seated ? 1 : 0);
    // CR LF only, one at the end, and a text the game reads whole.
    EXPECT_EQ(text.substr(text.size() - 2), "\r\n");
    EXPECT_NE(text.substr(text.size() - 4), "\r\n\r\n");
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), std::count(text.begin(), text.end(), '\r'));
    EXPECT_EQ(SamUnreadableLine("_jack.sam", text), 0u);
    // The easy file is named by putting "Easy_" before the ride's own name, hence the two
    // underscores. Its text is the same for both rides and sets research costs to 0, where the
    // main file of the unseated ride has 3000 for the last upgrade.
    EXPECT_EQ(ReadFile(dir / "Easy__jack.sam"),
              "Upgrades[0].WearRate\t3\r\nUpgrades[1].WearRate\t2\r\nUpgrades[2].WearRate\t1\r\n"
              "Upgrades[1].CostOfResearch\t0\r\nUpgrades[2].CostOfResearch\t0\r\n");
  }
}

TEST(Ps1Texts, SignNamesAreLittleEndianUtf16InTenLanguages) {
  test::TempDir dir;
  names(dir.path(), specs.front());
  const std::string bytes = ReadFile(dir / "american.txt");
  // The mark FF FE comes first, then each character with its low byte first: 2 + 6 * 2 = 14 bytes.
  // The length is given because the text holds zero bytes.
  EXPECT_EQ(bytes.substr(0, 14), std::string("\xFF\xFE" "N\0A\0M\0E\0\r\0\n\0", 14));
  std::string text;
  // Keeps the low byte of each pair, which is enough for these ASCII names.
  for (size_t i = 2; i < bytes.size(); i += 2) text += bytes[i];
  EXPECT_EQ(text, "NAME\r\nCrazy Clown\r\n\r\nSIGNA\r\nCrazy\r\n\r\nSIGNB\r\nClown\r\n");
  size_t files = 0;
  for (const auto& entry : fs::directory_iterator(dir.path())) {
    // Every language file must equal american.txt byte for byte, so the names are not translated.
    EXPECT_EQ(ReadFile(entry.path()), bytes) << entry.path();
    ++files;
  }
  EXPECT_EQ(files, 10u);
  EXPECT_TRUE(fs::exists(dir / "Polish.txt"));

  // Writes over the files of the first ride. The SIGNB heading stays, with an empty line where the
  // word would be.
  names(dir.path(), specs.back());  // the Tower has no second sign word
  const std::string tower = ReadFile(dir / "Dutch.txt");
  std::string towerText;
  for (size_t i = 2; i < tower.size(); i += 2) towerText += tower[i];
  EXPECT_EQ(towerText, "NAME\r\nTower\r\n\r\nSIGNA\r\nTower\r\n\r\nSIGNB\r\n\r\n");
}

// ---- donors

class Ps1Donors : public ::testing::Test {
 protected:
  // One edition's archives below its game folder, spelled as given.
  void Lay(const std::string& edition, const std::string& levels = "data/levels",
           const std::string& jungle = "jungle/rides/bouncy.wad", bool withAnimation = true) {
    const fs::path game = dir / "assets" / edition / "Korvo Data" / levels;
    // The sign texts carry the edition's name, so a test can tell which edition a donor was taken
    // from.
    std::vector<std::pair<std::string, std::string>> bouncy = {
        {"bouncy.md2", Text(kit::Ps1DonorModel("bouncy"))}, {"bouncy.sgn", edition + " jungle sign"}};
    // Stored in a subfolder and in capitals, yet expected under the key bouncy/bouncym1.md2: the
    // folder is dropped and the case lowered.
    if (withAnimation) bouncy.emplace_back("sub/BOUNCYM1.MD2", Text(kit::Ps1DonorModel("bouncym1")));
    Write(game / jungle, kit::Wad(bouncy));
    Write(game / "hallow/rides/pumpkin.wad",
          kit::Wad({{"pumpkin.rse", Text(kit::Ps1DonorScript("Pumpkin", {}))}, {"pumpkin.sgn", edition + " pumpkin"}}));
    // This archive and its member share their names with the jungle ones, so only the key's first
    // part, spbouncy, keeps the two signs apart.
    Write(game / "space/rides/bouncy.wad", kit::Wad({{"bouncy.sgn", edition + " space sign"}}));
    Write(game / "hallow/features/5x5rck.wad", kit::Wad({{"5x5rck.rse", Text(kit::Ps1DonorScript("Rock", {}))}}));
  }
  static std::string Text(const std::vector<uint8_t>& bytes) { return {bytes.begin(), bytes.end()}; }
  std::string Of(const Donors& donors, const std::string& key) { return Text(donors.at(key)); }

  test::TempDir dir;
};

TEST_F(Ps1Donors, AllSevenComeFromTheOnlyEditionThere) {
  Lay("eur-pc");
  Donors donors;
  ASSERT_TRUE(loadDonors(dir.path(), donors));
  std::vector<std::string> keys;
  // The expected list is in sorted key order, the order in which the donors are walked.
  for (const auto& [key, bytes] : donors) keys.push_back(key);
  EXPECT_EQ(keys, (std::vector<std::string>{"bouncy/bouncy.md2", "bouncy/bouncy.sgn", "bouncy/bouncym1.md2",
                                            "pumpkin/pumpkin.rse", "pumpkin/pumpkin.sgn", "rock/5x5rck.rse",
                                            "spbouncy/bouncy.sgn"}));
  EXPECT_EQ(Of(donors, "spbouncy/bouncy.sgn"), "eur-pc space sign");
  EXPECT_EQ(donors.at("bouncy/bouncym1.md2"), kit::Ps1DonorModel("bouncym1"));
}

TEST_F(Ps1Donors, ARowFallsBackWholeAndNamesAreFoundWhateverTheirCase) {
  // The us edition still has the model and the sign for the bouncy row, but one absent member
  // makes the whole row come from eur.
  Lay("us", "data/levels", "jungle/rides/bouncy.wad", false);  // no animation in the first edition's archive
  Lay("eur", "Data/Levels", "Jungle/Rides/BOUNCY.WAD");
  Donors donors;
  ASSERT_TRUE(loadDonors(dir.path(), donors));
  EXPECT_EQ(Of(donors, "bouncy/bouncy.sgn"), "eur jungle sign");  // the row's members come from one edition
  EXPECT_EQ(Of(donors, "pumpkin/pumpkin.sgn"), "us pumpkin");     // other rows from the first that has them

  // Without eur no edition has the animation, and one row that cannot be filled fails the whole
  // load.
  fs::remove_all(dir / "assets/eur");
  Donors none;
  EXPECT_FALSE(loadDonors(dir.path(), none));
  // An archive that cannot be read must give false too, not an exception.
  Write(dir / "assets/us/Korvo Data/data/levels/jungle/rides/bouncy.wad", "not an archive");
  EXPECT_FALSE(loadDonors(dir.path(), none));
}

}  // namespace
}  // namespace kvl::assets::ps1
