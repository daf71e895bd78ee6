// A park saved while things happen and loaded back: the full load's reset and fix-ups put the engine
// side, the research and the sprite scripts right.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/game_switches.h"
#include "engine/models/v3e2.h"
#include "game/economy/research_lab.h"
#include "game/interface/MessageCentre.h"
#include "game/people/person.h"
#include "game/rides/ride_db.h"
#include "game/save/save_load.h"
#include "game/sprites/sprite_script.h"
#include "game/view/camera.h"
#include "game/world/height_field.h"
#include "game/world/map_cell.h"
#include "game/world/world.h"
#include "tests/engine/v3e2_support.h"
#include "tests/game/rides/ride_db_support.h"
#include "tests/game/save/save_fixture.h"
#include "tests/kit/game_data.h"
#include "tests/kit/models.h"
#include "tests/kit/visitor_sam.h"

namespace kvl::test {
namespace {

class PostLoad : public SaveTest {
 protected:
  void SetUp() override {
    SaveTest::SetUp();
    kit::GameData data = kit::Minimal();
    kit::ArrivalValues arrival;
    arrival.timeBetweenArrivals = 2;
    kit::VisitorBalanceSam(data.Sam("data:levels:jungle:Standard.sam"), kit::DefaultPeepTypes(), arrival);
    data.WriteGameFolder(game());
    ResetRideRecords();
    SCR_InitScriptSystem();
    CMessageCentre::Destroy();
    models_.Add("base.md2", kit::TerrainModel(kit::FlatTerrain(kAcross, kAcross)));
    model_ = LoadV3E2Header("base.md2", 2);
    world_ = std::make_unique<CWorld>();
    world_->Allocate();
  }
  void TearDown() override {
    if (world_) world_->ExitLevel();
    world_.reset();
    gWorld = nullptr;
    gWorldMap = nullptr;
    CMessageCentre::Destroy();
    DestroyLevelHeightfield();
    if (model_) FreeV3E2Header(model_);
    SCR_CloseScriptSystem();
    for (uint16_t id : {3201, 3202, 3203}) RemoveRideRecord(id);
    gPortScriptCode = 0;
    gFirstPersonFlags = 0;
    SaveTest::TearDown();
  }
  // A ride type the lab researches in the category, as the ride database reads it.
  static RideInfo* Type(uint16_t id, int category, int cost) {
    kit::SamText s;
    s.Set("Research.Category", category).Set("Research.Group", 0).Set("Info.WhichUIType", category);
    s.Row("Upgrades", 0, {{"CostOfResearch", std::to_string(cost)}});
    const std::string text = s.Render();
    return AddNamedRideRecord(id, u"type", text.c_str());
  }
  static constexpr uint32_t kAcross = 48;
  static uint32_t& Quad(int x, int z) { return gHeightfieldQuads[z * kAcross + x]; }

  MemoryModels models_;
  tag_sV3E2Header* model_ = nullptr;
  std::unique_ptr<CWorld> world_;
};

TEST_F(PostLoad, TheFixUpsPutTheLoadedParkRight) {
  ASSERT_NE(model_, nullptr);
  ASSERT_TRUE(UseLevelHeightfield(model_));
  RideInfo* done = Type(3201, RESEARCH_SHOP, 100);
  RideInfo* next = Type(3202, RESEARCH_SHOP, 200);
  ASSERT_TRUE(done && next);
  ASSERT_EQ(world_->SetupNewLevel("data:levels:jungle"), 1);

  // Two visitors step off at the bus stop (the kit has no vehicle scripts to bring the bus in) and
  // go about the park while the bus comes and goes.
  world_->mMacroAI.mArrival.CreatePerson();
  world_->mMacroAI.mArrival.CreatePerson();
  for (int turn = 0; turn < 300; ++turn) world_->DoGameTurn();
  CPerson* visitor = nullptr;
  for (CThingArrayEntry* e = gUsedThingHead; e && !visitor; e = e->nextUsed)
    if (e->thing && e->thing->mModel == CThing::MODEL_PERSON) visitor = static_cast<CPerson*>(e->thing);
  ASSERT_NE(visitor, nullptr);
  const ThingId visitorId = visitor->GetThingId();

  // The lab: the shop category's project finished, the next one waiting.
  CResearchLab* lab = ResearchLab();
  ASSERT_NE(lab, nullptr);
  ASSERT_EQ(lab->mNumProjects, 2);
  lab->mProjects[0].mResearchDone = lab->mProjects[0].mCost;
  lab->mCategories[RESEARCH_SHOP].currentProject = 0;
  ASSERT_FALSE(lab->IsCategoryActive(RESEARCH_SHOP));

  // Scripts an earlier build left past the end of the code: one of nobody's, one of the visitor's;
  // and one of nobody's still inside the code.
  auto stray = [](int32_t position) {
    const int32_t slot = SCR_SpawnScript(ScriptCodeAddress(0), 0, 0, 0, 0);
    tagSCRIPT* s = SCR_GetScript(slot);
    s->state = 10;
    s->position = position;
    return slot;
  };
  const int32_t lost = stray(kScriptCodeWords + 7), atTheEnd = stray(kScriptCodeWords);
  const int32_t owned = stray(kScriptCodeWords + 9), inside = stray(100);
  visitor->mBalloonScript = owned;

  // A cell outside the park.
  world_->mMap.GetMapCell(3, 3)->mFlags |= MAPFLAG_OUTSIDE;
  ASSERT_EQ(gSaveLoad.Save("save:busy.kvls", nullptr, CSaveLoad::eLoadFullGame), 1) << gSaveLoad.mLastError;

  // Meanwhile: the ground edited, the player riding in first person, a new ride type installed.
  const uint32_t pristine = Quad(10, 40);
  Quad(10, 40) |= 0x00F00000u | HFQUAD_DARKENED;
  Quad(3, 3) &= ~HFQUAD_DARKENED;
  gFirstPersonFlags |= FP_RIDING;
  ASSERT_NE(Type(3203, RESEARCH_SIDESHOW, 300), nullptr);
  gPortScriptCode = 1;

  testing::internal::CaptureStderr();
  const int loaded = gSaveLoad.Load("save:busy.kvls", nullptr, CSaveLoad::eLoadFullGame);
  const std::string err = testing::internal::GetCapturedStderr();
  ASSERT_EQ(loaded, 1) << gSaveLoad.mLastError << err;

  // The height field as the level had it, darkened outside the park again.
  EXPECT_EQ(Quad(10, 40), pristine);
  EXPECT_TRUE(Quad(3, 3) & HFQUAD_DARKENED);
  // First-person riding ended.
  EXPECT_FALSE(gFirstPersonFlags & FP_RIDING);
  // The new ride type's project, taken up by its empty category; the stopped category moved on.
  lab = ResearchLab();
  ASSERT_NE(lab, nullptr);
  ASSERT_EQ(lab->mNumProjects, 3);
  EXPECT_EQ(lab->mProjects[2].mObjId, 3203);
  EXPECT_EQ(lab->mMostExpensiveProject, 2);
  EXPECT_EQ(lab->mCategories[RESEARCH_SIDESHOW].currentProject, 2);
  EXPECT_EQ(lab->mCategories[RESEARCH_SHOP].currentProject, 1);
  EXPECT_NE(err.find("port: 1 research projects added for rides this park did not have when it began\n"),
            std::string::npos)
      << err;
  // Nobody's stray script went to the code's resting place; the others stayed where they were.
  ASSERT_NE(SCR_GetScript(lost), nullptr);
  EXPECT_EQ(SCR_GetScript(lost)->position, 0xB78 / 4);
  EXPECT_EQ(SCR_GetScript(atTheEnd)->position, 0xB78 / 4);
  EXPECT_EQ(SCR_GetScript(owned)->position, kNowherePosition);  // as the script loader left it
  EXPECT_EQ(SCR_GetScript(inside)->position, 100);
  ASSERT_NE(GetThing(visitorId), nullptr);

  // The park goes on.
  const uint32_t tick = world_->mGameTick;
  for (int turn = 0; turn < 50; ++turn) world_->DoGameTurn();
  EXPECT_EQ(world_->mGameTick, tick + 50);
}

}  // namespace
}  // namespace kvl::test
