/*
 * Runs a CChallengeHQ turn by turn and checks when it offers, wins, pays and drops challenges. Add
 * puts a challenge in a slot, StartAndAccept turns the clock until one is offered and accepts it,
 * AddToCounter raises mValue, and a later Turn judges it. Results show in the bank balance and in
 * the posted messages of type 25, whose values step by 33 for kind 11: 260 offer, 293 progress,
 * 326 won.
 */
#include "game/economy/challenges.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "base/config.h"
#include "game/interface/MessageCentre.h"
#include "studio/FileSystem.h"
#include "tests/game/economy/park_stats_fixture.h"
#include "tests/kit/challenge_sam.h"
#include "tests/support/temp_dir.h"

namespace kvl::test {
namespace {

class Challenges : public ParkStatsTest {
 protected:
  void SetUp() override {
    ParkStatsTest::SetUp();
    kit::SamText sam;
    kit::ChallengeBalanceSam(sam, kit::ChallengeSettings());
    LoadBalance(kit::ArrivalValues(), sam.Render());
    hq_ = MakeThing<CChallengeHQ>();
    world().mChallengeHQ = hq_->GetThingId();
  }
  // A challenge in the next free slot.
  CChallenge& Add(ChallengeType type, int32_t target, int32_t days, int32_t prize, bool atEnd = false,
                  bool independent = true, ChallengeType followup = 0) {
    CChallenge c;
    c.mType = type, c.mTargetVal = target, c.mTargetTime = days, c.mPrize = prize;
    c.mCheckAtEndOnly = atEnd, c.mIndependent = independent, c.mDoubleOrNothingFollowup = followup;
    hq_->AddChallenge(c);
    // AddChallenge stores its own copy, so this hands back the slot and not the local c. Searching
    // from the far end finds the newest one, provided the slots fill from the front.
    for (int i = CChallengeHQ::kChallenges - 1; i >= 0; --i)
      if (hq_->mChallenges[i].mType != 0) return hq_->mChallenges[i];
    return hq_->mChallenges[0];
  }
  void Turn(uint32_t tick) {
    world().mGameTick = tick;
    hq_->UpdateTurn();
  }
  // Turns until the system offers its first challenge (two days in).
  void StartAndAccept() {
    // The loop is bounded at 200 so that an offer that never comes cannot hang the test. A failed
    // ASSERT below leaves this helper alone, and the calling test runs on.
    uint32_t tick = 1;
    while (!hq_->mWaitingForReply && tick < 200) Turn(tick++);
    ASSERT_TRUE(hq_->mWaitingForReply);
    hq_->ChallengeAccepted();
    accepted_ = world().mGameTick;
  }
  // The challenge messages posted: (row, advisor message) pairs.
  static std::vector<int> Rows() {
    std::vector<int> rows;
    for (const auto& p : CMessageCentre::Get()->posted)
      if (p.type == 25) rows.push_back(p.value);
    return rows;
  }
  CChallengeHQ* hq_ = nullptr;
  uint32_t accepted_ = 0;
};

TEST_F(Challenges, ClosedGatesOfferNothingThenTheFirstOfferComes) {
  Add(11, 3, 10, 500);
  world().mParkClosed = 1;
  for (uint32_t tick = 1; tick < 3000; tick += 7) Turn(tick);
  EXPECT_TRUE(Rows().empty());
  EXPECT_FALSE(hq_->IsSystemOn());
  world().mParkClosed = 0;
  // More than two days have gone by since turn 0, so the first turn with open gates brings the
  // offer at once.
  Turn(3001);
  EXPECT_TRUE(hq_->IsSystemOn());
  EXPECT_EQ(Rows(), (std::vector<int>{260}));  // the offer row of kind 11
  EXPECT_TRUE(hq_->mWaitingForReply);
  gGameType = 2;
  EXPECT_FALSE(hq_->IsSystemOn()) << "only the normal game has challenges";
}

TEST_F(Challenges, AMetChallengeIsWonOnATurnBetweenProgressReports) {
  Add(11, 3, 10, 500);
  StartAndAccept();
  const int32_t before = bank_->GetBalance();
  // Meets the target of 3, yet the win is not judged until UpdateTurn runs, and then on a turn
  // that is no multiple of 4.
  hq_->AddToCounter(11, 3, 0, 0);
  Turn(100);  // a multiple of 4: progress only
  EXPECT_TRUE(hq_->mChallengeOn);
  EXPECT_EQ(Rows().back(), 260 + 33);
  Turn(101);
  EXPECT_FALSE(hq_->mChallengeOn);
  EXPECT_EQ(Rows().back(), 260 + 66);
  EXPECT_EQ(bank_->GetBalance(), before + 500);
  EXPECT_TRUE(hq_->mChallenges[0].mHaveWon);
}

TEST_F(Challenges, CheckedAtTheEndIsNeverWonEarly) {
  Add(11, 3, 2, 500, true);
  StartAndAccept();
  hq_->AddToCounter(11, 5, 0, 0);
  const uint32_t deadline = accepted_ + TurnsForDays(2);
  uint32_t tick = accepted_ + 1;
  for (; hq_->mChallengeOn && tick < deadline + 10; ++tick) Turn(tick);
  EXPECT_FALSE(hq_->mChallengeOn);
  // The loop steps tick once more after the ending turn, so this lets the end fall up to three
  // turns short of the computed deadline. With a deadline of 100, ending on turn 97 leaves tick at
  // 98 and passes; ending on 96 fails.
  EXPECT_GE(tick + 2, deadline) << "ended at its deadline, not before";
  EXPECT_EQ(Rows().back(), 260 + 66);
}

TEST_F(Challenges, DeclinesAndFollowups) {
  // Won, its follow-up offered; declining the follow-up pays half of the follow-up's prize.
  Add(11, 1, 10, 500, false, true, 12);
  // Not independent, so it is offered through the win of kind 11 and not by itself.
  Add(12, 999, 10, 3000, false, false);
  StartAndAccept();
  const int32_t before = bank_->GetBalance();
  hq_->AddToCounter(11, 1, 0, 0);
  Turn(101);
  EXPECT_TRUE(hq_->mWaitingForReply);
  EXPECT_EQ(hq_->mCurrentChallenge, 1);
  EXPECT_EQ(bank_->GetBalance(), before) << "double or nothing: nothing paid yet";
  hq_->ChallengeDeclined();
  // Half of 3000. The first challenge's own 500 is not added: it was staked on the follow-up.
  EXPECT_EQ(bank_->GetBalance(), before + 1500);
  EXPECT_EQ(hq_->mChallenges[1].mChallengeDeclined, 1);

  // An independent challenge declined pays nothing and, declined twice, is never offered again.
  Add(13, 5, 10, 800);
  for (uint32_t round = 0; round < 2; ++round) {
    uint32_t tick = 200 + 2000 * round;
    while (!hq_->mWaitingForReply && tick < 4000 + 2000 * round) Turn(++tick);
    ASSERT_TRUE(hq_->mWaitingForReply) << round;
    // Slot 2 is the one left to offer: slot 0 is won and slot 1 is not independent.
    EXPECT_EQ(hq_->mCurrentChallenge, 2);
    hq_->ChallengeDeclined();
  }
  EXPECT_EQ(bank_->GetBalance(), before + 1500);
  for (uint32_t tick = 5000; tick < 9000; tick += 3) Turn(tick);
  EXPECT_FALSE(hq_->mWaitingForReply);
}

TEST_F(Challenges, AWinWhoseFollowupCannotBeOfferedStillPays) {
  Add(11, 1, 10, 500, false, true, 12);
  CChallenge& followup = Add(12, 999, 10, 3000, false, false);
  // The reference is to the stored slot, so this write reaches the headquarters.
  followup.mChallengeDeclined = 5;  // forfeited
  StartAndAccept();
  const int32_t before = bank_->GetBalance();
  hq_->AddToCounter(11, 1, 0, 0);
  Turn(101);
  EXPECT_FALSE(hq_->mWaitingForReply);
  EXPECT_EQ(bank_->GetBalance(), before + 500);
  EXPECT_EQ(Rows().back(), 260 + 66);
}

TEST_F(Challenges, StaffHappinessAveragesOverTheDaysAllowed) {
  Add(25, 70, 10, 500, true);
  Staff(CThing::MODEL_GUARD, 0, 70.0f);
  Staff(CThing::MODEL_MECHANIC, 0, 70.5f);
  StartAndAccept();
  CMsgEndOfDay day;
  for (int i = 0; i < 10; ++i) CMessageCentre::Get()->PostMessage(&day);
  // The pair averages 70.25, which adds a whole 70 a day: 700 after ten days. Divided by the 10
  // days allowed that gives 70, which just meets the target.
  EXPECT_EQ(hq_->mValue, 700);
  int32_t value = hq_->mValue;
  EXPECT_TRUE(hq_->mChallenges[0].DidThisWinIt(value, true));
  EXPECT_FALSE(hq_->mChallenges[0].DidThisWinIt(value, false)) << "judged at the end only";
}

TEST_F(Challenges, ProgressCountsOnlyWhileRunningAndForItsThing) {
  Add(17, 2, 10, 500);
  hq_->mChallenges[0].mTargetObj = 42;
  hq_->AddToCounter(17, 1, 42, 7);
  StartAndAccept();
  EXPECT_EQ(hq_->mValue, 0) << "before acceptance nothing counts";
  hq_->AddToCounter(17, 1, 41, 7);
  hq_->AddToCounter(17, 1, 42, 7);
  // From here a count has to come from thing 9: the call with 7 is dropped and the last one brings
  // mValue to 2. While no thing was tied, thing 7 counted.
  hq_->mActualThing = 9;
  hq_->AddToCounter(17, 1, 42, 7);
  CMsgAddToChallenge note(17, 1, 42, 9);
  CMessageCentre::Get()->PostMessage(&note);  // the message form wants no thing tied
  hq_->AddToCounter(17, 1, 42, 9);
  EXPECT_EQ(hq_->mValue, 2);
}

TEST_F(Challenges, TheLevelLoadsItsRowsFromTheChallengesFile) {
  TempDir dir;
  const Config saved = config();
  config().gameFolder = dir.path();
  std::filesystem::create_directories(dir.path() / "data");
  kit::SamText file;
  kit::ChallengesSam(file, {{.row = 3, .type = 11, .targetTime = 10, .targetVal = 5, .prize = 900},
                            {.row = 4, .type = 14, .followupType = 20, .targetVal = 3, .prize = 100},
                            {.row = 59, .type = 8, .targetVal = 2, .targetObj = 77, .prize = 50, .checkAtEndOnly = 1,
                             .independent = 0}});
  // The unnamed stream closes at the end of this statement, so the file is complete before Init
  // reads it.
  std::ofstream(dir.path() / "data" / "challenges.sam", std::ios::binary) << file.Render();
  kit::SamText level;
  kit::ChallengeSettings settings;
  settings.levelRows = {3, 0, 60, 4, 59, 70};
  kit::ChallengeBalanceSam(level, settings);
  LoadBalance(kit::ArrivalValues(), level.Render());
  hq_->Init();
  config() = saved;
  // Row 60 and above name nothing; the follow-up kind 20 is none of the level's, so row 4 goes.
  EXPECT_EQ(hq_->mChallenges[0].mType, 11);
  EXPECT_EQ(hq_->mChallenges[0].mPrize, 900);
  EXPECT_TRUE(hq_->mChallenges[0].mIndependent);
  // Slot 1 stays empty and row 59 keeps slot 2: gaps are not closed up, so code that walks the
  // slots must skip kind 0.
  EXPECT_EQ(hq_->mChallenges[1].mType, 0);
  EXPECT_EQ(hq_->mChallenges[2].mType, 8);
  EXPECT_EQ(hq_->mChallenges[2].mTargetObj, 77);
  EXPECT_TRUE(hq_->mChallenges[2].mCheckAtEndOnly);
  EXPECT_FALSE(hq_->mChallenges[2].mIndependent);
  EXPECT_EQ(hq_->mChallenges[3].mType, 0);
}

TEST_F(Challenges, ASavedHeadquartersLoadsAndAWildSlotNamesNone) {
  Add(11, 3, 10, 500).mChallengeLost = 2;
  StartAndAccept();
  for (int32_t slot : {0, 25, -7}) {
    hq_->mCurrentChallenge = slot;
    wml::FileSystem::CMemFile file;
    file.Open(4096);
    ASSERT_EQ(hq_->Serialise(&file, 1, 1, 0), 0);
    file.Seek(0, 0);
    CChallengeHQ loaded(static_cast<const CSerialise*>(nullptr));
    ASSERT_EQ(loaded.Serialise(&file, 0, 1, 0), 0);
    // Slots 25 and -7 lie outside the table and load as -1, while mChallengeOn and the other
    // fields checked here come back as saved.
    EXPECT_EQ(loaded.mCurrentChallenge, slot == 0 ? 0 : -1) << slot;
    EXPECT_EQ(loaded.mChallenges[0].mChallengeLost, 2);
    EXPECT_TRUE(loaded.mChallengeOn);
    EXPECT_EQ(loaded.mNextChallengeEventTime.m_time, hq_->mNextChallengeEventTime.m_time);
  }
}

}  // namespace
}  // namespace kvl::test
