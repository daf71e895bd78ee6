// The converted worlds' sprite groups, over sprite archives of the copy and of a player's edition that
// the content kit writes.
#include "assets/bkw_worlds/bkw_sprites.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "assets/bkw_copy/bkw_disc.h"
#include "tests/kit/bkw_copy.h"
#include "tests/kit/bkw_sprites.h"
#include "tests/support/temp_dir.h"

namespace kvl::assets {
namespace {

namespace fs = std::filesystem;
using kit::AddBkwSprite;
using kit::BkwSprite;
using Members = std::vector<BkwWadMember>;

// Checks sprite selection and conversion at two levels. The first two tests call SpriteGroupFiles
// and RepeatSprites directly on member lists in memory, driven by tables of cases. The rest go
// through the BkwSpritesRun fixture, whose Run writes a copy to a temporary folder, recognises it
// and calls ConvertSprites; the files land under staging and the report in log, where the tests
// compare them. A player's edition is an esprites.wad under assets, which has to be written before
// Run. FileNames keeps the members' order, so comparing its result also catches a changed order.
std::vector<std::string> FileNames(const Members& members) {
  std::vector<std::string> names;
  for (const BkwWadMember& m : members) names.push_back(m.name);
  return names;
}

// A group is taken whole or refused whole: one bad sprite gives an empty result and an error
// naming the file. The size cases sit on the boundary, 268 bytes refused and 269 accepted.
TEST(BkwSprites, GroupFilesAreWholeSprites) {
  struct Case {
    const char* what;
    Members members;
    std::vector<std::string> names;  // empty: refused
    // Empty when the group is accepted; the caller's error string must then keep the text it had.
    std::string error;
  };
  // Lists each sprite's files in the order description, .tpc, .fpc, which the edits by position
  // below depend on.
  auto sprites = [](std::initializer_list<BkwSprite> list, const std::string& folder = "arabian/Entertainers") {
    Members m;
    for (const BkwSprite& s : list) AddBkwSprite(m, folder, s);
    return m;
  };
  Members picturesOnly = {{"arabian/Entertainers/Clown.tpc", {1}}};
  Members badSignature = sprites({{"Clown"}});
  // Member 0 is Clown.esp, so this changes one byte of its signature and leaves its size and
  // pictures good.
  badSignature[0].bytes[8] = '3';
  // The two files added here, one in a subfolder and one in another group, hold a single byte.
  // Were either taken as part of Entertainers, it would be refused as too short, so the case also
  // shows they are not examined.
  Members deeper = sprites({{"Clown"}});
  deeper.push_back({"arabian/Entertainers/old/x.esp", {1}});
  deeper.push_back({"arabian/Costumes/y.esp", {1}});
  Members noFpc = sprites({{"Mime"}, {"Clown", 269, true}});
  // Drops Clown.fpc, the last file added. Mime before it is still whole, yet the group is refused
  // because Clown asks for a file that is gone.
  noFpc.pop_back();
  const std::vector<Case> cases = {
      {"no group", {}, {}, "no sprite"},
      {"pictures only", picturesOnly, {}, "no sprite"},
      {"268 bytes", sprites({{"Clown", 268}}), {}, "Clown.esp is not a sprite description Korvoland reads"},
      {"another signature", badSignature, {}, "Clown.esp is not a sprite description Korvoland reads"},
      {"269 bytes", sprites({{"Clown", 269}}), {"Clown.esp", "Clown.tpc"}, ""},
      {".fpc asked for and there", sprites({{"Clown", 269, true}}), {"Clown.esp", "Clown.tpc", "Clown.fpc"}, ""},
      {".fpc asked for, missing", noFpc, {}, "Clown.esp has its picture files missing"},
      {".tpc missing", sprites({{"Clown", 334, false, {}, false}}), {}, "Clown.esp has its picture files missing"},
      {"pictures in capitals", sprites({{"Clown", 334, false, {}, true, "CLOWN.TPC"}}), {"Clown.esp", "CLOWN.TPC"}, ""},
      {"deeper files and other groups", deeper, {"Clown.esp", "Clown.tpc"}, ""},
      {"the folder in any case", sprites({{"Clown"}}, "ARABIAN/entertainers"), {"Clown.esp", "Clown.tpc"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A marker rather than an empty string, so that a success which clears or overwrites the error
    // is noticed.
    std::string error = "untouched";
    const Members files = SpriteGroupFiles(c.members, "arabian", "Entertainers", error);
    EXPECT_EQ(FileNames(files), c.names);
    EXPECT_EQ(error, c.error.empty() ? "untouched" : c.error);
  }
}

TEST(BkwSprites, RepeatedUnderNewNames) {
  struct Case {
    const char* what;
    std::vector<std::string> files;
    int wanted;
    std::vector<std::string> after;
    std::string note;
  };
  const std::vector<Case> cases = {
      {"one clown to three", {"Clown.esp", "Clown.tpc"}, 3,
       {"Clown.esp", "Clown.tpc", "Clown2.esp", "Clown2.tpc", "Clown3.esp", "Clown3.tpc"},
       "Clown as Clown2, Clown as Clown3"},
      {"a stem clown2 taken", {"Clown.esp", "Clown.tpc", "clown2.txt"}, 3,
       {"Clown.esp", "Clown.tpc", "clown2.txt", "Clown3.esp", "Clown3.tpc", "Clown4.esp", "Clown4.tpc"},
       "Clown as Clown3, Clown as Clown4"},
      {"sorted without case", {"B.esp", "B.tpc", "a.esp", "a.tpc", "a.fpc"}, 3,
       {"B.esp", "B.tpc", "a.esp", "a.tpc", "a.fpc", "a2.esp", "a2.tpc", "a2.fpc"}, "a as a2"},
      {"enough already", {"a.esp", "b.esp"}, 2, {"a.esp", "b.esp"}, ""},
      {"no sprite", {"a.tpc"}, 3, {"a.tpc"}, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Members files;
    // Each file's only byte is the first letter of its name. A copy keeps that letter in its new
    // name, so the check after the call can tell whether its bytes came from the right sprite, a2
    // from a and not from B.
    for (const std::string& name : c.files) files.push_back({name, {static_cast<uint8_t>(name[0])}});
    std::string note;
    RepeatSprites(files, c.wanted, note);
    EXPECT_EQ(FileNames(files), c.after);
    EXPECT_EQ(note, c.note);
    for (const BkwWadMember& f : files) EXPECT_EQ(f.bytes[0], static_cast<uint8_t>(f.name[0])) << f.name;
  }
}

class BkwSpritesRun : public ::testing::Test {
 protected:
  // The copy with the given esprites.wad (none when empty) recognised, then its sprites converted.
  void Run(const std::string& esprites) {
    // The complete kit copy has no esprites.wad of its own, so an empty argument gives a copy
    // without the archive.
    kit::BkwCopy copy = kit::BkwCopy::Complete();
    if (!esprites.empty()) copy.File("Data/esprites.wad", esprites);
    copy.WriteFolder(dir / "copy");
    BkwDisc disc;
    std::string message;
    // A failed assertion here leaves only Run, not the test that called it. A BkwConversionError
    // from ConvertSprites does pass through to the caller, which the last test relies on.
    ASSERT_EQ(RecogniseBkwPath((dir / "copy").string(), SniffOptions(), disc, message), kBkwCopy) << message;
    Levels levels;
    // Borrowed from disc, which therefore has to outlive the conversion.
    levels.source = disc.source.get();
    ConvertSprites(disc, levels, staging, assets, log);
  }
  // Gives an empty string for a file that does not exist, so a missing file fails a comparison
  // with expected contents.
  std::string Read(const std::string& name) {
    std::ifstream in(staging / "data" / "esprites" / name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  static std::string Wad(const Members& members) {
    const std::vector<uint8_t> bytes = BuildBkwWad(members);
    return std::string(bytes.begin(), bytes.end());
  }

  // Has to stay declared before staging and assets, whose initialisers use it.
  test::TempDir dir;
  fs::path staging = dir / "staging";
  fs::path assets = dir / "assets";
  Log log;
};

TEST_F(BkwSpritesRun, EverythingFromTheCopy) {
  // A player's archive that cannot be read shows it is never looked at.
  fs::create_directories(assets / "eur" / "Korvo Data" / "data");
  std::ofstream(assets / "eur" / "Korvo Data" / "data" / "esprites.wad") << "not a wad";
  Members m = kit::BkwCopyEsprites();
  // Full already has an entry for each action that could be filled. Short is one byte too small:
  // the entry of action 15 starts at 270 + 4 * 15 = 330 and needs bytes up to 333, so a whole
  // table takes 334 bytes. Neither may be changed or named in the report as filled.
  AddBkwSprite(m, "Generic/Parents", {"Full", 334, false, {1, 2, 11, 14, 15}});
  AddBkwSprite(m, "Generic/Grandparents", {"Short", 333});
  Run(Wad(m));

  std::string expected = "sprites (data/esprites):\n";
  for (const char* world : {"arabian", "water", "science"}) {
    const std::string w = world;
    expected += "    " + w + "/Entertainers: 3 sprites, 6 files, from Brackwell's esprites.wad\n" + "    " + w +
                "/Costumes: 1 sprite, 3 files, from Brackwell's esprites.wad\n" + "    " + w +
                "/Costumeheads: 1 sprite, 2 files, from Brackwell's esprites.wad\n";
  }
  const std::string filled = "2 from 1, 11 from 15, 14 from 15";
  for (const char* world : {"arabian", "water", "science"}) {
    const std::string w = world, tail = ", extra visitors in the mod's worlds";
    expected += "    " + w + "/Kids: 1 sprite, 2 files, Brackwell's Generic/Kids" + tail + "; actions filled: KIDSA " +
                filled + "\n";
    expected += "    " + w + "/Kidsheads: 1 sprite, 2 files, Brackwell's Generic/Kidsheads" + tail + "\n";
    // Parents and grandparents go into the same Kids folder as the children, and their heads into
    // Kidsheads, so six generic groups end up in two folders of each world.
    expected += "    " + w + "/Kids: 2 sprites, 4 files, Brackwell's Generic/Parents" + tail +
                "; actions filled: PARENTSA " + filled + "\n";
    expected += "    " + w + "/Kidsheads: 1 sprite, 2 files, Brackwell's Generic/Parentsheads" + tail + "\n";
    expected += "    " + w + "/Kids: 2 sprites, 4 files, Brackwell's Generic/Grandparents" + tail +
                "; actions filled: GRANDPARENTSA " + filled + "\n";
    expected += "    " + w + "/Kidsheads: 1 sprite, 2 files, Brackwell's Generic/Grandparentsheads" + tail + "\n";
  }
  for (const char* world : {"arabian", "water", "science"}) {
    expected += "    " + std::string(world) +
                "/Umbrellas: 1 sprite, 2 files, Brackwell's Generic/Umbrellas, held by the visitors who buy one in "
                "the mod's worlds\n";
  }
  expected += "    the generic groups and Korvoland's own themes: the player's esprites.wad, untouched\n";
  // Compares the whole report, so the order counts too: world groups first, then visitors world by
  // world, then umbrellas.
  EXPECT_EQ(log.text.str(), expected);

  // World groups keep their names; visitors and umbrellas are upper-cased.
  EXPECT_EQ(Read("water/Entertainers/Mime.tpc"), "TTTTTTTT");
  EXPECT_EQ(Read("science/Costumes/Mascot.fpc"), "FFFFFFFF");
  EXPECT_EQ(Read("arabian/Umbrellas/BROLLY.TPC"), "TTTTTTTT");
  // Tells the two spellings apart only on a file system that respects case.
  EXPECT_FALSE(fs::exists(staging / "data" / "esprites" / "arabian" / "Umbrellas" / "brolly.tpc"));
  // Actions 2, 11 and 14 borrowed the entries of 1, 15 and 15; heads and whole or short ones unchanged.
  const std::string kid = Read("water/Kids/KIDSA.ESP");
  ASSERT_EQ(kid.size(), 334u);
  // The entry of an action is the four bytes at 270 + 4 * action: action 2 at 278 must equal
  // action 1 at 274.
  for (auto [action, from] : {std::pair{2, 1}, {11, 15}, {14, 15}})
    EXPECT_EQ(kid.substr(270 + 4 * action, 4), kid.substr(270 + 4 * from, 4)) << action;
  auto esp = [](const BkwSprite& s) {
    const std::vector<uint8_t> b = kit::BkwEsp(s);
    return std::string(b.begin(), b.end());
  };
  // The heads lack the same actions as the kids but are written as they came, since only the
  // bodies are filled.
  EXPECT_EQ(Read("water/Kidsheads/KIDSHEADSA.ESP"), esp({"x", 334, false, {}}));
  EXPECT_EQ(Read("water/Kids/FULL.ESP"), esp({"x", 334, false, {1, 2, 11, 14, 15}}));
  EXPECT_EQ(Read("water/Kids/SHORT.ESP"), esp({"x", 333}));
  // Per world 11 files of its own groups, 16 of visitors and 2 umbrellas, 87 in all.
  EXPECT_EQ(log.filesWritten, 3 * (6 + 3 + 2) + 3 * (2 + 2 + 4 + 2 + 4 + 2) + 3 * 2);
}

// The choice is made group by group: water keeps the copy's entertainers while arabian takes those
// of its donor, the jungle world. Its single Ape is written three times to make up the number.
// Costumeheads missing from both archives are only reported, whereas missing Entertainers or
// Costumes end the conversion.
TEST_F(BkwSpritesRun, DonorWorldsFromThePlayersArchive) {
  Members us = kit::BkwDonorEsprites(false);
  kit::WriteBkwDonorEsprites(assets, "us", us);
  kit::WriteBkwDonorEsprites(assets, "eur-pc", kit::BkwCopyEsprites());  // later in the order: never read
  // The copy's own archive holds only the water world's entertainers.
  Members copy;
  for (const char* stem : {"Juggler", "Mime", "Clown"}) AddBkwSprite(copy, "water/Entertainers", {stem});
  Run(Wad(copy));

  const std::string path = (assets / "us" / "Korvo Data" / "data" / "esprites.wad").string();
  const std::string text = log.text.str();
  const std::vector<std::string> lines = {
      "    arabian/Entertainers: 3 sprites, 6 files, from the jungle world's in " + path +
          " (Brackwell's: no sprite); written again: Ape as Ape2, Ape as Ape3, as the game takes 3 entertainers\n",
      "    arabian/Costumes: 1 sprite, 2 files, from the jungle world's in " + path + " (Brackwell's: no sprite)\n",
      "    arabian/Costumeheads: none (no sprite; the jungle world has none either)\n",
      "    water/Entertainers: 3 sprites, 6 files, from Brackwell's esprites.wad\n",
      "    extra visitors (Brackwell's kids, parents and grandparents): none (Generic/Kids: no sprite)\n",
      "    umbrellas (Brackwell's Generic/Umbrellas): none (Generic/Umbrellas: no sprite)\n",
  };
  for (const std::string& line : lines) EXPECT_NE(text.find(line), std::string::npos) << line << text;
  EXPECT_EQ(Read("arabian/Entertainers/Ape3.tpc"), "TTTTTTTT");
  EXPECT_FALSE(fs::exists(staging / "data" / "esprites" / "arabian" / "Kids"));
}

// Without an archive in the copy the world groups still come from the donor, but visitors and
// umbrellas have no donor and are left out with the reason.
TEST_F(BkwSpritesRun, NoArchiveInTheCopy) {
  kit::WriteBkwDonorEsprites(assets, "eur-pc", kit::BkwDonorEsprites());
  Run("");
  const std::string text = log.text.str();
  const std::string none = "Brackwell's copy has no Data/esprites.wad";
  for (const std::string& line :
       {"    science/Costumeheads: 1 sprite, 2 files, from the space world's in " +
            (assets / "eur-pc" / "Korvo Data" / "data" / "esprites.wad").string() + " (Brackwell's: " + none + ")\n",
        "    extra visitors (Brackwell's kids, parents and grandparents): none (" + none + ")\n",
        "    umbrellas (Brackwell's Generic/Umbrellas): none (" + none + ")\n"}) {
    EXPECT_NE(text.find(line), std::string::npos) << line << text;
  }
}

// An unreadable archive in the copy is not an error by itself; its reason becomes part of the
// message once no donor can help. An unreadable donor archive ends the conversion with its own
// message.
TEST_F(BkwSpritesRun, ANeededGroupNeitherArchiveHas) {
  struct Case {
    const char* what;
    std::string copyWad;
    const char* donorEdition;  // none when null
    std::string donorWad;
    std::string error;
  };
  const std::string donor = (assets / "us-pc" / "Korvo Data" / "data" / "esprites.wad").string();
  // Has Entertainers but no Costumes, so the conversion gets past the first group and stops at the
  // second.
  Members noCostumes;
  AddBkwSprite(noCostumes, "jungle/Entertainers", {"Ape"});
  const std::vector<Case> cases = {
      {"no archives", "", nullptr, "",
       "no Entertainers sprites for the arabian world: Brackwell's copy has no Data/esprites.wad, and no Korvoland "
       "esprites.wad to take the jungle world's from: import Korvoland first"},
      {"the copy's cannot be read", "junk", nullptr, "",
       "no Entertainers sprites for the arabian world: Brackwell's esprites.wad cannot be read: not a wad, "
       "and no Korvoland esprites.wad to take the jungle world's from: import Korvoland first"},
      {"the donor lacks a group", "", "us-pc", Wad(noCostumes),
       "no Costumes sprites for the arabian world: Brackwell's copy has no Data/esprites.wad, and the jungle world's "
       "in " + donor + ": no sprite"},
      {"the donor cannot be read", "", "us-pc", "junk", "cannot read " + donor + ": not a wad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one folder. Without this the junk archive of the second case would still lie
    // in the copy when the third expects none.
    fs::remove_all(dir / "copy");
    fs::remove_all(assets);
    if (c.donorEdition != nullptr) {
      fs::create_directories(assets / c.donorEdition / "Korvo Data" / "data");
      std::ofstream(assets / c.donorEdition / "Korvo Data" / "data" / "esprites.wad", std::ios::binary) << c.donorWad;
    }
    try {
      Run(c.copyWad);
      // Reached only when Run returns without throwing.
      ADD_FAILURE() << "no error";
    } catch (const BkwConversionError& e) {
      EXPECT_EQ(std::string(e.what()), c.error);
    }
  }
}

}  // namespace
}  // namespace kvl::assets
