// The park's and the lobby's sound categories, and the music, chatter and rain loops they keep.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "game/world/park_effects_standin.h"
#include "game/world/park_sounds.h"

namespace {

class ParkSounds : public testing::Test {
 protected:
  void SetUp() override {
    SND_FreeLocalLobbySounds();
    gSoundFake.Reset();
    gSoundSettings = SoundSettings{};
    gScriptSoundEvents.clear();
    for (int32_t& bank : gSoundBanks) bank = 0;
    gAdvisorThemeSoundBank = gLocalParkMusicBank = gLobbyThunderBank = 0;
  }
  void TearDown() override { SND_FreeLocalLobbySounds(); }

  static std::vector<SoundCallRecord> Calls(SoundCallRecord::Kind kind) {
    std::vector<SoundCallRecord> out;
    for (const auto& c : gSoundFake.calls)
      if (c.kind == kind) out.push_back(c);
    return out;
  }
  static std::vector<std::string> Registered() {
    std::vector<std::string> out;
    for (const auto& c : Calls(SoundCallRecord::REGISTER)) out.push_back(c.name + " " + c.resource);
    return out;
  }
};

TEST_F(ParkSounds, GameAndParkCategoriesComeAndGo) {
  SND_RegisterGlobalSounds();
  EXPECT_EQ(Registered(), (std::vector<std::string>{"cat_ambient GlobalSounds", "cat_kids GlobalSounds",
                                                    "cat_rides GlobalSounds", "cat_ui GlobalSounds",
                                                    "cat_staff GlobalSounds", "cat_speech GlobalSpeech"}));
  for (int i = 0; i < 6; ++i) EXPECT_NE(gSoundBanks[i], 0) << i;
  gSoundFake.calls.clear();
  gSoundFake.missingResources.insert("LocalSpeech_space");
  SND_RegisterLocalParkSounds("space");
  EXPECT_EQ(Registered(), (std::vector<std::string>{"cat_ambient LocalSounds_space", "cat_rides LocalSounds_space",
                                                    "cat_music LocalMusic_space"}));
  EXPECT_NE(gSoundBanks[6], 0);
  EXPECT_NE(gSoundBanks[7], 0);
  EXPECT_EQ(gAdvisorThemeSoundBank, 0);  // a missing resource is no error
  EXPECT_NE(gLocalParkMusicBank, 0);
  SND_FreeLocalParkSounds();
  SND_FreeGlobalSounds();
  for (int32_t bank : gSoundBanks) EXPECT_EQ(bank, 0);
  EXPECT_EQ(gLocalParkMusicBank, 0);
  EXPECT_TRUE(gSoundFake.liveCategories.empty());
  EXPECT_EQ(Calls(SoundCallRecord::FREE).size(), 9u);
}

TEST_F(ParkSounds, LobbyIslandsGrowTheTableAndAMissingOneIsRefused) {
  SND_FreeLocalLobbySounds();  // an empty table: nothing to do
  EXPECT_TRUE(gSoundFake.calls.empty());
  gSoundFake.missingResources.insert("LocalSounds_atlantis");
  EXPECT_EQ(SND_RegisterLocalLobbySounds("atlantis"), -1);
  EXPECT_EQ(gLobbyIslandSoundCount, 0);
  EXPECT_EQ(gLobbyIslandSounds, nullptr);
  EXPECT_EQ(SND_RegisterLocalLobbySounds("jungle"), 0);
  EXPECT_EQ(SND_RegisterLocalLobbySounds("space"), 1);
  ASSERT_EQ(gLobbyIslandSoundCount, 2);
  EXPECT_EQ(Registered(), (std::vector<std::string>{"cat_locallobbysfx LocalSounds_jungle",
                                                    "cat_locallobbymusic LocalSounds_jungle",
                                                    "cat_locallobbysfx LocalSounds_space",
                                                    "cat_locallobbymusic LocalSounds_space"}));
  const int32_t first = gLobbyIslandSounds[0];
  EXPECT_NE(first, 0);
  EXPECT_NE(gLobbyIslandSounds[3], 0);
  SND_RegisterGlobalLobbySounds();
  EXPECT_NE(gLobbyThunderBank, 0);
  SND_FreeGlobalLobbySounds();
  SND_FreeLocalLobbySounds();
  EXPECT_EQ(gLobbyIslandSoundCount, 0);
  EXPECT_EQ(gLobbyIslandSounds, nullptr);
  EXPECT_TRUE(gSoundFake.liveCategories.empty());
  EXPECT_EQ(gSoundFake.mallocs, gSoundFake.frees);
}

TEST_F(ParkSounds, ChatterIsCappedAndWaitsForItsSwitch) {
  gSoundBanks[1] = 7;
  SND_SetChatterLevel(150);
  EXPECT_EQ(gSoundSettings.mChatterLevel, 100);
  EXPECT_TRUE(gSoundFake.calls.empty());  // off: only the level is kept
  SND_SetChatterOnOff(1);
  const auto sends = Calls(SoundCallRecord::SEND);
  ASSERT_EQ(sends.size(), 1u);
  EXPECT_EQ(sends[0].a, 7);
  EXPECT_EQ(sends[0].b, 91);
  const auto params = Calls(SoundCallRecord::PARAM);
  ASSERT_EQ(params.size(), 1u);
  EXPECT_EQ(params[0].a, 7);
  EXPECT_EQ(params[0].b, 100);
  const int32_t loop = gSoundSettings.mChatterHandle;
  EXPECT_NE(loop, 0);
  SND_SetChatterLevel(40);
  EXPECT_EQ(Calls(SoundCallRecord::SEND).size(), 1u);  // the same loop
  EXPECT_EQ(Calls(SoundCallRecord::PARAM).back().b, 40);
  SND_SetChatterLevel(0);
  EXPECT_EQ(gSoundSettings.mChatterHandle, 0);
  EXPECT_EQ(Calls(SoundCallRecord::FADE).back().handle, loop);
  SND_SetChatterLevel(30);
  EXPECT_EQ(Calls(SoundCallRecord::SEND).size(), 2u);
  SND_SetChatterOnOff(0);
  EXPECT_EQ(gSoundSettings.mChatterHandle, 0);
  EXPECT_EQ(gSoundSettings.mChatterOn, 0);
}

TEST_F(ParkSounds, RainStopsAndStartsAFreshLoop) {
  gSoundBanks[0] = 3;
  SND_SetRainLevel(250);
  const int32_t first = gSoundSettings.mRainHandle;
  ASSERT_NE(first, 0);
  EXPECT_EQ(Calls(SoundCallRecord::PARAM).back().b, 100);
  EXPECT_EQ(Calls(SoundCallRecord::SEND).back().b, 33);
  SND_SetRainLevel(0);
  EXPECT_EQ(gSoundSettings.mRainHandle, 0);
  EXPECT_EQ(Calls(SoundCallRecord::FADE).back().handle, first);
  SND_SetRainLevel(20);
  EXPECT_EQ(Calls(SoundCallRecord::SEND).size(), 2u);
  EXPECT_NE(gSoundSettings.mRainHandle, first);
  // A loop that has ended answers 0 to its parameter, so the next level starts it again.
  gSoundFake.ended.insert(gSoundSettings.mRainHandle);
  SND_SetRainLevel(30);
  EXPECT_EQ(gSoundSettings.mRainHandle, 0);
  SND_SetRainLevel(30);
  EXPECT_EQ(Calls(SoundCallRecord::SEND).size(), 3u);
}

TEST_F(ParkSounds, MusicKeepsItsHandleAcrossAStop) {
  gLocalParkMusicBank = 9;
  SND_StartParkMusic();
  ASSERT_EQ(Calls(SoundCallRecord::SEND).size(), 1u);
  EXPECT_EQ(Calls(SoundCallRecord::SEND)[0].handle, 0);
  EXPECT_EQ(Calls(SoundCallRecord::SEND)[0].b, 2);
  EXPECT_EQ(Calls(SoundCallRecord::PARAM)[0].a, 4);
  EXPECT_EQ(Calls(SoundCallRecord::PARAM)[0].b, 0);
  const int32_t music = gSoundSettings.mMusicHandle;
  SND_SetParkMusicLevel(60);
  EXPECT_EQ(Calls(SoundCallRecord::PARAM).back().b, 60);
  SND_StopParkMusic();
  EXPECT_EQ(Calls(SoundCallRecord::FADE).back().handle, music);
  EXPECT_EQ(gSoundSettings.mMusicHandle, music);
  SND_StartParkMusic();
  EXPECT_EQ(Calls(SoundCallRecord::SEND).back().handle, music);
  EXPECT_EQ(gSoundSettings.mMusicHandle, music);
}

TEST_F(ParkSounds, SwitchesAndScriptEvents) {
  SND_DuckVolume(1);
  SND_DipMusic(0x10001);
  EXPECT_EQ(gSoundSettings.mDuck, 1);
  EXPECT_EQ(gSoundSettings.mDip, 1);
  EXPECT_EQ(gSoundSettings.mChanged, 1);
  gScriptSoundEvents = {0, 17};
  EXPECT_EQ(SND_SendIndirectedEvent(5, 0, 2, 0, 1, 2, 3), 0);
  EXPECT_TRUE(gSoundFake.calls.empty());
  EXPECT_NE(SND_SendIndirectedEvent(5, 0, 2, 1, 1, 2, 3), 0);
  const SoundCallRecord& sent = gSoundFake.calls.back();
  EXPECT_EQ(sent.a, 2);
  EXPECT_EQ(sent.b, 17);
  EXPECT_EQ(sent.z, 3);
}

}  // namespace
