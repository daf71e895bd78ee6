// Screen effect emitters, the button highlight, scenery objects and sprite descriptions.
#include "game/view/screen_effects.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "game/economy/advisor_speech.h"
#include "game/sprites/particles.h"
#include "game/sprites/screen_sprites.h"
#include "game/world/park_sounds.h"
#include "studio/QdFile.h"
#include "tests/game/game_clock.h"
#include "tests/game/scratch_files.h"
#include "tests/game/sound_fake.h"
#include "tests/kit/particle_files.h"

namespace {

class Effects : public ::testing::Test {
 protected:
  void SetUp() override {
    PAR_InitParticleSystem(nullptr, 1024, 2048);
    for (ParEmitter& e : gParLibrary.emitters) e = ParEmitter{}, e.link = -1, e.chain = -1, e.life = 100, e.scale = 1000;
    EM_Init();
  }
  void TearDown() override { PAR_CloseParticleSystem(); }
};

TEST_F(Effects, TheHighlightUsesMoreEmittersForBiggerButtons) {
  const struct {
    float w, h;
    int32_t emitters;
  } cases[] = {{0.04f, 0.05f, 2}, {0.06f, 0.1f, 4}, {0.1f, 0.1f, 5}};
  for (const auto& c : cases) {
    BTN_HighLight_On(0.2f, 0.3f, c.w, c.h);
    EXPECT_EQ(gEffects[2].count, c.emitters) << c.w << " x " << c.h;
    for (int i = 0; i < c.emitters; ++i) EXPECT_EQ(PAR_GetEmitterStatus(gEffects[2].handles[i]), 1);
    BTN_HighLight_Off();
    EXPECT_EQ(gEffects[2].count, 0);
  }
  EXPECT_EQ(EM_SetEmitersOn(0, 3, 35), 3);
  EXPECT_EQ(EM_SetEmitersOn(0, 3, 35), 0);  // already on
  EXPECT_EQ(EM_SetEmitersOn(0, 1, 35), -2);
}

// A highlight left on whose emitters went (or never started, the particles being all taken) is
// started afresh by the next button the pointer enters.
TEST_F(Effects, TheHighlightStartsAfreshOnceItsEmittersAreGone) {
  BTN_HighLight_On(0.2f, 0.3f, 0.04f, 0.05f);
  ASSERT_EQ(gEffects[2].count, 2);
  const int32_t gone = gEffects[2].handles[0], kept = gEffects[2].handles[1];
  PAR_KillEmitter(gone);
  for (int i = 0; i < 3 && PAR_GetEmitterStatus(gone); ++i) PAR_Tick();
  ASSERT_EQ(PAR_GetEmitterStatus(gone), 0);
  BTN_HighLight_On(-0.5f, 0.1f, 0.04f, 0.05f);
  ASSERT_EQ(gEffects[2].count, 2);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(PAR_GetEmitterStatus(gEffects[2].handles[i]), 1) << i;
  for (int i = 0; i < 3; ++i) PAR_Tick();
  EXPECT_EQ(PAR_GetEmitterStatus(kept), 0);  // the old highlight's other emitter went with it

  // None free when it came on: it starts once there are.
  BTN_HighLight_Off();
  std::vector<int32_t> taken;
  for (int32_t h = PAR_InitEmitter(7, 0, 0, 0); h >= 0; h = PAR_InitEmitter(7, 0, 0, 0)) taken.push_back(h);
  BTN_HighLight_On(0.2f, 0.3f, 0.04f, 0.05f);
  EXPECT_EQ(PAR_GetEmitterStatus(gEffects[2].handles[0]), 0);
  for (int32_t h : taken) PAR_KillEmitter(h);
  for (int i = 0; i < 3; ++i) PAR_Tick();
  BTN_HighLight_On(0.2f, 0.3f, 0.04f, 0.05f);
  for (int i = 0; i < 2; ++i) EXPECT_EQ(PAR_GetEmitterStatus(gEffects[2].handles[i]), 1) << i;
}

// A park saved with the highlight on (the save panel's OK lights as the pointer comes onto it),
// loaded into a session whose own highlight held other emitters: the highlight takes back the saved
// emitters, oldest first, circling where they did, and the same button lit again starts none, so
// the particles save as they were loaded. Too few or too many emitters of its type are not a
// highlight's and are left alone.
TEST_F(Effects, ALoadGivesTheHighlightBackItsSavedEmitters) {
  const auto save = [] {
    void* file = nullptr;
    kvl::test::ScratchGameFolder();
    EXPECT_GE(QdFile_Open(file, "kvl_highlight_test.bin", 0xC0000010), 0);
    EXPECT_EQ(PAR_SaveStatus(file, 0), 0);
    QdFile_Close(file);
    return kvl::test::GetScratch("kvl_highlight_test.bin");
  };
  const auto load = [](const std::string& bytes) {
    kvl::test::PutScratch("kvl_highlight_test.bin", bytes);
    void* file = nullptr;
    EXPECT_GE(QdFile_Open(file, "kvl_highlight_test.bin", 0x80000000), 0);
    EXPECT_EQ(PAR_LoadStatus(file), 0);
    QdFile_Close(file);
    const int32_t* handles = nullptr;
    const int32_t kept = EM_TakeBackAfterLoad(&handles);
    PAR_KillAndHideAll2DObjects(handles, kept);
    return kept;
  };
  const float x = 0.3f, y = -0.2f, w = 0.06f, h = 0.1f;  // a button of four emitters
  PAR_InitEmitter(35, 0, 1600, 0);                         // one of its type that stands above the screen
  BTN_HighLight_On(x, y, w, h);
  EM_Tick();
  ASSERT_EQ(gEffects[2].count, 4);
  const std::vector<int32_t> saved(gEffects[2].handles, gEffects[2].handles + 4);
  const std::string bytes = save();

  // Another session: its highlight lit twice over (handles of its own state), then the load.
  PAR_ResetParticleSystem();
  EM_Init();
  BTN_HighLight_On(-0.5f, 0.5f, 0.1f, 0.1f);
  ASSERT_EQ(load(bytes), 4);
  EXPECT_EQ(std::vector<int32_t>(gEffects[2].handles, gEffects[2].handles + 4), saved);
  EXPECT_EQ(gEffects[0].count, 0);
  EXPECT_NEAR(gEffects[2].to[0], x, 0.01f);
  EXPECT_NEAR(gEffects[2].to[1], y, 0.01f);
  BTN_HighLight_On(x, y, w, h);
  EM_Tick();
  EXPECT_EQ(std::vector<int32_t>(gEffects[2].handles, gEffects[2].handles + 4), saved);
  EXPECT_EQ(save(), bytes);

  // A 2D highlight is kept; the interface's other 2D emitters end.
  gParLibrary.emitters[35].is2D = 1;
  gParLibrary.emitters[36].is2D = 1;
  PAR_ResetParticleSystem();
  EM_Init();
  BTN_HighLight_On(x, y, 0.04f, 0.05f);
  const int32_t other = PAR_InitEmitter(36, 0, 0, 0);
  ASSERT_EQ(load(save()), 2);
  for (int i = 0; i < 3; ++i) PAR_Tick();
  for (int i = 0; i < 2; ++i) EXPECT_EQ(PAR_GetEmitterStatus(gEffects[2].handles[i]), 1) << i;
  EXPECT_EQ(PAR_GetEmitterStatus(other), 0);

  // One emitter of the type, or six: no highlight.
  for (const int n : {1, 6}) {
    PAR_ResetParticleSystem();
    EM_Init();
    for (int i = 0; i < n; ++i) PAR_InitEmitter(35, 0, 0, 0);
    EXPECT_EQ(load(save()), 0) << n;
    EXPECT_EQ(gEffects[2].count, 0) << n;
  }
  gParLibrary.emitters[35].is2D = gParLibrary.emitters[36].is2D = 0;
}

TEST_F(Effects, EmittersCircleTheGlidingCentre) {
  const float start = static_cast<float>(RealTimePauseAdjusted());
  EM_SetEmitersOn(0, 3, 35);
  EM_SetEffectTranslation(0, 1, 0.0f, 0.0f, 100.0f);
  EM_SetEffectOrbit(0, 1, 0.5f, 0.5f, 0.0f);
  EM_Tick();
  // A third of a turn apart: the first at the top of the circle (the sine table's top is 1020/1024).
  const ParEmitter& first = gParState.emitters[gEffects[0].handles[0] & 0xFFFF];
  EXPECT_EQ(first.pos[0], 50000 >> 4);
  EXPECT_EQ(first.pos[2], static_cast<int32_t>((0.0 - 0.5 * 1020 / 1024 + 1) * 37500) >> 4);

  kvl::test::AdvanceMs(50);
  EM_SetEffectTranslation(0, 0, 0.4f, 0.2f, 0.0f);  // duration 0 keeps the timing
  EXPECT_EQ(gEffects[0].startTime, start);
  EXPECT_EQ(gEffects[0].duration, 100.0f);
  EXPECT_EQ(gEffects[0].to[0], 0.4f);
}

TEST_F(Effects, SceneryRecordsStartEmittersAndSounds) {
  const std::string path = "kvl_scape_test.omp";
  const std::string bytes = kvl::kit::OmpFile(
      {{2, 4, 0, 160, 0, 320}, {1, 0, 9, 2048, 1024, 4096, 512}, {3, 1, 7, 1024, 0, 2048, 0, 5120, 9216}, {99}},
      72);
  kvl::test::PutScratch(path, bytes);
  kvl::test::SoundOnScope sound;
  const int32_t banks[2] = {gSoundBanks[0], gSoundBanks[1]};
  gSoundBanks[0] = 41, gSoundBanks[1] = 42;  // the categories the global banks registered
  OBJECT_Load(path.c_str());
  int live = 0;
  for (const ParEmitter& e : gParState.emitters) {
    if (!e.live) continue;
    ++live;
    EXPECT_EQ(e.pos[0], 10);
    EXPECT_EQ(e.pos[2], 20);
  }
  EXPECT_EQ(live, 1);
  const auto& calls = sound.audio.events;
  ASSERT_EQ(calls.size(), 2u);
  EXPECT_EQ(calls[0].event, 9u);
  EXPECT_EQ(calls[0].category, 41u);
  EXPECT_EQ(calls[0].position.mX, 2.0f);
  EXPECT_EQ(calls[0].w, 1.0f);  // the range
  EXPECT_EQ(calls[1].category, 42u);
  ASSERT_EQ(sound.audio.rects.size(), 1u);  // x 1, z 2, width 5, height 9
  EXPECT_EQ(sound.audio.rects[0].left, 1);
  EXPECT_EQ(sound.audio.rects[0].top, 2);
  EXPECT_EQ(sound.audio.rects[0].right, 6);
  EXPECT_EQ(sound.audio.rects[0].bottom, 11);

  // A wrong first word is ignored as a whole.
  std::string wrong = bytes;
  wrong[0] = 'X';
  kvl::test::PutScratch(path, wrong);
  OBJECT_Load(path.c_str());
  EXPECT_EQ(sound.audio.events.size(), 2u);
  OBJECT_Load(nullptr);
  gSoundBanks[0] = banks[0], gSoundBanks[1] = banks[1];
}

TEST(SpriteDescriptions, ActionsAndCustomAnimationsAreCounted) {
  kvl::kit::EspDescription d;
  d.hasFirstPerson = 1;
  d.actions[0] = {0, 8, 5};
  d.actions[2] = {40, 0, 1};  // no frames: not counted
  d.actions[5] = {300, 4, 0};
  d.customs[1] = {3, 6, 2, 7};
  for (bool custom : {true, false}) {
    d.withCustom = custom;
    const std::string file = kvl::kit::EspFile(d);
    EXPECT_EQ(file.size(), custom ? kESPFileSize : kESPFileSizeNoCustom);
    ESP_CSprite s;
    ASSERT_TRUE(s.ReadDescription(reinterpret_cast<const uint8_t*>(file.data()), file.size()));
    EXPECT_EQ(s.hasFirstPerson, 1);
    EXPECT_EQ(s.actionCount, 2);
    EXPECT_EQ(s.actions[5].firstFrame, 300);
    EXPECT_EQ(s.GetActionFrames(21), 4);  // action 21 is entry 5
    EXPECT_EQ(s.customCount, custom ? 1 : 0);
    int32_t type = -9, action = -9, a = -9, b = -9;
    s.GetCustomData(1, &type, &action, &a, &b);
    EXPECT_EQ(type, custom ? 2 : -1);
    EXPECT_EQ(action, custom ? 5 : -1);
    s.GetCustomData(4, &type, &action, &a, &b);  // out of range: unchanged
    EXPECT_EQ(type, custom ? 2 : -1);
  }
  ESP_CSprite s;
  EXPECT_FALSE(s.ReadDescription(reinterpret_cast<const uint8_t*>("short"), 5));
}

TEST(SpriteDescriptions, ParticlePicturesPastTheSetHaveNoFrame) {
  EXPECT_EQ(ESP_GetParticleSprite(0, 0, 0), UntexturedParticle());  // no particle sprites
  EXPECT_EQ(ESP_GetParticleSprite(-16, 0, 0), UntexturedParticle());
}

}  // namespace
