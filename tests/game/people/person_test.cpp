// The visitor: creation and its draws, needs upkeep, the saved record, the entry-fee judgement.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/people/thoughts.h"
#include "studio/FileSystem.h"
#include "tests/game/people/visitor_fixture.h"
#include "tests/kit/kit_words.h"

namespace {

constexpr ObjectId kPointsRide = 260;

using kvl::test::VisitorTest;
namespace kit = kvl::kit;

class Person : public VisitorTest {
 protected:
  std::vector<int32_t> Draws(uint32_t seed, int n) {
    world().SeedRand(seed);
    std::vector<int32_t> d;
    for (int i = 0; i < n; ++i) d.push_back(world().GetRand());
    world().SeedRand(seed);
    return d;
  }
  static std::vector<uint8_t> Save(CPerson& p) {
    wml::FileSystem::CMemFile file;
    EXPECT_EQ(file.Open(4096), 0);
    EXPECT_EQ(p.Serialise(&file, 1, 1, 2), 0);
    std::vector<uint8_t> bytes(static_cast<size_t>(file.GetSize()));
    file.Seek(0, wml::FileSystem::kSeekStart);
    file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    return bytes;
  }
  // Loads over a visitor on the same cell, keeping its own place in the cell's list.
  static int Load(CPerson& p, const std::vector<uint8_t>& bytes) {
    wml::FileSystem::CMemFile file;
    EXPECT_EQ(file.Open(4096), 0);
    file.Write(bytes.data(), static_cast<uint32_t>(bytes.size()));
    file.Seek(0, wml::FileSystem::kSeekStart);
    const ThingId parent = p.mMapParent, child = p.mMapChild;
    const int result = p.Serialise(&file, 0, 1, 2);
    p.mMapParent = parent, p.mMapChild = child;
    return result;
  }
};

TEST_F(Person, CreationDrawsInOrderThenReseedsWithItsId) {
  LayPath(30, 30);
  for (uint32_t seed : {1u, 77u, 123456u, 99999999u}) {
    // The walker's base speed, exit level, type, cash, thirst, hunger, toilet, one unused, prank.
    const std::vector<int32_t> d = Draws(seed, 9);
    const uint32_t before = world().mNumberOfVisitorsToDate;
    CPerson* p = MakeThing<CPerson>(CMap::IdOf(30, 30));
    ASSERT_NE(p, nullptr);
    auto u = [&](int i) { return static_cast<uint32_t>(d[static_cast<size_t>(i)]); };
    EXPECT_EQ(p->mExitLevel, 120 + static_cast<int32_t>(u(1) % 120) - 60);
    EXPECT_GE(p->mExitLevel, 60);
    EXPECT_LE(p->mExitLevel, 179);
    EXPECT_EQ(p->mPersonType, u(2) % 8);
    const int32_t startingCash = kit::DefaultPeepTypes()[p->mPersonType].startingCash;
    EXPECT_EQ(p->mCash, static_cast<uint32_t>(startingCash * (100 + static_cast<int32_t>(u(3) % 31) - 15) / 100));
    EXPECT_EQ(p->mThirst, static_cast<float>(u(4) % 50));
    EXPECT_EQ(p->mHunger, static_cast<float>(u(5) % 50));
    EXPECT_EQ(p->mToilet, static_cast<float>(u(6) % 30));
    EXPECT_EQ(p->mPrankeryIndex, u(8) % 100 < 5 ? 100 + p->GetThingId() % 3 : 0);
    EXPECT_EQ(p->mHappiness, 50.0f);
    EXPECT_EQ(p->mPurposeSpeed, 25);
    // Inside the park: idle, counted at once.
    EXPECT_EQ(p->mState, CPerson::Idle);
    EXPECT_EQ(p->mArrivalIndex, before + 1);
    EXPECT_EQ(CMessageCentre::Get()->posted.back().type, 28);
    p->KillMe();
    world().DeletePendingThings();
  }
}

TEST_F(Person, TheGeneratorAfterACreationDependsOnlyOnTheId) {
  LayPath(30, 30);
  world().SeedRand(5);
  CPerson* p = MakeThing<CPerson>(CMap::IdOf(30, 30));
  const int32_t next = world().GetRand();
  world().SeedRand(p->GetThingId());
  world().GetRand();  // the look
  EXPECT_EQ(world().GetRand(), next);
}

TEST_F(Person, ZeroRangesAndMissingTypesDoNotDivideByZero) {
  kit::SamText text;
  kit::MapBalance::Standard().Write(text);
  text.Set("PeepInfo.ExitLevel", 90).Set("PeepInfo.ExitLevelVar", 0);
  std::string body = text.Render();
  ASSERT_EQ(gMainBalance.Parse("no types", body.data(), LOAD_REPLACE), 1);
  LayPath(30, 30);
  CPerson* p = MakeThing<CPerson>(CMap::IdOf(30, 30));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->mExitLevel, 90);
  EXPECT_EQ(p->mPersonType, 0);
  EXPECT_EQ(p->mCash, 0u);
}

TEST_F(Person, ToiletNeedAbove80Hurries) {
  CPerson* p = Visitor(30, 30);
  struct Case {
    float toilet;
    uint16_t speed;
  };
  for (const Case c : {Case{81.0f, 25}, Case{80.0f, 0}, Case{80.9f, 25}, Case{100.0f, 25}}) {
    p->mToilet = c.toilet;
    // A turn on which this visitor's four-turn upkeep runs, not a sixteenth one.
    world().mGameTick = (p->GetThingId() & 3u) | 4u;
    p->UpdateTurn();
    EXPECT_EQ(p->mPurposeSpeed, c.speed) << c.toilet;
  }
}

// Needs come back exactly, so a loaded visitor goes on as the saved one; one outside 0 to 100 is
// saved by its whole part's low byte as older saves hold them.
TEST_F(Person, NeedsComeBackExactlyAndBadRecordsFail) {
  CPerson* p = Visitor(30, 30);
  p->mHappiness = 57.9f;
  p->mThirst = 12.5f;
  p->mHunger = 300.7f;
  p->mCash = 1234;
  p->mState = CPerson::StandingInQueue;
  p->mMajorDest = 77;
  const std::vector<uint8_t> bytes = Save(*p);
  CPerson* q = Visitor(30, 30);
  ASSERT_EQ(Load(*q, bytes), 0);
  EXPECT_EQ(q->mHappiness, 57.9f);
  EXPECT_EQ(q->mThirst, 12.5f);
  EXPECT_EQ(q->mHunger, 44.0f);
  EXPECT_EQ(q->mCash, 1234u);
  EXPECT_EQ(q->mState, CPerson::StandingInQueue);
  // A dangling destination is dropped once the world has loaded.
  q->CheckLinksAfterLoad();
  EXPECT_EQ(q->mMajorDest, 0);

  // The state (at the end of the record's fixed part) and the type must be ones the game has.
  const size_t tail = bytes.size() - 4 * 6;  // after mState: thirst, two turn counts, tiredness, toilet, vomit
  std::vector<uint8_t> bad = bytes;
  const int32_t state = 22;
  std::memcpy(bad.data() + tail - 4, &state, 4);
  EXPECT_EQ(Load(*q, bad), 1);
  p->mPersonType = 8;
  EXPECT_EQ(Load(*q, Save(*p)), 1);
  p->mPersonType = 7;
  EXPECT_EQ(Load(*q, Save(*p)), 0);
}

TEST_F(Person, EntryFeeVerdictsAroundTheDefaults) {
  CPerson* p = Visitor(30, 30);
  struct Case {
    int32_t points;
    uint32_t fee;
    int verdict;
    int opinion;
  };
  // With no attraction points the ideal fee is the minimum, 20.
  const Case cases[] = {{0, 20, 3, -1}, {0, 24, 3, 50}, {0, 25, 1, 20}, {0, 39, 1, 20},
                        {0, 40, 0, 0},  {120, 10, 2, 100}, {120, 45, 3, 50}};
  for (const Case& c : cases) {
    if (c.points == 120 && analyser_->GetTotalParkAttractionPoints() == 0) {
      // A ride worth 120 points that visitors can choose.
      AddControl(kPointsRide);
      CObject* ride = Attraction(kPointsRide, 60, 60, {{"Info.IsChoosable", 1}, {"Info.AttractionValue", 120}});
      ride->mBackOfQueue = CMap::IdOf(31, 30);
      ride->mQueueSizeInCells = 1;
    }
    ASSERT_EQ(analyser_->GetTotalParkAttractionPoints(), c.points);
    bank_->mAdmissionFee = c.fee;
    const int before = analyser_->mOpinions[0].HowFarBack();
    EXPECT_EQ(p->FeelingAboutEntryFee(), c.verdict) << c.points << " " << c.fee;
    unsigned char opinion = 0;
    const bool offered = analyser_->mOpinions[0].HowFarBack() > before && analyser_->mOpinions[0].GetValue(opinion, 0);
    EXPECT_EQ(offered ? opinion : -1, c.opinion) << c.points << " " << c.fee;
  }
}

TEST_F(Person, TooDearLosesHappinessEachJudgementThenLeaves) {
  CPerson* p = Visitor(30, 30);
  bank_->mAdmissionFee = 30;
  p->mHappiness = 50.0f;
  p->SetState(CPerson::PayingAtBooth);
  p->mParkOpeningWaitingTime = 0;
  std::vector<float> seen;
  for (int turn = 0; turn < 1000 && p->mState == CPerson::PayingAtBooth; ++turn) {
    const bool judging = p->mParkOpeningWaitingTime == 0;
    p->ModelState();
    if (judging) seen.push_back(p->mHappiness);
  }
  EXPECT_EQ(seen, (std::vector<float>{35.0f, 20.0f, 5.0f, 0.0f}));
  EXPECT_EQ(p->mState, CPerson::LeavingPark);
  EXPECT_EQ(p->mExitLevel, 0);
  EXPECT_EQ(bank_->mBalance, 50000);

  // A fair fee is paid into the bank; the visitor's own cash stays.
  CPerson* q = Visitor(31, 30);
  const uint32_t cash = q->mCash;
  bank_->mAdmissionFee = 20;
  q->SetState(CPerson::PayingAtBooth);
  q->mParkOpeningWaitingTime = 0;
  q->ModelState();
  EXPECT_EQ(q->mState, CPerson::WaitingForParkToOpen);
  EXPECT_EQ(q->mPaidAdmission, 1);
  EXPECT_EQ(q->mCash, cash);
  EXPECT_EQ(bank_->mBalance, 50020);
}

// A visitor's panel shows his latest thought (table 1003) and what he is doing (table 1004) whatever
// they are: the kit gives every thought a visitor can hold and every state he can be in its words.
TEST(VisitorWords, EveryThoughtAndEveryStateHasWordsInTheKit) {
  const auto worded = [](uint32_t table, uint32_t row) {
    for (const kit::KitWord& w : kit::KitWords())
      if (w.table == table && w.row == row) return w.text[0] != 0;
    return false;
  };
  for (int t = 0; t < CThoughts::kThoughts; ++t) EXPECT_TRUE(worded(1003, static_cast<uint32_t>(t))) << "thought " << t;
  for (int s = 0; s < CPerson::kStateCount; ++s) EXPECT_TRUE(worded(1004, static_cast<uint32_t>(s))) << "state " << s;
}

}  // namespace
