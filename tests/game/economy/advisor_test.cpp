// The advisor: the queueing rules in their order, the eight-slot queue, saying the best request,
// park events, cancelling and the saved record.
#include <gtest/gtest.h>

#include "game/interface/MessageCentre.h"
#include "tests/game/economy/advisor_fixture.h"
#include "tests/game/game_clock.h"
#include "tests/game/world/counting_walker.h"

namespace kvl::test {
namespace {

using AdvisorQueue = AdvisorTest;

// Each row sets up one advisor state, asks CanIQueueThis and compares the answer. Rows pair the
// same message with and without the override, which shows the rules the override lifts (said once,
// slapped too often) and those it does not (tutorials off, minimum time).
TEST_F(AdvisorQueue, TheQueueingRulesRefuseInTheirOrder) {
  struct Case {
    const char* what;
    AdvisorMessage m;
    bool override;
    uint32_t tick;
    AdvisorMessageState history;
    bool tutorialOn;
    // Tick and history work together: the minimum time counts units of four ticks from
    // mLastSaidTurn. For message 3, said at tick 8 with a minimum of 120, tick 8 + 476 is refused
    // and tick 8 + 480 is accepted.
    AdvisorMessage queued;  // already in the queue (352 none)
    bool accepted;
  };
  const AdvisorMessageState fresh{};
  const Case cases[] = {
      {"tutorial off", 185, false, 0, fresh, false, 352, false},
      {"tutorial off, even overridden", 185, true, 0, fresh, false, 352, false},
      {"tutorial on", 185, false, 0, fresh, true, 352, true},
      {"within the minimum time", 3, false, 8 + 4 * 119, {8, 0, true, 0}, true, 352, false},
      {"the minimum time is not skipped by the override", 3, true, 8 + 4 * 119, {8, 0, true, 0}, true, 352, false},
      {"past the minimum time", 3, false, 8 + 4 * 120, {8, 0, true, 0}, true, 352, true},
      {"said in the first four turns counts as never", 3, false, 5, {3, 0, true, 0}, true, 352, true},
      {"said once only", 11, false, 5000, {8, 0, true, 0}, true, 352, false},
      {"said once only, overridden", 11, true, 5000, {8, 0, true, 0}, true, 352, true},
      {"slapped three times", 185, false, 0, {0, -1, false, 3}, true, 352, false},
      {"slapped twice", 282, false, 0, {0, -1, false, 2}, true, 352, true},
      {"slapped three times, overridden", 185, true, 0, {0, -1, false, 3}, true, 352, true},
      {"one in the queue already", 3, false, 0, fresh, true, 3, false},
      {"many allowed", 93, false, 0, fresh, true, 93, true},
      {"no message", 351, true, 0, fresh, true, 352, false},
  };
  for (const Case& c : cases) {
    // The advisor is shared by all rows, so a request left from the row before would trip the
    // duplicate rule.
    for (CAdvisorRequest& slot : advisor_->mQueue) slot.mValid = false;
    if (c.queued != 352) advisor_->mQueue[4] = CAdvisorRequest(c.queued, 0, 0, -1, false, 50);
    gPlayerSettings.mCurrent.TutorialOn = c.tutorialOn;
    world().mGameTick = c.tick;
    // The history has no entry for 351, the "no message" row, so the index is checked before
    // writing and again before resetting.
    if (c.m >= 0 && c.m < kAdvisorMessages) advisor_->mHistory[c.m] = c.history;
    EXPECT_EQ(advisor_->CanIQueueThis(c.m, c.override), c.accepted) << c.what;
    if (c.m >= 0 && c.m < kAdvisorMessages) advisor_->mHistory[c.m] = fresh;
  }
  // Cycling mode 0 queues a message only while one of its responses is unsaid.
  AdvisorMessageRow& row = AdvisorMessageRows()[3];
  const AdvisorMessageRow saved = row;
  // The message table is shared with other tests, so the row is changed in place and put back at
  // the end.
  row.cycling = 0;
  world().mGameTick = 0;
  // Responses count from 0: after response 1 another is still unsaid, while after 2 message 3 has
  // none left, and the override does not help.
  advisor_->mHistory[3].mLastResponse = 1;
  EXPECT_TRUE(advisor_->CanIQueueThis(3, false));
  advisor_->mHistory[3].mLastResponse = 2;
  EXPECT_FALSE(advisor_->CanIQueueThis(3, false));
  EXPECT_FALSE(advisor_->CanIQueueThis(3, true));
  row = saved;
}

// Message 93 may be queued many times, so eight copies fill the slots with scores 50 to 120. A
// newcomer has to beat the lowest, slot 0 at 50: another 50 is dropped and 51 takes the slot.
TEST_F(AdvisorQueue, AFullQueueKeepsItsSlotsAgainstAnEqualScore) {
  for (int i = 0; i < CAdvisor::kQueueSlots; ++i)
    EXPECT_EQ(advisor_->QueueRequest(CAdvisorRequest(93, 0, 0, -1, false, 50 + 10 * i)), 1);
  // The result 1 means the rules accepted the request, not that it was stored; the next line finds
  // no 94 in the queue.
  EXPECT_EQ(advisor_->QueueRequest(CAdvisorRequest(94, 0, 0, -1, false, 50)), 1);
  EXPECT_EQ(Queued(94), 0);
  EXPECT_EQ(advisor_->mQueue[0].mScore, 50);
  EXPECT_EQ(advisor_->QueueRequest(CAdvisorRequest(94, 0, 0, -1, false, 51)), 1);
  EXPECT_EQ(advisor_->mQueue[0].mMessage, 94);
  // Refused by the rules: 0.
  for (CAdvisorRequest& slot : advisor_->mQueue) slot.mValid = false;
  EXPECT_EQ(advisor_->QueueRequest(CAdvisorRequest(3)), 1);
  EXPECT_EQ(advisor_->QueueRequest(CAdvisorRequest(3)), 0);
  EXPECT_EQ(Queue(), (std::vector<int32_t>{3, 352, 352, 352, 352, 352, 352, 352}));
}

// Slots 2 and 5 tie at 100 and slot 1 has 80, so 95 is said first. Saying it frees its slot and
// writes the history, while 96 stays queued for a later turn.
TEST_F(AdvisorQueue, TheBestRequestIsSaidTiesGoingToTheLowerSlot) {
  TheScoring().mNextToScore = 58;  // scorers that find nothing in this park
  advisor_->mQueue[1] = CAdvisorRequest(94, 0, 0, -1, false, 80);
  advisor_->mQueue[2] = CAdvisorRequest(95, 7, 70, -1, false, 100);
  advisor_->mQueue[5] = CAdvisorRequest(96, 0, 0, -1, false, 100);
  world().mGameTick = 40;
  advisor_->UpdateTurn();
  EXPECT_EQ(advisor_->GetTypePlaying(), 95);
  EXPECT_FALSE(advisor_->mQueue[2].mValid);
  EXPECT_TRUE(advisor_->mQueue[5].mValid);
  EXPECT_EQ(advisor_->mHistory[95].mLastSaidTurn, 40u);
  EXPECT_EQ(advisor_->mHistory[95].mLastResponse, 0);
  EXPECT_TRUE(advisor_->mHistory[95].mSaid);
  // The tag names the subject and its value.
  const auto& posted = CMessageCentre::Get()->posted;
  ASSERT_FALSE(posted.empty());
  EXPECT_EQ(posted.back().type, 24);
  // Speaking blocks the next turn; the line's length and a second more.
  advisor_->UpdateTurn();
  EXPECT_TRUE(advisor_->mQueue[5].mValid);
  EXPECT_GE(advisor_->mLastActionDuration, 1000u);
  // The clock has to pass the stored duration and the speech has to be closed before the next
  // turn, so that nothing is still speaking when 96 gets its chance.
  AdvanceMs(advisor_->mLastActionDuration);
  ADV_Close();
  advisor_->UpdateTurn();
  EXPECT_EQ(advisor_->GetTypePlaying(), 96);
}

TEST_F(AdvisorQueue, TheMinimumScoreHoldsBackQueuedRequestsButNotTheLastCheck) {
  TheScoring().mNextToScore = 58;
  // Overridden at exactly the minimum: never said, kept.
  advisor_->mQueue[0] = CAdvisorRequest(3, 0, 0, -1, false, 25);
  advisor_->UpdateTurn();
  EXPECT_EQ(advisor_->GetTypePlaying(), 352);
  EXPECT_TRUE(advisor_->mQueue[0].mValid);
  // Scored: queued above the minimum, worth the minimum at the last check: said.
  park_.Set(ParkFigure::Thirsty, 25, 99);
  advisor_->mQueue[0] = CAdvisorRequest(3);
  // The score of 30 is written by hand to get past the queue's threshold. The last check then
  // scores the park afresh, where 25 is enough and 24 is not.
  advisor_->mQueue[0].mScore = 30;
  advisor_->UpdateTurn();
  EXPECT_EQ(advisor_->GetTypePlaying(), 3);
  // Worth less at the last check: used up, and the advisor stays silent.
  AdvanceMs(advisor_->mLastActionDuration);
  ADV_Close();
  // 800 ticks are 200 units of minimum time, more than the 120 message 3 needs, so the low score
  // is what silences it here.
  world().mGameTick = 4 * 200;
  park_.Set(ParkFigure::Thirsty, 24, 99);
  advisor_->mQueue[3] = CAdvisorRequest(3);
  advisor_->mQueue[3].mScore = 30;
  advisor_->UpdateTurn();
  EXPECT_FALSE(advisor_->mQueue[3].mValid);
  EXPECT_FALSE(advisor_->IsPlaying());
}

TEST_F(AdvisorQueue, ParkEventsBecomeRequests) {
  const MapId cell = static_cast<MapId>(1 + 5 + 128 * 6);
  auto* visitor = MakeThing<CCountingWalker>(cell, uint8_t{CThing::MODEL_PERSON});
  CMessageCentre* bus = CMessageCentre::Get();
  for (int32_t kind : {0, 1, 2, 3}) {
    CMsgPersonIdle idle(visitor->GetThingId(), kind);
    bus->PostMessage(&idle);
  }
  for (AdvisorMessage m : {125, 126, 127}) {
    ASSERT_EQ(Queued(m), 1) << m;
    // The search goes by message, not by slot, so it does not depend on the order in which the
    // idle kinds were posted.
    for (const CAdvisorRequest& r : advisor_->mQueue)
      if (r.mValid && r.mMessage == m) {
        EXPECT_EQ(r.mThingId, visitor->GetThingId());
        EXPECT_EQ(r.mSecondary, cell);
        // The score comes from the scoring rules, as the cleared override flag on the next line
        // confirms.
        EXPECT_EQ(r.mScore, 35);
        EXPECT_FALSE(r.mScoreOverridden);
      }
  }
  EXPECT_EQ(Queue().size(), 8u);
  for (CAdvisorRequest& slot : advisor_->mQueue) slot.mValid = false;

  const struct {
    int32_t kind, situation;
    AdvisorMessage m;
  } staff[] = {{0, 2, 44}, {1, 0, 33}, {4, 4, 57}, {3, 1, 40}, {5, 0, 352}, {2, 5, 352}};
  for (const auto& s : staff) {
    CMsgStaffInfo info(s.kind, s.situation);
    bus->PostMessage(&info);
    if (s.m != 352) {
      EXPECT_EQ(Queued(s.m), 1) << s.kind << " " << s.situation;
    }
  }
  // Requests take the free slots from the front in order of arrival, and the two pairs without a
  // message leave no gap.
  EXPECT_EQ(Queue(), (std::vector<int32_t>{44, 33, 57, 40, 352, 352, 352, 352}));
  for (CAdvisorRequest& slot : advisor_->mQueue) slot.mValid = false;

  CMsgResearchCompleted done(321, 4);
  bus->PostMessage(&done);
  CMsgRideCondemned condemned(visitor->GetThingId());
  bus->PostMessage(&condemned);
  const int32_t numbers[5] = {};
  // A challenge carries its own message, and 352 means it has none, so the next challenge's 270
  // lands directly behind 258 in slot 2.
  CMsgChallenge none(1, numbers, 0, 0, 0, 352);
  bus->PostMessage(&none);
  CMsgChallenge challenge(1, numbers, 0, 0, 0, 270);
  bus->PostMessage(&challenge);
  EXPECT_EQ(Queue(), (std::vector<int32_t>{94, 258, 270, 352, 352, 352, 352, 352}));
  EXPECT_EQ(advisor_->mQueue[0].mSecondary, 321u);
  EXPECT_EQ(advisor_->mQueue[1].mThingId, visitor->GetThingId());
}

// Event 0 queues the welcome, message 0, and in game type 2 also message 323.
TEST_F(AdvisorQueue, ANewLevelWelcomesAndAnEasyStartForgetsWhatWasSaid) {
  CMessageCentre* bus = CMessageCentre::Get();
  CMsgEvent level(0);
  bus->PostMessage(&level);
  EXPECT_EQ(Queue(), (std::vector<int32_t>{0, 352, 352, 352, 352, 352, 352, 352}));
  for (CAdvisorRequest& slot : advisor_->mQueue) slot.mValid = false;
  gGameType = 2;
  bus->PostMessage(&level);
  EXPECT_EQ(Queue(), (std::vector<int32_t>{0, 323, 352, 352, 352, 352, 352, 352}));
  EXPECT_EQ(advisor_->mQueue[0].mScore, 100000);

  // Event 10: everything may be said again, the minimum times still count.
  advisor_->mHistory[11] = {40, 2, true, 3};
  CMsgEvent easy(10);
  bus->PostMessage(&easy);
  EXPECT_EQ(advisor_->mHistory[11].mLastSaidTurn, 40u);
  EXPECT_EQ(advisor_->mHistory[11].mLastResponse, -1);
  EXPECT_FALSE(advisor_->mHistory[11].mSaid);
  EXPECT_EQ(advisor_->mHistory[11].mTimesKilled, 0);
  EXPECT_EQ(Queued(0), 1);  // no request of its own
}

// Queueing a tutorial message also keeps a copy in mLastTutorialRequest for a replay. Cancelling
// removes both, so the replay then has nothing to queue and returns 0.
TEST_F(AdvisorQueue, CancellingWithdrawsAndSlapsTheLinePlaying) {
  EXPECT_FALSE(advisor_->CancelMessage(3));
  advisor_->QueueRequest(CAdvisorRequest(185, 0, 0, -1, false, 1000));
  EXPECT_TRUE(advisor_->mLastTutorialRequest.mValid);
  EXPECT_TRUE(advisor_->CancelMessage(185));
  EXPECT_FALSE(advisor_->mLastTutorialRequest.mValid);
  EXPECT_EQ(Queued(185), 0);
  EXPECT_EQ(advisor_->PlayLastTutorialMessage(), 0);

  advisor_->QueueRequest(CAdvisorRequest(282, 0, 0, -1, false, 900));
  TheScoring().mNextToScore = 58;
  advisor_->UpdateTurn();
  ASSERT_EQ(advisor_->GetTypePlaying(), 282);
  EXPECT_TRUE(advisor_->CancelMessage(282));
  EXPECT_FALSE(advisor_->IsPlaying());
  EXPECT_EQ(gAdvisorState.speaking, 0);
  // Cancelling the line being spoken counts as one slap and clears its said flag, so it does not
  // count as said.
  EXPECT_EQ(advisor_->mHistory[282].mTimesKilled, 1);
  EXPECT_FALSE(advisor_->mHistory[282].mSaid);
  EXPECT_FALSE(advisor_->mLastTutorialRequest.mValid);  // withdrawn with it
  // Asked again, the kept tutorial request comes back with the context-help score.
  advisor_->QueueRequest(CAdvisorRequest(185, 0, 0, -1, false, 200));
  // Emptying the slot by hand, unlike CancelMessage, leaves the kept copy in place for the replay.
  advisor_->mQueue[0].mValid = false;
  EXPECT_EQ(advisor_->PlayLastTutorialMessage(), 1);
  ASSERT_EQ(Queued(185), 1);
  EXPECT_EQ(advisor_->mQueue[0].mScore, 1000);
  EXPECT_TRUE(advisor_->mQueue[0].mScoreOverridden);
  EXPECT_TRUE(advisor_->mQueue[0].mOverrideOnlyOnce);
  gPlayerSettings.mCurrent.TutorialOn = 0;
  advisor_->mQueue[0].mValid = false;
  // The result 1 reports that a kept request exists. With tutorials off the queueing rules still
  // refuse it, so nothing is queued.
  EXPECT_EQ(advisor_->PlayLastTutorialMessage(), 1);
  EXPECT_EQ(Queued(185), 0);
}

TEST_F(AdvisorQueue, TheRecordRoundTripsAndUnknownMessagesLoadAsNone) {
  advisor_->mQueue[2] = CAdvisorRequest(95, 7, 70, 1, true, 100);
  advisor_->mHistory[17] = {44, 1, true, 2};
  advisor_->mMessagePlaying = 17;
  advisor_->mLastActionDuration = 1234;
  ASSERT_EQ(advisor_->Serialise(Open("wb"), 1, 1, 0), 0);
  const std::string bytes = Close();
  // The record holds eight slots of 21 bytes and 351 histories of 16, and ends with the four bytes
  // of the playing message: 5838 bytes in all.
  EXPECT_EQ(bytes.size(), 8u + 4 + 4 + 8 * 21 + 12 + 351 * 16 + 21 + 1 + 4);

  // Loading into a second advisor shows that the values come from the file and not from state left
  // in the first.
  CAdvisor* loaded = MakeThing<CAdvisor>();
  ASSERT_EQ(loaded->Serialise(Open("rb"), 0, 1, 0), 0);
  EXPECT_EQ(loaded->mQueue[2].mMessage, 95);
  EXPECT_EQ(loaded->mQueue[2].mSecondary, 70u);
  EXPECT_TRUE(loaded->mQueue[2].mOverrideOnlyOnce);
  EXPECT_EQ(loaded->mHistory[17].mLastSaidTurn, 44u);
  EXPECT_EQ(loaded->mHistory[17].mTimesKilled, 2);
  EXPECT_EQ(loaded->mMessagePlaying, 17);

  // A slot naming message 400 and a playing message of 999: no such messages.
  std::string damaged = bytes;
  const int32_t big = 400, bigger = 999;
  // The queue starts at byte 16, so slot 2 starts at 16 + 42 = 58 and its message lies six bytes
  // in, at 64.
  const size_t slot2 = 8 + 4 + 4 + 2 * 21;
  std::memcpy(damaged.data() + slot2 + 6, &big, 4);
  std::memcpy(damaged.data() + damaged.size() - 4, &bigger, 4);
  Write(damaged);
  // Unknown messages do not fail the load: the slot becomes invalid and both messages read as 352.
  ASSERT_EQ(loaded->Serialise(Open("rb"), 0, 1, 0), 0);
  EXPECT_FALSE(loaded->mQueue[2].mValid);
  EXPECT_EQ(loaded->mQueue[2].mMessage, 352);
  EXPECT_EQ(loaded->mMessagePlaying, 352);
  // A hundred bytes end inside the queue, which runs to byte 184, and a record cut short returns
  // 1.
  Write(bytes.substr(0, 100));
  EXPECT_EQ(loaded->Serialise(Open("rb"), 0, 1, 0), 1);
}

}  // namespace
}  // namespace kvl::test
