// A world with an advisor, the default advisor balance file, a park of set figures in place of the
// world's for the scorers, and the speech layer silent and without models.
#pragma once

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>

#include "game/economy/advisor.h"
#include "game/economy/advisor_scoring.h"
#include "game/economy/advisor_speech.h"
#include "game/shell/player_settings.h"
#include "tests/game/economy/economy_fixture.h"
#include "tests/kit/advisor_files.h"

extern int32_t gGameType;

namespace kvl::test {

// A park whose figures are set by the test; any other reads 0 (a bus stop, a found thing: none).
class SetPark : public CAdvisorPark {
 public:
  double Figure(ParkFigure f, int a, ThingId* found) override {
    if (found) {
      auto it = found_.find(f);
      *found = it == found_.end() ? 0 : it->second;
    }
    auto it = figures_.find({f, a});
    return it == figures_.end() ? 0 : it->second;
  }
  SetPark& Set(ParkFigure f, double v, int a = 0) {
    figures_[{f, a}] = v;
    return *this;
  }
  SetPark& Found(ParkFigure f, ThingId thing) {
    found_[f] = thing;
    return *this;
  }
  std::map<std::pair<ParkFigure, int>, double> figures_;
  std::map<ParkFigure, ThingId> found_;
};

class AdvisorTest : public EconomyTest {
 protected:
  void SetUp() override {
    EconomyTest::SetUp();
    ResetTheScoring();
    kit::SamText sam;
    kit::AdvisorSam(sam);
    std::string text = sam.Render();
    ASSERT_EQ(TheScoring().mBalance.Parse("advisor test", text.data(), LOAD_REPLACE), 1);
    SetAdvisorPark(&park_);
    settings_ = gPlayerSettings.mCurrent;
    gPlayerSettings.mCurrent.AdvisorOn = 1;
    gPlayerSettings.mCurrent.TutorialOn = 1;
    gameType_ = gGameType;
    gGameType = 0;
    ADV_Close();
    advisor_ = MakeThing<CAdvisor>();
    world().mAdvisor = advisor_->GetThingId();
    gAdvisorCalls.clear();
  }
  void TearDown() override {
    ADV_Close();
    SetAdvisorPark(nullptr);
    ResetTheScoring();
    gPlayerSettings.mCurrent = settings_;
    gGameType = gameType_;
    EconomyTest::TearDown();
  }
  // The valid slots' messages, slot by slot (352 for an empty one).
  std::vector<int32_t> Queue() const {
    std::vector<int32_t> out;
    for (const CAdvisorRequest& r : advisor_->mQueue) out.push_back(r.mValid ? r.mMessage : 352);
    return out;
  }
  int32_t Queued(int32_t message) const {
    int32_t n = 0;
    for (const CAdvisorRequest& r : advisor_->mQueue) n += r.mValid && r.mMessage == message;
    return n;
  }

  SetPark park_;
  CAdvisor* advisor_ = nullptr;
  CPlayerSettings::Current settings_{};
  int32_t gameType_ = 0;
};

}  // namespace kvl::test
