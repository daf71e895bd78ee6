// The PlayStation 2 disc: its recognition over kit discs written as folders, and its link file.
#include "assets/ps2/ps2_disc.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

#include "assets/containers/folder_source.h"
#include "tests/kit/ps2_disc.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using Files = std::map<std::string, std::vector<uint8_t>>;
using Members = std::vector<kit::Ps2WadMember>;

std::vector<uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

// Runs recognition over a kit disc on real disk. The region table is shared outside the fixture,
// so SetUp fills it with the kit's regions and TearDown empties it again. Without that, a later
// test in the same process would see the kit's boot names.
class Ps2Recognition : public ::testing::Test {
 protected:
  void SetUp() override { kit::SetPs2KitRegions(); }
  void TearDown() override { Ps2Regions().clear(); }

  // Returns what RecognisePs2 returned. In these tests 2 is a recognised disc, 1 a disc refused
  // for a fault the error names, and 0 a disc that is not one of the supported games. The counter
  // gives each call a folder of its own, so a file that one case leaves out cannot survive from
  // the case before.
  int Recognise(const Files& files, Ps2Disc& disc, std::string& error) {
    const fs::path folder = dir / ("disc" + std::to_string(++discs));
    kit::WritePs2KitDisc(folder, files);
    std::unique_ptr<Source> source = OpenFolder(folder.string(), error);
    EXPECT_TRUE(source) << error;
    return RecognisePs2(*source, disc, error);
  }
  // Changes the link file's contents and nothing else: the members are edited as a list and packed
  // again, so tables and offsets fit the change and only the edit can cause a refusal.
  static Files WithMembers(const std::function<void(Members&)>& change) {
    Files files = kit::Ps2KitDiscFiles();
    Members members = kit::Ps2KitWadMembers();
    change(members);
    files["DATA/DATA.WAD"] = kit::Ps2Wad(members);
    return files;
  }

  test::TempDir dir;
  int discs = 0;
};

TEST_F(Ps2Recognition, TheKitDiscIsRecognisedWithItsCharacterFiles) {
  Ps2Disc disc;
  std::string error;
  ASSERT_EQ(Recognise(kit::Ps2KitDiscFiles(), disc, error), 2) << error;
  EXPECT_EQ(error, "");
  EXPECT_EQ(disc.region, "US");
  EXPECT_EQ(disc.boot, kit::kPs2KitUsBoot);
  // The path stays empty because recognition was handed an open source here. RecognisePs2Path is
  // the call that fills it.
  EXPECT_EQ(disc.path, "");
  EXPECT_EQ(disc.files.size(), 24u * 3 + 1);
  EXPECT_EQ(disc.files.count("Chars/Boy1a/Boy1a.mps"), 1u);
  EXPECT_EQ(disc.files.count("Sound/readme.txt"), 0u);
  // Packed members come out unpacked.
  EXPECT_EQ(disc.files.at("Chars/alien/alien.aps"), kit::Ps2Aps(kit::Ps2KitCharacterClips(true)));

  // The same record is used again, so the European region must replace the US one.
  ASSERT_EQ(Recognise(kit::Ps2KitDiscFiles(kit::kPs2KitEuropeanBoot), disc, error), 2) << error;
  EXPECT_EQ(disc.region, "European");
}

TEST_F(Ps2Recognition, SystemCnfAndTheBootFile) {
  const std::string us = kit::kPs2KitUsBoot;
  const std::string supported =
      "Quenmark (USA, KVLU_201.01), Korvoland (Europe, KVLE_201.02) or Dawnridge (Japan, KVLJ_201.03)";
  // Two rows boot SLUS_999.99 with different results. With the link file present and an earlier
  // BOOT2 line naming a kit disc it is a refused disc (1); with neither it is simply another game
  // (0). A sheet with only BOOT gives 0 and no error text at all.
  const struct {
    const char* what;
    std::string cnf;
    bool wad;
    std::string exeAt;
    int result;
    std::string error;
  } cases[] = {
      {"lower case, blanks, CR", "boot2  =  cdrom0:\\kvlu_201.01;1 \r\n", true, us, 2, ""},
      {"the second BOOT2 decides", "BOOT2 = cdrom0:\\SLUS_999.99;1\nBOOT2 = cdrom0:\\" + us + ";1\n", true, us, 2, ""},
      {"the second BOOT2 decides, the other way", "BOOT2 = cdrom0:\\" + us + ";1\nBOOT2=cdrom0:\\SLUS_999.99;1\n",
       true, us, 1, "SYSTEM.CNF boots SLUS_999.99, not a supported disc: " + supported},
      {"BOOT only", "BOOT = cdrom:\\SLUS_999.99;1\n", true, us, 0, ""},
      {"another game", "BOOT2 = cdrom0:\\SLUS_999.99;1\n", false, us, 0,
       "it is another PlayStation 2 game (SYSTEM.CNF boots SLUS_999.99), not " + supported},
      {"the executable in a subfolder", "BOOT2 = cdrom0:\\" + us + ";1\n", true, "BIN/" + us, 1, us + " is missing"},
      {"no link file", "BOOT2 = cdrom0:\\" + us + ";1\n", false, us, 1, "DATA/DATA.WAD is missing"},
  };
  for (const auto& c : cases) {
    Files files = kit::Ps2KitDiscFiles();
    files["SYSTEM.CNF"] = Bytes(c.cnf);
    // The erase has to come before the write below: in most rows exeAt is the same name, and
    // erasing afterwards would remove the executable just added.
    files.erase(us);
    files[c.exeAt] = kit::Ps2Elf();
    if (!c.wad) files.erase("DATA/DATA.WAD");
    Ps2Disc disc;
    std::string error;
    EXPECT_EQ(Recognise(files, disc, error), c.result) << c.what << ": " << error;
    EXPECT_EQ(error, c.error) << c.what;
    // For the first row this also shows that a lower-case boot line with blanks, a version suffix
    // and a carriage return is reduced to the region table's own spelling.
    if (c.result == 2) {
      EXPECT_EQ(disc.boot, us) << c.what;
    }
  }

  Files files = kit::Ps2KitDiscFiles();
  // Three of the four bytes that begin an ELF file. The literal is split because a hex escape
  // takes as many hex digits as follow, so an E directly after 7F would be read as part of the
  // number.
  files[us] = Bytes("\x7F" "EL");
  Ps2Disc disc;
  std::string error;
  EXPECT_EQ(Recognise(files, disc, error), 1);
  EXPECT_EQ(error, us + " is not a PS2 executable");
}

TEST_F(Ps2Recognition, EveryCharacterMustHaveItsModel) {
  const struct {
    const char* what;
    std::function<void(Members&)> change;
    std::string error;
  } cases[] = {
      {"a missing character",
       [](Members& m) {
         // Matching on the folder name removes all of this character's members, not just the
         // model.
         std::erase_if(m, [](const kit::Ps2WadMember& x) { return x.path.find("Girl2a/") != std::string::npos; });
       },
       "Chars/Girl2a/ has no model (.mps)"},
      {"a model beside the folders",
       [](Members& m) {
         // The base name still matches the character, but the file now sits directly under chars/,
         // so the search must go by folder and not by file name alone.
         for (auto& x : m)
           if (x.path == "Chars/Boy1a/Boy1a.mps") x.path = "chars/boy1a.mps";
       },
       "Chars/Boy1a/ has no model (.mps)"},
      {"a declared count one short",
       [](Members& m) {
         // This model is well formed and parses; it is refused only because its 259 triangles
         // differ from the 260 expected for Boy1a.
         for (auto& x : m)
           if (x.path == "Chars/Boy1a/Boy1a.mps") x.bytes = kit::Ps2Mps(kit::Ps2KitCharacter("Boy1a", 259));
       },
       "Chars/Boy1a/'s model has 259 triangles, not 260"},
      {"a model that does not parse",
       [](Members& m) {
         // The bytes are cut before packing, so the link file's entry agrees with the 40 bytes
         // left and the failure comes from the model parser, as the "model:" in the message shows.
         for (auto& x : m)
           if (x.path == "Chars/Dino/Dino.mps") x.bytes.resize(40);
       },
       "Chars/Dino/: model: a field is past the end of the file"},
  };
  for (const auto& c : cases) {
    Ps2Disc disc;
    std::string error;
    const int result = Recognise(WithMembers(c.change), disc, error);
    EXPECT_EQ(result, 1) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    EXPECT_TRUE(disc.files.empty() && disc.boot.empty()) << c.what;
  }

  // Upper-case folders and names are found all the same, and keep their spelling.
  Ps2Disc disc;
  std::string error;
  // An assertion, not an expectation, because the last check of this test needs the record to have
  // been filled here.
  ASSERT_EQ(Recognise(WithMembers([](Members& m) {
                        for (auto& x : m)
                          if (x.path == "Chars/Boy1a/Boy1a.mps") x.path = "CHARS/BOY1A/Boy1a.MPS";
                      }),
                      disc, error),
            2)
      << error;
  EXPECT_EQ(disc.files.count("CHARS/BOY1A/Boy1a.MPS"), 1u);

  // A refusal empties a record a previous recognition filled.
  Files broken = kit::Ps2KitDiscFiles();
  broken.erase("DATA/DATA.WAD");
  EXPECT_EQ(Recognise(broken, disc, error), 1);
  EXPECT_TRUE(disc.files.empty() && disc.region.empty() && disc.boot.empty());
}

TEST_F(Ps2Recognition, AReadErrorWithALineBreakReachesTheCallerOnOneLine) {
  // A member inside the prefix whose data lies past the end names its path, line break and all.
  Files files = kit::Ps2KitDiscFiles();
  std::vector<uint8_t> wad = kit::Ps2Wad({{"Chars/a\nb", {1, 2, 3, 4}, false}});
  // The file's table entry points at its name, and its data offset just past it.
  const std::string name("a\nb\0", 4);
  // The explicit length of 4 keeps the closing zero in the search, so this finds the stored name
  // with its terminator. The member's data begins right after it, at + 4.
  const uint32_t at = static_cast<uint32_t>(std::search(wad.begin(), wad.end(), name.begin(), name.end()) - wad.begin());
  // Looks for the name offset followed by the data offset, both little-endian. Setting the last
  // byte of the data offset to 0x7F moves it far past the end: with a name at 60, the data offset
  // 64 would become 0x7F000040. The loop starts at 24 to skip the header.
  for (size_t i = 24; i + 8 <= wad.size(); ++i)
    if (std::memcmp(wad.data() + i, &at, 4) == 0 && wad[i + 4] == at + 4 && wad[i + 5] == 0) wad[i + 7] = 0x7F;
  files["DATA/DATA.WAD"] = wad;
  Ps2Disc disc;
  std::string error;
  EXPECT_EQ(Recognise(files, disc, error), 1);
  // The line break in the member's name has become a blank.
  EXPECT_EQ(error, "DATA.WAD: Chars/a b is past the end of the file");
}

TEST_F(Ps2Recognition, APathOrACueSheet) {
  const fs::path folder = dir / "folder";
  kit::WritePs2KitDisc(folder, kit::Ps2KitDiscFiles());
  Ps2Disc disc;
  std::string error;
  ASSERT_EQ(RecognisePs2Path(folder.string(), disc, error), 2) << error;
  EXPECT_EQ(disc.path, folder.string());

  ASSERT_TRUE(kit::Ps2KitIso(folder, dir / "disc.iso"));
  // The lower-case keyword, the indent, the REM line and the CRLF ends must all be accepted. The
  // temporary stream closes at the end of the statement, so the sheet is complete before it is
  // read.
  std::ofstream(dir / "disc.cue") << "REM made by hand\r\n  file \"disc.iso\" BINARY\r\n  TRACK 01 MODE1/2048\r\n";
  ASSERT_EQ(RecognisePs2Path((dir / "disc.cue").string(), disc, error), 2) << error;
  // The record keeps the path the caller gave, the sheet, and not the image it names.
  EXPECT_EQ(disc.path, (dir / "disc.cue").string());
  EXPECT_EQ(disc.files.size(), 24u * 3 + 1);

  // The last row names something that does exist beside the sheet, but it is a folder, so
  // existence alone is not enough.
  const struct {
    const char* sheet;
    std::string error;
  } sheets[] = {
      {"TRACK 01 MODE1/2048\n", "the .cue sheet names no image file"},
      {"FILE \"../folder/SYSTEM.CNF\" BINARY\n", "the .cue sheet names ../folder/SYSTEM.CNF, not a file beside it"},
      {"FILE \"folder\" BINARY\n", "the .cue sheet names folder, not a file beside it"},
  };
  for (const auto& s : sheets) {
    std::ofstream(dir / "bad.cue") << s.sheet;
    EXPECT_EQ(RecognisePs2Path((dir / "bad.cue").string(), disc, error), 0) << s.sheet;
    EXPECT_EQ(error, s.error);
  }
  // A pipe or an endless device named as a sheet is refused at once, not waited on or read without end.
  ASSERT_EQ(mkfifo((dir / "pipe.cue").c_str(), 0644), 0);
  std::filesystem::create_symlink("/dev/zero", dir / "zero.cue");
  for (const char* name : {"pipe.cue", "zero.cue"}) {
    EXPECT_EQ(RecognisePs2Path((dir / name).string(), disc, error), 0) << name;
    EXPECT_EQ(error, "the .cue sheet cannot be read (not a file of at most 1 MiB)") << name;
  }
}

// A link file written byte by byte: a header, then the given 32-bit words from offset 24.
std::vector<uint8_t> RawWad(uint32_t root, const std::vector<uint32_t>& words, const std::string& tail = {}) {
  std::vector<uint8_t> out(24, 0);
  std::memcpy(out.data(), "FKNL", 4);
  std::memcpy(out.data() + 20, &root, 4);
  // Words are written low byte first. Word k lands at 24 + 4k and the tail follows the last word,
  // so eight words put the tail at 56.
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(w >> (8 * i)));
  out.insert(out.end(), tail.begin(), tail.end());
  return out;
}

TEST(Ps2LinkFile, TheWalkRefusesWhatLiesOutsideTheFileAndLoops) {
  std::vector<uint8_t> short23(23, 0), short24(24, 0);
  std::memcpy(short23.data(), "FKNL", 4);
  std::memcpy(short24.data(), "FKNL", 4);
  // Sets the low byte of the root offset, giving 200 in a file of 24 bytes: the header is accepted
  // and the first read of the root fails.
  short24[20] = 200;
  // Root at 24: one file (table at 40) named at 56; its data offset and sizes follow.
  auto oneFile = [](uint32_t at, uint32_t stored, uint32_t unpacked, const std::string& data = {}) {
    // The root record is file table, folder table, file count, folder count. The file entry at 40
    // is name, data offset, stored size, unpacked size. The name with its zero takes 56 to 63, so
    // any data begins at 64.
    return RawWad(24, {40, 0, 1, 0, 56, at, stored, unpacked}, std::string("Other/x\0", 8) + data);
  };
  const std::vector<uint8_t> packedShort = [&] {
    // Three literal bytes are packed while the entry claims five. The stored size is right, so
    // only the comparison after unpacking can catch it.
    std::vector<uint8_t> packed = kit::RefPackLiteral({1, 2, 3});
    return oneFile(64, static_cast<uint32_t>(packed.size()), 5, std::string(packed.begin(), packed.end()));
  }();
  // Root at 24 with one subfolder (table at 40) named at 48, whose record is the root again.
  const std::vector<uint8_t> loop = RawWad(24, {0, 40, 0, 1, 48, 24}, std::string("a\0", 2));
  // Root with two subfolders that share one record.
  const std::vector<uint8_t> shared = RawWad(24, {0, 40, 0, 2, 72, 56, 73, 56, 0, 0, 0, 0}, std::string("ab\0", 3));
  // An empty error means the walk must succeed. The same out-of-range entry passes under "Chars/"
  // and fails under "other/", so a member's data range matters only when the member is kept. In
  // the shared file, names at 72 and 73 read "ab" and "b", and both lead to the empty record at
  // 56: no true cycle, yet refused alike.
  const struct {
    const char* what;
    std::vector<uint8_t> wad;
    std::string prefix;
    std::string error;
  } cases[] = {
      {"23 bytes", short23, "", "DATA.WAD is not an FKNL linkfile"},
      {"24 bytes, root beyond", short24, "", "DATA.WAD: a field is past the end of the file"},
      {"an unkept member past the end", oneFile(1u << 30, 4, 4), "Chars/", ""},
      {"a kept member past the end", oneFile(1u << 30, 4, 4), "other/", "DATA.WAD: Other/x is past the end of the file"},
      {"a member unpacking short", packedShort, "", "DATA.WAD: Other/x unpacks to another size than its entry gives"},
      {"a name without an end", RawWad(24, {40, 0, 1, 0, 56, 0, 0, 0}, "x"), "", "DATA.WAD: a name has no end"},
      {"a loop", loop, "", "DATA.WAD: its folders loop"},
      {"a folder under two parents", shared, "", "DATA.WAD: its folders loop"},
      {"too many entries", RawWad(24, {40, 0, 100000, 0}), "", "DATA.WAD: a folder has too many entries"},
  };
  for (const auto& c : cases) {
    // The old entry is there so that a refusal has something to clear.
    std::map<std::string, std::vector<uint8_t>> out{{"old", {}}};
    std::string error;
    EXPECT_EQ(ReadPs2Wad(c.wad, c.prefix, out, error), c.error.empty()) << c.what;
    EXPECT_EQ(error, c.error) << c.what;
    if (!c.error.empty()) {
      EXPECT_TRUE(out.empty()) << c.what;
    }
  }

  std::map<std::string, std::vector<uint8_t>> out;
  std::string error;
  // With no data the file is exactly 64 bytes long, so this member starts at the very end. That is
  // allowed for a size of zero and yields an empty entry, not a missing one.
  ASSERT_TRUE(ReadPs2Wad(oneFile(64, 0, 0), "", out, error)) << error;
  ASSERT_EQ(out.count("Other/x"), 1u);
  EXPECT_TRUE(out["Other/x"].empty());
}

TEST(Ps2LinkFile, OneWalkKeepsAtMostItsShareOfMembers) {
  std::vector<kit::Ps2WadMember> members;
  // The bound is inclusive, giving one member more than the limit. Alternating between two folders
  // leaves about half in each, below the count at which a single folder is refused, so the limit
  // on the whole walk is what trips.
  for (uint64_t i = 0; i <= kPs2WadMemberLimit; ++i)
    members.push_back({std::string(i % 2 ? "Chars/a/" : "Chars/b/") + std::to_string(i), {}, false});
  std::map<std::string, std::vector<uint8_t>> files;
  std::string error;
  EXPECT_FALSE(ReadPs2Wad(kit::Ps2Wad(members), "Chars/", files, error));
  EXPECT_EQ(error, "DATA.WAD: it holds more than 100000 members or 1024 MiB under Chars/");
  EXPECT_TRUE(files.empty());
  // One member fewer is exactly the limit, which must still be accepted.
  members.pop_back();
  EXPECT_TRUE(ReadPs2Wad(kit::Ps2Wad(members), "Chars/", files, error)) << error;
}

// Twenty folders that share one table of 99999 files: each folder is within its limit, but the walk
// as a whole is held to its entry budget rather than reading two million entries (and, with shared
// subfolder tables, stacking billions of pending folders).
TEST(Ps2LinkFile, FoldersSharingOneTableAreHeldToTheWalksBudget) {
  constexpr uint32_t kFolders = 20, kFiles = 99999;
  // Subfolder entries take 8 bytes, folder records and file entries 16. That gives records at 200,
  // the file table at 520 and the name at 1600504.
  const uint32_t subfolders = 40, records = subfolders + 8 * kFolders, table = records + 16 * kFolders,
                 name = table + 16 * kFiles;
  std::vector<uint32_t> words{0, subfolders, 0, kFolders};  // root at 24
  for (uint32_t i = 0; i < kFolders; ++i) words.insert(words.end(), {name, records + 16 * i});
  // Each folder has its own record, since a shared record would be refused as a loop. Only the
  // file table behind the records is shared.
  for (uint32_t i = 0; i < kFolders; ++i) words.insert(words.end(), {table, 0, kFiles, 0});
  for (uint32_t i = 0; i < kFiles; ++i) words.insert(words.end(), {name, 0, 0, 0});
  const std::vector<uint8_t> wad = RawWad(24, words, std::string("x\0", 2));
  // Confirms that the computed offsets match the bytes written; otherwise the walk could be
  // refused for a bad offset instead of its budget.
  ASSERT_EQ(wad.size(), name + 2u);
  std::map<std::string, std::vector<uint8_t>> files;
  std::string error;
  // No path here begins with Chars/, so nothing is kept and the member limit plays no part.
  // Entries count against the budget even when they are skipped: 20 times 99999 is 1999980, well
  // over 1000000.
  EXPECT_FALSE(ReadPs2Wad(wad, "Chars/", files, error));
  EXPECT_EQ(error, "DATA.WAD: it lists more than 1000000 entries");
  EXPECT_TRUE(files.empty());
}

TEST(Ps2LinkFile, PrefixesAndLookUpsIgnoreLetterCaseButKeepTheSpelling) {
  const std::vector<uint8_t> wad = kit::Ps2Wad({{"CHARS/BOY1A/BOY1A.MPS", {1}, false},
                                                {"Chars/Textures/Boy1a.tga", {2, 3, 4, 5, 6}, true},
                                                {"Charsets/x", {7}, false}});
  std::map<std::string, std::vector<uint8_t>> files;
  std::string error;
  ASSERT_TRUE(ReadPs2Wad(wad, "Chars/", files, error)) << error;
  // Charsets/x is left out because the prefix includes its slash.
  EXPECT_EQ(files.size(), 2u);
  EXPECT_EQ(files.count("CHARS/BOY1A/BOY1A.MPS"), 1u);
  const std::vector<uint8_t>* found = FindPs2File(files, "chars/textures/boy1a.tga");
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(*found, (std::vector<uint8_t>{2, 3, 4, 5, 6}));
  // A look-up needs the whole path; a bare file name finds nothing.
  EXPECT_EQ(FindPs2File(files, "Boy1a.tga"), nullptr);
}

}  // namespace
}  // namespace kvl::assets
