/*
 * Exercises the master save, the file that holds the player's tickets, themes, bought rides and
 * own settings. The fixture gives a test temporary game and user roots; tests fill a
 * CFSGlobalMasterSave, write it through a "save:" name, then check the raw bytes or load them into
 * a second object. Other tests stay in memory and check ticket and key counting, awards moving
 * between parks, gate names and the scan for level folders. Loading also writes into the global
 * gPlayerSettings, so the fixture keeps a copy and puts it back afterwards.
 */
#include "game/save/master_save.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "game/save/file_paths.h"
#include "game/shell/exit_error.h"
#include "game/shell/game_object.h"
#include "game/shell/player_settings.h"
#include "host/content_overlays.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/profiles.h"

namespace kvl::test {
namespace {

// The three enum types choose the overload of EarnedTicket, HaveTicket and the like, so Local(1)
// and Secret(1) are different tickets although they share a number.
constexpr GoldenTicketTypeLocal Local(int n) { return static_cast<GoldenTicketTypeLocal>(n); }
constexpr GoldenTicketTypeGlobal Award(int n) { return static_cast<GoldenTicketTypeGlobal>(n); }
constexpr GoldenTicketTypeSecret Secret(int n) { return static_cast<GoldenTicketTypeSecret>(n); }

// Shared ground for the tests: folders to read and write in, and globals put back at the end.
class MasterSaveTest : public RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    gKVFileInfo.SetDataPath("data");
    // A "save:" name lands in this folder: "save:gms.dat" is read back below as
    // user()/save/gms.dat.
    std::filesystem::create_directories(user() / "save");
    saved_ = gPlayerSettings;
  }
  // Runs even when an ASSERT leaves a test early, so the settings and the worlds switch do not
  // leak into the next test. The base class comes last, undoing SetUp in reverse.
  void TearDown() override {
    DestroyMasterSave();
    gPlayerSettings = saved_;
    gModBkwWorlds = false;
    RootsTest::TearDown();
  }
  // Gives a theme its "global.sam" with the cost to enter. Tickets earned in a theme without that
  // file are not counted, so counting tests call this first.
  void Theme(const char* name, int cost) {
    kit::GlobalParkValues values;
    values.costToEnter = cost;
    Put(game(), std::string("data/levels/") + name + "/global.sam", kit::GlobalSam(values));
  }
  // Binary mode keeps the bytes as they are on disk. A file that cannot be opened gives an empty
  // string.
  std::string Read(const char* relative) {
    std::ifstream in(user() / relative, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  CPlayerSettings saved_;
  // Copies with memcpy because the fields are not aligned; the theme count, for one, sits at
  // offset 21. There is no bounds check, so the caller must know that four bytes follow `at`.
  static int32_t Int(const std::string& bytes, size_t at) {
    int32_t v;
    std::memcpy(&v, bytes.data() + at, 4);
    return v;
  }
};

TEST_F(MasterSaveTest, ANewOneIsTheFixedFieldsAlone) {
  CFSGlobalMasterSave save;
  ASSERT_TRUE(save.Save("save:gms.dat"));
  const std::string bytes = Read("save/gms.dat");
  // The player's own settings: four volumes of 8 bytes and seven interface switches.
  ASSERT_EQ(bytes.size(), 4u + 4 + 2 + 4 + 4 + 3 + 4 + 39 + 4);
  // The format version comes first; BadFilesAreRefused shows that 11 in this place is turned away.
  EXPECT_EQ(Int(bytes, 0), 12);
  EXPECT_EQ(bytes.substr(4, 6), std::string(6, '\0'));  // no tickets
  EXPECT_EQ(bytes[18], 0);                               // not easy
  EXPECT_EQ(bytes[19], 1);                               // swear filter on
  EXPECT_EQ(bytes[20], 1);                               // first-time player
  EXPECT_EQ(Int(bytes, 21), 0);                          // no themes
  EXPECT_EQ(Int(bytes, static_cast<size_t>(bytes.size()) - 4), 0);  // no bought rides
}

TEST_F(MasterSaveTest, ThemeRecordsRoundTripInByteOrder) {
  CFSGlobalMasterSave save;
  save.ChangeCurrentTheme("jungle");
  save.SetSignNameA(u"Ab");
  save.SetSignNameB(u"Cd");
  save.EarnedTicket(Local(2));
  save.EarnedTicket(Award(1), 77);
  save.EarnedTicket(Secret(1));
  // Added after "jungle" and in mixed case, so neither insertion order nor a case-blind sort could
  // pass: 'Z' (0x5A) sorts before 'j' (0x6A). The empty name is a valid key too, and sorts first.
  save.CreateNewTheme("Zed");
  save.CreateNewTheme("");
  save.SpendTicketOn(40, 1);
  save.SpendTicketOn(12, 1);
  save.SetEasyModeUser(true);
  ASSERT_TRUE(save.Save("save:gms.dat"));

  const std::string bytes = Read("save/gms.dat");
  // The records follow the count in byte order: "", "Zed", "jungle"; a name has no terminator.
  size_t at = 25;
  EXPECT_EQ(Int(bytes, at), 0);
  // Steps over one record: a 4-byte name length, the name itself (empty here), then the fixed part
  // of kParkRecordBytes.
  at += 4 + kParkRecordBytes;
  EXPECT_EQ(Int(bytes, at), 3);
  EXPECT_EQ(bytes.substr(at + 4, 3), "Zed");
  at += 4 + 3 + kParkRecordBytes;
  EXPECT_EQ(bytes.substr(at + 4, 6), "jungle");
  // The sign text starts 26 bytes into the fixed part, after the length word and the six letters
  // of "jungle".
  const size_t signs = at + 4 + 6 + 6 + 4 * 5;
  EXPECT_EQ(bytes.substr(signs, 8), std::string("A\0C\0b\0d\0", 8));  // the lines interleaved unit by unit

  CFSGlobalMasterSave back;
  back.SetSwearFilter(false);
  ASSERT_TRUE(back.Load("save:gms.dat"));
  ASSERT_EQ(back.mThemes.size(), 3u);
  const CFSGlobalParkData& jungle = *back.mThemes.at("jungle");
  EXPECT_TRUE(jungle.HaveTicket(Local(2)));
  EXPECT_EQ(jungle.ScoreForAward(Award(1)), 77);
  EXPECT_EQ(std::u16string(jungle.mSignNameA), u"Ab");
  EXPECT_TRUE(jungle.mNameChanged);
  EXPECT_TRUE(back.HaveTicket(Secret(1)));
  EXPECT_TRUE(back.IsEasyModeUser());
  EXPECT_EQ(back.mBoughtRides, (std::set<uint16_t>{12, 40}));
  EXPECT_EQ(back.mSpentTickets, 2);
}

TEST_F(MasterSaveTest, BadFilesAreRefused) {
  CFSGlobalMasterSave good;
  good.CreateNewTheme("jungle");
  ASSERT_TRUE(good.Save("save:gms.dat"));
  const std::string bytes = Read("save/gms.dat");
  // Returns whether the load succeeded and what is left in mExtraKeys. The 9 set beforehand is a
  // marker: a 0 afterwards proves that the refused load reset the fields instead of leaving the
  // old ones.
  auto load = [&](const std::string& file) {
    Put(user(), "save/bad.dat", file);
    CFSGlobalMasterSave save;
    save.SetSwearFilter(false);
    save.mExtraKeys = 9;
    const bool ok = save.Load("save:bad.dat");
    return std::make_pair(ok, save.mExtraKeys);
  };
  std::string v11 = bytes;
  v11[0] = 11;
  EXPECT_EQ(load(v11), std::make_pair(false, 0));  // refused, the fields reset
  // The length word fills bytes 25 to 28, so 30 bytes end after the first letter of "jungle".
  EXPECT_FALSE(load(bytes.substr(0, 30)).first);

  // Builds a file from the good one: its first 21 bytes, a new theme count, zeroed records that
  // share one name, and its last 43 bytes. At most two records are written whatever the count
  // says, so a count of 1000000 claims far more than is there.
  auto withName = [&](const std::string& name, int32_t count) {
    std::string file = bytes.substr(0, 21);
    file.append(reinterpret_cast<const char*>(&count), 4);
    for (int32_t i = 0; i < std::min(count, 2); ++i) {
      const uint32_t length = static_cast<uint32_t>(name.size());
      file.append(reinterpret_cast<const char*>(&length), 4);
      file += name + std::string(kParkRecordBytes, '\0');
    }
    // The player's settings and no bought rides, as the good file ends.
    file += bytes.substr(bytes.size() - 4 - 39);
    return file;
  };
  EXPECT_TRUE(load(withName("space", 1)).first);
  EXPECT_FALSE(load(withName("space", 2)).first);  // the same theme twice
  EXPECT_FALSE(load(withName("a:b", 1)).first);
  EXPECT_FALSE(load(withName("..", 1)).first);
  EXPECT_FALSE(load(withName("x/y", 1)).first);
  EXPECT_FALSE(load(withName(std::string(256, 'n'), 1)).first);
  EXPECT_FALSE(load(withName("space", 1000000)).first);  // more records than the file can hold
}

// The saved switch is on, but loading turns it off when there are no lists to filter with; once
// the files exist, the same save loads with it on.
TEST_F(MasterSaveTest, TheSwearListsFollowTheSwitch) {
  CFSGlobalMasterSave fresh;
  ASSERT_TRUE(fresh.Save("save:gms.dat"));
  CFSGlobalMasterSave noList;
  ASSERT_TRUE(noList.Load("save:gms.dat"));
  EXPECT_FALSE(noList.IsSwearFilterOn());  // no list: the filter goes off

  Put(game(), "data/Language/English/swears.txt", kit::SwearList({u"bad"}));
  Put(game(), "data/Language/English/alloweds.txt", kit::SwearList({u"badminton"}));
  CFSGlobalMasterSave withList;
  ASSERT_TRUE(withList.Load("save:gms.dat"));
  EXPECT_TRUE(withList.IsSwearFilterOn());
  EXPECT_EQ(withList.mBadWords, (SwearFilter::WordList{u"bad"}));
  EXPECT_EQ(withList.mAllowedWords, (SwearFilter::WordList{u"badminton"}));

  // The list files are still there, so the empty lists below come from the saved switch alone.
  fresh.SetSwearFilter(false);
  ASSERT_TRUE(fresh.Save("save:gms.dat"));
  CFSGlobalMasterSave off;
  ASSERT_TRUE(off.Load("save:gms.dat"));
  EXPECT_TRUE(off.mBadWords.empty());
  EXPECT_TRUE(off.mAllowedWords.empty());
}

// The player's volumes and interface switches travel in the master save; the machine's settings
// (renderer, resolution, detail) do not.
TEST_F(MasterSaveTest, ThePlayersOwnSettingsTravelWithIt) {
  gPlayerSettings.SetDefaults(false);
  // A reference into the global, so the SetDefaults and Load calls below show through `c`;
  // `written` further down is a copy for that reason.
  CPlayerSettings::Current& c = gPlayerSettings.mCurrent;
  c.sfx = {0, {}, 31};
  c.music = {1, {}, 42};
  c.speech.volume = 53;
  c.movie.volume = 64;
  c.AdvisorOn = 0, c.TooltipsOn = 0, c.RMBScrollOn = 1, c.IsometricOn = 0;
  c.detail = 2;
  CFSGlobalMasterSave save;
  ASSERT_TRUE(save.Save("save:gms.dat"));

  const CPlayerSettings::Current written = c;
  gPlayerSettings.SetDefaults(false);
  // Differs from the 2 in force when saving, so a detail level carried by the file would show up
  // as 2.
  c.detail = 0;
  CFSGlobalMasterSave loaded;
  ASSERT_TRUE(loaded.Load("save:gms.dat"));
  EXPECT_EQ(c.sfx.on, 0);
  EXPECT_EQ(c.sfx.volume, 31);
  EXPECT_EQ(c.music.volume, 42);
  EXPECT_EQ(c.speech.volume, 53);
  EXPECT_EQ(c.movie.volume, 64);
  EXPECT_EQ(c.AdvisorOn, written.AdvisorOn);
  EXPECT_EQ(c.TooltipsOn, 0);
  EXPECT_EQ(c.RMBScrollOn, 1);
  EXPECT_EQ(c.IsometricOn, 0);
  EXPECT_EQ(c.detail, 0);  // the machine's part stays

  // A file cut inside the settings fails the load.
  const std::string bytes = Read("save/gms.dat");
  // Keeps 45 bytes: the 25 up to the end of the theme count, and 20 of the 39 bytes of settings.
  Put(user(), "save/cut.dat", bytes.substr(0, 4 + 4 + 2 + 4 + 4 + 3 + 4 + 20));
  CFSGlobalMasterSave cut;
  EXPECT_FALSE(cut.Load("save:cut.dat"));
}

TEST_F(MasterSaveTest, AFailingWriteKeepsTheOldFile) {
  CFSGlobalMasterSave save;
  // A folder with something in it stands where the file should go, which makes the final
  // replacement fail on any platform.
  std::filesystem::create_directories(user() / "save" / "dir.dat" / "inside");
  EXPECT_FALSE(save.Save("save:dir.dat"));  // cannot replace a folder
  EXPECT_TRUE(std::filesystem::is_directory(user() / "save" / "dir.dat" / "inside"));
}

// Three tickets make a key, secrets included: the third completes the first key and the sixth the
// second. With a cost of 2 that second key also opens a theme, and the result says so; with a cost
// of 5 it is just another key.
TEST_F(MasterSaveTest, TicketsMakeKeys) {
  struct Case {
    int jungleCost;
    int sixth;
  };
  for (const Case c : {Case{2, kTicketKeyOpensTheme}, Case{5, kTicketCompletesKey}}) {
    Theme("jungle", c.jungleCost);
    CFSGlobalMasterSave save;
    ASSERT_TRUE(save.ChangeCurrentTheme("jungle"));
    // A braced list is evaluated left to right, so results[n] belongs to the n+1th ticket earned.
    // The same calls as function arguments would have no fixed order.
    const int32_t results[6] = {save.EarnedTicket(Local(0)), save.EarnedTicket(Local(1)), save.EarnedTicket(Local(2)),
                                save.EarnedTicket(Local(3)), save.EarnedTicket(Secret(0)), save.EarnedTicket(Secret(1))};
    EXPECT_EQ(results[0], kTicketWon);
    EXPECT_EQ(results[2], kTicketCompletesKey);
    EXPECT_EQ(results[5], c.sixth) << c.jungleCost;
    EXPECT_EQ(save.EarnedTicket(Local(0)), kTicketNothingNew);
    EXPECT_EQ(save.HowManyTickets(), 4);
    EXPECT_EQ(save.HowManyTicketsIncludingSecrets(), 6);
    EXPECT_EQ(save.HowManyKeys(), 2);
    save.GiveExtraKey();
    EXPECT_EQ(save.HowManyKeys(), 3);

    // A theme whose "global.sam" is missing counts nothing.
    EXPECT_FALSE(save.ChangeCurrentTheme("nowhere"));
    EXPECT_EQ(gExitError.mSet, 0);  // a theme without the file is no error of the game's
    for (int i = 0; i < 3; ++i) save.EarnedTicket(Local(i));
    EXPECT_EQ(save.HowManyTickets(), 4);
    EXPECT_EQ(save.GetInfoOn("nowhere"), nullptr);
    EXPECT_EQ(save.mThemes.count("nowhere"), 1u);

    // Buying the same ride again returns 0 and costs nothing: six tickets less two leaves the
    // spending power of 4 checked below, where a second charge would leave 2.
    EXPECT_EQ(save.SpendTicketOn(7, 2), 1);
    EXPECT_EQ(save.SpendTicketOn(7, 2), 0);
    EXPECT_TRUE(save.HasBeenBought(7));
    EXPECT_EQ(save.SpendingPower(), 4);
  }
}

// An award is held by one park at a time and moves when another park beats the holder's score.
TEST_F(MasterSaveTest, AwardsMoveToABetterScore) {
  Theme("jungle", 9);
  Theme("space", 9);
  CFSGlobalMasterSave save;
  save.ChangeCurrentTheme("jungle");
  EXPECT_EQ(save.EarnedTicket(Award(0), 100), kTicketWon);
  EXPECT_EQ(save.EarnedTicket(Award(0), 500), kTicketNothingNew);  // held here already
  save.ChangeCurrentTheme("space");
  EXPECT_EQ(save.EarnedTicket(Award(0), 50), kTicketNothingNew);
  EXPECT_FALSE(save.mThemes.at("space")->AwardInThisPark(Award(0)));
  // 150 beats the 100 that won the award in "jungle". The later 500 there did not raise the mark,
  // or this would be refused. The old holder drops to -1 and the ticket count stays 1.
  EXPECT_EQ(save.EarnedTicket(Award(0), 150), kTicketAwardMoved);
  EXPECT_EQ(save.mThemes.at("space")->ScoreForAward(Award(0)), 150);
  EXPECT_EQ(save.mThemes.at("jungle")->ScoreForAward(Award(0)), -1);
  EXPECT_EQ(save.HowManyTickets(), 1);
}

TEST_F(MasterSaveTest, GateNames) {
  struct Case {
    std::u16string a, b, signA, full;
  };
  // One hyphen at the end of the first line joins the two lines without a space and is dropped
  // from the full name, though the sign still shows it. A doubled one shows as a single hyphen in
  // both. Otherwise a space joins the lines, unless one is empty.
  const Case cases[] = {
      {u"Foo-", u"Bar", u"Foo-", u"FooBar"},
      {u"Foo--", u"Bar", u"Foo-", u"Foo-Bar"},
      {u"Big", u"Park", u"Big", u"Big Park"},
      {u"", u"Park", u"", u"Park"},
      {u"Big", u"", u"Big", u"Big"},
      {u"-", u"X", u"-", u"X"},
  };
  for (const Case& c : cases) {
    CFSGlobalParkData park("jungle");
    park.SetSignNameA(c.a.c_str());
    park.SetSignNameB(c.b.c_str());
    char16_t a[40] = {}, b[40] = {}, full[80] = {};
    park.GetSignNameA(a, 40);
    park.GetSignNameB(b, 40);
    park.GetFullName(full, 80);
    EXPECT_EQ(std::u16string(a), c.signA);
    EXPECT_EQ(std::u16string(b), c.b);
    EXPECT_EQ(std::u16string(full), c.full);
  }
  CFSGlobalParkData longName("jungle");
  longName.SetSignNameA(std::u16string(50, u'w').c_str());
  // Longer names are cut to 32 units.
  EXPECT_EQ(std::u16string(longName.mSignNameA).size(), 32u);

  // A converted world's gate text until the player names the gates.
  CFSGlobalParkData science("SCIENCE");
  char16_t text[40] = {};
  science.GetSignNameA(text, 40);
  EXPECT_EQ(std::u16string(text), u"");  // the worlds are off
  gModBkwWorlds = true;
  science.GetSignNameA(text, 40);
  EXPECT_EQ(std::u16string(text), u"Realm of");
  science.GetSignNameB(text, 40);
  EXPECT_EQ(std::u16string(text), u"Gears");
  science.GetFullName(text, 40);
  EXPECT_EQ(std::u16string(text), u"Realm of Gears");
  // A capacity of 1 has room for the terminator alone, so the text comes back empty; with a
  // capacity of 0 the call below reports false.
  science.GetFullName(text, 1);
  EXPECT_EQ(text[0], 0);
  EXPECT_FALSE(BkwParkGateText("science", 0, text, 0));

  CFSGlobalMasterSave save;
  save.CreateNewTheme("science");
  save.ChangeCurrentTheme("jungle");
  // Marks "jungle" alone. "science" stays unfinished and holds the answer at false while the
  // converted worlds are on.
  save.SetAllResearchCompletedInCurrentTheme();
  EXPECT_FALSE(save.HasAllResearchBeenCompleted());
  gModBkwWorlds = false;
  EXPECT_TRUE(save.HasAllResearchBeenCompleted());  // the converted world is passed over
}

TEST_F(MasterSaveTest, ScanThemesListsTheLevelFolders) {
  for (int i = 0; i < 3; ++i) gGame.themeNames.RemoveAll();
  const int32_t before = gGame.ThemeCount();
  EXPECT_EQ(FS_ScanThemes(""), -1);
  std::filesystem::create_directories(game() / "data" / "levels" / "space");
  std::filesystem::create_directories(game() / "data" / "levels" / "jungle");
  std::filesystem::create_directories(game() / "data" / "levels" / ".hidden");
  Put(game(), "data/levels/notes.txt");
  EXPECT_EQ(FS_ScanThemes(""), 0);
  // The plain file and the folder with a leading dot are left out, so two of the four entries
  // count. "space" was made first, yet "jungle" is listed first.
  ASSERT_EQ(gGame.ThemeCount(), before + 2);
  EXPECT_STREQ(gGame.ThemeName(0), "jungle");
  EXPECT_STREQ(gGame.ThemeName(1), "space");
  // gGame is global and outlives the test, so the names found here are removed again.
  gGame.themeNames.RemoveAll();
}

}  // namespace
}  // namespace kvl::test
