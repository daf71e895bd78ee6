#include <set>

#include "base/mod_flags.h"
#include "game/economy/advisor.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"
#include "studio/QdMaths.h"
#include "tests/game/people/staff_fixture.h"

namespace kvl::test {
namespace {

using StaffWork = StaffTest;

std::vector<int32_t> AdvisorMessages() {
  std::vector<int32_t> out;
  for (const AdvisorCall& r : gAdvisorCalls) out.push_back(r.message);
  return out;
}

TEST_F(StaffWork, LitterIsSweptFromOneSpotPerCell) {
  const struct {
    int32_t draw;
    uint8_t spot;
  } spots[] = {{0, 13}, {1, 13}, {5, 65}, {9, 117}, {10, 117}, {127, 117}};
  for (const auto& s : spots) EXPECT_EQ(CHandyman::SweepSpot(s.draw), s.spot) << s.draw;

  // A handyman sent to a littered cell reseeds the generator with the cell: two choices of the same
  // cell go to the same spot.
  LayPaths(10, 10, 16, 10);
  cell(14, 10).mLitter = 1;
  CHandyman* a = Make<CHandyman>(12, 10);
  CHandyman* b = Make<CHandyman>(13, 10);
  for (CHandyman* h : {a, b}) {
    h->mEnergy = 100.0f;
    cell(14, 10).mLitterCollector = 0;
    h->ChooseNextAction();
    ASSERT_EQ(h->mState, CStaff::WalkingToLitter);
    EXPECT_EQ(h->mTargetLitterCell, CMap::IdOf(14, 10));
    EXPECT_EQ(cell(14, 10).mLitterCollector, h->GetThingId());
  }
  EXPECT_EQ(a->mAccurateDestX, b->mAccurateDestX);
  EXPECT_EQ(a->mAccurateDestY, b->mAccurateDestY);
}

TEST_F(StaffWork, ADirtyToiletBeyondRangeIsTakenOnlyWhenFlagged) {
  LayPaths(20, 20, 30, 20);
  CHandyman* h = Make<CHandyman>(20, 20);  // grade 0: detection range 2
  CObject* toilet = Room(25, 20, {{"UsageInfo.ProvidesRelief", 1}});
  toilet->mCondition = 10.0f;
  EXPECT_EQ(h->FindNearestDirtyToilet(), 0);
  toilet->mRequestedService = 1;
  EXPECT_EQ(h->FindNearestDirtyToilet(), toilet->GetThingId());
  EXPECT_EQ(toilet->mAssignedStaffMember, h->GetThingId());
  // Near enough, dirt alone will do; one assigned to another handyman is not offered.
  CHandyman* other = Make<CHandyman>(29, 20);
  EXPECT_EQ(other->FindNearestDirtyToilet(), 0);
  toilet->UnassignStaffMember();
  toilet->mRequestedService = 0;
  EXPECT_EQ(other->FindNearestDirtyToilet(), 0);  // 16 is not below 4
  CHandyman* near = Make<CHandyman>(24, 20);
  EXPECT_EQ(near->FindNearestDirtyToilet(), toilet->GetThingId());
}

TEST_F(StaffWork, ARepairTakesTheConditionsShareOfTheWorkDuration) {
  LayPaths(30, 30, 36, 30);
  CObject* ride = Room(36, 30, {});
  ride->mCondition = 40.0f;
  ride->SetState(CObject::BROKEN_DOWN);
  CMechanic* m = Make<CMechanic>(30, 30);
  m->mObjectToRepair = ride->GetThingId();
  m->SetState(CStaff::Repairing);
  EXPECT_EQ(m->mDurationOfRepair, 48u);  // (100 - 40) x 80 / 100
  // It works those turns, then repairs.
  for (int i = 0; i < 48; ++i) m->ModelState();
  EXPECT_TRUE(ride->IsBrokenDown());
  m->ModelState();
  EXPECT_EQ(ride->mState, CObject::FUNCTIONING);
  EXPECT_FLOAT_EQ(ride->mCondition, 100.0f);
  EXPECT_EQ(m->mObjectToRepair, 0);
  // An upgrade takes WorkDuration x the new level's DurationOfUpgrade.
  gTestRideTypes[ride->mId].ints["Upgrades[1].DurationOfUpgrade"] = 3;
  PutRideTypes();
  ride->RequestUpgrade(true);
  m->mObjectToRepair = ride->GetThingId();
  m->SetState(CStaff::Repairing);
  EXPECT_EQ(m->mDurationOfRepair, 240u);
}

TEST_F(StaffWork, OneAttractionIsOfferedAndWithheldInTurn) {
  CObject* ride = Room(40, 40, {});
  ride->SetState(CObject::BROKEN_DOWN);
  CMechanic* m = Make<CMechanic>(41, 41);
  m->SetState(CStaff::Idle);
  m->mObjectToRepair = 0;
  ride->UnassignStaffMember();
  mechanics_->mNextObject = 0;
  EXPECT_EQ(mechanics_->GetNewJob(m->GetThingId()), ride->GetThingId());
  EXPECT_EQ(mechanics_->GetNewJob(m->GetThingId()), 0);
  EXPECT_EQ(mechanics_->GetNewJob(m->GetThingId()), ride->GetThingId());
  // Taken by another mechanic: not offered.
  ride->mAssignedStaffMember = 9999;
  EXPECT_EQ(mechanics_->GetNewJob(m->GetThingId()), 0);
  EXPECT_EQ(mechanics_->GetNewJob(m->GetThingId()), 0);
  // A toilet flagged for maintenance is no mechanic's job; a broken one is.
  CObject* toilet = Room(42, 40, {{"UsageInfo.ProvidesRelief", 1}});
  toilet->mRequestedService = 1;
  EXPECT_FALSE(CMechanicHQ::IsJob(toilet));
  toilet->SetState(CObject::BROKEN_DOWN);
  EXPECT_TRUE(CMechanicHQ::IsJob(toilet));
}

TEST_F(StaffWork, TheAdvisorHearsWhetherHelpIsComing) {
  LayPaths(50, 50, 56, 50);
  CObject* ride = Room(56, 50, {});
  // No mechanic hired.
  ride->SetState(CObject::BROKEN_DOWN);
  EXPECT_EQ(AdvisorMessages(), (std::vector<int32_t>{68}));
  // Every mechanic resting.
  ride->Reopen();
  CMechanic* m = Make<CMechanic>(50, 50);
  m->mObjectToRepair = 0;
  m->mState = CStaff::Resting;
  gAdvisorCalls.clear();
  ride->SetState(CObject::BROKEN_DOWN);
  EXPECT_EQ(AdvisorMessages(), (std::vector<int32_t>{69}));
  // A free mechanic takes it: it says it is on the way, for breakdowns only.
  ride->UnassignStaffMember();
  m->mState = CStaff::Idle;
  gAdvisorCalls.clear();
  mechanics_->mNextObject = 0;
  m->ChooseNextAction();
  ASSERT_EQ(m->mState, CStaff::WalkingToBreakdown);
  EXPECT_EQ(AdvisorMessages(), (std::vector<int32_t>{70}));
  EXPECT_EQ(ride->mAssignedStaffMember, m->GetThingId());
  ride->Reopen();
  ride->UnassignStaffMember();
  ride->RequestMaintenance(true);
  m->mState = CStaff::Idle;
  gAdvisorCalls.clear();
  mechanics_->mNextObject = 0;
  m->ChooseNextAction();
  ASSERT_EQ(m->mState, CStaff::WalkingToBreakdown);
  EXPECT_TRUE(gAdvisorCalls.empty());
}

TEST_F(StaffWork, AStaleAssignmentIsDroppedAfterAHundredTurns) {
  CObject* ride = Room(60, 60, {});
  CMechanic* m = Make<CMechanic>(61, 61);
  world().mGameTick = 1000;
  ride->AssignStaffMember(m->GetThingId());
  m->mObjectToRepair = 0;  // sent elsewhere
  world().mGameTick = 1100;
  EXPECT_EQ(ride->GetAssignedStaffMember(), m->GetThingId());
  world().mGameTick = 1150;
  EXPECT_EQ(ride->GetAssignedStaffMember(), 0);
  EXPECT_EQ(ride->mAssignedStaffMember, 0);
}

TEST_F(StaffWork, GuardsGiveUpTheChaseByGrade) {
  LayPaths(70, 70, 100, 70);
  for (const auto& [grade, turns] : {std::pair{0, 10u}, std::pair{4, 75u}}) {
    CGuard* g = Make<CGuard>(70, 70, grade);
    CPerson* v = Visitor(100, 70);
    v->mState = CPerson::Wandering;
    ASSERT_EQ(g->ProsecutePerp(v->GetThingId()), 1);
    ASSERT_EQ(g->mState, CStaff::Prosecuting);
    EXPECT_EQ(g->mProsecutionTimestamp, turns);
    const int before = analyser_->mMisbehavingKidsThatGotAwayWithIt;
    uint32_t chased = 0;
    while (g->mState == CStaff::Prosecuting && chased < 200) {
      g->mEnergy = 100.0f;
      g->ModelState();
      ++chased;
    }
    EXPECT_EQ(chased, turns + 1) << "the chase runs its turns and is lost on the next";
    EXPECT_EQ(g->mPerp, 0);
    EXPECT_EQ(analyser_->mMisbehavingKidsThatGotAwayWithIt, before + 1);
  }
}

TEST_F(StaffWork, EntertainersTakeTheCostumesInTurnAndResearchersFeedTheLab) {
  int32_t costumes[4];
  for (int32_t& c : costumes) c = static_cast<int32_t>(Make<CEntertainer>(80, 80)->mSpriteID);
  EXPECT_EQ(std::vector<int32_t>(costumes, costumes + 4), (std::vector<int32_t>{0, 1, 2, 0}));

  // The lab turns on with the first researcher and off with the last.
  CMessageCentre::Get()->posted.clear();
  CResearcher* r = MakeThing<CResearcher>(CMap::IdOf(81, 81));
  EXPECT_EQ(lab_->mLabActive, 1);
  r->mCurrentPayGrade = 2;
  lab_->mNumProjects = 1;
  lab_->mProjects[0].mCost = 1000.0f;
  lab_->mCategories[0] = CResearchCategory{100, 100, 0, 1};
  lab_->mWorkLoad = 100;
  world().mGameTick = 40;
  r->mState = CStaff::Patrolling;
  r->UpdateTurn();
  EXPECT_FLOAT_EQ(lab_->mProjects[0].mResearchDone, 4.0f);
  world().mGameTick = 41;
  r->UpdateTurn();
  EXPECT_FLOAT_EQ(lab_->mProjects[0].mResearchDone, 4.0f);
  world().mGameTick = 60;
  r->mState = CStaff::Resting;
  r->UpdateTurn();
  EXPECT_FLOAT_EQ(lab_->mProjects[0].mResearchDone, 4.0f);
  r->KillMe();
  EXPECT_EQ(lab_->mLabActive, 0);
  std::vector<int> events;
  for (const auto& p : CMessageCentre::Get()->posted)
    if (p.type == 19) events.push_back(p.value);
  EXPECT_EQ(events, (std::vector<int>{5, 6}));
}

// A costume with one custom animation (action 3, five frames) and a finished second act (action
// 10, seven frames): with the entertainers' second-acts switch on, the performances play the first
// or the second act at random; with it off always the first. A costume missing from the table of
// second acts plays only its first act, switch or not.
TEST_F(StaffWork, EntertainersPlayTheirSecondActOnlyWithTheSwitchOn) {
  SCR_InitScriptSystem();
  const ESP_Group kept = gESPGroups[ESP_ENTERTAINERS];
  std::vector<uint8_t> esp(kESPFileSize, 0);
  esp[270 + 4 * 3 + 2] = 5;
  esp[270 + 4 * 10 + 2] = 7;
  esp[334] = 1;  // custom animation of type 0
  esp[335] = 4;  // on action 3
  auto* sprite = new ESP_CSprite;
  ASSERT_TRUE(sprite->ReadDescription(esp.data(), esp.size()));
  gESPSprites[0] = sprite;
  gESPSpriteCount = 1;
  gESPGroups[ESP_ENTERTAINERS] = {"entertainers", 0, 1};

  const auto acts = [&](const char* file, bool on) {
    std::snprintf(sprite->name, sizeof sprite->name, "%s", file);
    gModEntertainerSecondActs = on ? 1 : 0;
    gEntertainerCostume = 0;
    auto* e = Make<CEntertainer>(40, 40);
    const int32_t slot = e->mSpriteScript.mSpriteScript;
    EXPECT_NE(slot, 0);
    std::set<std::pair<int32_t, int32_t>> seen;  // (action, frames)
    for (int i = 0; i < 64 && slot; ++i) {
      e->SetState(CStaff::Entertaining);
      e->mSpriteScript.ProcessSpriteScripts();
      seen.insert({SCR_GetScript(slot)->vars[12], SCR_GetScript(slot)->vars[14]});
    }
    e->KillMe();
    return seen;
  };
  using Seen = std::set<std::pair<int32_t, int32_t>>;
  EXPECT_EQ(acts("Data:Sprites:Ents:SPR_DR", true), (Seen{{3, 5}, {10, 7}}));
  EXPECT_EQ(acts("Data:Sprites:Ents:SPR_DR", false), (Seen{{3, 5}}));
  EXPECT_EQ(acts("Data:Sprites:Ents:spr_dra", true), (Seen{{3, 5}}));
  EXPECT_EQ(EntertainerSecondActOfName("a/b\\spr_mo"), 11);
  EXPECT_EQ(EntertainerSecondActOfName("spr_xx"), -1);

  gModEntertainerSecondActs = 0;
  ESP_RemoveSprites();
  gESPGroups[ESP_ENTERTAINERS] = kept;
  SCR_CloseScriptSystem();
}

// An idle visitor beside an entertainer, hired as the staff panel hires one: while the entertainer
// performs, the visitor records watching him and turns to face him; while he does not, the visitor
// goes on with its own business.
TEST_F(StaffWork, IdleVisitorsWatchAPerformingEntertainer) {
  LayPaths(28, 28, 34, 34);
  CStaff* e = STAFF_Make(CThing::MODEL_ENTERTAINER, CMap::IdOf(32, 31), 0, 0, 0);
  ASSERT_NE(e, nullptr);
  ASSERT_EQ(e->mModel, CThing::MODEL_ENTERTAINER);
  const auto watching = [&](CPerson* v) {
    for (uint32_t n = 1; n <= CThoughts::kHistory; ++n)
      if (v->thoughts.GetRecentEvent(n).event == 14 && v->thoughts.GetRecentEvent(n).thing == e->GetThingId())
        return true;
    return false;
  };
  for (bool performing : {false, true}) {
    if (performing) static_cast<CEntertainer*>(e)->SetState(CStaff::Entertaining);
    ASSERT_EQ(e->mState == CStaff::Entertaining, performing);
    CPerson* v = MakeThing<CPerson>(CMap::IdOf(31, 31));
    v->mState = CPerson::Idle;
    v->mHappiness = 50;  // too glum for a spot of joy, glad enough to stay
    v->mTimeOfLastSpotAnim = world().mGameTick;
    v->ProcessStateIdle();
    EXPECT_EQ(watching(v), performing);
    // He stands a cell east: the visitor faces him, and stops there for this turn (stays idle).
    if (performing) {
      EXPECT_EQ(v->mSpriteAngle, static_cast<uint32_t>(wml::maths::QdMaths_ArcTan(31 - 32, 31 - 31)));
      EXPECT_EQ(v->mState, CPerson::Idle);
    }
    v->KillMe();
  }
}

}  // namespace
}  // namespace kvl::test
