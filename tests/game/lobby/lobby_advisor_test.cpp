// The lobby advisor over the advisor's speech layer: one line per silence, clearing, and the idle
// reminder on the studio clock (the fixed clock of the game's tests).
#include "game/lobby/lobby_advisor.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/economy/advisor_speech.h"
#include "game/shell/player_settings.h"
#include "studio/QdTime.h"
#include "tests/game/game_clock.h"

namespace {

class LobbyAdvisor : public testing::Test {
 protected:
  void SetUp() override {
    advisorOn_ = gPlayerSettings.mCurrent.AdvisorOn;
    gPlayerSettings.mCurrent.AdvisorOn = 1;
    ADV_Close();
    advisor.Init();
    advisor.Show();
  }
  void TearDown() override {
    ADV_Close();
    gPlayerSettings.mCurrent.AdvisorOn = advisorOn_;
  }
  // The line playing (its voice is the response here), -1 when silent.
  static int32_t Playing() { return gAdvisorState.speaking ? gAdvisorState.soundId : -1; }
  CLBScreenComponentAdvisor advisor;
  uint8_t advisorOn_ = 0;
};

TEST_F(LobbyAdvisor, OneResponseIsHandedOverPerSilence) {
  advisor.Add(598, 0);
  advisor.Add(600, 0);
  advisor.Tick();
  EXPECT_EQ(Playing(), 598);
  advisor.Tick();
  advisor.Tick();
  EXPECT_EQ(Playing(), 598);
  EXPECT_EQ(advisor.mQueue.GetCount(), 1u);
  ADV_Close();
  advisor.Tick();
  EXPECT_EQ(Playing(), 600);
  EXPECT_EQ(advisor.mQueue.GetCount(), 0u);
}

TEST_F(LobbyAdvisor, ClearingWhileSpeakingSlapsAndEmptiesTheQueue) {
  advisor.Add(390, 0);
  advisor.Add(391, 0);
  advisor.Add(600, 1);  // silent: nothing to slap
  EXPECT_EQ(advisor.mQueue.GetCount(), 1u);
  advisor.Tick();
  ASSERT_EQ(Playing(), 600);
  advisor.Add(598, 1);  // slapped
  EXPECT_EQ(Playing(), -1);
  advisor.Tick();
  EXPECT_EQ(Playing(), 598);
  advisor.Close();
  EXPECT_EQ(Playing(), -1);
}

TEST_F(LobbyAdvisor, TheReminderComesAfterTheIdleTime) {
  advisor.SetTimeoutResponse(394, 90000);
  // Never spoken since Init: the idle time counts from clock reading 0.
  if (QdTime_GetClock() < 90000) {
    kvl::test::AdvanceMs(90000 - QdTime_GetClock());
    advisor.Tick();
    EXPECT_EQ(advisor.mQueue.GetCount(), 0u);
    kvl::test::AdvanceMs(1);
  }
  advisor.Tick();
  ASSERT_EQ(advisor.mQueue.GetCount(), 1u);
  advisor.Tick();
  EXPECT_EQ(Playing(), 394);
  // Speaking, then silent: the next reminder is 90000 ms after the line ended.
  advisor.Tick();
  ADV_Close();
  advisor.Tick();  // the idle time starts here
  kvl::test::AdvanceMs(90000);
  advisor.Tick();
  EXPECT_EQ(advisor.mQueue.GetCount(), 0u);
  kvl::test::AdvanceMs(1);
  advisor.Tick();
  EXPECT_EQ(advisor.mQueue.GetCount(), 1u);
}

}  // namespace
