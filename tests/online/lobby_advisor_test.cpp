// The lobby advisor over the advisor's stand-in: one line per silence, clearing, and the idle
// reminder on the studio clock (the fixed clock of the game's tests).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/shell_calls_standin.h"
#include "online/lobby_advisor.h"
#include "studio/QdTime.h"
#include "tests/game/game_clock.h"

namespace {

class LobbyAdvisor : public testing::Test {
 protected:
  void SetUp() override {
    shell_standin::Calls().clear();
    shell_standin::gAdvisorSpeaking = 0;
    advisor.Init();
    advisor.Show();
  }
  void TearDown() override { shell_standin::gAdvisorSpeaking = 0; }
  std::vector<std::string> Spoken() const {
    std::vector<std::string> out;
    for (const std::string& call : shell_standin::Calls())
      if (call.rfind("ADV_", 0) == 0) out.push_back(call);
    return out;
  }
  CLBScreenComponentAdvisor advisor;
};

TEST_F(LobbyAdvisor, OneResponseIsHandedOverPerSilence) {
  advisor.Add(598, 0);
  advisor.Add(600, 0);
  advisor.Tick();
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"ADV_Call 598"}));
  shell_standin::gAdvisorSpeaking = 1;
  advisor.Tick();
  advisor.Tick();
  EXPECT_EQ(Spoken().size(), 1u);
  shell_standin::gAdvisorSpeaking = 0;
  advisor.Tick();
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"ADV_Call 598", "ADV_Call 600"}));
  advisor.Tick();
  EXPECT_EQ(Spoken().size(), 2u);
}

TEST_F(LobbyAdvisor, ClearingWhileSpeakingSlapsAndEmptiesTheQueue) {
  advisor.Add(390, 0);
  advisor.Add(391, 0);
  advisor.Add(600, 1);  // silent: nothing to slap
  EXPECT_EQ(shell_standin::CallsOf("ADV_Slap"), 0);
  EXPECT_EQ(advisor.mQueue.GetCount(), 1u);
  shell_standin::gAdvisorSpeaking = 1;
  advisor.Add(598, 1);
  EXPECT_EQ(shell_standin::CallsOf("ADV_Slap"), 1);
  EXPECT_EQ(shell_standin::gAdvisorSpeaking, 0);
  advisor.Tick();
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"ADV_Slap", "ADV_Call 598"}));
  shell_standin::gAdvisorSpeaking = 1;
  advisor.Close();
  EXPECT_EQ(shell_standin::CallsOf("ADV_Slap"), 2);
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
  EXPECT_EQ(Spoken(), (std::vector<std::string>{"ADV_Call 394"}));
  // Speaking, then silent: the next reminder is 90000 ms after the line ended.
  shell_standin::gAdvisorSpeaking = 1;
  advisor.Tick();
  shell_standin::gAdvisorSpeaking = 0;
  advisor.Tick();  // the idle time starts here
  kvl::test::AdvanceMs(90000);
  advisor.Tick();
  EXPECT_EQ(advisor.mQueue.GetCount(), 0u);
  kvl::test::AdvanceMs(1);
  advisor.Tick();
  EXPECT_EQ(advisor.mQueue.GetCount(), 1u);
}

}  // namespace
