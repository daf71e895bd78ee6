#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/coasters/coaster_edit.h"
#include "game/coasters/coaster_pylons.h"
#include "game/economy/staff_hq.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/panels/pause_window.h"
#include "game/panels/ui_main.h"
#include "game/people/staff.h"
#include "game/people/staff_pool.h"
#include "game/sprites/sprite_script.h"
#include "game/view/camera.h"
#include "game/visits/online_control.h"
#include "game/visits/online_person.h"
#include "game/world/dynamic_cell_meshes.h"
#include "tests/game/world/tools_fixture.h"

extern int32_t gGameType;

namespace kvl::test {
namespace {

std::vector<std::string> gEvents;

// A game view window for the modes to set their cursor on, over a started interface system.
class GameViewCursor {
 public:
  GameViewCursor() {
    UI_InitSystem(128, 2048, 0);
    gGameWindow = gUIRootWindow->CreateObject(1, UIATTR_SHOWN, 0, 0, 0, 100, 100);
  }
  ~GameViewCursor() {
    gGameWindow = nullptr;
    UI_CloseSystem();
  }
  int16_t Cursor() const { return gGameWindow->mCursor; }
};

// Notes what the mouse asked of it.
class Probe : public CMouseMode {
 public:
  explicit Probe(std::string name) : name_(std::move(name)) {}
  int32_t GetMode() override { return 0; }
  void OnAssign() override { gEvents.push_back(name_ + " assign"); }
  void OnRelease() override { gEvents.push_back(name_ + " release"); }
  void OnMouseMove(int32_t x, int32_t y, int32_t left, int32_t) override {
    gEvents.push_back(name_ + " move " + std::to_string(x) + "," + std::to_string(y) + (left ? " left" : ""));
  }
  void OnLeftClick(int32_t, int32_t) override { gEvents.push_back(name_ + " click"); }
  void OnRightRelease(int32_t, int32_t) override { gEvents.push_back(name_ + " right release"); }
  void WhileLeftDown(int32_t, int32_t) override { gEvents.push_back(name_ + " held"); }

 private:
  std::string name_;
};

// The kit's level with the park screen's game window, whose cursor the modes set.
class MouseModes : public ToolsLevel {
 protected:
  void SetUp() override {
    ToolsLevel::SetUp();
    UI_InitSystem(128, 2048, 0);
    gGameWindow = gUIRootWindow->CreateObject(1, UIATTR_SHOWN, 0, 0, 0, 2047, 1535);
    gGameWindowCursor = 0;
  }
  void TearDown() override {
    UI_CloseSystem();
    gGameWindow = nullptr;
    ToolsLevel::TearDown();
  }
};

TEST_F(MouseModes, TheOldModeIsReleasedBeforeTheNewOneIsAssigned) {
  gEvents.clear();
  Tool(new Probe("a"));
  Tool(new Probe("b"));
  Tool(nullptr);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"a assign", "a release", "b assign", "b release"}));
  EXPECT_EQ(gMouseMode, nullptr);
}

TEST_F(MouseModes, AMouseIsMadeWithTheDefaultModeAndOnlineGamesGetTheOnlineMode) {
  CMouse::Destroy();
  ASSERT_NE(CMouse::Get(), nullptr);
  ASSERT_NE(gMouseMode, nullptr);
  EXPECT_EQ(gMouseMode->GetMode(), 1);
  EXPECT_EQ(gMouseWord1E4, -1);

  gGameType = 1;
  Tool(new CMMDefault());
  EXPECT_EQ(gMouseMode->GetMode(), 7);
  // The online mode moves the player's own avatar: a click ends the player's away, a double click
  // puts the avatar on the pointed cell.
  COnlineControl* control = OnlineControl();
  control->CreateOwnAvatar(CMap::IdOf(5, 5));
  ASSERT_NE(control->OwnAvatar(), nullptr);
  control->mChatData.mAway = 1;
  Click(12, 13);
  EXPECT_EQ(control->mChatData.mAway, 0);
  CMouse::Get()->DoubleClick(1, 1);
  EXPECT_EQ(control->OwnAvatar()->GetMapId(), CMap::IdOf(12, 13));
  Tool(nullptr);
  EXPECT_EQ(gMouseMode, nullptr);
  delete control;
  gOnlineControl = nullptr;
  gGameType = 0;
}

TEST_F(MouseModes, TheFrameHandlerMovesEveryFrameStoringXInBothWords) {
  gEvents.clear();
  Tool(new Probe("p"));
  gEvents.clear();
  CMouse* mouse = CMouse::Get();
  mouse->ImmediateMouseHandler(5, 7);
  mouse->ImmediateMouseHandler(5, 7);  // resting, but y is not x: still a move
  EXPECT_EQ(gMouseWord1E4, 5);
  EXPECT_EQ(gMouseWord1E0, 5);
  mouse->ImmediateMouseHandler(5, 5);  // resting with y equal to x: no move
  mouse->ProcessIngameMouse(240, 1, 5, 5);
  EXPECT_EQ(gMouseLeftDown, 1);
  mouse->ImmediateMouseHandler(6, 5);
  mouse->ProcessIngameMouse(241, 1, 6, 5);
  mouse->ProcessIngameMouse(241, 0, 6, 5);
  mouse->ProcessIngameMouse(242, 1, 6, 5);  // not a button of the park view
  mouse->ProcessIngameMouse(240, 0, 6, 5);
  EXPECT_EQ(gMouseLeftDown, 0);
  EXPECT_EQ(gEvents, (std::vector<std::string>{"p move 5,7", "p move 5,7", "p click", "p move 6,5 left", "p held",
                                                "p right release"}));
}

TEST_F(MouseModes, PlacingStaffSettlesTheHireOnRelease) {
  GameViewCursor view;
  SCR_InitScriptSystem();
  CStaffDB& pool = world_->mMacroAI.mStaffDB;
  int slot = 0;
  while (slot < CStaffDB::kSlots && !(pool.mStaff[slot].mValid && pool.mStaff[slot].mType == STAFF_ENTERTAINER)) ++slot;
  ASSERT_LT(slot, CStaffDB::kSlots);
  // Left without placing: the candidate goes back to the pool.
  ASSERT_EQ(pool.HireStaff(slot), 1);
  EXPECT_EQ(view.Cursor(), 9);
  EXPECT_EQ(gMouseMode->GetMode(), 5);
  EXPECT_NE(static_cast<CMMPlaceStaff*>(gMouseMode)->mSpriteScript, 0);
  Tool(new CMMDefault());
  EXPECT_TRUE(pool.mStaff[slot].mValid);
  EXPECT_FALSE(pool.mStaff[slot].mOnPointer);
  ASSERT_FALSE(gAdvisorCalls.empty());
  EXPECT_TRUE(gAdvisorCalls.back().cancel);
  EXPECT_EQ(gAdvisorCalls.back().message, 309);

  // A refused cell keeps the mode; an accepted one places and hires.
  Cell(20, 21)->SetFlag(MAPFLAG_OUTSIDE);
  ASSERT_EQ(pool.HireStaff(slot), 1);
  gDynamicCellFlag = 1;  // red faces blink: shown while the switch is on
  DC_ResetSquareFaceListPtr();  // faces an earlier test queued wait for a frame that never came
  Point(20, 21);
  EXPECT_EQ(gDynamicCellFBDBC, 1);  // the red marker under the carried sprite
  Click(20, 21);
  EXPECT_EQ(gMouseMode->GetMode(), 5);
  EXPECT_EQ(world_->mFirstEntertainer, 0);
  Click(20, 20);
  const CThing* made = GetThing(world_->mFirstEntertainer);
  ASSERT_NE(made, nullptr);
  EXPECT_EQ(made->GetMapId(), CMap::IdOf(20, 20));
  EXPECT_EQ(made->mModel, CThing::MODEL_ENTERTAINER);
  EXPECT_EQ(gMouseMode->GetMode(), 1);
  EXPECT_FALSE(pool.mStaff[slot].mValid);
  SCR_CloseScriptSystem();
}

TEST_F(MouseModes, LeavingThePickUpWithoutADropPutsTheStaffMemberBack) {
  CStaff* staff = STAFF_Make(5, CMap::IdOf(30, 31), 0, 0, 0);
  ASSERT_NE(staff, nullptr);
  staff->PickMeUp();
  EXPECT_EQ(CStaffHQ_CarriedStaff(), staff->GetThingId());
  EXPECT_EQ(gMouseMode->GetMode(), 6);
  Tool(new CMMDefault());
  EXPECT_EQ(staff->GetMapId(), CMap::IdOf(30, 31));
  EXPECT_EQ(staff->mState, CStaff::Idle);
  EXPECT_EQ(CStaffHQ_CarriedStaff(), 0);

  staff->PickMeUp();
  Click(33, 33);
  EXPECT_EQ(staff->GetMapId(), CMap::IdOf(33, 33));
  EXPECT_EQ(CStaffHQ_CarriedStaff(), 0);  // dropped once; the release finds nobody carried
  EXPECT_EQ(gMouseMode->GetMode(), 1);
}

TEST_F(MouseModes, AFirstPersonTargetTakesARideOrAWalkableCell) {
  GameViewCursor view;
  Tool(new CMMPathDraw(CELL_RIDE, kRide3));
  Click(40, 40);
  Tool(new CMMFirstPersonTarget());
  EXPECT_EQ(view.Cursor(), 19);
  Point(40, 40);
  gFirstPersonFlags = 0;
  Click(40, 40);
  EXPECT_EQ(gFirstPersonFlags, 0);  // the ride was asked, not the walk (it has no seat to ride in)
  EXPECT_EQ(gMouseMode->GetMode(), 1);

  Cell(10, 10)->SetFlag(MAPFLAG_OUTSIDE);
  Tool(new CMMFirstPersonTarget());
  Point(10, 10);
  EXPECT_EQ(view.Cursor(), 8);
  Click(10, 10);
  EXPECT_EQ(view.Cursor(), 8);
  EXPECT_EQ(gMouseMode->GetMode(), 9);
  gPointerWorldPosn = {115, 0, 105};
  Click(11, 10);
  EXPECT_EQ(gFirstPersonFlags, FP_WALKING);
  SetCameraMode(64, 0, 0, 0, nullptr, 0);
  EXPECT_EQ(view.Cursor(), 0);
  EXPECT_EQ(gMouseMode->GetMode(), 1);
}

TEST_F(MouseModes, PathDrawingWithNoPointedCellActsOffTheMap) {
  Tool(new CMMPathDraw(CELL_PATH));
  gIntrface.mPointedCell = 0;
  CMouse::Get()->ImmediateMouseHandler(3, 4);
  int x, y;
  LLCM_GetHover(&x, &y);
  EXPECT_EQ(x, 127);
  EXPECT_EQ(y, 33554431);
  CMouse::Get()->ProcessIngameMouse(240, 1, 3, 4);
  CMouse::Get()->ProcessIngameMouse(240, 0, 3, 4);
  EXPECT_EQ(LLCC_SystemGetClickStackEntries(), 0);
  EXPECT_EQ(LLCC_SystemGetMode(), EDIT_PATH);
}

TEST_F(MouseModes, TheCoasterModeHandsItsClicksToTheEditor) {
  // The editor takes the brace under the pointer (none here) as its drag brace: the loft tool on
  // the press, the swap tool on the release.
  tag_sTrackBrace held{};
  Tool(new CMMCoaster());
  gCoasterWord16E0 = CTOOL_LOFT;
  gCoasterDragBrace = &held;
  Click(5, 5);
  EXPECT_EQ(gCoasterDragBrace, nullptr);
  gCoasterWord16E0 = CTOOL_SWAP_UP;
  gCoasterDragBrace = &held;
  Click(5, 5);
  EXPECT_EQ(gCoasterDragBrace, nullptr);
  gCoasterWord16E0 = 0;
}

}  // namespace
}  // namespace kvl::test
