// The player's settings: machine defaults, the global settings file as the kit writes it, the
// player's part, and what confirming the options panel does (volumes, refresh, restart dialog).
#include "game/shell/player_settings.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/lobby/lobby.h"
#include "game/media/movie.h"
#include "game/media/sound_layer.h"
#include "game/save/file_paths.h"
#include "game/shell/game_object.h"
#include "game/shell/game_system.h"
#include "game/shell/shell_balance.h"
#include "host/game_paths.h"
#include "host/kells_core.h"
#include "studio/FileSystem.h"
#include "tests/game/sound_fake.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/save_files.h"

namespace kvl::test {
namespace {

// The defaults describe a fast machine, with a clock of 1 GHz and 1 GB of memory. Tests change
// them and call Init again to play a slower one.
int32_t gClockAnswer = 1000000000, gRamAnswer = 0x40000000;
bool gClockKnown = true;
// Stands in for the system's Gestalt call. The clock selector can be made to fail, which returns
// an error and leaves the output unwritten; every other selector is answered with the memory size.
int16_t Machine(uint32_t selector, int32_t* out) {
  if (selector == 0x70636C6B) {  // 'pclk'
    if (!gClockKnown) return -5551;
    *out = gClockAnswer;
    return 0;
  }
  *out = gRamAnswer;
  return 0;
}

// Binary mode keeps the bytes as they are for an exact comparison. A file that cannot be opened
// gives an empty string.
std::string ReadAll(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Init derives the defaults from the machine's answers and the sound table, so SetUp fills in both
// before calling it. TearDown puts the real Gestalt back and clears the lobby pointer, which a
// test may have aimed at a lobby on its own stack.
class Settings : public RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    gSettingsGestalt = Machine;
    gClockKnown = true;
    gClockAnswer = 1000000000, gRamAnswer = 0x40000000;
    gSoundBalance.SetInt(SOUND_DEFAULTQUALITY, 70);
    gSoundBalance.SetInt(SOUND_MPEGRATE, 40);
    gSoundBalance.SetInt(SOUND_SOUNDON, 1);
    gSoundBalance.SetInt(SOUND_SFX, 80);
    gSoundBalance.SetInt(SOUND_MUSIC, 60);
    gSoundBalance.SetInt(SOUND_SPEECH, 70);
    gSoundBalance.SetInt(SOUND_MOVIE, 50);
    settings_.Init();
  }
  void TearDown() override {
    gSettingsGestalt = Gestalt;
    gLobby = nullptr;
    RootsTest::TearDown();
  }
  std::string ConfigPath() { return HostPathForWriting(kGlobalSettingsFile); }

  CPlayerSettings settings_;
};

TEST_F(Settings, DefaultsFollowTheMachineAndTheSoundTable) {
  EXPECT_EQ(settings_.mResolution, 2);
  EXPECT_EQ(settings_.mGraphicsDetail, 2);
  // The sound table's quality of 70 is not taken as it stands: a fast machine gets 85, a middling
  // one 70 and a slow one 35.
  EXPECT_EQ(settings_.mSoundQuality, 85);
  EXPECT_EQ(settings_.mRendererType, 1);
  EXPECT_EQ(settings_.GetMusicVolume(), 60);
  EXPECT_EQ(settings_.GetMovieVolume(), 50);
  EXPECT_EQ(settings_.mCurrent.music.on, 1);
  EXPECT_EQ(settings_.mCurrent.RMBScrollOn, 0);
  EXPECT_EQ(settings_.mCurrent.IsometricOn, 1);
  // The comparison covers the whole struct, padding included, so Init must leave the snapshot as a
  // byte copy of the current settings.
  EXPECT_EQ(std::memcmp(&settings_.mSnapshot, &settings_.mCurrent, sizeof settings_.mCurrent), 0);

  // Clock and memory must both be good enough, since the weaker one decides. With 1 GB a clock of
  // 300999999 still gives the lowest detail, and with 1 GHz a memory of 128 MB gives only the
  // middle one.
  const struct {
    bool clockKnown;
    int32_t clock, ram;
    int32_t resolution, detail, quality;
  } cases[] = {
      {false, 0, 0x40000000, 1, 0, 35},            // no clock answer
      {true, 1000000000, 64 << 20, 1, 0, 35},      // 64 MB
      {true, 300999999, 0x40000000, 1, 0, 35},     // a slow processor
      {true, 400000000, 0x40000000, 1, 1, 70},     // in between
      {true, 1000000000, 128 << 20, 1, 1, 70},     // fast but under 192 MB
  };
  for (const auto& c : cases) {
    gClockKnown = c.clockKnown, gClockAnswer = c.clock, gRamAnswer = c.ram;
    // Init runs on the same object for every row, so it has to overwrite whatever the row before
    // left.
    settings_.Init();
    EXPECT_EQ(settings_.mResolution, c.resolution) << c.clock << " " << c.ram;
    EXPECT_EQ(settings_.mGraphicsDetail, c.detail) << c.clock << " " << c.ram;
    EXPECT_EQ(settings_.mSoundQuality, c.quality) << c.clock << " " << c.ram;
  }
}

TEST_F(Settings, TheGlobalFileIsReadAsTheKitWritesIt) {
  EXPECT_EQ(settings_.LoadGlobal(kGlobalSettingsFile), 0);  // none yet
  // The value -1 records that no file has given a resolution, as against mResolution, which holds
  // a usable default in any case.
  EXPECT_EQ(settings_.savedResolution, -1);

  kvl::kit::GlobalSettings file;
  file.renderer = 0, file.resolution = 3, file.detail = 1, file.videoCard = 1, file.movieOn = 0;
  file.movieVolume = 40, file.soundQuality = 55;
  Put(user(), "save/config.tcf", kvl::kit::ConfigFile(file));
  ASSERT_EQ(ConfigPath(), (user() / "save" / "config.tcf").string());
  EXPECT_EQ(settings_.LoadGlobal(kGlobalSettingsFile), 1);
  EXPECT_EQ(settings_.mRendererType, 0);
  EXPECT_EQ(settings_.mResolution, 3);
  EXPECT_EQ(settings_.mGraphicsDetail, 1);
  EXPECT_EQ(settings_.mVideoCard, 1);
  EXPECT_EQ(settings_.mCurrent.movie.on, 0);
  EXPECT_EQ(settings_.GetMovieVolume(), 40);
  EXPECT_EQ(settings_.mSoundQuality, 55);
  EXPECT_EQ(settings_.savedResolution, 3);

  // Written back: the same 32 bytes.
  EXPECT_EQ(settings_.SaveGlobal(kGlobalSettingsFile), 1);
  // Reading and writing back must lose nothing, so the result is compared byte for byte with the
  // kit's file. The check below it makes sure that no .new file stays beside the finished one.
  EXPECT_EQ(ReadAll(ConfigPath()), kvl::kit::ConfigFile(file));
  EXPECT_FALSE(std::filesystem::exists(ConfigPath() + ".new"));

  // The object still holds resolution 3 and renderer 0 from the good file. Seeing 2 and 1
  // afterwards means that a load goes back to the defaults first and does not merely skip the
  // file.
  file.version = 0;  // "no settings": every default stays
  Put(user(), "save/config.tcf", kvl::kit::ConfigFile(file));
  EXPECT_EQ(settings_.LoadGlobal(kGlobalSettingsFile), 0);
  EXPECT_EQ(settings_.mResolution, 2);
  EXPECT_EQ(settings_.mRendererType, 1);

  file.version = 1;  // cut after the video card: those fields are taken, the rest stay defaults
  Put(user(), "save/config.tcf", kvl::kit::ConfigFile(file).substr(0, 22));
  // A short file returns 0, yet its leading fields have been taken. A caller must not read 0 as a
  // sign that nothing changed.
  EXPECT_EQ(settings_.LoadGlobal(kGlobalSettingsFile), 0);
  EXPECT_EQ(settings_.mResolution, 3);
  EXPECT_EQ(settings_.mVideoCard, 1);
  EXPECT_EQ(settings_.GetMovieVolume(), 50);
  EXPECT_EQ(settings_.mSoundQuality, 85);
}

TEST_F(Settings, ThePlayersPartIsThirtyNineBytesBothWays) {
  settings_.mCurrent.music = {0, {}, 33};
  settings_.mCurrent.TooltipsOn = 0;
  wml::FileSystem::CMemFile file;
  ASSERT_EQ(file.Open(128), 0);
  EXPECT_EQ(settings_.SerialiseLocal(&file, 1, 0), 0);
  // The size comes from four volumes of 8 bytes each, a switch byte with three bytes of filler and
  // a 32-bit level, and then seven one-byte switches: 4 * 8 + 7 = 39.
  EXPECT_EQ(file.GetSize(), 39);
  CPlayerSettings other;
  other.Init();
  // Writing leaves the position at the end, so the file is rewound before the same call, now with
  // 0 for reading, takes it in. Here 0 is success, the reverse of LoadGlobal's result.
  file.Seek(0, 0);
  EXPECT_EQ(other.SerialiseLocal(&file, 0, 0), 0);
  EXPECT_EQ(other.mCurrent.music.on, 0);
  EXPECT_EQ(other.GetMusicVolume(), 33);
  EXPECT_EQ(other.mCurrent.TooltipsOn, 0);
  // From byte 30 only 9 of the 39 bytes are left, so the read must report failure.
  file.Seek(30, 0);
  EXPECT_EQ(other.SerialiseLocal(&file, 0, 0), 1);  // short
}

// A player's part read from a damaged or hostile master save: each volume is taken into 0 to 100
// and each switch to 0 or 1 where it is read, so the film level's scaling never overflows.
TEST_F(Settings, VolumesPastTheirRangeAreReadIntoIt) {
  const struct {
    uint8_t on;
    int32_t volume;
    uint8_t onRead;
    int32_t volumeRead;
  } cases[] = {{1, INT32_MAX, 1, 100}, {7, INT32_MIN, 1, 0}, {0, 101, 0, 100}, {1, -1, 1, 0}};
  std::string bytes;
  for (const auto& c : cases) {
    // The record is built by hand because the settings would not write such values themselves: a
    // switch byte, three filler bytes, then the level in the machine's own byte order.
    const uint8_t head[4] = {c.on, 0, 0, 0};
    bytes.append(reinterpret_cast<const char*>(head), 4);
    bytes.append(reinterpret_cast<const char*>(&c.volume), 4);
  }
  bytes.append(7, '\1');  // the seven interface switches
  wml::FileSystem::CMemFile file;
  ASSERT_EQ(file.Open(128), 0);
  file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  file.Seek(0, 0);
  ASSERT_EQ(settings_.SerialiseLocal(&file, 0, 0), 0);
  // The pointers follow the order of the records in the file, so that index i matches row i of the
  // cases.
  const CPlayerSettings::Volume* read[] = {&settings_.mCurrent.sfx, &settings_.mCurrent.music,
                                           &settings_.mCurrent.speech, &settings_.mCurrent.movie};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(read[i]->on, cases[i].onRead) << i;
    EXPECT_EQ(read[i]->volume, cases[i].volumeRead) << i;
  }
  EXPECT_EQ(gMovieVolume, 0);  // the film's volume was read as 0
}

TEST_F(Settings, FilmVolumeReachesTheFilmLayerOutOf1023) {
  const struct {
    uint8_t on;
    int32_t volume, level;
  } cases[] = {{1, 50, 511}, {1, 100, 1023}, {0, 100, 0}};
  for (const auto& c : cases) {
    settings_.mCurrent.movie = {c.on, {}, c.volume};
    settings_.UpdateVolume();
    // The level out of 1023 is scaled again to 256, cutting off fractions both times. Volume 50
    // gives 50 * 1023 / 100 = 511, then 511 * 256 / 1023 = 127, and volume 100 gives the full 256.
    // A film switched off gives 0 whatever its volume.
    EXPECT_EQ(gMovieVolume, c.level * 256 / 1023) << c.volume;
  }
}

TEST_F(Settings, AVolumeOnlyChangeWritesTheFileAndClosesThePanel) {
  SoundOnScope sound;
  // StoreSettings takes the snapshot that UpdateSettings later compares with, so it must come
  // before the change. Called after it, there would be no difference to act on.
  settings_.StoreSettings();
  settings_.mCurrent.music.volume = 20;
  settings_.UpdateSettings();
  EXPECT_TRUE(std::filesystem::exists(ConfigPath()));
  EXPECT_EQ(settings_.GetGameContinueState(), 0);  // nothing to restart or refresh
  EXPECT_EQ(sound.audio.Last("SetMusicVolume"), 20);
}

// Confirming the panel writes the save folder's settings file, as the program names it from its
// own folder: the one file the start-up reads, whatever the case of its name on disk.
TEST_F(Settings, ConfirmedSettingsAreTheOnesTheNextStartReads) {
  // The path is copied into a string before SetLocalPath replaces it, so that the old one can be
  // put back.
  const std::string local = gKVFileInfo.GetLocalPath();
  gKVFileInfo.SetLocalPath(kProjectDirMac);
  kvl::kit::GlobalSettings shipped;
  Put(user(), "save/config.tcf", kvl::kit::ConfigFile(shipped));
  settings_.StoreSettings();
  settings_.mCurrent.movie = {1, {}, 33};
  settings_.UpdateSettings();
  gKVFileInfo.SetLocalPath(local.c_str());
  // Names are compared in lower case because a disc that tells case apart could hold two spellings
  // of the file. A plain existence check would miss the second one.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(user() / "save")) {
    std::string name = entry.path().filename().string();
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    files += name == "config.tcf";
  }
  EXPECT_EQ(files, 1);
  // A new object starts with the table's film volume of 50, so the 33 can only have come from the
  // file.
  CPlayerSettings next;
  next.Init();
  ASSERT_EQ(next.LoadGlobal(kGlobalSettingsFile), 1);
  EXPECT_EQ(next.GetMovieVolume(), 33);
  EXPECT_EQ(settings_.GetGameContinueState(), 0);
}

TEST_F(Settings, CrossingTheHalfRateQualityRefreshesTheParkOutsideTheLobby) {
  for (bool lobby : {false, true}) {
    // The fake is made anew on each pass, so its counts start from zero and the expected 1 holds
    // for both.
    SoundOnScope sound;
    CLBLobby front;
    gLobby = lobby ? &front : nullptr;
    // The two qualities, 30 and 60, lie on either side of the half-rate limit, so the sound has to
    // be stopped and set up again, once each.
    settings_.mCurrent.soundQuality = 30;
    settings_.StoreSettings();
    settings_.mCurrent.soundQuality = 60;
    settings_.UpdateSettings();
    EXPECT_EQ(settings_.GetGameRefreshState() & 1, 1u);
    EXPECT_EQ(sound.audio.Count("StopAll"), 1);
    EXPECT_EQ(sound.audio.Count("SetQSoundInfo"), 1);
    EXPECT_EQ(settings_.GetGameContinueState(), 1) << lobby;
    gLobby = nullptr;
  }
}

TEST_F(Settings, ADetailNeedingNewTexturesAsksForARestart) {
  Put(game(), "data/low.sam", "GraphicalOptions.TEXTUREQUALITY 1\n");
  Put(game(), "data/high.sam", "GraphicalOptions.TEXTUREQUALITY 3\n");
  gOptionsBalance.Init();
  ASSERT_EQ(gOptionsBalance.Load("data:low.sam", LOAD_REPLACE), 1);
  settings_.mCurrent.detail = 0;
  settings_.StoreSettings();
  settings_.mCurrent.detail = 2;
  settings_.UpdateSettings();
  EXPECT_EQ(settings_.GetGameContinueState(), 2);
  // The file is written even though a restart is still to be confirmed, so the new detail is kept
  // whichever answer the player gives.
  EXPECT_TRUE(std::filesystem::exists(ConfigPath()));

  // The dialog's callbacks are static and work on the global settings, so the state under test is
  // copied there first. Cancel drops the request for a restart but keeps the new detail.
  gPlayerSettings = settings_;
  EXPECT_EQ(CPlayerSettings::RestartCallback_Cancel(), 1);
  EXPECT_EQ(gPlayerSettings.GetGameContinueState(), 0);
  EXPECT_EQ(gPlayerSettings.mGraphicsDetail, 2);

  // The same detail files: nothing to restart for.
  Put(game(), "data/high.sam", "GraphicalOptions.TEXTUREQUALITY 1\n");
  // Cancel cleared only the global copy, and this object still holds the 2 from the first change.
  // It has to be reset, or the last check would see the old request.
  settings_.ResetGameContinueState();
  settings_.StoreSettings();
  settings_.mCurrent.detail = 0;
  settings_.StoreSettings();
  settings_.mCurrent.detail = 2;
  settings_.UpdateSettings();
  EXPECT_EQ(settings_.GetGameContinueState(), 0);
  gOptionsBalance.Init();
}

TEST_F(Settings, LeavingForARestartSavesTheParkAndQuits) {
  // The callback changes the program-wide game status and quit request, so the status is saved
  // here and both are put back at the end.
  const int32_t status = gCurrentGameStatus;
  EXPECT_EQ(CPlayerSettings::RestartCallback_OK(), 1);
  EXPECT_EQ(gCurrentGameStatus, 2);
  EXPECT_EQ(gGame.quitRequested, 1);
  gGame.quitRequested = 0;
  gCurrentGameStatus = status;
}

}  // namespace
}  // namespace kvl::test
