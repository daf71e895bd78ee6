// The visitor's choices and its use of attractions: option scores, ties, the closer look, the price
// check, paying, the effects of a use, and the attraction's side of admission.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <string>

#include "game/economy/challenges.h"
#include "game/rides/rsse.h"
#include "studio/FileSystem.h"
#include "tests/game/people/visitor_fixture.h"

namespace {

using kvl::test::VisitorTest;
namespace kit = kvl::kit;
using wml::FileSystem::CMemFile;

constexpr ObjectId kPlain = 200, kRelief = 201, kThirsty = 202, kThirstier = 203, kShopType = 204, kSideshow = 205;

class Choice : public VisitorTest {
 protected:
  void SetUp() override {
    VisitorTest::SetUp();
    LayPaths(20, 20, 40, 40);
    visitor_ = MakeThing<CPerson>(CMap::IdOf(30, 30));
    visitor_->mPersonType = 0;  // prefers excitement 80
    visitor_->mThirst = visitor_->mHunger = visitor_->mToilet = visitor_->mVomit = 0;
  }
  // A choosable attraction whose back of queue is (bx, by), old enough not to count as new.
  CObject* At(ObjectId type, int bx, int by, std::map<std::string, int32_t> ints = {}) {
    ints["Info.IsChoosable"] = 1;
    CObject* o = Attraction(type, 60, 60, ints);
    o->mBackOfQueue = CMap::IdOf(bx, by);
    o->mQueueSizeInCells = 1;
    o->mBuildTime = XnTimeStamp(world().mMacroAI.mParkTime.GetFunnyTime().m_time - 20 * 864000000000LL);
    return o;
  }
  CPerson* visitor_ = nullptr;
};

TEST_F(Choice, DistanceQueueAndNeedsScore) {
  // Far: d2 = 21^2 + 3^2 = 450 gives a distance score of 0 and ignores the queue.
  EXPECT_EQ(visitor_->CalculateOptionScore(At(kPlain, 51, 33)), 0u);
  // Near (d2 = 8): distance 99, an empty queue 100, over weights 1 + 1 + 2 + 2 + 2 + 2.
  CObject* near = At(kPlain, 32, 32);
  EXPECT_EQ(visitor_->CalculateOptionScore(near), 19u);
  // Four cells holding 16 visitors: the queue scores 0.
  near->mQueueSizeInCells = 4;
  for (int i = 0; i < 16; ++i) {
    CPerson* q = MakeThing<CPerson>(CMap::IdOf(21, 21));
    q->mState = CPerson::StandingInQueue;
    near->AddPersonToQueue(q->GetThingId());
  }
  EXPECT_EQ(near->GetNumPeopleInQueue(), 16);
  EXPECT_EQ(visitor_->CalculateOptionScore(near), 9u);

  // A toilet scores the need through the relief table: 44, 80, 100 match 1, 50, 100 (weight 2 of 9).
  CObject* toilet = At(kRelief, 51, 33, {{"UsageInfo.ProvidesRelief", 1}});
  for (const auto& [need, match] : std::map<float, uint32_t>{{44.0f, 1}, {80.0f, 50}, {100.0f, 100}}) {
    visitor_->mToilet = need;
    EXPECT_EQ(visitor_->CalculateOptionScore(toilet), match * 2 / 9) << need;
  }
  visitor_->mToilet = 0;

  // An effect of 110 or more is held at the table's last row.
  visitor_->mThirst = 100;
  const uint32_t full = visitor_->CalculateOptionScore(At(kThirsty, 51, 33, {{"UsageInfo.ThirstEffect", 100}}));
  EXPECT_EQ(full, 100u * 2 / 9);
  EXPECT_EQ(visitor_->CalculateOptionScore(At(kThirstier, 51, 33, {{"UsageInfo.ThirstEffect", 250}})), full);
}

TEST_F(Choice, EqualScoresPickTheFirstOnEvenTurnsAndTheLastOnOdd) {
  CObject* older = At(kPlain, 32, 30);
  CObject* newer = At(kPlain, 30, 32);  // the head of the object list
  ASSERT_EQ(world().mFirstObject, newer->GetThingId());
  ASSERT_EQ(visitor_->CalculateOptionScore(older), visitor_->CalculateOptionScore(newer));
  world().mGameTick = 10;
  visitor_->MakeMajorDecision();
  EXPECT_EQ(visitor_->mMajorDest, newer->GetThingId());
  world().mGameTick = 11;
  visitor_->MakeMajorDecision();
  EXPECT_EQ(visitor_->mMajorDest, older->GetThingId());
  // The same ride type as the last ride scores 0 and is never chosen.
  visitor_->AddRideToRecentHistory(older->GetThingId());
  EXPECT_EQ(visitor_->CalculateOptionScore(newer), 0u);
}

TEST_F(Choice, ACloserLookOf44PassesAnd45TurnsAway) {
  // Excitement 36 and 35 from the type's own level; 124 and 125 from level 100 run a quarter faster.
  const struct {
    int32_t level, base, speed;
    bool refused;
  } cases[] = {{36, 36, 100, false}, {35, 35, 100, true}, {124, 100, 124, false}, {125, 100, 125, true}};
  for (const auto& [level, base, speed, refused] : cases) {
    CObject* ride = At(kPlain, 30, 30,
                       {{"UsageInfo.ExcitementLevel", base}, {"Upgrades[0].InitSpeed", 100}, {"Upgrades[0].InitDuration", 20}});
    ride->mOperatingSpeed = static_cast<uint32_t>(speed), ride->mOperatingDuration = 20;
    ASSERT_EQ(ride->GetExcitementLevel(false), level);
    visitor_->mMajorDest = ride->GetThingId();
    std::memset(visitor_->mPreviousTemporaryRides, 0, sizeof visitor_->mPreviousTemporaryRides);
    visitor_->SetDest(CMap::IdOf(30, 30));
    visitor_->SetState(CPerson::WalksToMajor);
    for (int i = 0; i < 200 && visitor_->mState == CPerson::WalksToMajor; ++i) visitor_->ModelState();
    EXPECT_EQ(visitor_->mPreviousTemporaryRides[0] == ride->GetThingId(), refused) << level;
    if (visitor_->InQueueingState()) ride->RemovePersonFromQueue(visitor_->GetThingId());
    visitor_->SetState(CPerson::Idle);
    ride->KillMe();
    world().DeletePendingThings();
    kvl::test::gTestRideTypes.erase(kPlain);
    kvl::test::RemoveRideRecord(kPlain);
  }
}

// A visitor who reaches a full queue gives the attraction up, as every refusal at the back of the
// queue does: it no longer heads there, so deleting the attraction later costs it nothing. One
// whose back of queue moved out of reach while it walked keeps heading for the attraction.
TEST_F(Choice, AFullQueueIsGivenUpAndAMovedQueueIsNot) {
  CObject* ride = At(kPlain, 30, 30);
  ride->mQueueSizeInCells = 1;
  for (int i = 0; i < 4; ++i) {
    CPerson* q = MakeThing<CPerson>(CMap::IdOf(21, 21));
    q->mState = CPerson::StandingInQueue;
    ride->AddPersonToQueue(q->GetThingId());
  }
  ASSERT_FALSE(ride->HasFreeQueueSpace());
  visitor_->mMajorDest = ride->GetThingId();
  visitor_->SetDest(CMap::IdOf(30, 30));
  visitor_->SetState(CPerson::WalksToMajor);
  for (int i = 0; i < 200 && visitor_->mState == CPerson::WalksToMajor; ++i) visitor_->ModelState();
  ASSERT_EQ(visitor_->mState, CPerson::Idle);
  EXPECT_EQ(visitor_->thoughts.GetRecentEvent(1).event, 21);
  EXPECT_EQ(visitor_->mMajorDest, 0);
  visitor_->mHappiness = 50;
  visitor_->ReceiveMessage(CMsgRide(10, ride->GetThingId()));  // the attraction is deleted
  EXPECT_EQ(visitor_->mHappiness, 50.0f);

  // The back of queue moved to a cell no path reaches.
  visitor_->mMajorDest = ride->GetThingId();
  visitor_->SetDest(CMap::IdOf(30, 30));
  visitor_->SetState(CPerson::WalksToMajor);
  ride->mBackOfQueue = CMap::IdOf(70, 70);
  for (int i = 0; i < 200 && visitor_->mState == CPerson::WalksToMajor; ++i) visitor_->ModelState();
  ASSERT_EQ(visitor_->mState, CPerson::Idle);
  EXPECT_EQ(visitor_->thoughts.GetRecentEvent(1).event, 22);
  EXPECT_EQ(visitor_->mMajorDest, ride->GetThingId());
}

TEST_F(Choice, ThePriceCheckAtBoarding) {
  CObject* ride = At(kPlain, 30, 30, {{"UsageInfo.InitCostOfGoods", 4}, {"UsageInfo.InitPricePerUse", 5}});
  visitor_->mHappiness = 50;
  // Base 4 x 1.15 = 4; the visitor pays at most (50 + 100) x 4 / 100 = 6.
  visitor_->mCash = 10;
  EXPECT_FALSE(visitor_->TooPricey(ride));
  visitor_->mCash = 4;  // a fair price, but not enough money
  EXPECT_TRUE(visitor_->TooPricey(ride));
  visitor_->mCash = 1000;
  ride->SetPricePerUse(7);
  EXPECT_TRUE(visitor_->TooPricey(ride));
  ride->SetPricePerUse(0);
  EXPECT_FALSE(visitor_->TooPricey(ride));

  // Shops offer their price opinion: far too dear 0, five or more below 100.
  CObject* shop = At(kShopType, 30, 30,
                     {{"Info.WhichUIType", 1}, {"UsageInfo.InitCostOfGoods", 4}, {"UsageInfo.SpecialIngredient", 1}});
  shop->SetPricePerUse(100);
  EXPECT_TRUE(visitor_->TooPricey(shop));
  unsigned char opinion = 255;
  ASSERT_TRUE(analyser_->mOpinions[1].GetValue(opinion, 0));
  EXPECT_EQ(opinion, 0);
  shop->SetPricePerUse(1);
  EXPECT_FALSE(visitor_->TooPricey(shop));
  ASSERT_TRUE(analyser_->mOpinions[1].GetValue(opinion, 0));
  EXPECT_EQ(opinion, 100);
}

TEST_F(Choice, APriceRaisedMidRideLeavesTheCashAtZero) {
  CObject* shop = At(kShopType, 30, 30, {{"Info.WhichUIType", 1}});
  // A running challenge of shop profit counts the takings.
  auto* challenges = MakeThing<CChallengeHQ>();
  world().mChallengeHQ = challenges->GetThingId();
  challenges->mChallenges[0].mType = 12;
  challenges->mCurrentChallenge = 0;
  challenges->mChallengeOn = true;
  shop->SetPricePerUse(5);
  visitor_->mCash = 3;
  const int32_t before = bank_->mBalance;
  visitor_->PayPricePerUseForObject(shop);
  EXPECT_EQ(visitor_->mCash, 0u);
  EXPECT_EQ(bank_->mBalance, before + 5);
  EXPECT_EQ(shop->mTotalTakings, 5u);
  EXPECT_EQ(challenges->mValue, 5);
  EXPECT_EQ(analyser_->mMonthlyShopTakings.mTemp, 5);
}

TEST_F(Choice, SpecialIngredientDisappointsOnlyWhenScarce) {
  CObject* shop = At(kShopType, 30, 30,
                     {{"Info.WhichUIType", 1}, {"UsageInfo.HungerEffect", 5}, {"UsageInfo.ThirstEffect", 5}});
  for (const auto& [amount, happiness] : std::map<int32_t, float>{{50, 50.0f}, {10, 40.0f}}) {
    shop->SetAmountOfSpecialIngredient(amount);
    for (uint32_t seed : {1u, 2u, 3u, 4u}) {
      world().SeedRand(seed);
      visitor_->mHappiness = 50, visitor_->mHunger = 50, visitor_->mThirst = 50;
      visitor_->WinningMods(shop);
      EXPECT_EQ(visitor_->mHappiness, happiness) << amount;
    }
  }
}

// A won use offers the visitor's satisfaction to the park analyser: a shop on the subject of its
// special ingredient, else of its appearance effect; a sideshow on a subject of its own.
TEST_F(Choice, AWonUseOffersItsOpinionOnTheAttractionsSubject) {
  struct Case {
    int32_t ui, ingredient, appearance, subject;
  };
  ObjectId type = 210;
  for (const Case c : {Case{1, 2, 0, 11}, Case{1, 0, 1, 15}, Case{1, 0, 2, 16}, Case{1, 3, 1, 12}, Case{2, 0, 0, 18},
                       Case{1, 0, 0, -1}}) {
    analyser_ = MakeThing<CParkAnalyser>();
    world().mParkAnalyser = analyser_->GetThingId();
    CObject* a = At(type++, 30, 30,
                    {{"Info.WhichUIType", c.ui}, {"UsageInfo.SpecialIngredient", c.ingredient},
                     {"UsageInfo.AppearanceEffect", c.appearance}});
    visitor_->mQueuePos = 1;
    visitor_->mHappiness = visitor_->mHappinessOnJoiningQueue = 50;
    visitor_->UseObject(a);
    for (int subject = 0; subject < 20; ++subject) {
      unsigned char opinion = 0;
      EXPECT_EQ(analyser_->mOpinions[subject].GetValue(opinion, 0), subject == c.subject)
          << "kind " << c.ui << ", ingredient " << c.ingredient << ", appearance " << c.appearance << ": subject "
          << subject;
    }
  }
}

TEST_F(Choice, SideshowPrizesAgainstPrice) {
  CObject* show = At(kSideshow, 30, 30, {{"Info.WhichUIType", 2}});
  struct Case {
    int32_t price, prize;
    float happiness;
  };
  for (const Case c : {Case{0, 6, 100.0f}, Case{4, 0, 0.0f}, Case{4, 8, 65.0f}, Case{4, 2, 35.0f}}) {
    show->SetPricePerUse(c.price);
    show->SetPrizeValue(c.prize);
    visitor_->mHappiness = 50;
    const uint32_t cash = visitor_->mCash;
    visitor_->WinningMods(show);
    EXPECT_EQ(visitor_->mHappiness, c.happiness) << c.price << " " << c.prize;
    EXPECT_EQ(visitor_->mCash, cash + static_cast<uint32_t>(c.prize));
  }
}

TEST_F(Choice, OperatingSettingsAndExcitement) {
  CObject* ride = At(kPlain, 30, 30,
                     {{"UsageInfo.ExcitementLevel", 80}, {"Upgrades[0].InitSpeed", 10}, {"Upgrades[0].InitDuration", 20},
                      {"UsageInfo.MinDuration", 5}, {"UsageInfo.MaxDuration", 60}});
  EXPECT_EQ(ride->SetOperatingSpeed(15), 15u);
  EXPECT_EQ(ride->SetOperatingDuration(10), 10);
  EXPECT_EQ(ride->GetExcitementLevel(false), 75);  // 0.75 x 1.25 x 80
  EXPECT_EQ(ride->GetExcitementLevel(true), 80);
  EXPECT_EQ(ride->SetOperatingDuration(255), 60);
  EXPECT_EQ(ride->SetOperatingDuration(1), 5);
  EXPECT_EQ(ride->SetOperatingCapacity(200), 200);  // no capacity limits
}

TEST_F(Choice, TheFrontVisitorIsLedOnAndTheScriptTakesIt) {
  CObject* ride = At(kPlain, 30, 30);
  ride->SetOperatingCapacity(1);
  CPerson* a = MakeThing<CPerson>(CMap::IdOf(30, 30));
  CPerson* b = MakeThing<CPerson>(CMap::IdOf(30, 30));
  for (CPerson* p : {a, b}) {
    p->mMajorDest = ride->GetThingId();
    p->mState = CPerson::StandingInQueue;
    ride->AddPersonToQueue(p->GetThingId());
  }
  b->mQueuePos = 1;
  ride->LetPeopleOn();
  EXPECT_EQ(ride->mPersonBeingLoaded, a->GetThingId());
  EXPECT_EQ(a->mBeenAdmitted, 1);
  // The script busy with another visitor: refused, and no longer expected.
  RSSE_Setvar(ride->Script(), 0, b->GetThingId());
  EXPECT_FALSE(ride->AdmitPerson(a->GetThingId()));
  EXPECT_EQ(ride->mPersonBeingLoaded, 0);
  RSSE_Setvar(ride->Script(), 0, 0);
  EXPECT_TRUE(ride->AdmitPerson(a->GetThingId()));
  EXPECT_FALSE(ride->FinishedAdmitting());
  // A full ride takes nobody until its cycle ends.
  RSSE_Setvar(ride->Script(), 0, 0);
  RSSE_Setvar(ride->Script(), 5, 1);
  ride->mPersonBeingLoaded = 0;
  ride->LetPeopleOn();
  EXPECT_EQ(ride->mPersonBeingLoaded, 0);
}

// An idle visitor turns to fireworks two cells away or nearer that have not gone off. Whether
// the park holds any at all is kept as fireworks are built, loaded and knocked down: each step
// below must agree with what looking through every attraction would find.
TEST_F(Choice, FireworksAreSeenWhileTheParkHoldsThem) {
  constexpr ObjectId kFireworks = 206;
  EXPECT_EQ(OBJECT_FireworksInTable(), 0);
  Attraction(kPlain, 31, 30, {});
  EXPECT_EQ(visitor_->FindNearestFireworks(), 0);
  Attraction(kFireworks, 33, 30, {{"UsageInfo.IsFireworks", 1}});  // three cells off: too far
  CObject* near = Attraction(kFireworks, 31, 31, {});
  EXPECT_EQ(OBJECT_FireworksInTable(), 2);
  EXPECT_EQ(visitor_->FindNearestFireworks(), near->GetThingId());
  RSSE_Setvar(near->Script(), 0, 1);  // gone off
  EXPECT_EQ(visitor_->FindNearestFireworks(), 0);
  RSSE_Setvar(near->Script(), 0, 0);

  const ThingId visitorId = visitor_->GetThingId(), nearId = near->GetThingId();
  CMemFile file;
  ASSERT_EQ(file.Open(4096), 0);
  ASSERT_EQ(world().Save(&file), 1);
  world().DeleteAllThings();
  EXPECT_EQ(OBJECT_FireworksInTable(), 0);
  file.Seek(0, 0);
  ASSERT_EQ(world().Load(&file), 1);
  EXPECT_EQ(OBJECT_FireworksInTable(), 2);
  ASSERT_NE(PERSON_Of(visitorId), nullptr);
  EXPECT_EQ(PERSON_Of(visitorId)->FindNearestFireworks(), nearId);
}

}  // namespace
