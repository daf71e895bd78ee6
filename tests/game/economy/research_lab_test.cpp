#include <string>

#include "game/economy/advisor.h"
#include "game/rides/ride_db.h"
#include "game/save/master_save.h"
#include "host/content_overlays.h"
#include "studio/FileSystem.h"
#include "tests/game/people/staff_fixture.h"
#include "tests/game/rides/ride_db_support.h"

extern int32_t gGameType;

namespace kvl::test {
namespace {

class Research : public StaffTest {
 protected:
  void TearDown() override {
    for (uint16_t id : ids_) RemoveRideRecord(id);
    StaffTest::TearDown();
  }
  // A ride type of the database with its research keys, and its control record.
  void Type(uint16_t id, int category, int group, int cost, int upgrade1 = 0) {
    kit::SamText s;
    s.Set("Research.Category", category).Set("Research.Group", group).Set("Info.WhichUIType", category < 4 ? category : 0);
    s.Row("Upgrades", 0, {{"CostOfResearch", std::to_string(cost)}});
    if (upgrade1) s.Row("Upgrades", 1, {{"CostOfResearch", std::to_string(upgrade1)}, {"CostOfUpgrade", "300"}});
    const std::string text = s.Render();
    ASSERT_NE(AddNamedRideRecord(id, u"type", text.c_str()), nullptr);
    AddControl(id);
    ids_.push_back(id);
  }
  std::vector<uint16_t> ids_;
};

TEST_F(Research, TheShippedEffortsShareTheWorkLoad) {
  lab_->Init();
  const uint32_t outputs[5] = {49, 6, 14, 6, 4};
  for (int c = 0; c < 5; ++c) EXPECT_EQ(lab_->GetResearchOutputFromCategory(c), outputs[c]) << c;
  EXPECT_EQ(lab_->mWorkLoad, 85u);
  EXPECT_EQ(lab_->SetEffort(RESEARCH_SHOP, 250), 100u);
  lab_->SetWorkLoad(0);
  EXPECT_EQ(lab_->GetResearchOutputFromCategory(RESEARCH_RIDE), 0u);
}

TEST_F(Research, PointsGoToTheActiveCategoriesByTheirShare) {
  Type(3001, RESEARCH_RIDE, 1, 500);
  lab_->Init();
  ASSERT_EQ(lab_->mNumProjects, 1);
  EXPECT_TRUE(lab_->IsCategoryActive(RESEARCH_RIDE));
  EXPECT_FALSE(lab_->IsCategoryActive(RESEARCH_SHOP));
  EXPECT_EQ(lab_->GetTotalEffortFromActiveCategories(), 49u);
  lab_->ContributeResearch(4);
  EXPECT_FLOAT_EQ(lab_->mProjects[0].mResearchDone, 85.0f * 4.0f / 100.0f);
  lab_->mProjects[0].mResearchDone = 100.0f;
  EXPECT_EQ(lab_->GetRemainingPoints(RESEARCH_RIDE), 80u);  // of the most expensive, counted as 100
  EXPECT_EQ(lab_->mProjects[0].GetRemainingPoints(1000.0f), 40u);
  EXPECT_EQ(CResearchLab_GetNumberLeftToResearch(RESEARCH_RIDE), 1);
  // With nothing active the points are lost.
  lab_->mCategories[RESEARCH_RIDE].currentProject = -1;
  lab_->ContributeResearch(4);
  EXPECT_FLOAT_EQ(lab_->mProjects[0].mResearchDone, 100.0f);
}

TEST_F(Research, FinishingEightyPercentOfGroupOneOpensGroupTwo) {
  for (uint16_t i = 0; i < 5; ++i) Type(static_cast<uint16_t>(3010 + i), RESEARCH_SHOP, 1, 10);
  Type(3020, RESEARCH_SHOP, 2, 10);
  lab_->Init();
  EXPECT_EQ(lab_->mCategories[RESEARCH_SHOP].highestGroupAvailable, 1);
  for (int i = 0; i < 4; ++i) lab_->mProjects[i].mResearchDone = 10.0f;
  gAdvisorCalls.clear();
  lab_->UpdateHighestGroup(RESEARCH_SHOP);
  EXPECT_EQ(lab_->mCategories[RESEARCH_SHOP].highestGroupAvailable, 2);
  ASSERT_EQ(gAdvisorCalls.size(), 1u);
  EXPECT_EQ(gAdvisorCalls[0].message, 134);
  // The category moves on to the group-two project once its own are done.
  lab_->mProjects[4].mResearchDone = 10.0f;
  lab_->mCategories[RESEARCH_SHOP].currentProject = 4;
  lab_->NextProject(RESEARCH_SHOP);
  EXPECT_EQ(lab_->GetCurrentProject(RESEARCH_SHOP), 3020);
}

TEST_F(Research, TheLastProjectOfAnEasyGameWinsTheLevel) {
  Type(3030, RESEARCH_RIDE, 1, 8, 5);
  lab_->Init();
  ObjectControl* control = world().mControls.GetObjectControl(3030, 1);
  ASSERT_NE(control, nullptr);
  EXPECT_EQ(control->mAvailable, 0);
  gGameType = 2;
  lab_->ContributeResearch(10);
  EXPECT_EQ(control->mAvailable, 1);
  // The next upgrade level became a project of its own, opened now its type is researched.
  ASSERT_EQ(lab_->mNumProjects, 2);
  EXPECT_EQ(lab_->mProjects[1].mCat, RESEARCH_UPGRADE);
  EXPECT_EQ(lab_->mProjects[1].mUpgradeLevel, 1);
  EXPECT_EQ(world().IsPlayingWinningAnim(), 0);
  lab_->NextProject(RESEARCH_UPGRADE);
  EXPECT_EQ(lab_->GetCurrentProject(RESEARCH_UPGRADE), 3030);
  lab_->mProjects[1].ContributeResearch(5.0f);
  EXPECT_EQ(control->mUpgradeLevel, 2) << "a level that costs no research counts as researched";
  EXPECT_TRUE(lab_->IsAllResearchDone());
  EXPECT_EQ(world().IsPlayingWinningAnim(), 1);  // the park's "End" feature plays
  // A normal game wins only once every theme is researched.
  gGameType = 0;
}

TEST_F(Research, ALoadedLabRefusesIndexesOutsideItsTable) {
  Type(3040, RESEARCH_FEATURE, 1, 20);
  lab_->Init();
  auto round = [&]() {
    wml::FileSystem::CMemFile file;
    file.Open(8192);
    EXPECT_EQ(lab_->Serialise(&file, 1, 1, 2), 0);
    file.Seek(0, 0);
    CResearchLab* to = MakeThing<CResearchLab>();
    const int result = to->Serialise(&file, 0, 1, 2);
    to->KillMe();
    return result;
  };
  EXPECT_EQ(round(), 0);
  lab_->mCategories[2].currentProject = 5;
  EXPECT_EQ(round(), 1);
  lab_->mCategories[2].currentProject = -1;
  lab_->mNumProjects = 300;
  EXPECT_EQ(round(), 1);
  lab_->mNumProjects = 1;
  lab_->mMostExpensiveProject = 7;
  EXPECT_EQ(round(), 1);
}

// After a load: ride types the park's lab has no project for get one; the categories left without
// a project then take one up; a full lab or a converted world gets nothing.
TEST_F(Research, ALoadedParkGetsProjectsForRideTypesItDidNotHave) {
  Type(3101, RESEARCH_RIDE, 1, 500);
  lab_->Init();
  ASSERT_EQ(lab_->mNumProjects, 1);
  testing::internal::CaptureStderr();
  kvl::AddResearchForNewRides();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");  // nothing new
  lab_->mCategories[RESEARCH_SHOP].currentProject = -1;
  Type(3102, RESEARCH_SHOP, 1, 800);
  Type(3103, RESEARCH_UPGRADE, 0, 100);  // upgrades are not types to research
  Type(3104, RESEARCH_RIDE, 1, 200);
  testing::internal::CaptureStderr();
  kvl::AddResearchForNewRides();
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "port: 2 research projects added for rides this park did not have when it began\n");
  ASSERT_EQ(lab_->mNumProjects, 3);
  EXPECT_EQ(lab_->mProjects[1].mObjId, 3102);
  EXPECT_EQ(lab_->mProjects[2].mObjId, 3104);
  EXPECT_EQ(lab_->mMostExpensiveProject, 1);
  EXPECT_EQ(lab_->mCategories[RESEARCH_SHOP].currentProject, 1);

  // A full lab, or a converted world, gets nothing.
  Type(3105, RESEARCH_RIDE, 1, 300);
  lab_->mNumProjects = CResearchLab::kMaxProjects;
  kvl::AddResearchForNewRides();
  EXPECT_EQ(lab_->mNumProjects, CResearchLab::kMaxProjects);
  lab_->mNumProjects = 3;
  gModBkwWorlds = kvl::gBkwThemeIsMod = true;
  kvl::AddResearchForNewRides();
  gModBkwWorlds = kvl::gBkwThemeIsMod = false;
  EXPECT_EQ(lab_->mNumProjects, 3);
}

}  // namespace
}  // namespace kvl::test
