// The park's and the lobby's sound categories, and the music, chatter and rain loops they keep, over
// the game's sound layer with a recording sound library and sound resources in a kit game folder.
#include "game/world/park_sounds.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/media/sound_layer.h"
#include "game/resource_manager.h"
#include "game/rides/rsse.h"
#include "game/shell/game_object.h"
#include "studio/QdFile.h"
#include "tests/game/rides/test_script.h"
#include "tests/game/sound_fake.h"
#include "tests/host/roots_fixture.h"
#include "tests/kit/game_data.h"
#include "tests/kit/rse_files.h"

namespace kvl::test {
namespace {

// Checks the sound functions through what a recording audio library notes down: registrations,
// events, parameters, stops and flushes. Resource writes category files into the game folder and
// registers a sound resource for them with the test's own manager, which SetUp puts into gGame. A
// test then calls the SND functions and compares the records with the global banks and handles.
// Those globals outlive a test, so SetUp clears them first and TearDown frees the lobby table and
// restores the manager.
class ParkSounds : public RootsTest {
 protected:
  void SetUp() override {
    RootsTest::SetUp();
    QdFile_SetProjectDir("KVL:Korvo Data:");
    savedManager_ = gGame.resourceManager;
    gGame.resourceManager = manager_.get();
    SND_FreeLocalLobbySounds();
    gSoundSettings = SSoundSettings{};
    for (int32_t& bank : gSoundBanks) bank = 0;
    gAdvisorThemeSoundBank = gLocalParkMusicBank = gLobbyThunderBank = 0;
    // Handles count up from 100, clear of the small bank numbers the tests set by hand (3, 7 and
    // 9), so a bank passed as a handle would show.
    sound_.audio.nextHandle = 100;
  }
  void TearDown() override {
    SND_FreeLocalLobbySounds();
    gGame.resourceManager = savedManager_;
    RootsTest::TearDown();
  }

  // A sound resource whose folder holds a file for each category.
  void Resource(const char* name, const std::string& folder, std::initializer_list<const char*> categories) {
    // The file name is the category's: cat_ui in data:global:sound becomes
    // data:global:sound:cat_ui.map.
    for (const char* category : categories) data_.Put(folder + ":" + category + ".map", "sounds");
    data_.WriteGameFolder(game());
    auto* resource = new CKVSoundResource(name, folder.c_str());
    resource->AddLocalStorage(folder.c_str());
    manager_->RegisterResource(resource);
  }
  // The registered categories by name, each with the folder's last part.
  std::vector<std::string> Registered() const {
    std::vector<std::string> out;
    for (const auto& r : sound_.audio.registered) {
      std::string folder = r.path;
      while (!folder.empty() && (folder.back() == ':' || folder.back() == '/')) folder.pop_back();
      // Separators at the end were dropped above, otherwise this search would stop at the last one
      // and give an empty name. A path ending in "global:sound:" gives "sound"; a path without a
      // separator is kept whole.
      const size_t cut = folder.find_last_of(":/");
      out.push_back(r.name + " " + (cut == std::string::npos ? folder : folder.substr(cut + 1)));
    }
    return out;
  }
  int Count(const std::string& command) const { return sound_.audio.Count(command); }
  const RecordingAudio::Event& LastEvent() const { return sound_.audio.events.back(); }
  const RecordingAudio::Param& LastParam() const { return sound_.audio.params.back(); }

  kit::GameData data_;
  std::unique_ptr<CKVResourceManager> manager_ = std::make_unique<CKVResourceManager>();
  CKVResourceManager* savedManager_ = nullptr;
  SoundOnScope sound_;
};

// Walks the banks through a full cycle: global categories, then a theme's, then both freed. The
// order of registration is part of what is compared.
TEST_F(ParkSounds, GameAndParkCategoriesComeAndGo) {
  Resource("GlobalSounds", "data:global:sound", {"cat_ambient", "cat_kids", "cat_rides", "cat_ui", "cat_staff"});
  Resource("GlobalSpeech", "data:global:speech", {"cat_speech"});
  SND_RegisterGlobalSounds();
  EXPECT_EQ(Registered(), (std::vector<std::string>{"cat_ambient sound", "cat_kids sound", "cat_rides sound",
                                                    "cat_ui sound", "cat_staff sound", "cat_speech speech"}));
  for (int i = 0; i < 6; ++i) EXPECT_NE(gSoundBanks[i], 0) << i;
  // Empties only the recorder's list, so the next comparison sees the theme's categories alone.
  // The six global banks stay registered and are flushed at the end.
  sound_.audio.registered.clear();
  // The theme has no speech resource: its category stays unregistered, which is no error.
  Resource("LocalSounds_space", "data:levels:space:sound", {"cat_ambient", "cat_rides"});
  Resource("LocalMusic_space", "data:levels:space:music", {"cat_music"});
  SND_RegisterLocalParkSounds("space");
  EXPECT_EQ(Registered(), (std::vector<std::string>{"cat_ambient sound", "cat_rides sound", "cat_music music"}));
  // The theme's two sound categories take the slots after the six global ones; its music has a
  // variable of its own.
  EXPECT_NE(gSoundBanks[6], 0);
  EXPECT_NE(gSoundBanks[7], 0);
  EXPECT_EQ(gAdvisorThemeSoundBank, 0);
  EXPECT_NE(gLocalParkMusicBank, 0);
  SND_FreeLocalParkSounds();
  SND_FreeGlobalSounds();
  for (int32_t bank : gSoundBanks) EXPECT_EQ(bank, 0);
  EXPECT_EQ(gLocalParkMusicBank, 0);
  // Six global and three theme categories were registered, and the speech that was not found adds
  // no flush.
  EXPECT_EQ(Count("FlushCatagory"), 9);
}

TEST_F(ParkSounds, LobbyIslandsGrowTheTableAndAMissingOneIsRefused) {
  // Taken while the table is empty, so the count at the end must come back to exactly this value.
  const int32_t allocations = gSoundAllocations;
  SND_FreeLocalLobbySounds();  // an empty table: nothing to do
  EXPECT_TRUE(sound_.audio.log.empty());
  Resource("GlobalSounds", "data:global:sound", {"cat_globallobbysfx"});
  Resource("LocalSounds_jungle", "data:levels:jungle:sound", {"cat_locallobbysfx", "cat_locallobbymusic"});
  Resource("LocalSounds_space", "data:levels:space:sound", {"cat_locallobbysfx", "cat_locallobbymusic"});
  // No resource was registered for this island, so the call returns -1 and neither the count nor
  // the table changes.
  EXPECT_EQ(SND_RegisterLocalLobbySounds("atlantis"), -1);
  EXPECT_EQ(gLobbyIslandSoundCount, 0);
  EXPECT_EQ(gLobbyIslandSounds, nullptr);
  // A successful call returns the island's index in the table, so the first gives 0 and the second
  // 1.
  EXPECT_EQ(SND_RegisterLocalLobbySounds("jungle"), 0);
  EXPECT_EQ(SND_RegisterLocalLobbySounds("space"), 1);
  ASSERT_EQ(gLobbyIslandSoundCount, 2);
  EXPECT_EQ(sound_.audio.registered.size(), 4u);
  EXPECT_EQ(sound_.audio.registered[0].name, "cat_locallobbysfx");
  EXPECT_EQ(sound_.audio.registered[3].name, "cat_locallobbymusic");
  EXPECT_NE(sound_.audio.registered[3].path.find("space"), std::string::npos);
  // Each island fills two entries, effects before music: jungle has 0 and 1, space has 2 and 3.
  // Checking the first and the last shows that growing the table kept the older island.
  EXPECT_NE(gLobbyIslandSounds[0], 0);
  EXPECT_NE(gLobbyIslandSounds[3], 0);
  SND_RegisterGlobalLobbySounds();
  EXPECT_NE(gLobbyThunderBank, 0);
  SND_FreeGlobalLobbySounds();
  SND_FreeLocalLobbySounds();
  EXPECT_EQ(gLobbyIslandSoundCount, 0);
  EXPECT_EQ(gLobbyIslandSounds, nullptr);
  // Two categories for each of two islands, plus the global lobby one.
  EXPECT_EQ(Count("FlushCatagory"), 5);
  EXPECT_EQ(gSoundAllocations, allocations);  // the table went back to the sound library
}

TEST_F(ParkSounds, ChatterIsCappedAndWaitsForItsSwitch) {
  gSoundBanks[1] = 7;
  SND_SetChatterLevel(150);
  EXPECT_EQ(gSoundSettings.chatterLevel, 100);
  EXPECT_TRUE(sound_.audio.log.empty());  // off: only the level is kept
  // Switching on starts the loop with the level kept earlier, already cut from 150 to 100: one
  // event, then one parameter.
  SND_SetChatterOnOff(1);
  ASSERT_EQ(sound_.audio.events.size(), 1u);
  EXPECT_EQ(LastEvent().category, 7u);
  EXPECT_EQ(LastEvent().event, 91u);
  ASSERT_EQ(sound_.audio.params.size(), 1u);
  EXPECT_EQ(LastParam().parameter, 7);
  EXPECT_EQ(LastParam().value, 100u);
  const int32_t loop = gSoundSettings.chatterHandle;
  EXPECT_NE(loop, 0);
  SND_SetChatterLevel(40);
  EXPECT_EQ(sound_.audio.events.size(), 1u);  // the same loop
  EXPECT_EQ(LastParam().value, 40u);
  // Level 0 stops the loop and clears the handle but leaves the switch on, which is why level 30
  // below starts a second event without another switch call.
  SND_SetChatterLevel(0);
  EXPECT_EQ(gSoundSettings.chatterHandle, 0);
  EXPECT_EQ(sound_.audio.Last("StopHandle"), loop);
  SND_SetChatterLevel(30);
  EXPECT_EQ(sound_.audio.events.size(), 2u);
  SND_SetChatterOnOff(0);
  EXPECT_EQ(gSoundSettings.chatterHandle, 0);
  EXPECT_EQ(gSoundSettings.chatterOn, 0);
}

// A handle of 0 means that no rain loop runs. A level above 0 then starts one, while a running
// loop only gets a new parameter.
TEST_F(ParkSounds, RainStopsAndStartsAFreshLoop) {
  gSoundBanks[0] = 3;
  SND_SetRainLevel(250);
  const int32_t first = gSoundSettings.rainHandle;
  ASSERT_NE(first, 0);
  // The level is capped as chatter's is: 250 arrives as 100.
  EXPECT_EQ(LastParam().value, 100u);
  EXPECT_EQ(LastEvent().event, 33u);
  SND_SetRainLevel(0);
  EXPECT_EQ(gSoundSettings.rainHandle, 0);
  EXPECT_EQ(sound_.audio.Last("StopHandle"), first);
  SND_SetRainLevel(20);
  EXPECT_EQ(sound_.audio.events.size(), 2u);
  EXPECT_NE(gSoundSettings.rainHandle, first);
  // Without the sound system a parameter call answers 0, so the next level starts the loop again.
  gSoundSystemOn = 0;
  SND_SetRainLevel(30);
  EXPECT_EQ(gSoundSettings.rainHandle, 0);
  gSoundSystemOn = 1;
  SND_SetRainLevel(30);
  // The same level as the call before, yet a third event is sent, because the handle and not the
  // level decides whether a loop must start.
  EXPECT_EQ(sound_.audio.events.size(), 3u);
  EXPECT_NE(gSoundSettings.rainHandle, 0);
}

TEST_F(ParkSounds, MusicKeepsItsHandleAcrossAStop) {
  gLocalParkMusicBank = 9;
  SND_StartParkMusic();
  ASSERT_EQ(sound_.audio.events.size(), 1u);
  // No music has played since the settings were reset, so the first start passes handle 0 and the
  // library hands out a new one.
  EXPECT_EQ(LastEvent().handle, 0u);
  EXPECT_EQ(LastEvent().category, 9u);
  EXPECT_EQ(LastEvent().event, 2u);
  EXPECT_EQ(LastParam().parameter, 4);
  EXPECT_EQ(LastParam().value, 0u);
  const int32_t music = gSoundSettings.musicHandle;
  SND_SetParkMusicLevel(60);
  EXPECT_EQ(LastParam().value, 60u);
  SND_StopParkMusic();
  EXPECT_EQ(sound_.audio.Last("StopHandle"), music);
  // Unlike the chatter and rain loops, a stop leaves the handle in place. The next start passes it
  // along with the event, and the music keeps the same number.
  EXPECT_EQ(gSoundSettings.musicHandle, music);
  SND_StartParkMusic();
  EXPECT_EQ(LastEvent().handle, static_cast<uint32_t>(music));
  EXPECT_EQ(gSoundSettings.musicHandle, music);
}

TEST_F(ParkSounds, SwitchesAndScriptEvents) {
  SND_DuckVolume(1);
  // A value with more than the lowest bit set is still stored as plain 1.
  SND_DipMusic(0x10001);
  EXPECT_EQ(gSoundSettings.duckOn, 1);
  EXPECT_EQ(gSoundSettings.musicDipped, 1);
  EXPECT_EQ(gSoundSettings.changed, 1);
  // A ride script whose sound script holds event 0 in variable 0 and event 17 in variable 1.
  kvl::test::ResetRideScripts();
  const std::vector<uint8_t> rse = kit::RseFile{}.Bytes();
  // Both scripts come from the same bytes; only the link set below makes the second one the sound
  // script of the first.
  const uint32_t script = RSSE_InitScriptFromBytes(rse.data(), rse.size(), "ride.rse", 0, 1);
  const uint32_t sounds = RSSE_InitScriptFromBytes(rse.data(), rse.size(), "sounds.rse", 0, 1);
  ASSERT_NE(script, 0u);
  ASSERT_NE(sounds, 0u);
  RSSE_SCRIPT* ride = RSSE_GetScriptPointer(script);
  ride->soundScriptId = sounds;
  RSSE_SCRIPT* table = RSSE_GetScriptPointer(sounds);
  // Two variables are written next, so the script must have room for both.
  ASSERT_GE(table->variableCount, 2u);
  RsseVars(table)[0] = 0;
  RsseVars(table)[1] = 17;
  // Index 0 leads from the ride to its sound script and reads event 0 there, which counts as no
  // event: the call returns 0 and sends nothing. Index 1 reads 17 and sends it to category 2.
  EXPECT_EQ(SND_SendIndirectedEvent(static_cast<int32_t>(script), 0, 2, 0, 1, 2, 3), 0);
  EXPECT_TRUE(sound_.audio.events.empty());
  EXPECT_NE(SND_SendIndirectedEvent(static_cast<int32_t>(script), 0, 2, 1, 1, 2, 3), 0);
  ASSERT_EQ(sound_.audio.events.size(), 1u);
  EXPECT_EQ(LastEvent().category, 2u);
  EXPECT_EQ(LastEvent().event, 17u);
  // The scripts are held outside the fixture, so they are cleared for the tests that follow.
  kvl::test::ResetRideScripts();
}

}  // namespace
}  // namespace kvl::test
