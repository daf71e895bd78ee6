// First-person views on a map of their own: the walker's steps against walls and through corners,
// starting and stopping the walk, the view switches and leaving a ride back onto its exit.
#include <gtest/gtest.h>

#include <cmath>

#include "game/economy/object.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/panels/ui_main.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "game/view/camera.h"
#include "game/view/data_nodes.h"
#include "game/view/mesh_instancing.h"
#include "game/world/map_cell.h"
#include "game/world/thing.h"
#include "host/tessel_system.h"
#include "tests/engine/v3e2_support.h"
#include "tests/game/view/camera_fixture.h"
#include "tests/game/world/map_fixture.h"
#include "tests/kit/models.h"

namespace kvl::test {
namespace {

// 1 while the third-person game window is shown, 0 while the first-person window is.
int64_t FirstPersonShownView() {
  // The -1 matches neither expected value, so a missing window fails a check instead of passing as
  // the first-person view.
  if (!gGameWindow || !gFirstPersonWindow) return -1;
  return (gGameWindow->GetAttr() & UIATTR_SHOWN) ? 1 : 0;
}

// World units are ten to a cell here, so position 25 is the middle of cell 2 and cell (5, 6) has
// its centre at (55, 65). Only cells 1 to 4 on both axes start as path; a test that uses a cell
// beyond them sets its type itself.
class Walking : public MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    gFirstPersonFlags = 0;
    for (int x = 1; x <= 4; ++x)
      for (int z = 1; z <= 4; ++z) cell(x, z).mType = CELL_PATH;
    // The park screen's two game windows, which the view switches show in turn.
    UI_InitSystem(128, 2048, 0);
    // Starts with the third-person window shown and the other hidden, so FirstPersonShownView
    // gives 1 until a switch happens.
    gGameWindow = gUIRootWindow->CreateObject(1, UIATTR_SHOWN, 0, 0, 0, 2047, 1535);
    gFirstPersonWindow = gUIRootWindow->CreateObject(1, 0, 1, 0, 0, 2047, 1535);
  }
  void TearDown() override {
    gFirstPersonFlags = 0;
    UI_CloseSystem();
    // Both windows hang under the UI root, so the globals must not outlive the closed UI system;
    // FirstPersonShownView relies on null to tell that they are gone.
    gGameWindow = gFirstPersonWindow = nullptr;
    MapFixture::TearDown();
  }
};

// A return of 1 means part of the step is left over, 0 that it is used up. With step (10, 2) from
// (25, 25), the wall cell starts at x = 30, half the step away, so z has advanced 1 to 26 and 1
// remains. A cell owns its lower edge but not its upper one: x stops at 29.999 going up, yet
// exactly at 20 going down.
TEST_F(Walking, AWallStopsOneAxisAtItsEdgeWhileTheOtherMoves) {
  struct Case {
    float stepX;
    int wallX;
    float stopX;
  } cases[] = {{10, 3, 29.999f}, {-10, 1, 20}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stepX);
    cell(c.wallX, 2).mType = CELL_WATER;
    s3DPoint position{25, 0, 25}, step{c.stepX, 0, 2}, next{};
    EXPECT_EQ(GetNextGridsquare(&position, &step, &next), 1);
    EXPECT_FLOAT_EQ(next.x, c.stopX);
    EXPECT_FLOAT_EQ(next.z, 26);
    EXPECT_EQ(step.x, 0);
    EXPECT_FLOAT_EQ(step.z, 1);
    // Feeds the stopping point and the remaining step back in, the way a step is walked to its
    // end.
    position = next;
    EXPECT_EQ(GetNextGridsquare(&position, &step, &next), 0);  // the rest stays in the cell
    EXPECT_FLOAT_EQ(next.x, c.stopX);
    EXPECT_FLOAT_EQ(next.z, 27);
    // Puts the path back so that the next case meets one wall only.
    cell(c.wallX, 2).mType = CELL_PATH;
  }
}

// Both boundaries are 5 away, a tie. The x advance and the x remainder are each 5 / 1.01, about
// 4.95, so x halts near 29.95, still in cell 2, while z lands on 30 with its full 5 left.
TEST_F(Walking, ADiagonalThroughACornerTakesTheZBoundaryFirst) {
  s3DPoint position{25, 0, 25}, step{10, 0, 10}, next{};
  EXPECT_EQ(GetNextGridsquare(&position, &step, &next), 1);
  EXPECT_FLOAT_EQ(next.z, 30);
  EXPECT_NEAR(next.x, 25 + 5 / 1.01f, 1e-4);
  EXPECT_NEAR(step.x, 5 / 1.01f, 1e-4);
  EXPECT_FLOAT_EQ(step.z, 5);
  // Moving down onto a cell's start crosses into the cell below.
  position = {25, 0, 25};
  step = {0, 0, -5};
  EXPECT_EQ(GetNextGridsquare(&position, &step, &next), 0);
  EXPECT_FLOAT_EQ(next.z, 20);
  // The step is passed by pointer and rewritten by the call, so it is set afresh each time.
  step = {0, 0, -5};
  position = {25, 0, 20};
  GetNextGridsquare(&position, &step, &next);
  EXPECT_LT(next.z, 20);
}

TEST_F(Walking, StartingRemembersTheOrbitViewAndStoppingRestoresIt) {
  gCameraPosition = {100, 0, 200};
  gCameraF5BF4 = 1;
  gPointerWorldPosn = {55, 0, 65};
  cell(5, 6).mType = CELL_WATER;
  ToggleFirstPersonWalkAround();
  EXPECT_EQ(gFirstPersonFlags, 0);  // water cannot be walked

  cell(5, 6).mType = CELL_PATH;
  // The exact comparison after the toggle shows that starting to walk drops the staff-following
  // flag instead of adding to it.
  gFirstPersonFlags = FP_FOLLOWING_STAFF;
  ToggleFirstPersonWalkAround();
  EXPECT_EQ(gFirstPersonFlags, FP_WALKING);
  EXPECT_EQ(CameraInFirstPerson(), 1);
  EXPECT_EQ(FirstPersonShownView(), 0);  // the first-person window, not the third-person one
  EXPECT_EQ(gRideHighlightDisabled, 1);
  EXPECT_EQ(gCameraPosition.x, 55);
  EXPECT_EQ(gCameraPosition.z, 65);
  EXPECT_EQ(gCameraSavedPosition.z, 200);

  // Changes the value during the walk, so that getting 1 back proves it was restored from the
  // saved view.
  gCameraF5BF4 = 3;
  ToggleFirstPersonWalkAround();
  EXPECT_EQ(gFirstPersonFlags, 0);
  EXPECT_EQ(FirstPersonShownView(), 1);
  EXPECT_EQ(gRideHighlightDisabled, 0);
  EXPECT_EQ(gCameraPosition.x, 100);
  EXPECT_EQ(gCameraPosition.z, 200);
  EXPECT_EQ(gCameraF5BF4, 1);
}

TEST_F(Walking, ViewSwitches) {
  int back = -1;
  EXPECT_EQ(SetCameraMode(2, 1, 0, 0, &back, 0), 1);
  EXPECT_EQ(gFirstPersonFlags, FP_WALKING);
  EXPECT_EQ(back, 0);
  // Boarding while walking remembers to walk again afterwards.
  EXPECT_EQ(SetCameraMode(4, 1, 0, 0, &back, 0), 0);  // refused while walking
  EXPECT_EQ(SetCameraMode(4, 1, 0, 1, &back, 1), 1);  // forced
  EXPECT_EQ(gFirstPersonFlags, FP_RIDING | FP_BACK_TO_WALKING);
  // Asking for the riding mode again while riding leaves the ride. The call returns 0 because
  // riding is now off, and back becomes 1 to report the return to walking.
  EXPECT_EQ(SetCameraMode(4, 1, 0, 0, &back, 0), 0);
  EXPECT_EQ(gFirstPersonFlags, FP_WALKING);
  EXPECT_EQ(back, 1);
  // Mode 64 drops every first-person flag and shows the third-person window again; it accepts a
  // null back pointer.
  EXPECT_EQ(SetCameraMode(64, 0, 0, 0, nullptr, 0), 1);
  EXPECT_EQ(gFirstPersonFlags, 0);
  EXPECT_EQ(FirstPersonShownView(), 1);
  // Boarding from the orbit view with the seat view starts facing ahead.
  gFirstPersonTurn = gFirstPersonPitch = 1;
  EXPECT_EQ(SetCameraMode(4, 1, 0, 0, nullptr, 1), 1);
  EXPECT_EQ(gFirstPersonFlags, FP_RIDING | FP_SEAT_VIEW);
  EXPECT_EQ(gFirstPersonTurn, 0);
  EXPECT_EQ(GetFirstPersonRideID(), 0);
  SetCameraMode(64, 0, 0, 0, nullptr, 0);
}

// The camera stands at (55, 65), which is the entrance cell (5, 6), and that cell's parent ID
// names the ride at (5, 5). The walker ends at the centre of the exit cell (7, 5), which is (75,
// 55), and the exit's plus-x direction becomes a heading of pi / 2.
TEST_F(Walking, LeavingARideBoardedWhileWalkingPutsTheWalkerOverItsExitFacingAway) {
  CObject* ride = MakeThing<CObject>(CMap::IdOf(5, 5), ObjectId{4000}, 0, 0);
  ASSERT_NE(ride, nullptr);
  ride->mExitPos = CMap::IdOf(7, 5);
  cell(5, 6).mType = CELL_RIDE_ENTRANCE;
  cell(5, 6).mParentID = CMap::IdOf(5, 5);
  cell(7, 5).mType = CELL_RIDE_EXIT;
  cell(7, 5).ModifyDirection(DIR_PLUS_X);
  ASSERT_EQ(GetThingAtPosnIfEntrance(5, 6), ride);
  EXPECT_EQ(GetThingAtPosnIfEntrance(5, 5), nullptr);

  gCameraPosition = {55, 0, 65};
  gCameraF5BF4 = 0;
  gFirstPersonFlags = FP_RIDING | FP_BACK_TO_WALKING;
  EXPECT_EQ(StopRidingRideIn1stPerson(), 1);
  EXPECT_EQ(gFirstPersonFlags, FP_WALKING);
  EXPECT_EQ(gCameraPosition.x, 75);
  EXPECT_EQ(gCameraPosition.z, 55);
  EXPECT_FLOAT_EQ(gCameraF5BF4, kPi / 2);
  EXPECT_EQ(StopRidingRideIn1stPerson(), 0);  // nothing ridden
}

// A ride whose seat is a camera data node (identifier 1) on a bare node 5 above its box.
class Riding : public CameraTest {
 protected:
  void SetUp() override {
    CameraTest::SetUp();
    kit::Mesh kit("ride");
    const uint16_t paint = kit.Texture({"paint.tga"});
    kit.Node("ride").Box("ride", {0, 0, 0}, {4, 2, 4}, 1, paint);
    // The seat's place, (1, 5, 1), is the view point the riding test expects.
    kit.Mini("seat", "ride", {1, 5, 1});
    kit.FirstDataNode(1);
    kit::Embedded seat;
    seat.flags = 0x1010;
    seat.identifier = 1;
    kit.AddEmbedded(seat);
    models_.Add("ride.md2", kit.Bytes());
    tag_sV3E2Header* model = LoadV3E2Header("ride.md2", 2);
    ASSERT_NE(model, nullptr);
    mesh_ = static_cast<tag_sMesh*>(NS_Tessel::GlobalAlloc(0x40, sizeof(tag_sMesh)));
    mesh_->model = model;
    KVInitialiseEmbeddedData(mesh_);
    EnableMeshDraw(mesh_);
    set_.mesh = mesh_;
    // Slot 3 goes with a count of 3, since ride 3 is the one boarded below.
    gRideAnimSets[3] = &set_;
    gRideCountA = 3;
  }
  void TearDown() override {
    // The slot points into this fixture, so it is emptied before the mesh and the fixture go away.
    gRideAnimSets[3] = nullptr;
    gRideCountA = 0;
    DestroyMesh(mesh_);
    CameraTest::TearDown();
  }
  MemoryModels models_;
  tag_sMesh* mesh_ = nullptr;
  tag_sRideAnimSet set_{};
};

TEST_F(Riding, TheCameraSitsOnTheSeatUntilTheRideIsLeft) {
  EXPECT_EQ(SetupRideRideMatrixAndSuch(2, 1), 0);  // no ride there
  ASSERT_EQ(ToggleRideRideIn1stPerson(3, 0, 0, nullptr, 7, 0), 1);  // seat 7 falls back to 1
  EXPECT_EQ(gFirstPersonFlags, FP_RIDING);
  EXPECT_EQ(GetFirstPersonRideID(), 3);
  EXPECT_EQ(IsRideFirstPersonRide(3), 1);
  EXPECT_TRUE(set_.flags & 0x2000);
  // At 2000 the blend gives the current matrix its full weight, so the view point can be compared
  // with the seat itself, free of the previous frame.
  Frame(2000);  // long frames take the seat's matrix alone
  EXPECT_NEAR(gCameraViewPoint.x, 1, 1e-4);
  EXPECT_NEAR(gCameraViewPoint.y, 5, 1e-4);
  EXPECT_NEAR(gCameraViewPoint.z, 1, 1e-4);
  EXPECT_EQ(gCurrentCameraMatrix, &gCameraMatrix);

  EXPECT_EQ(StopRidingRideIn1stPerson(), 1);
  // Boarded from the orbit view, so leaving goes to no first-person mode, unlike a ride boarded
  // while walking.
  EXPECT_EQ(gFirstPersonFlags, 0);
  EXPECT_EQ(GetFirstPersonRideID(), 0);
  EXPECT_FALSE(set_.flags & 0x2000);
  EXPECT_EQ(mesh_->dataNodes->entries[0].flags & 0x4, 0u);
}

// The expected values fit a weight for the current matrix of 0.5 + dt / 2000, with dt raised to at
// least 1 and the weight capped at 1. For 500 that is 0.75, giving 0.75 * 1 + 0.25 * 3 = 1.5; for
// 0.5 it is 0.5005.
TEST(RideCamera, TheBlendFollowsTheFrameTime) {
  sMatrix now, before, out;
  SetMatrixIdentity(&now);
  SetMatrixIdentity(&before);
  before.m[0] = 3;
  now.m[12] = 7;
  struct Case {
    float dt, expected;
  } cases[] = {{2000, 1}, {500, 0.75f * 1 + 0.25f * 3}, {0.5f, 0.50049996f + 0.4995f * 3}};
  for (const Case& c : cases) {
    ApplyHeadsOnRidesBumpage(&now, &before, c.dt, &out);
    EXPECT_FLOAT_EQ(out.m[0], c.expected) << c.dt;
    // The translation comes from the current matrix unblended: it stays 7 though the earlier one
    // holds 0.
    EXPECT_EQ(out.m[12], 7);
  }
}

}  // namespace
}  // namespace kvl::test
