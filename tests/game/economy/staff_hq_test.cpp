#include "host/content_overlays.h"
#include "tests/game/people/staff_fixture.h"

namespace kvl::test {
namespace {

// 720 days of park time and a little more.
constexpr uint32_t kOldPark = 16600;

class Headquarters : public StaffTest {
 protected:
  std::vector<std::pair<int32_t, int32_t>> StaffInfos() {
    std::vector<std::pair<int32_t, int32_t>> out;
    for (const auto& p : CMessageCentre::Get()->posted)
      if (p.type == 23) out.push_back({0, p.value});
    return out;
  }
  std::vector<CHandyman*> Handymen(std::initializer_list<float> energies) {
    std::vector<CHandyman*> out;
    for (float e : energies) {
      CHandyman* h = Make<CHandyman>(10, 10);
      h->mEnergy = e;
      h->mHappiness = 100.0f;
      out.push_back(h);
    }
    return out;
  }
};

TEST_F(Headquarters, TiredOrUnhappyKindsOfFourOrMoreHaveAGrievance) {
  Handymen({14, 14, 15, 16});  // average 14
  EXPECT_TRUE(hq_->StaffTypeHasAGrievance(STAFF_HANDYMAN));
  EXPECT_FALSE(hq_->StaffTypeHasAGrievance(STAFF_MECHANIC));
  for (int i = 0; i < 3; ++i) Make<CMechanic>(12, 12)->mEnergy = 0.0f;
  EXPECT_FALSE(hq_->StaffTypeHasAGrievance(STAFF_MECHANIC)) << "three are too few";
  CMechanic* fourth = Make<CMechanic>(12, 12);
  fourth->mEnergy = 100.0f;
  for (ThingId id = world().mFirstMechanic; id; id = STAFF_Of(id)->mNext) STAFF_Of(id)->mHappiness = 14.0f;
  EXPECT_TRUE(hq_->StaffTypeHasAGrievance(STAFF_MECHANIC)) << "unhappy";
  hq_->mForceStrike = 1;
  EXPECT_TRUE(hq_->StaffTypeHasAGrievance(STAFF_GUARD));
}

TEST_F(Headquarters, LitterAboveAFifthOfTheWalkableCellsAggrievesHandymen) {
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 10; ++x) LayPath(40 + x, 40 + y);
  Handymen({100});
  for (const auto& [littered, grievance] : {std::pair{20, false}, std::pair{21, true}}) {
    for (int i = 0; i < 100; ++i) cell(40 + i % 10, 40 + i / 10).mLitter = i < littered ? 1 : 0;
    world().mGameTick += 10;  // past the analyser's cached counts
    EXPECT_EQ(hq_->StaffTypeHasAGrievance(STAFF_HANDYMAN), grievance) << littered;
  }
}

TEST_F(Headquarters, AGrievanceWarnsThenStrikesMonthByMonthInAnOldPark) {
  Handymen({5, 5, 5, 5});
  // A young park never warns.
  world().mGameTick = kOldPark - 100;
  hq_->ConsiderStriking(STAFF_HANDYMAN);
  EXPECT_EQ(hq_->mStrikeLevel[0].mLevel, 0);
  world().mGameTick = kOldPark;
  CMessageCentre::Get()->posted.clear();
  hq_->UpdateMonthly();
  EXPECT_EQ(hq_->mStrikeLevel[0].mLevel, 1);
  EXPECT_FALSE(hq_->IsStriking(STAFF_HANDYMAN));
  // Twice in one turn counts once.
  hq_->UpdateMonthly();
  EXPECT_EQ(hq_->mStrikeLevel[0].mLevel, 1);
  world().mGameTick += 1000;
  hq_->UpdateMonthly();
  EXPECT_EQ(hq_->mStrikeLevel[0].mLevel, 2);
  EXPECT_TRUE(hq_->IsStriking(STAFF_HANDYMAN));
  // The next month's end stops the strike; the one after strikes again at the next level.
  world().mGameTick += 1000;
  hq_->UpdateMonthly();
  EXPECT_FALSE(hq_->IsStriking(STAFF_HANDYMAN));
  world().mGameTick += 1000;
  hq_->UpdateMonthly();
  EXPECT_EQ(hq_->mStrikeLevel[0].mLevel, 3);
  std::vector<int> situations;
  for (const auto& p : CMessageCentre::Get()->posted)
    if (p.type == 23) situations.push_back(p.value);
  EXPECT_EQ(situations.size(), 3u);
  // Rested: the grievance goes and so does the level.
  for (ThingId id = world().mFirstHandyman; id; id = STAFF_Of(id)->mNext) STAFF_Of(id)->mEnergy = 100.0f;
  world().mGameTick += 2000;
  hq_->UpdateMonthly();
  hq_->UpdateMonthly();
  world().mGameTick += 1000;
  hq_->UpdateMonthly();
  EXPECT_EQ(hq_->mStrikeLevel[0].mLevel, 0);
  // A closed park gets no strike changes.
  world().mParkClosed = 1;
  for (ThingId id = world().mFirstHandyman; id; id = STAFF_Of(id)->mNext) STAFF_Of(id)->mEnergy = 1.0f;
  world().mGameTick += 1000;
  hq_->UpdateMonthly();
  EXPECT_EQ(hq_->mStrikeLevel[0].mLevel, 0);
}

TEST_F(Headquarters, TheLastWarningComesSixDaysBeforeTheMonthsEnd) {
  const struct {
    int32_t month, year, day;
  } days[] = {{0, 2001, 25}, {1, 2004, 23}, {1, 2001, 22}, {1, 2000, 23}, {1, 2100, 22}, {3, 2001, 24}};
  for (const auto& d : days) EXPECT_EQ(StrikeWarningDay(d.month, d.year), d.day) << d.month << " " << d.year;
  // On 25 January of the park's first year, a warned kind with a grievance hears its last warning.
  Handymen({5, 5, 5, 5});
  hq_->mStrikeLevel[0].mLevel = 1;
  world().mGameTick = 24 * 86400 / 3750 + 1;
  CMessageCentre::Get()->posted.clear();
  hq_->ModEndOfDay();
  ASSERT_EQ(StaffInfos().size(), 1u);
  world().mGameTick += 24;  // the next day
  hq_->ModEndOfDay();
  EXPECT_EQ(StaffInfos().size(), 1u);
}

TEST_F(Headquarters, ABudgetIsSpreadOverTheKindAndTheRemainderKept) {
  CMechanic* m[3] = {Make<CMechanic>(20, 20), Make<CMechanic>(20, 21), Make<CMechanic>(20, 22)};
  CMechanic* top = Make<CMechanic>(20, 23, 4);
  hq_->mTrainingCentre.SetBudget(STAFF_MECHANIC, 100);
  EXPECT_EQ(hq_->mTrainingCentre.mHaveEverTrained, 1);
  const int32_t before = bank_->GetBalance();
  hq_->mTrainingCentre.UpdateMonthly();
  // Four mechanics share 100: 25 each; the top grade is not charged.
  EXPECT_EQ(before - bank_->GetBalance(), 75);
  for (CMechanic* x : m) EXPECT_EQ(x->mPercentageThroughGrade, 25 / 5);
  EXPECT_EQ(top->mCurrentPayGrade, 4);
  top->KillMe();
  world().DeletePendingThings();
  const int32_t second = bank_->GetBalance();
  hq_->mTrainingCentre.UpdateMonthly();
  EXPECT_EQ(second - bank_->GetBalance(), 99);  // 33 each, the last 1 unspent
  hq_->mTrainingCentre.SetBudget(STAFF_GUARD, -5);
  EXPECT_EQ(hq_->mTrainingCentre.mBudget[STAFF_GUARD], 0);
}

TEST_F(Headquarters, TheNearestFreeGuardChasesAVisitorInASecuredCell) {
  LayPaths(30, 30, 40, 30);
  CGuard* far = Make<CGuard>(30, 30);
  CGuard* a = Make<CGuard>(36, 30);
  CGuard* b = Make<CGuard>(40, 30);
  CPerson* v = Visitor(38, 30);
  v->mState = CPerson::Wandering;
  // Two guards at the same distance: the one earlier in the list (the newest) chases.
  EXPECT_EQ(hq_->FindNearestAvailableGuard(v->GetMapId()), b->GetThingId());
  b->mState = CStaff::Resting;
  EXPECT_EQ(hq_->FindNearestAvailableGuard(v->GetMapId()), a->GetThingId());
  b->mState = CStaff::Idle;
  // Outside every secured cell nobody is sent.
  CMsgPersonIdle prank(v->GetThingId(), 0);
  gWorldMap->GetRegionalEffectCell(v->GetMapId())->mpEffect[CRegionEffectCell::SECURITY] = 0;
  CMessageCentre::Get()->PostMessage(&prank);
  EXPECT_NE(b->mState, CStaff::Prosecuting);
  gWorldMap->GetRegionalEffectCell(v->GetMapId())->mpEffect[CRegionEffectCell::SECURITY] = 1;
  CMessageCentre::Get()->PostMessage(&prank);
  EXPECT_EQ(b->mState, CStaff::Prosecuting);
  EXPECT_EQ(b->mPerp, v->GetThingId());
  EXPECT_NE(far->mState, CStaff::Prosecuting);
}

}  // namespace
}  // namespace kvl::test
