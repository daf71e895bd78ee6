// The advisor's speech: generated and canned lines, the held-back voice, the key effect, the
// pause, lip files, a voice the sound layer cannot measure, the saved module and the model.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "base/config.h"
#include "base/game_switches.h"
#include "engine/models/mesh_paths.h"
#include "engine/models/v3e2.h"
#include "game/economy/advisor_model.h"
#include "game/economy/clock.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/media/sound_layer.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_types.h"
#include "game/shell/game_object.h"
#include "game/world/park_sounds.h"
#include "tests/engine/v3e2_support.h"
#include "tests/game/economy/advisor_fixture.h"
#include "tests/game/game_clock.h"
#include "tests/game/sound_fake.h"
#include "tests/support/temp_dir.h"

namespace kvl::test {
namespace {

// Animation k lasts 3 k frames (100 k ms); 14 is read as 0, 15 lasts 1500 ms.
std::vector<uint32_t> SpeechFrames() {
  std::vector<uint32_t> frames;
  for (uint32_t k = 1; k <= 20; ++k) frames.push_back(3 * k);
  return frames;
}
int32_t SpeechLength(int32_t animation) { return animation == 14 ? 0 : 100 * animation; }

class AdvisorSpeech : public AdvisorTest {
 protected:
  void SetUp() override {
    AdvisorTest::SetUp();
    BuildGeometryTables(4096);
    SetAnimationDetail(0);
    for (int32_t& bank : gSoundBanks) bank = 0;
    gSoundBanks[3] = 30;
    gSoundBanks[5] = 50;
    sound_.audio.nextHandle = 100;
    sound_.audio.sampleLength = 2000;
    gSoundSettings = SSoundSettings{};
  }
  void TearDown() override {
    ADV_Close();
    for (int i = 0; i < kAdvisorModels; ++i) DestroyAdvisor(i);
    gPortAdvisorAspect = 0;
    AdvisorTest::TearDown();
  }
  // The kit's advisor as model 0, found where the mesh loader looks.
  void LoadModel() {
    const std::string prefix = GetMeshPath() ? GetMeshPath() : "";
    for (const auto& [name, bytes] : kit::AdvisorModelFiles("Advisor", SpeechFrames())) models_.Add(prefix + name, bytes);
    LoadAdvisor("kit", nullptr, nullptr, 0);
    ASSERT_NE(GetAdvisorRideAnim(0), nullptr);
    ADV_Init();
  }
  // The voice events sent on the speech category.
  int Voices() const {
    int n = 0;
    for (const auto& e : sound_.audio.events) n += e.category == 50u && e.event < 639;
    return n;
  }
  bool Sent(uint32_t category, uint32_t event) const {
    for (const auto& e : sound_.audio.events)
      if (e.category == category && e.event == event) return true;
    return false;
  }
  static int32_t Now() { return RealTimePauseAdjusted(); }

  MemoryModels models_;
  SoundOnScope sound_;
};

TEST_F(AdvisorSpeech, AGeneratedLineOpensTalksClosesAndHoldsTheVoiceBack) {
  LoadModel();
  EXPECT_EQ(gAdvisorState.animLength[0], 100);
  EXPECT_EQ(gAdvisorState.animLength[13], 0);
  EXPECT_EQ(gAdvisorState.animLength[14], 1500);
  EXPECT_NE(gAdvisorState.headNode[0], 0);
  const int32_t now = Now();
  const int result = ADV_Call(2);
  ASSERT_GT(result, 0);
  // 14 first, talking animations, 15 last.
  const int32_t* seq = gAdvisorState.sequence;
  EXPECT_EQ(seq[0], 14);
  int n = 1, sum = 0;
  while (n < 20 && seq[n] != 0 && seq[n] != 15) {
    EXPECT_GE(seq[n], 1);
    EXPECT_LE(seq[n], 10);
    sum += SpeechLength(seq[n++]);
  }
  ASSERT_LT(n, 20);
  EXPECT_EQ(seq[n], 15);
  EXPECT_GE(sum, 2500);  // the voice and half a second
  const int32_t S = gAdvisorState.speechEnd - gAdvisorState.speechStart;
  EXPECT_EQ(S, sum + 1500);
  EXPECT_EQ(result, S + 1500 + 1000);
  // Sent, stopped at once, sent again a second later.
  EXPECT_EQ(gAdvisorState.speechStart, now + 800);
  EXPECT_EQ(Voices(), 1);
  EXPECT_EQ(gAdvisorState.soundHandle, 0);
  EXPECT_GE(sound_.audio.Count("StopHandle"), 1);
  EXPECT_EQ(gSoundSettings.duckOn, 1);
  AdvanceMs(799);
  ADV_Tick();
  EXPECT_EQ(Voices(), 1);
  AdvanceMs(1);
  ADV_Tick();
  EXPECT_EQ(Voices(), 2);
  EXPECT_NE(gAdvisorState.soundHandle, 0);
  // A second line while this one plays: refused.
  EXPECT_EQ(ADV_Call(5), 0);
  // Past the line's end he keeps speaking while his voice still plays; the tick after the library
  // reports the voice ended, he falls silent and takes the next line.
  AdvanceMs(gAdvisorState.speechEnd - Now());
  ADV_Tick();
  EXPECT_EQ(gAdvisorState.speaking, 1);
  const int32_t voice = gAdvisorState.soundHandle;
  EXPECT_NE(voice, 0);
  EXPECT_EQ(ADV_Call(5), 0);
  sound_.audio.ended.push_back(static_cast<uint32_t>(voice));
  ADV_Tick();
  EXPECT_EQ(gAdvisorState.soundHandle, 0);
  EXPECT_EQ(gAdvisorState.speaking, 0);
  EXPECT_EQ(gSoundSettings.duckOn, 0);
  EXPECT_GT(ADV_Call(5), 0);
  EXPECT_EQ(gAdvisorState.speaking, 1);
}

// The game's pause holds the advisor's speech: its time stands still, and its voice is held too,
// alone by a pause of the park's menus and panels, with every sound by the pause key's.
TEST_F(AdvisorSpeech, TheGamesPauseHoldsTheSpeech) {
  LoadModel();
  const int oldPausable = gGame.pausable;
  gGame.pausable = 1;
  for (int full : {0, 1}) {
    ADV_Kill(0);
    ASSERT_GT(ADV_Call(2), 0) << full;
    AdvanceMs(800);
    ADV_Tick();
    ASSERT_NE(gAdvisorState.soundHandle, 0) << full;
    const int left = ADV_Stat();
    const int heldVoices = sound_.audio.Count("PauseHandle"), heldAll = sound_.audio.Count("PauseAll");
    gGame.TogglePause(full);
    EXPECT_EQ(gGame.paused, 1);
    AdvanceMs(500);
    ADV_Tick();
    EXPECT_EQ(ADV_Stat(), left) << full;
    EXPECT_EQ(sound_.audio.Count("PauseHandle") - heldVoices, full ? 0 : 1) << full;
    EXPECT_EQ(gAdvisorState.voicePaused, full ? 0 : 1) << full;
    EXPECT_EQ(sound_.audio.Count("PauseAll") - heldAll, full ? 1 : 0) << full;
    gGame.TogglePause(full);
    EXPECT_EQ(gGame.paused, 0);
    EXPECT_EQ(gAdvisorState.voicePaused, 0) << full;
    ADV_Tick();  // the frame that notices the resumed clock
    AdvanceMs(500);
    ADV_Tick();
    EXPECT_EQ(ADV_Stat(), left - 500) << full;
  }
  gGame.pausable = oldPausable;
}

TEST_F(AdvisorSpeech, ACannedKeyLineFiresItsEffectAfterSixElementsAndASecond) {
  LoadModel();
  const int32_t now = Now();
  ASSERT_GT(ADV_Call(446), 0);  // canned sequence 13
  EXPECT_EQ(gAdvisorState.speechStart, now - 200);  // the voice is not held back
  EXPECT_EQ(Voices(), 1);
  const int32_t six = 4 * SpeechLength(17) + SpeechLength(18) + SpeechLength(19);
  EXPECT_EQ(gAdvisorState.keyEffectTime, gAdvisorState.speechStart + six + 1000);
  EXPECT_EQ(gAdvisorState.sequence[6], 20 + 0x110000);
  AdvanceMs(static_cast<uint32_t>(gAdvisorState.keyEffectTime - Now() - 1));
  ADV_Tick();
  EXPECT_FALSE(Sent(30, 198));
  // Paused, the advisor clock stands still: the effect waits out the pause.
  gClock.Pause();
  AdvanceMs(5000);
  ADV_Tick();
  EXPECT_FALSE(Sent(30, 198));
  gClock.UnPause();
  ADV_Tick();
  EXPECT_FALSE(Sent(30, 198));
  AdvanceMs(1);
  ADV_Tick();
  EXPECT_TRUE(Sent(30, 198));
  EXPECT_EQ(gAdvisorState.keyEffectTime, 0);
}

TEST_F(AdvisorSpeech, LipFilesGoToTheStaticBufferOnlyWhenShort) {
  TempDir dir;
  const Config saved = config();
  config().gameFolder = dir.path();
  const auto lips = dir.path() / "data" / "Global" / "Speech" / "lips";
  std::filesystem::create_directories(lips);
  for (const int values : {249, 250}) {
    std::vector<int32_t> times;
    for (int i = 1; i < values; ++i) times.push_back(500000 * i);
    const std::vector<uint8_t> bytes = kit::LipFile(times);
    std::ofstream(lips / "sp_002.lip", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    ASSERT_GT(ADV_Call(2), 0);
    EXPECT_EQ(gAdvisorState.lipSize, values * 4);
    EXPECT_EQ(gAdvisorState.lipActive, 1);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(gAdvisorState.lipData) == gAdvisorStaticBuffer, values * 4 < 1000);
    // The first toggle half a second after the (held-back) voice starts.
    EXPECT_EQ(gAdvisorState.nextLipTime, gAdvisorState.speechStart + 500);
    ADV_Kill(0);
    EXPECT_EQ(gAdvisorState.lipData, nullptr);
    EXPECT_EQ(gAdvisorStaticInUse, 0);
  }
  config() = saved;
}

TEST_F(AdvisorSpeech, AVoiceOfUnknownLengthLeavesNoDuckAndNoVoice) {
  sound_.audio.sampleLength = static_cast<uint32_t>(-200);
  EXPECT_EQ(ADV_Call(2), 0);
  EXPECT_EQ(gAdvisorState.speaking, 0);
  EXPECT_EQ(gSoundSettings.duckOn, 0);
  EXPECT_EQ(gAdvisorState.soundHandle, 0);
  EXPECT_EQ(sound_.audio.Count("StopHandle"), 1);
  // Speech switched off: nothing starts.
  sound_.audio.sampleLength = 2000;
  gPlayerSettings.mCurrent.AdvisorOn = 0;
  EXPECT_EQ(ADV_Call(2), 0);
  EXPECT_EQ(Voices(), 1);
}

TEST_F(AdvisorSpeech, ASlapProtestsOnlyWhenTheVoiceWasHeard) {
  ASSERT_GT(ADV_Call(2), 0);
  ADV_Slap();  // still held back
  EXPECT_EQ(gAdvisorState.speaking, 0);
  EXPECT_EQ(gSoundSettings.duckOn, 0);
  EXPECT_FALSE(Sent(50, 639) || Sent(50, 640) || Sent(50, 641));
  ASSERT_GT(ADV_Call(1), 0);  // canned 0: heard at once
  ADV_Slap();
  EXPECT_TRUE(Sent(50, 639) || Sent(50, 640) || Sent(50, 641));
}

TEST_F(AdvisorSpeech, TheSavedModuleIsCheckedWhenRead) {
  gAdvisorState.showAccessories[1] = 12;
  gAdvisorState.voicePaused = 1;
  gAdvisorState.sequencePos = 3;
  ASSERT_EQ(ADV_Save(Open("wb")), 0);
  const std::string good = Close();
  ASSERT_EQ(good.size(), 372u);
  EXPECT_EQ(good.substr(0, 4), "ADV_");

  // A block of 320 bytes keeps the accessory lists and the pause.
  std::string shortBlock = good.substr(0, 8 + 320) + std::string(4, '\0');
  const int32_t size320 = 320;
  std::memcpy(shortBlock.data() + 4, &size320, 4);
  gAdvisorState.showAccessories[1] = 99;
  Write(shortBlock);
  EXPECT_EQ(ADV_Load(Open("rb")), 0);
  EXPECT_EQ(gAdvisorState.showAccessories[1], 99);
  EXPECT_EQ(gAdvisorState.sequencePos, 3);

  // A longer block: the bytes past 360 are passed over.
  std::string longBlock = good.substr(0, 368) + std::string(40, 'x') + good.substr(368);
  const int32_t size400 = 400;
  std::memcpy(longBlock.data() + 4, &size400, 4);
  Write(longBlock);
  EXPECT_EQ(ADV_Load(Open("rb")), 0);
  EXPECT_EQ(gAdvisorState.showAccessories[1], 12);

  // A lip size that is negative or beyond the file fails the load.
  for (const int32_t lipSize : {-4, 4000}) {
    std::string bad = good;
    std::memcpy(bad.data() + 368, &lipSize, 4);
    bad += std::string(16, '\0');
    Write(bad);
    EXPECT_EQ(ADV_Load(Open("rb")), 1) << lipSize;
    EXPECT_EQ(gAdvisorState.speaking, 0);
    EXPECT_EQ(gAdvisorState.lipData, nullptr);
  }

  // A speaking advisor whose words index past their tables is left silent.
  const struct {
    int word;
    int32_t value;
  } words[] = {{5, 7}, {67, 40}, {66, 21}, {74, 6}, {75, 9}, {78, 900}};
  for (const auto& w : words) {
    std::string bad = good;
    const int32_t one = 1;
    std::memcpy(bad.data() + 8 + 3 * 4, &one, 4);
    std::memcpy(bad.data() + 8 + w.word * 4, &w.value, 4);
    Write(bad);
    EXPECT_EQ(ADV_Load(Open("rb")), 0) << w.word;
    EXPECT_EQ(gAdvisorState.speaking, 0) << w.word;
  }
  // Another tag: nothing read, nothing changed.
  gAdvisorState.sequencePos = 5;
  Write("XXXX" + good.substr(4));
  EXPECT_EQ(ADV_Load(Open("rb")), 0);
  EXPECT_EQ(gAdvisorState.sequencePos, 5);
}

TEST_F(AdvisorSpeech, TheModelFollowsTheInterfaceWidth) {
  EXPECT_EQ(StartAdvisorAnimation(5, 0), 1000);
  EXPECT_EQ(StartAdvisorAnimation(5, 3), 1000);
  gPortAdvisorAspect = 1;
  const float wideAspect = gUIWideAspect;
  gUIWideAspect = 1.0f;
  UI_SetRealScreenRez(1920, 1080);
  LoadModel();
  const int32_t wide = gAdvisorUnitWidth[0];
  ASSERT_GT(wide, 2048);
  auto* root = V3E2At<tag_sMiniNode>(GetAdvisorRideAnim(0)->mesh->model->p_Root);
  EXPECT_NEAR(root->s_Matrix.m[0], 0.01125f * 2048.0f / static_cast<float>(wide), 1e-6f);
  UI_SetRealScreenRez(1024, 768);
  PortAdvisorFollowUnits();
  EXPECT_EQ(gAdvisorUnitWidth[0], 2048);
  EXPECT_NEAR(root->s_Matrix.m[0], 0.01125f, 1e-6f);
  EXPECT_EQ(StartAdvisorAnimation(3, 0), 300);
  gUIWideAspect = wideAspect;
}

}  // namespace
}  // namespace kvl::test
