#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "engine/models/mesh_load.h"
#include "game/panels/error_queue.h"
#include "game/rides/ride_types.h"
#include "game/save/file_paths.h"
#include "game/save/master_save.h"
#include "game/save/quickload.h"
#include "game/save/save_slots.h"
#include "game/save/user_info.h"
#include "game/shell/game_object.h"
#include "game/shell/game_type.h"
#include "game/shell/korvoland.h"
#include "game/shell/player_settings.h"
#include "host/content_overlay.h"
#include "host/game_paths.h"
#include "host/msl_glue.h"
#include "studio/studio_glue.h"
#include "tests/game/save/save_fixture.h"
#include "tests/kit/content_rides.h"
#include "tests/kit/player_profile.h"
#include "tests/kit/profiles.h"
#include "tests/kit/save_files.h"
#include "tests/support/temp_dir.h"

namespace kvl::test {
namespace {

class LoginSlots : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    std::filesystem::remove_all(user() / "save");
    gKVFileInfo.SetDataPath("data");
    gKVFileInfo.SetLocalPath("");  // saves under the user folder itself, whatever an earlier test read
    gGame.themeNames.RemoveAll();
    gGame.AddThemeName("jungle");
    gGame.AddThemeName("space");
    gGame.SetCurrentTheme("jungle");
    savedType_ = gGameType;
    savedOptions_ = gGameOptions;
  }
  void TearDown() override {
    if (gUserInfo) gUserInfo->mCurrentSlot = kGameUserNone;
    delete gUserInfo;
    gUserInfo = nullptr;
    DestroyMasterSave();
    gGame.themeNames.RemoveAll();
    gGame.currentTheme = -1;
    gGame.currentThemeName.clear();
    gGameType = savedType_;
    gGameOptions = savedOptions_;
    gPortHeldPark = 0;
    CloseQuickloading();
    SaveTest::TearDown();
  }
  std::filesystem::path Users() { return user() / "save" / "users"; }
  int32_t savedType_ = 0;
  uint32_t savedOptions_ = 0;
};

TEST_F(LoginSlots, AFirstStartMakesTheFolders) {
  CFSUserInfo* users = UserInfo();
  users->GameLoginInit();
  EXPECT_TRUE(std::filesystem::is_directory(Users()));
  EXPECT_TRUE(std::filesystem::is_directory(user() / "save" / "online"));
  EXPECT_EQ(users->GetNumValidGameLoginSlots(), 0);
  EXPECT_EQ(users->GetGameLoginSlotUserName(static_cast<EFSUserInfoGameUser>(0)), nullptr);
}

TEST_F(LoginSlots, PlayersComeFromTheUsersFolder) {
  for (const char* name : {"1Ann", "3Bob", "7Cid", "4", ".5x"}) std::filesystem::create_directories(Users() / name);
  Put(Users(), "2Eve", "a file, not a player");
  CFSGlobalMasterSave easy;
  easy.SetEasyModeUser(true);
  ASSERT_TRUE(easy.Save("save:users:3Bob:gms.dat"));

  CFSUserInfo* users = UserInfo();
  users->GameLoginInit();
  EXPECT_EQ(users->GetNumValidGameLoginSlots(), 2);
  EXPECT_EQ(std::u16string(users->GetGameLoginSlotUserName(static_cast<EFSUserInfoGameUser>(0))), u"Ann");
  EXPECT_EQ(std::u16string(users->GetGameLoginSlotUserName(static_cast<EFSUserInfoGameUser>(2))), u"Bob");
  EXPECT_FALSE(users->IsGameLoginSlotUserEasyMode(static_cast<EFSUserInfoGameUser>(0)));
  EXPECT_TRUE(users->IsGameLoginSlotUserEasyMode(static_cast<EFSUserInfoGameUser>(2)));
  EXPECT_TRUE(std::filesystem::is_directory(Users() / "1Ann" / "space"));  // theme folders made
  EXPECT_EQ(gMasterSave, nullptr);
}

TEST_F(LoginSlots, CreatingAndDeletingPlayers) {
  CFSUserInfo* users = UserInfo();
  users->GameLoginInit();
  const auto slot0 = static_cast<EFSUserInfoGameUser>(0);
  ASSERT_TRUE(users->CreateNewGameLoginUserInSlot(slot0, u"Ann", false));
  EXPECT_TRUE(std::filesystem::is_regular_file(Users() / "1Ann" / "gms.dat"));
  Put(Users(), "1Ann/jungle/park.KVLS");

  // Names that cannot be folder names change nothing.
  for (const char16_t* bad : {u"a/b", u"x:y", u"a\\b", u"t\tab", u""})
    EXPECT_FALSE(users->CreateNewGameLoginUserInSlot(slot0, bad, false));
  EXPECT_TRUE(std::filesystem::exists(Users() / "1Ann" / "jungle" / "park.KVLS"));
  EXPECT_EQ(std::u16string(users->GetGameLoginSlotUserName(slot0)), u"Ann");

  // A new player in a used slot takes the old one's folder away; easy mode copies the start parks.
  Put(game(), "data/levels/jungle/easymode.KVLI", kit::EasyModePark(Head(), ""));
  ASSERT_TRUE(users->CreateNewGameLoginUserInSlot(slot0, u"Dan", true));
  EXPECT_FALSE(std::filesystem::exists(Users() / "1Ann"));
  EXPECT_TRUE(std::filesystem::is_regular_file(Users() / "1Dan" / "jungle" / "easymode.KVLI"));
  EXPECT_FALSE(std::filesystem::exists(Users() / "1Dan" / "space" / "easymode.KVLI"));
  CSaveLoad reader;
  EXPECT_EQ(reader.Load("save:users:1Dan:jungle:easymode.KVLI", nullptr, CSaveLoad::eLoadHeaderOnly), 1);
  EXPECT_TRUE(users->IsGameLoginSlotUserEasyMode(slot0));

  // A slot folder that is a link: deleting the player removes the link, never its target.
  const std::filesystem::path outside = top() / "outside";
  Put(outside, "keep.txt");
  std::filesystem::create_directory_symlink(outside, Users() / "2Sym");
  users->GameLoginInit();
  ASSERT_EQ(users->GetNumValidGameLoginSlots(), 2);
  users->DeleteGameLoginUserInSlot(static_cast<EFSUserInfoGameUser>(1));
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(Users() / "2Sym")));
  EXPECT_TRUE(std::filesystem::exists(outside / "keep.txt"));
  EXPECT_EQ(users->GetNumValidGameLoginSlots(), 1);

  // The runtime glue's online folder.
  alignas(CFSUserInfo) unsigned char storage[sizeof(CFSUserInfo)];
  CFSUserInfo* made = ignore_callee::UserInfoCtor(reinterpret_cast<CFSUserInfo*>(storage));
  alignas(ignore_callee::Path) unsigned char pathStorage[sizeof(ignore_callee::Path)];
  ignore_callee::Path* online = ignore_callee::ReturnOnlinePath(reinterpret_cast<ignore_callee::Path*>(pathStorage), made);
  EXPECT_TRUE(*online == u"save:online");
  using PathString = ignore_callee::Path;
  online->~PathString();
  made->~CFSUserInfo();
}

TEST_F(LoginSlots, LoginAndLogout) {
  CFSUserInfo* users = UserInfo();
  users->GameLoginInit();
  const auto slot = static_cast<EFSUserInfoGameUser>(1);
  ASSERT_TRUE(users->CreateNewGameLoginUserInSlot(slot, u"Eve", true));
  std::filesystem::remove(Users() / "2Eve" / "gms.dat");
  Put(Users(), "2Eve/gms.dat", "not a master save");  // unreadable: kept aside at login

  CGameType::Instance().SetGameType(kGameTypeOnline);
  users->GameLogin(slot);
  EXPECT_EQ(gGameType, kGameTypeOnline);  // an online game stays online
  EXPECT_TRUE(users->LoggedIn());
  ASSERT_NE(gMasterSave, nullptr);
  EXPECT_EQ(gMasterSave->mThemes.size(), 2u);
  EXPECT_TRUE(std::filesystem::is_directory(Users() / "2Eve" / "outbox"));
  EXPECT_TRUE(std::filesystem::exists(Users() / "2Eve" / "gms.dat.bad"));
  users->GameLogout();
  EXPECT_FALSE(users->LoggedIn());
  EXPECT_EQ(gMasterSave, nullptr);
  EXPECT_TRUE(std::filesystem::is_regular_file(Users() / "2Eve" / "gms.dat"));
  EXPECT_TRUE(std::filesystem::is_regular_file(Users() / "2Eve" / "addrbook.dat"));
  EXPECT_TRUE(std::filesystem::is_regular_file(Users() / "2Eve" / "outbox" / "outbox.dat"));
  {
    std::ifstream in(Users() / "2Eve" / "gms.dat.bad", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "not a master save");
  }

  // A normal login takes the player's easy mode from the master save.
  CGameType::Instance().SetGameType(kGameTypeNormal);
  MasterSave()->SetEasyModeUser(true);
  users->mCurrentSlot = slot;
  users->SaveGlobalMasterSave();
  users->mCurrentSlot = kGameUserNone;
  users->GameLogin(slot);
  EXPECT_EQ(gGameType, kGameTypeEasy);
  users->GameLogout();
}

// What the player changed survives a logout and the next start: the machine's part in the global
// settings file the start-up reads, the player's own part in the master save read at login.
TEST_F(LoginSlots, SettingsSurviveALogoutAndTheNextLogin) {
  const CPlayerSettings before = gPlayerSettings;
  // The settings file the game started with, as a fresh user folder gets it.
  kit::GlobalSettings shipped;
  Put(user(), "save/config.tcf", kit::ConfigFile(shipped));
  CFSUserInfo* users = UserInfo();
  users->GameLoginInit();
  const auto slot = static_cast<EFSUserInfoGameUser>(2);
  ASSERT_TRUE(users->CreateNewGameLoginUserInSlot(slot, u"Max", false));
  users->GameLogin(slot);

  gPlayerSettings.SetDefaults(false);
  CPlayerSettings::Current& c = gPlayerSettings.mCurrent;
  c.renderer = 2, c.resolution = 4, c.detail = 0, c.videoCard = 1, c.soundQuality = 33;
  c.movie = {0, {}, 12};
  c.sfx.volume = 21, c.music = {0, {}, 22}, c.speech.volume = 23;
  c.TutorialOn = 0, c.RMBCancelOn = 0;
  const CPlayerSettings::Current changed = c;
  users->GameLogout();

  // One settings file, the one the start-up reads, with every global field and its version.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(user() / "save"))
    if (EqualNoCase(entry.path().filename().string(), "config.tcf")) ++files;
  EXPECT_EQ(files, 1);
  kit::GlobalSettings expected;
  expected.renderer = 2, expected.resolution = 4, expected.detail = 0, expected.videoCard = 1;
  expected.movieOn = 0, expected.movieVolume = 12, expected.soundQuality = 33;
  std::string config;
  for (const auto& entry : std::filesystem::directory_iterator(user() / "save"))
    if (EqualNoCase(entry.path().filename().string(), "config.tcf")) {
      std::ifstream in(entry.path(), std::ios::binary);
      config.assign(std::istreambuf_iterator<char>(in), {});
    }
  EXPECT_EQ(config, kit::ConfigFile(expected));

  // The next start: defaults, then the global file, then the player's login.
  gPlayerSettings.SetDefaults(false);
  ASSERT_EQ(gPlayerSettings.LoadGlobal(kGlobalSettingsFile), 1);
  users->GameLogin(slot);
  const CPlayerSettings::Current& now = gPlayerSettings.mCurrent;
  EXPECT_EQ(std::memcmp(&now, &changed, sizeof now), 0);
  users->GameLogout();
  gPlayerSettings = before;
}

// The kit's player folder is one the game reads whole and keeps as it is: the login finds every
// value of its master save, and a login and logout make nothing new and write the same bytes back.
TEST_F(LoginSlots, TheKitsPlayerFolderIsReadWholeAndKeptAsItIs) {
  const CPlayerSettings before = gPlayerSettings;
  kit::PlayerProfile profile;
  profile.slot = 2;
  profile.name = "Kit";
  profile.easyMode = 1, profile.swearFilter = 0, profile.firstTimePlayer = 0;
  profile.themes = {"space", "jungle"};
  profile.sfx = {1, 11}, profile.music = {0, 12}, profile.speech = {1, 13}, profile.movie = {0, 14};
  profile.tutorial = 0, profile.rmbScroll = 1;
  profile.boughtRides = {212, 7};
  const std::filesystem::path folder = kit::WritePlayerProfile(Users(), profile);
  ASSERT_EQ(folder, Users() / "2Kit");
  const auto tree = [&folder] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder))
      names.push_back(std::filesystem::relative(entry.path(), folder).string());
    std::sort(names.begin(), names.end());
    return names;
  };
  const std::vector<std::string> written = tree();
  EXPECT_EQ(written, (std::vector<std::string>{"addrbook.dat", "gms.dat", "jungle", "outbox", "outbox/outbox.dat",
                                               "space"}));

  CFSUserInfo* users = UserInfo();
  users->GameLoginInit();
  const auto slot = static_cast<EFSUserInfoGameUser>(1);
  ASSERT_EQ(users->GetNumValidGameLoginSlots(), 1);
  EXPECT_EQ(std::u16string(users->GetGameLoginSlotUserName(slot)), u"Kit");
  EXPECT_TRUE(users->IsGameLoginSlotUserEasyMode(slot));
  users->GameLogin(slot);
  ASSERT_NE(gMasterSave, nullptr);
  EXPECT_TRUE(gMasterSave->IsEasyModeUser());
  EXPECT_FALSE(gMasterSave->IsSwearFilterOn());
  EXPECT_FALSE(gMasterSave->IsFirstTimePlayer());
  EXPECT_TRUE(gMasterSave->HasBeenBought(212));
  EXPECT_TRUE(gMasterSave->HasBeenBought(7));
  EXPECT_EQ(gMasterSave->mThemes.size(), 2u);
  const CPlayerSettings::Current& c = gPlayerSettings.mCurrent;
  EXPECT_EQ(c.sfx.on, 1);
  EXPECT_EQ(c.sfx.volume, 11);
  EXPECT_EQ(c.music.on, 0);
  EXPECT_EQ(c.music.volume, 12);
  EXPECT_EQ(c.speech.volume, 13);
  EXPECT_EQ(c.movie.volume, 14);
  EXPECT_EQ(c.TutorialOn, 0);
  EXPECT_EQ(c.RMBScrollOn, 1);
  EXPECT_EQ(c.AdvisorOn, 1);
  users->GameLogout();

  EXPECT_EQ(tree(), written);
  const std::string saved = ReadFile(folder / "gms.dat");
  EXPECT_EQ(saved, kit::MasterSaveFile(profile));
  EXPECT_EQ(ReadFile(folder / "addrbook.dat"), "\n");
  EXPECT_EQ(ReadFile(folder / "outbox" / "outbox.dat"), "\n\n");
  gPlayerSettings = before;
}

TEST_F(LoginSlots, SaveSlotsOfTheThemeFolder) {
  CFSUserInfo* users = UserInfo();
  users->GameLoginInit();
  const auto slot = static_cast<EFSUserInfoGameUser>(0);
  users->CreateNewGameLoginUserInSlot(slot, u"Ann", false);
  EXPECT_EQ(gLoadSave.GetFirstSaveFileDetails(), nullptr);  // nobody logged in
  users->GameLogin(slot);
  const std::filesystem::path jungle = Users() / "1Ann" / "jungle";
  std::filesystem::create_directories(jungle / "x.KVLS");
  kit::SaveHead needsRide = Head();
  needsRide.requiredRides = std::string("\x01", 1);
  Put(jungle, "one.KVLS", kit::SaveFile(needsRide, ""));
  Put(jungle, "Two.KVLS", "x");
  Put(jungle, "hid.INTS", "x");
  const auto now = std::filesystem::file_time_type::clock::now();
  std::filesystem::last_write_time(jungle / "one.KVLS", now - std::chrono::hours(2));
  std::filesystem::last_write_time(jungle / "Two.KVLS", now - std::chrono::hours(3));
  std::filesystem::last_write_time(jungle / "hid.INTS", now);

  std::vector<std::u16string> names;
  for (const TFSLoadSaveSaveFileDetails* d = gLoadSave.GetFirstSaveFileDetails(); d; d = gLoadSave.GetNextSaveFileDetails(d))
    names.emplace_back(d->name.m_text, d->name.Length());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"Two", u"one"}));
  TFSLoadSaveSaveFileDetails other;
  other.name = u"TWO";
  const TFSLoadSaveSaveFileDetails* first = gLoadSave.GetFirstSaveFileDetails();
  if (std::u16string(first->name.m_text) == u"Two") EXPECT_NE(gLoadSave.GetNextSaveFileDetails(&other), nullptr);
  else EXPECT_EQ(gLoadSave.GetNextSaveFileDetails(&other), nullptr);

  // The newest named save is loaded (the hidden one is newer but not looked at); its missing ride
  // holds the park.
  testing::internal::CaptureStderr();
  gLoadSave.LoadMostRecent();
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("port: park held: "), std::string::npos) << said;
  EXPECT_EQ(gPortHeldPark, 1);

  testing::internal::CaptureStderr();
  EXPECT_EQ(gLoadSave.Load(u"one"), 0);
  said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("port: park not loaded: "), std::string::npos) << said;

  // Any other refused save is told once; a slot with no file is no damaged save and is told nothing.
  UI_ClearErrors();
  EXPECT_EQ(gLoadSave.Load(u"Two"), 0);
  EXPECT_EQ(UI_ErrorsQueued(), 1u);
  EXPECT_EQ(gLoadSave.Load(u"none"), 0);
  EXPECT_EQ(UI_ErrorsQueued(), 1u);

  // Saving writes the master save even when the park save fails; the failed save is told.
  UI_ClearErrors();
  std::filesystem::remove(Users() / "1Ann" / "gms.dat");
  std::filesystem::remove_all(jungle);
  Put(Users(), "1Ann/jungle", "a file where the theme folder should be");
  EXPECT_EQ(gLoadSave.Save(u"slot"), 0);
  EXPECT_TRUE(std::filesystem::is_regular_file(Users() / "1Ann" / "gms.dat"));
  EXPECT_EQ(UI_ErrorsQueued(), 1u);
  UI_ClearErrors();

  // The player's progress that cannot be written is told too.
  std::filesystem::remove(Users() / "1Ann" / "gms.dat");
  std::filesystem::create_directories(Users() / "1Ann" / "gms.dat" / "x");
  users->SaveGlobalMasterSave();
  EXPECT_EQ(UI_ErrorsQueued(), 1u);
  std::filesystem::remove_all(Users() / "1Ann" / "gms.dat");
  UI_ClearErrors();
  users->GameLogout();
}

// Two saves whose names differ only in letter case (one copied in by hand beside the other): the
// walk lists each once and ends, and each name loads its own file.
TEST_F(LoginSlots, SavesWhoseNamesDifferOnlyInCaseBothListAndEachLoadsItsOwnFile) {
  CFSUserInfo* users = UserInfo();
  users->GameLoginInit();
  const auto slot = static_cast<EFSUserInfoGameUser>(0);
  users->CreateNewGameLoginUserInSlot(slot, u"Ann", false);
  users->GameLogin(slot);
  const std::filesystem::path jungle = Users() / "1Ann" / "jungle";
  kit::SaveHead needsRide = Head();
  needsRide.requiredRides = std::string("\x01", 1);
  Put(jungle, "Park.KVLS", kit::SaveFile(needsRide, ""));
  Put(jungle, "park.KVLS", "not a park");
  Put(jungle, "PARK.KVLS", "not a park either");
  Put(jungle, "other.KVLS", "x");

  std::vector<std::u16string> names;
  for (const TFSLoadSaveSaveFileDetails* d = gLoadSave.GetFirstSaveFileDetails(); d && names.size() < 100;
       d = gLoadSave.GetNextSaveFileDetails(d))
    names.emplace_back(d->name.m_text, d->name.Length());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"PARK", u"Park", u"other", u"park"}));

  // An entry kept from elsewhere is still found by its name, letter case aside: after the first of
  // the three spellings in the list.
  TFSLoadSaveSaveFileDetails kept;
  kept.name = u"pArK";
  const TFSLoadSaveSaveFileDetails* after = gLoadSave.GetNextSaveFileDetails(&kept);
  auto firstPark = gLoadSave.mDetails.begin();
  while (std::u16string(firstPark->name.m_text).size() != 4) ++firstPark;
  const auto next = std::next(firstPark);
  EXPECT_EQ(after, next == gLoadSave.mDetails.end() ? nullptr : &*next);

  // Each spelling opens its own file: the one needing a ride names it, the others are refused.
  testing::internal::CaptureStderr();
  UI_ClearErrors();
  EXPECT_EQ(gLoadSave.Load(u"Park"), 0);
  std::string said = testing::internal::GetCapturedStderr();
  EXPECT_NE(said.find("port: park not loaded: "), std::string::npos) << said;
  for (const char16_t* other : {u"park", u"PARK"}) {
    testing::internal::CaptureStderr();
    UI_ClearErrors();
    EXPECT_EQ(gLoadSave.Load(other), 0);
    said = testing::internal::GetCapturedStderr();
    EXPECT_EQ(said.find("port: park not loaded: "), std::string::npos) << said;
    EXPECT_EQ(UI_ErrorsQueued(), 1u);
  }
  UI_ClearErrors();
  users->GameLogout();
}

// Links copied into the save folder that open nothing the game may read (one to nowhere, one to a
// save outside the player's folder) are listed, and loading one is told; a slot with no file at all
// still says nothing.
TEST_F(LoginSlots, AListedSaveWhoseFileDoesNotOpenIsTold) {
  CFSUserInfo* users = UserInfo();
  users->GameLoginInit();
  const auto slot = static_cast<EFSUserInfoGameUser>(0);
  users->CreateNewGameLoginUserInSlot(slot, u"Ann", false);
  users->GameLogin(slot);
  const std::filesystem::path jungle = Users() / "1Ann" / "jungle";
  const std::filesystem::path outside = user().parent_path() / "outside.KVLS";
  Put(user().parent_path(), "outside.KVLS", kit::SaveFile(Head(), ""));
  Put(jungle, "here.KVLS", "x");
  std::filesystem::create_symlink("nowhere.KVLS", jungle / "gone.KVLS");
  std::filesystem::create_symlink(outside, jungle / "away.KVLS");

  std::vector<std::u16string> names;
  for (const TFSLoadSaveSaveFileDetails* d = gLoadSave.GetFirstSaveFileDetails(); d; d = gLoadSave.GetNextSaveFileDetails(d))
    names.emplace_back(d->name.m_text, d->name.Length());
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::u16string>{u"away", u"gone", u"here"}));
  for (const char16_t* link : {u"gone", u"away"}) {
    UI_ClearErrors();
    EXPECT_EQ(gLoadSave.Load(link), 0);
    EXPECT_EQ(UI_ErrorsQueued(), 1u);
  }
  UI_ClearErrors();
  EXPECT_EQ(gLoadSave.Load(u"none"), 0);
  EXPECT_EQ(UI_ErrorsQueued(), 0u);
  std::filesystem::remove(outside);
  users->GameLogout();
}

TEST_F(LoginSlots, QuickloadIndexes) {
  EXPECT_EQ(FindQuickloadFilename("mesh.m3d", 0), -1);
  InitialiseQuickloading();
  EXPECT_EQ(DoesQuickloadFilenameExist("mesh.m3d", 0, 0), -1);
  EXPECT_EQ(CheckIndexedFileExists("mesh.m3d", 0, 0), 0);
  // A file of more than 4 MiB is no folder's index: it is not read, and the disc answers.
  Put(game(), "huge/qickload.txt", kit::QuickloadIndex({"mesh.m3d", std::string(4 << 20, 'x')}));
  LoadQuickloadIndexes("huge", 0);
  EXPECT_EQ(DoesQuickloadFilenameExist("mesh.m3d", 0, 0), -1);
  Put(game(), "rides/qickload.txt", kit::QuickloadIndex({"MESH.M3D", "odd.:name", "two words.tga"}));
  Put(game(), std::string("rides/") + gThemeTextureFolder + "/qickload.txt", kit::QuickloadIndex({"wall.wct"}));
  LoadQuickloadIndexes("rides", 0);
  EXPECT_EQ(DoesQuickloadFilenameExist("mesh.m3d", 0, 0), 1);
  EXPECT_EQ(DoesQuickloadFilenameExist("other.m3d", 0, 0), 0);
  EXPECT_EQ(DoesQuickloadFilenameExist("two words.tga", 0, 0), 1);
  EXPECT_EQ(DoesQuickloadFilenameExist("mesh.m3d", 0, 5), 0);
  EXPECT_EQ(FindQuickloadFilename("MESH.m3d", 0), 0);
  EXPECT_EQ(FindQuickloadFilename("wall.wct", 8), 0);
  EXPECT_EQ(FindQuickloadFilename("wall.wct", 0), -1);
  EXPECT_EQ(CheckIndexedFileExists("mesh.wct", 0, 0), 1);  // extensions are cut
  EXPECT_EQ(CheckIndexedFileExists("odd.:name", 0, 0), 1);
  EXPECT_EQ(CheckIndexedFileExists("odd.:other", 0, 0), 0);  // a dot before ":" keeps the whole text
  // The engine's model loader reaches the indexes and the theme's folder through the calls the game
  // registered as the program started.
  EXPECT_TRUE(MeshFileCalls().indexesRead());
  EXPECT_EQ(MeshFileCalls().indexedFileExists("mesh.wct", 0, 0), 1);
  EXPECT_EQ(MeshFileCalls().themePath, &get_theme_path);
  FreeQuickloadIndexes();
  EXPECT_EQ(DoesQuickloadFilenameExist("mesh.m3d", 0, 0), -1);
  EXPECT_EQ(FindQuickloadFilename("mesh.m3d", 0), -1);
}

// A park that needs a content mod's ride the game has not got: the player is told in English
// which ride, from which mod, and what to turn on, for a chosen save and for the most recent park.
TEST_F(LoginSlots, AParkNeedingAContentRideNamesItsMod) {
  // The messages queued for the player by an earlier test are not this one's (the queue tells an
  // error already waiting, and does not queue it again).
  UI_ClearErrors();
  kit::WriteContentRide(user() / "extra", {.ride = "Wheel", .number = 201, .name = "Big Wheel"});
  kvl::KnowContentMods({{"Extra Rides", user() / "extra"}});
  CFSUserInfo* users = UserInfo();
  users->GameLoginInit();
  const auto slot = static_cast<EFSUserInfoGameUser>(0);
  users->CreateNewGameLoginUserInSlot(slot, u"Ann", false);
  users->GameLogin(slot);
  kit::SaveHead needsRide = Head();
  needsRide.requiredRides = std::string(25, '\0') + "\x01";  // ride 201
  Put(Users() / "1Ann" / "jungle", "wheel.KVLS", kit::SaveFile(needsRide, ""));

  testing::internal::CaptureStderr();
  EXPECT_EQ(gLoadSave.Load(u"wheel"), 0);
  const std::string loaded = testing::internal::GetCapturedStderr();
  const std::string message =
      "This park needs rides this game hasn't got: Big Wheel (Extra Rides). Turn those rides on in the launcher to "
      "load it.";
  const auto lastLine = [](const std::string& said) {
    const size_t start = said.size() < 2 ? 0 : said.rfind('\n', said.size() - 2);
    return start == std::string::npos ? said : said.substr(start + 1);
  };
  EXPECT_EQ(lastLine(loaded), "port: park not loaded: " + message + "\n");
  EXPECT_EQ(MissingRidesTableText(), message);

  testing::internal::CaptureStderr();
  gLoadSave.LoadMostRecent();
  EXPECT_EQ(lastLine(testing::internal::GetCapturedStderr()),
            "port: park held: This park needs rides this game hasn't got: Big Wheel (Extra Rides). It has been kept "
            "as it was. Turn those rides on in the launcher, then play it again.\n");
  UI_ClearErrors();
  users->GameLogout();
  kvl::KnowContentMods({});
}

}  // namespace
}  // namespace kvl::test
