// The game's sound layer over a recording library and over the real one on SDL's dummy driver:
// settings reach the library once per change, ducking, channel counts, quality switches, the
// paused listener, events and the saved sound state.
#include "game/media/sound_layer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/config.h"
#include "game/shell/options_setting.h"
#include "game/shell/shell_balance.h"
#include "game/view/engine_startup.h"
#include "game/world/park_sounds.h"
#include "studio/FileSystem.h"
#include "tests/game/sound_fake.h"

namespace kvl::test {
namespace {

// The sound table of the cases: channel rows (5, 20), (8, 50), (12, 80).
class SoundLayer : public testing::Test {
 protected:
  // Writes a small channel table that the expected numbers below are worked from. Counts and
  // quality thresholds each step by two entries per row, so row r sits at offset 2 * r from both
  // starting indices.
  void SetUp() override {
    const int32_t rows[3][2] = {{5, 20}, {8, 50}, {12, 80}};
    for (int r = 0; r < 3; ++r) {
      gSoundBalance.SetInt(SOUND_CHANNELS + 2 * r, rows[r][0]);
      gSoundBalance.SetInt(SOUND_CHANNEL_SWITCH + 2 * r, rows[r][1]);
    }
    gSoundBalance.SetInt(SOUND_QSOUND, 50);
    gSoundBalance.SetInt(SOUND_REAR, 70);
    gSoundBalance.SetInt(SOUND_CROSSOVER, 70);
    gSoundBalance.SetInt(SOUND_MPEGRATE, 20);
    gSoundBalance.SetInt(SOUND_DUCKINGLEVEL, 50);
    // The settings are one global record, so a volume or a changed flag left by an earlier test
    // would otherwise show up in this one's counts.
    std::memset(&gSoundSettings, 0, sizeof gSoundSettings);
  }
  // Puts the real factory back and drops the library pointer. The recording libraries are locals
  // of the tests, so a pointer kept past a test would dangle.
  void TearDown() override {
    gCreateAudioObject = CreateAudioObject;
    gAudioSystem = nullptr;
    gSoundWanted = gSoundSystemOn = 0;
    std::memset(&gSoundSettings, 0, sizeof gSoundSettings);
  }
};

// The library that MakeRecording hands out. It is not owned here: a test points it at its own
// local before SOUND_Init, which must outlive the run. The configuration is copied to gMadeWith so
// the test can check it after start-up.
RecordingAudio* gMade = nullptr;
CAudioConfig gMadeWith;
int32_t MakeRecording(const char*, XnAudioSystem** out, const CAudioConfig& config) {
  gMadeWith = config;
  *out = gMade;
  return 0;
}

// One setter call makes the next tick send the whole group of volumes and toggles, not just the
// music volume. The second tick finds nothing changed and sends only Tick and Process, which go
// out on every tick.
TEST_F(SoundLayer, AVolumeChangeReachesTheLibraryOnceAtTheNextTick) {
  SoundOnScope sound;
  SOUND_SetMusicVolume(70);
  SOUND_Tick();
  SOUND_Tick();
  for (const char* name : {"SetMusicVolume", "SetUser2Volume", "SetMasterVolume", "SetSpeechVolume", "ToggleSpeech",
                           "ToggleMusic", "ToggleSFX"})
    EXPECT_EQ(sound.audio.Count(name), 1) << name;
  EXPECT_EQ(sound.audio.Last("SetMusicVolume"), 70);
  EXPECT_EQ(sound.audio.Count("Tick"), 2);
  EXPECT_EQ(sound.audio.Count("Process"), 2);
  EXPECT_EQ(gSoundSettings.changed, 0);
}

// Ducking needs the duck switch, speech switched on and a speech volume above zero, all together.
// The ducked value is the volume times DUCKINGLEVEL in percent: 80 * 50 / 100 = 40 for music, 60 *
// 50 / 100 = 30 for effects. A dip silences music only, so effects are still just ducked.
TEST_F(SoundLayer, SpeechDucksMusicAndEffects) {
  const struct {
    int32_t duck, speechOn, speechVolume, dipped;
    int64_t music, effects;
  } cases[] = {
      {1, 1, 1, 0, 40, 30},   // 80 and 60 at DUCKINGLEVEL 50
      {1, 1, 0, 0, 80, 60},   // no speech volume: no ducking
      {1, 0, 50, 0, 80, 60},  // speech off
      {0, 1, 50, 0, 80, 60},
      {1, 1, 50, 1, 0, 30},  // dipped music stays silent
  };
  for (const auto& c : cases) {
    SoundOnScope sound;
    gSoundSettings.duckOn = c.duck;
    gSoundSettings.musicDipped = static_cast<int16_t>(c.dipped);
    SOUND_SetSpeechStatus(c.speechOn);
    SOUND_SetSpeechVolume(c.speechVolume);
    SOUND_SetMusicVolume(80);
    SOUND_SetSfxVolume(60);
    SOUND_Tick();
    EXPECT_EQ(sound.audio.Last("SetMusicVolume"), c.music) << c.duck << c.speechOn << c.speechVolume << c.dipped;
    EXPECT_EQ(sound.audio.Last("SetUser2Volume"), c.effects) << c.duck << c.speechOn << c.speechVolume << c.dipped;
  }
}

// Between two rows the start-up count is interpolated: 65 is halfway from 50 to 80, so the count
// is halfway from 8 to 12, which is 10. Below the first row it stays at that row's 5. Above the
// last it climbs on, from 12 at 80 through 14 at 90 to 16 at 100.
TEST_F(SoundLayer, StartUpChannelsFollowTheTableRows) {
  const struct {
    int32_t quality;
    uint32_t channels;
  } cases[] = {{100, 16}, {50, 8}, {65, 10}, {0, 5}, {80, 12}, {90, 14}};
  for (const auto& c : cases) EXPECT_EQ(SOUND_StartChannels(c.quality), c.channels) << c.quality;

  RecordingAudio audio;
  gMade = &audio;
  gCreateAudioObject = MakeRecording;
  SOUND_SetMusicVolume(70);  // before start-up: lost
  EXPECT_EQ(SOUND_Init("", 1, 65), 0);
  EXPECT_TRUE(SOUND_IsOn());
  EXPECT_EQ(gMadeWith.mChannels, 10u);
  EXPECT_DOUBLE_EQ(gMadeWith.mSetting, 0.65);
  EXPECT_EQ(gSoundSettings.musicVolume, 0);
  EXPECT_EQ(gSoundSettings.changed, 0);
  // Start-up sets -1 itself, since SetUp zeroed the record and 0 would otherwise remain.
  EXPECT_EQ(gSoundSettings.reverbPreset, -1);
  EXPECT_EQ(gSoundSettings.chatterOn + gSoundSettings.sfxOn + gSoundSettings.musicOn + gSoundSettings.speechOn, 4);
  EXPECT_EQ(audio.Count("SetDistanceMapping"), 1);
  EXPECT_EQ(SOUND_Close(), 0);
  EXPECT_EQ(audio.Count("Release"), 1);
  EXPECT_FALSE(SOUND_IsOn());

  // The count of 1 is the one from the first start, so an unwanted start succeeds without setting
  // up a library.
  EXPECT_EQ(SOUND_Init("", 0, 65), 0);  // not wanted: no library
  EXPECT_EQ(audio.Count("SetDistanceMapping"), 1);
}

// A start clears every category number a former run left (they named categories of a released
// library); a second start while sound is on leaves them as they are.
TEST_F(SoundLayer, AStartForgetsEveryCategoryOfTheRunBefore) {
  // Fakes the leftovers of a former run. The old island list is freed before a new one is made, so
  // repeated calls keep at most one allocation alive and the allocation check further down stays
  // meaningful.
  const auto leave = [] {
    for (int i = 0; i < kSoundBankSlots; ++i) gSoundBanks[i] = 10 + i;
    gAdvisorThemeSoundBank = 21;
    gLocalParkMusicBank = 22;
    gLobbyThunderBank = 23;
    SOUND_Free(gLobbyIslandSounds);
    gLobbyIslandSounds = static_cast<int32_t*>(SOUND_Malloc(4 * sizeof(int32_t)));
    ASSERT_NE(gLobbyIslandSounds, nullptr);
    for (int i = 0; i < 4; ++i) gLobbyIslandSounds[i] = 30 + i;
    gLobbyIslandSoundCount = 2;
  };
  // Adds up everything that leave sets. Those numbers are all positive, so none can cancel
  // another, and the list pointer counts as 1.
  const auto left = [] {
    int32_t sum = gAdvisorThemeSoundBank + gLocalParkMusicBank + gLobbyThunderBank + gLobbyIslandSoundCount;
    for (int i = 0; i < kSoundBankSlots; ++i) sum += gSoundBanks[i];
    return sum + (gLobbyIslandSounds ? 1 : 0);
  };
  RecordingAudio audio;
  gMade = &audio;
  gCreateAudioObject = MakeRecording;
  leave();
  ASSERT_GT(left(), 0);
  EXPECT_EQ(SOUND_Init("", 1, 65), 0);
  ASSERT_TRUE(SOUND_IsOn());
  EXPECT_EQ(left(), 0);
  EXPECT_EQ(gLobbyIslandSounds, nullptr);
  // Shows that the start gave the island list back through the sound allocator and did not merely
  // clear the pointer.
  EXPECT_EQ(gSoundAllocations, 0);

  leave();
  const int32_t before = left();
  EXPECT_EQ(SOUND_Init("", 1, 65), 0);  // already on: ignored
  EXPECT_EQ(left(), before);
  // The last entry is 30 + 3, so the list's contents survive the ignored start as well as its
  // pointer.
  EXPECT_EQ(gLobbyIslandSounds[3], 33);
  EXPECT_EQ(audio.Count("SetDistanceMapping"), 1);

  EXPECT_EQ(SOUND_Close(), 0);
  leave();
  EXPECT_EQ(SOUND_Init("", 1, 65), 0);  // a start after the close: the lobby's island list goes too
  EXPECT_EQ(left(), 0);
  EXPECT_EQ(SOUND_Close(), 0);
}

// A change while sound is running does not use the start-up curve. Quality 100 takes the library's
// full 32 channels instead of 16, and quality 0 drops to 3, below the first row's 5. Quality 35,
// halfway between the rows for 5 and 8, gives 6.
TEST_F(SoundLayer, LaterQualityChangesSetChannelsByTheRows) {
  const struct {
    int32_t quality;
    uint32_t limit;
    int64_t channels;
  } cases[] = {
      {100, 32, 32}, {90, 32, 27}, {60, 32, 8}, {35, 32, 6}, {0, 32, 3},
      {100, 4, 5},  // a library holding fewer channels than row 1 still gets row 0's count
      {100, 0, 5},
  };
  for (const auto& c : cases) {
    SoundOnScope sound;
    sound.audio.channelLimit = c.limit;
    SOUND_SetSoundQuality(c.quality);
    EXPECT_EQ(sound.audio.Last("SetNumberOfChannels"), c.channels) << c.quality << " " << c.limit;
  }
}

// QSound comes on only above its threshold, while half rate is on at its threshold and below, so
// the two read an equal quality in opposite ways.
TEST_F(SoundLayer, QualitySwitchesCompareStrictlyExceptHalfRate) {
  EXPECT_EQ(SOUND_QualitySwitches(50).qsound, 0u);  // equal to QSOUND: off
  EXPECT_EQ(SOUND_QualitySwitches(51).qsound, 1u);
  EXPECT_EQ(SOUND_QualitySwitches(20).halfRate, 1u);  // equal to MPEGRATE: half rate
  EXPECT_EQ(SOUND_QualitySwitches(21).halfRate, 0u);

  SoundOnScope sound;
  SOUND_SetSoundQuality(60);
  // No tick has run here: a quality change goes to the library at once, in this fixed order.
  std::vector<std::string> order;
  for (const auto& e : sound.audio.log) order.push_back(e.name);
  EXPECT_EQ(order, (std::vector<std::string>{"SetQSoundInfo", "SetEAX", "SetHalfRate", "SetNumberOfChannels",
                                             "SetFades"}));
  EXPECT_EQ(sound.audio.Last("SetQSoundInfo"), 100);  // above QSOUND only
  // Each switch reaches the library with its command.
  gSoundBalance.SetInt(SOUND_EAX, 55);
  gSoundBalance.SetInt(SOUND_FADETOGGLE, 40);
  // With EAX at 55, FADETOGGLE at 40 and MPEGRATE at 20, quality 60 turns on EAX and fades, 50
  // keeps only fades, and 20 leaves only half rate. The thresholds are changed while sound is on,
  // so they must be read afresh at each quality change.
  const struct {
    int32_t quality;
    int64_t eax, halfRate, fades;
  } cases[] = {{60, 1, 0, 1}, {50, 0, 0, 1}, {20, 0, 1, 0}};
  for (const auto& c : cases) {
    SOUND_SetSoundQuality(c.quality);
    EXPECT_EQ(sound.audio.Last("SetEAX"), c.eax) << c.quality;
    EXPECT_EQ(sound.audio.Last("SetHalfRate"), c.halfRate) << c.quality;
    EXPECT_EQ(sound.audio.Last("SetFades"), c.fades) << c.quality;
  }
}

TEST_F(SoundLayer, PausedPositionedSoundsLiftTheListener) {
  SoundOnScope sound;
  SOUND_SetPauseOn3DSoundsOnly(1);
  // The pause does not wait for a tick. It takes effect in the next SOUND_SetEarPosition, which
  // replaces the height with 10000 and leaves x alone. Sending the same position after the pause
  // gives 7 again, so the lift is not kept.
  EXPECT_EQ(gSoundSettings.changed, 0);
  SOUND_SetEarPosition(5, 7, 9, 0, 0, 1, 0, 1, 0);
  SOUND_SetPauseOn3DSoundsOnly(0);
  SOUND_SetEarPosition(5, 7, 9, 0, 0, 1, 0, 1, 0);
  ASSERT_EQ(sound.audio.listener.size(), 2u);
  EXPECT_EQ(sound.audio.listener[0].mY, 10000.0f);
  EXPECT_EQ(sound.audio.listener[0].mX, 5.0f);
  EXPECT_EQ(sound.audio.listener[1].mY, 7.0f);
}

TEST_F(SoundLayer, EventsNeedANumberAndSound) {
  SOUND_SetMusicVolume(1);  // settings are kept while off
  EXPECT_EQ(gSoundSettings.musicVolume, 1);
  EXPECT_EQ(SOUND_SendEvent(0, 1, 5, 0, 0, 0), 0u);  // off
  // With sound off the length is 1, not 0.
  EXPECT_EQ(SOUND_GetCurrentSampleLengthInMilliseconds(3), 1u);
  SoundOnScope sound;
  // An event number of 0 is refused before the library is asked, hence the count of 0 even with
  // sound on.
  EXPECT_EQ(SOUND_SendEvent(0, 1, 0, 0, 0, 0), 0u);
  EXPECT_EQ(sound.audio.Count("SendEvent"), 0);
  // A first argument of 0 comes back as 77, a nonzero one comes back unchanged.
  EXPECT_EQ(SOUND_SendEvent(0, 1, 5, 10, 0, 20), 77u);
  EXPECT_EQ(SOUND_SendEvent(12, 1, 5, 10, 0, 20), 12u);
  EXPECT_EQ(sound.audio.Count("SendEvent"), 2);
}

// The dialog's sprite bits count only with 0x4000 set and 0x800 clear; 0x4000 without a sprite bit
// gives 8 and 2. Otherwise the table decides: n gives 2 * (n + 1) kids, at most 8, so 2 gives 6
// and both 3 and 4 give 8. Staff is 1 for n = 0 and 2 above that. Four kids therefore come with
// one staff set from the dialog but two from the table.
TEST(SpriteSets, CountsFollowTheDialogOrTheOptionsTable) {
  constexpr int kNumKids = 24;
  const struct {
    uint32_t setting, dialogKids;  // the start-up dialog's option bits
    int32_t numKids, kids, staff;
  } cases[] = {
      {0x4000, 0x8, 0, 8, 2}, {0x4000, 0x10, 4, 6, 2}, {0x4000, 0x20, 1, 4, 1}, {0, 0x8, 0, 2, 1},
      {0, 0x8, 1, 4, 2},      {0, 0x8, 2, 6, 2},       {0x800, 0, 3, 8, 2},     {0, 0, 4, 8, 2},
      {0x4000, 0, 0, 8, 2},   {0x4800, 0x20, 0, 2, 1},
  };
  for (const auto& c : cases) {
    gKVDialogOptions = c.setting | c.dialogKids;
    gOptionsBalance.SetInt(kNumKids, c.numKids);
    EXPECT_EQ(COptions::GetNumKidSprites(), c.kids) << c.setting << " " << c.dialogKids << " " << c.numKids;
    EXPECT_EQ(COptions::GetNumStaffSprites(), c.staff) << c.setting << " " << c.dialogKids << " " << c.numKids;
  }
  // These tests have no fixture to clean up, so the globals are reset by hand.
  gKVDialogOptions = 0;
  gOptionsBalance.SetInt(kNumKids, 0);
}

// ---- Saved sound state ----

std::string Bytes(wml::FileSystem::CMemFile& file) {
  std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
  file.Seek(0, 0);
  file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  return bytes;
}

// Rewinds before loading, because the write leaves the position behind the data.
int32_t LoadFrom(const std::string& bytes) {
  wml::FileSystem::CMemFile file;
  EXPECT_EQ(file.Open(static_cast<uint32_t>(bytes.size() + 16)), 0);
  file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
  file.Seek(0, 0);
  return SOUND_LoadStatus(&file);
}

// The four bytes of a number in the machine's own order, as the streams below are put together.
std::string Word(int32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); }

TEST_F(SoundLayer, TheSettingsRecordRoundTripsAndOddSizesFail) {
  gSoundWanted = 1;
  SOUND_SetMusicVolume(66);
  gSoundSettings.chatterLevel = 12;
  gSoundSettings.musicDipped = 1;
  wml::FileSystem::CMemFile file;
  ASSERT_EQ(file.Open(256), 0);
  EXPECT_EQ(SOUND_SaveStatus(&file), 0);
  const std::string saved = Bytes(file);
  // Three header words and the 84-byte settings record; the third word, at offset 8, holds the
  // record's size. With no library present, no block follows.
  ASSERT_EQ(saved.size(), 12u + 84u);
  EXPECT_EQ(saved.substr(8, 4), Word(84));

  std::memset(&gSoundSettings, 0, sizeof gSoundSettings);
  EXPECT_EQ(LoadFrom(saved), 0);
  EXPECT_EQ(gSoundSettings.musicVolume, 66);
  EXPECT_EQ(gSoundSettings.chatterLevel, 12);
  EXPECT_EQ(gSoundSettings.musicDipped, 1);
  // The setter raised the flag and no tick cleared it before the save, so it returns as 1.
  EXPECT_EQ(gSoundSettings.changed, 1);  // loaded as saved

  // Only the size word is swapped. The 8 spare bytes give even size 85 enough data, so the load
  // fails on the size itself and not on a short stream.
  for (int32_t size : {83, 85, -1}) {
    const std::string odd = saved.substr(0, 8) + Word(size) + saved.substr(12) + std::string(8, '\0');
    EXPECT_EQ(LoadFrom(odd), 1) << size;
  }
  // Cuts the stream 38 bytes into the settings.
  EXPECT_EQ(LoadFrom(saved.substr(0, 50)), 1);  // short
}

TEST_F(SoundLayer, ALibraryBlockWithoutALibraryIsSkippedWithinTheStream) {
  std::string head = Word(1) + Word(1) + Word(84) + std::string(84, '\0');
  const std::string words = Word(7) + Word(8) + Word(9);
  // The block is three words, a length L and its data. L counts its own 4 bytes, so 10 means 6
  // bytes follow. Reading "after" next proves the skip stopped exactly at the block's end.
  const std::string good = head + words + Word(10) + std::string(6, 'x') + "after";
  {
    wml::FileSystem::CMemFile file;
    ASSERT_EQ(file.Open(256), 0);
    file.Write(good.data(), static_cast<uint32_t>(good.size()));
    file.Seek(0, 0);
    EXPECT_EQ(SOUND_LoadStatus(&file), 0);
    char rest[5];
    ASSERT_EQ(file.Read(rest, 5), 5);
    EXPECT_EQ(std::string(rest, 5), "after");
  }
  EXPECT_EQ(LoadFrom(head + words + Word(3)), 1);                            // L below 4
  EXPECT_EQ(LoadFrom(head + words + Word(100) + std::string(20, 'x')), 1);  // past the stream
  // Adding this length to the current position would pass the signed 32-bit range, and the load
  // must still fail.
  EXPECT_EQ(LoadFrom(head + words + Word(0x7FFFFFFF)), 1);
}

// A game saved with sound on hands its block to the library, then the reverb preset it was saved with.
TEST_F(SoundLayer, ALoadedGameGivesTheLibraryItsReverbPreset) {
  // The preset sits at byte 20 of the settings record. The stream ends with the record, as the
  // recording library needs no block bytes to log its Load.
  std::string settings(84, '\0');
  const int32_t preset = 7;
  std::memcpy(settings.data() + 20, &preset, 4);
  SoundOnScope sound;
  EXPECT_EQ(LoadFrom(Word(1) + Word(1) + Word(84) + settings), 0);
  EXPECT_EQ(sound.audio.Count("Load"), 1);
  EXPECT_EQ(sound.audio.Last("SetPresetReverb"), 7);
}

// A silent save leaves the player's present choice alone, whether it is 1 or 0.
TEST_F(SoundLayer, AGameSavedWithSoundOffKeepsSoundWanted) {
  const std::string silent = Word(0) + Word(0) + Word(84) + std::string(84, '\0');
  SoundOnScope sound;
  EXPECT_EQ(LoadFrom(silent), 0);
  EXPECT_EQ(gSoundWanted, 1);
  gSoundWanted = 0;
  EXPECT_EQ(LoadFrom(silent), 0);
  EXPECT_EQ(gSoundWanted, 0);
}

// The real library on SDL's dummy driver: made, ticked, saved with its block and loaded again.
TEST_F(SoundLayer, TheStudioLibraryRunsUnderTheLayer) {
  kvl::config().mute = 1;
  EXPECT_EQ(SOUND_Init("Sound:", 1, 60), 0);
  ASSERT_TRUE(SOUND_IsOn());
  SOUND_SetSoundQuality(60);
  SOUND_SetGlobalVolume(100);
  SOUND_Tick();
  EXPECT_EQ(gSoundSettings.changed, 0);
  EXPECT_EQ(SOUND_SendEvent(0, 99, 5, 0, 0, 0), 0u);  // an unknown category starts nothing
  wml::FileSystem::CMemFile file;
  ASSERT_EQ(file.Open(4096), 0);
  EXPECT_EQ(SOUND_SaveStatus(&file), 0);
  // 96 bytes of header and settings, plus 16 for the three words and the length that begin a
  // library block.
  EXPECT_GT(file.GetSize(), 96 + 16);
  file.Seek(0, 0);
  EXPECT_EQ(SOUND_LoadStatus(&file), 0);
  // Ending exactly at the file's size shows the library read back as much as it wrote.
  EXPECT_EQ(file.GetPos(), file.GetSize());
  EXPECT_EQ(SOUND_Close(), 0);
  EXPECT_EQ(gAudioSystem, nullptr);

  file.Seek(0, 0);  // without a library the block is stepped over
  EXPECT_EQ(SOUND_LoadStatus(&file), 0);
  EXPECT_EQ(file.GetPos(), file.GetSize());
  kvl::config().mute = 0;
}

}  // namespace
}  // namespace kvl::test

// These free functions return the winning bit's own value, unlike the COptions counts above: 0x10
// gives 16 kids. Among the sprite bits the lowest wins, so 0x8 with 0x20 gives 8. The setting does
// not follow bit size: 0x2000 beats 0x800, yet 0x1000 beats 0x4000. With no bits set the answers
// are 4096 and 8.
TEST(SpriteSets, TheFirstOptionBitWins) {
  const struct {
    uint32_t bits;
    int32_t setting, kids;
  } cases[] = {{0x2000 | 0x800, 8192, 8}, {0x1000 | 0x4000, 4096, 8}, {0x800, 2048, 8}, {0x4000, 16384, 8},
               {0, 4096, 8},             {0x10 | 0x20, 4096, 16},     {0x20, 4096, 32}, {0x8 | 0x20, 4096, 8}};
  for (const auto& c : cases) {
    gKVDialogOptions = c.bits;
    EXPECT_EQ(GetOptionsSetting(), c.setting) << c.bits;
    EXPECT_EQ(GetNumKidSprites(), c.kids) << c.bits;
  }
  gKVDialogOptions = 0;
}
