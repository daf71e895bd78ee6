#include <gtest/gtest.h>

#include "game/coasters/coaster_edit.h"
#include "game/coasters/coaster_pylons.h"
#include "game/interface/UIInterface.h"
#include "game/world/dynamic_cell_meshes.h"
#include "tests/game/world/tools_fixture.h"

namespace kvl::test {
namespace {

using PathTool = ToolsLevel;

TEST_F(PathTool, EachReleaseLaysOneSegmentTiesGoHorizontalAndTheAnchorEndsTheTool) {
  const int32_t cost = LLCC_SystemGetPathCost();
  ASSERT_GT(cost, 0);
  const int32_t before = Bank()->GetBalance();
  Tool(new CMMPathDraw(CELL_PATH));
  EXPECT_EQ(LLCC_SystemGetMode(), EDIT_PATH);

  Click(10, 10);  // the start: nothing laid yet
  EXPECT_EQ(Mode(10, 10), CELL_GRASS);
  EXPECT_EQ(AdviceCount(184), 1);
  EXPECT_EQ(LLCC_SystemGetClickStackEntries(), 1);

  Click(15, 12);  // longer in x: the line stays on row 10
  for (int x = 10; x <= 15; ++x) EXPECT_EQ(Mode(x, 10), CELL_PATH) << x;
  EXPECT_EQ(Mode(15, 12), CELL_GRASS);
  int ax, ay;
  LLCC_SystemGetAnchor(&ax, &ay);
  EXPECT_EQ(ax, 15);
  EXPECT_EQ(ay, 10);
  EXPECT_EQ(Bank()->GetBalance(), before - 6 * cost);
  EXPECT_TRUE(Cell(12, 10)->GetNeighbours() & DIR_PLUS_X);

  Click(17, 12);  // equal distances: horizontal
  EXPECT_EQ(Mode(16, 10), CELL_PATH);
  EXPECT_EQ(Mode(17, 10), CELL_PATH);
  EXPECT_EQ(Mode(15, 11), CELL_GRASS);
  EXPECT_EQ(AdviceCount(214), 0);

  Click(17, 14);  // the third segment
  EXPECT_EQ(Mode(17, 14), CELL_PATH);
  EXPECT_EQ(AdviceCount(214), 1);
  Click(20, 14);
  EXPECT_EQ(AdviceCount(214), 1);

  Click(20, 14);  // on the anchor: the tool ends
  EXPECT_EQ(LLCC_SystemGetMode(), 0);
  ASSERT_NE(gMouseMode, nullptr);
  EXPECT_EQ(gMouseMode->GetMode(), 1);
  EXPECT_EQ(LLCC_SystemGetClickStackEntries(), 5);
}

TEST_F(PathTool, ASecondReleaseOnTheStartLaysThatOneCell) {
  Tool(new CMMPathDraw(CELL_PATH));
  Click(30, 30);
  Click(30, 30);
  EXPECT_EQ(Mode(30, 30), CELL_PATH);
  EXPECT_EQ(Mode(31, 30), CELL_GRASS);
  EXPECT_EQ(LLCC_SystemGetMode(), 0);
}

TEST_F(PathTool, ASegmentTheBankCannotPayEndsTheToolAndKeepsWhatWasLaid) {
  const int32_t cost = LLCC_SystemGetPathCost();
  Bank()->mBalance = 3 * cost;
  Tool(new CMMPathDraw(CELL_PATH));
  Click(20, 20);
  Click(22, 20);
  // The next segment's preview runs past the balance: it shows refused and its release ends the tool.
  Point(30, 20);
  EXPECT_EQ(gLLCCC204, 1);
  Click(30, 20);
  for (int x = 20; x <= 22; ++x) EXPECT_EQ(Mode(x, 20), CELL_PATH) << x;
  for (int x = 23; x <= 30; ++x) EXPECT_EQ(Mode(x, 20), CELL_GRASS) << x;
  EXPECT_EQ(Bank()->GetBalance(), 0);
  EXPECT_EQ(LLCC_SystemGetMode(), 0);
}

TEST_F(PathTool, ARefusedReleaseCancelsTheLineToolsAndThePatrolTool) {
  // From the mouse: a path started outside the park is refused.
  Cell(40, 40)->SetFlag(MAPFLAG_OUTSIDE);
  Tool(new CMMPathDraw(CELL_PATH));
  Click(40, 40);
  EXPECT_EQ(LLCC_SystemGetMode(), 0);
  EXPECT_EQ(SoundCount(175), 1);
  EXPECT_EQ(Mode(40, 40), CELL_GRASS);

  for (int mode : {1, 3, 11, 14, 16, 19, 54, 58, 50}) {
    LLCC_SystemSetMode(mode, false);
    LLCM_SetIllegalPlacement(1);
    LLCM_LeftMouseButtonDown(5, 5, 0, false);
    LLCM_LeftMouseButtonUp(5, 5, 0, false);
    const bool cancels = mode != 58 && mode != 50;
    EXPECT_EQ(LLCC_SystemGetMode(), cancels ? 0 : mode) << mode;
  }
}

TEST_F(PathTool, UndoKeepsTheFirstClickAndStepsBackOneSegment) {
  Tool(new CMMPathDraw(CELL_PATH));
  Click(10, 50);
  EXPECT_EQ(LLCC_SystemBacktrack(nullptr, false), 0);  // one click stays
  EXPECT_EQ(LLCC_SystemGetClickStackEntries(), 1);
  EXPECT_EQ(LLCC_SystemGetMode(), EDIT_PATH);

  Click(14, 50);
  Click(14, 53);
  ASSERT_EQ(Mode(14, 53), CELL_PATH);
  EXPECT_EQ(LLCC_SystemBacktrack(nullptr, false), 1);
  EXPECT_EQ(LLCC_SystemGetMode(), EDIT_PATH);
  EXPECT_EQ(LLCC_SystemGetClickStackEntries(), 2);
  EXPECT_EQ(Mode(14, 53), CELL_GRASS);
  EXPECT_EQ(Mode(14, 51), CELL_GRASS);
  EXPECT_EQ(Mode(13, 50), CELL_PATH);
  int ax, ay;
  LLCC_SystemGetAnchor(&ax, &ay);
  EXPECT_EQ(ax, 14);
  EXPECT_EQ(ay, 50);
}

TEST_F(PathTool, QueueUndoOntoAPathCellOnlyMovesTheAnchor) {
  Tool(new CMMPathDraw(CELL_PATH));
  Click(60, 60);
  Click(60, 60);
  ASSERT_EQ(Mode(60, 60), CELL_PATH);
  LLCC_SystemSetMode(EDIT_QUEUE, false);
  LLCC_SystemResetClickStack();
  LLCC_SystemAddToClickStack(60, 60);
  LLCC_SystemAddToClickStack(60, 63);
  for (int y = 61; y <= 63; ++y) Cell(60, y)->Modify(CELL_QUEUE, 0, 0);
  EXPECT_EQ(LLCC_SystemBacktrack(nullptr, false), 1);
  for (int y = 61; y <= 63; ++y) EXPECT_EQ(Mode(60, y), CELL_QUEUE) << y;
  EXPECT_EQ(Mode(60, 60), CELL_PATH);
  int ax, ay;
  LLCC_SystemGetAnchor(&ax, &ay);
  EXPECT_EQ(ax, 60);
  EXPECT_EQ(ay, 60);
  EXPECT_EQ(LLCC_SystemGetMode(), EDIT_QUEUE);
}

TEST_F(PathTool, TheClickStackRefusesItsPush1025) {
  LLCC_SystemResetClickStack();
  for (int i = 0; i < 1024; ++i) ASSERT_TRUE(LLCC_SystemAddToClickStack(i % 128, i / 128));
  EXPECT_FALSE(LLCC_SystemAddToClickStack(1, 1));
  EXPECT_EQ(LLCC_SystemGetClickStackEntries(), 1024);
  LLCC_SystemMakeClickStackCopy();
  EXPECT_EQ(gLLCCClickStackCopyCount, 1024);
  EXPECT_EQ(gLLCCClickStackCopy[1023].x, 1023 % 128);
}

TEST_F(PathTool, ModesRotationAndRideAreRecordedAsTheyChange) {
  gActionRecorder.ResetActionRecording();
  LLCC_SystemSetMode(EDIT_PATH, true);
  LLCC_SystemSetMode(EDIT_PATH, true);  // same mode: no advice cancelled the second time
  LLCC_SetRideRotation(90, false);
  LLCC_SetRideRotation(0, false);  // back to the value before the last change: not recorded
  LLCC_SystemSetRide(kRide3, 0);
  LLCC_SystemSetMode(0, true);
  const std::string expected = kvl::kit::Recording()
                                   .Word(ACTION_SET_MODE, EDIT_PATH)
                                   .Word(ACTION_SET_MODE, EDIT_PATH)
                                   .Word(ACTION_SET_RIDE_ROTATION, 90)
                                   .WordByte(ACTION_SET_RIDE, kRide3, 0)
                                   .Word(ACTION_SET_MODE, 0)
                                   .Word(ACTION_SET_RIDE_ROTATION, 0)  // leaving the tool turns the rotation back to 0
                                   .bytes();
  EXPECT_EQ(RecordedActions(), expected);
  int cancels184 = 0;
  for (const AdvisorCall& c : gAdvisorCalls) cancels184 += c.cancel && c.message == 184;
  EXPECT_EQ(cancels184, 2);  // into mode 1, and back to 0
}

TEST_F(PathTool, TrackWalksOfACraftedRingEndWithinTheMapsCellCount) {
  CObject* ride = MakeThing<CObject>(CMap::IdOf(40, 40), kKart, 0, 0);
  ASSERT_NE(ride, nullptr);
  // Four corner blocks linked in a ring from the first block (44, 41); none leads back to a start block.
  struct Block {
    int x, y;
    uint8_t links;
  };
  const Block ring[] = {{44, 41, 4 | 16}, {46, 41, 64 | 16}, {46, 43, 1 | 64}, {44, 43, 4 | 1}};
  for (const Block& b : ring) {
    CTrackCell* t = world_->mMap.GetTrackCell(b.x, b.y);
    t->mType = CELL_KART_TRACK;
    t->mNeighbours = b.links;
  }
  LLCC_SystemConstructTrackClickStack(ride);
  EXPECT_EQ(LLCC_SystemGetClickStackEntries(), 1024);
  EXPECT_EQ(gLLCCTrackStartDir, 4);
  LLCC_SystemConstructReverseTrackClickStack(ride);  // nothing at the far end: it ends where it starts
  EXPECT_EQ(LLCC_SystemGetClickStackEntries(), 1);
  EXPECT_EQ(gLLCCClickStack[0].x, 38);
  EXPECT_EQ(gLLCCClickStack[0].y, 41);
}

TEST_F(PathTool, TheFenceWalkStopsAtAnOpenEndAndWithinTheCellCountOnARing) {
  struct Block {
    int x, y;
    uint8_t links;
  };
  const Block fence[] = {{10, 10, 4 | 16}, {12, 10, 4 | 64}, {14, 10, 4 | 64}, {16, 10, 64 | 16}, {16, 12, 1 | 16},
                         {16, 14, 1 | 16}, {16, 16, 1 | 64}, {14, 16, 4 | 64}, {12, 16, 4 | 64}, {10, 16, 4 | 1},
                         {10, 14, 1 | 16}, {10, 12, 1 | 16}};
  for (const Block& b : fence) {
    CTrackCell* t = world_->mMap.GetTrackCell(b.x, b.y);
    t->mType = CELL_HOARDING;
    t->mHoardingNeighbours = b.links;
  }
  gHoardingRight = gHoardingBottom = 10;
  LLCC_SystemConstructHoardingClickStack();  // closed: only the bound ends it
  EXPECT_EQ(LLCC_SystemGetClickStackEntries(), 1024);

  world_->mMap.GetTrackCell(10, 12)->mType = CELL_GRASS;
  world_->mMap.GetTrackCell(10, 14)->mHoardingNeighbours = 16;
  LLCC_SystemConstructHoardingClickStack();
  const ClickPoint expected[] = {{10, 10}, {16, 10}, {16, 16}, {10, 16}, {10, 14}};
  ASSERT_EQ(LLCC_SystemGetClickStackEntries(), 5);
  for (int i = 0; i < 5; ++i) {
    EXPECT_EQ(gLLCCClickStack[i].x, expected[i].x) << i;
    EXPECT_EQ(gLLCCClickStack[i].y, expected[i].y) << i;
  }
  int ax, ay;
  LLCC_SystemGetAnchor(&ax, &ay);
  EXPECT_EQ(ax, 10);
  EXPECT_EQ(ay, 14);
  EXPECT_EQ(gLLCC4818, 0);
}

TEST_F(PathTool, ALiftedPylonGoesBackWhereItWas) {
  Cell(30, 30)->Modify(CELL_PYLON, 0, 0);
  world_->mMap.GetTrackCell(30, 30)->mMeshInstance = 77;
  LLCC_StartPylonMove(30, 30, 0);
  EXPECT_EQ(Mode(30, 30), CELL_GRASS);
  EXPECT_EQ(world_->mMap.GetTrackCell(30, 30)->mMeshInstance, 0u);
  LLCC_AbortPylonMove();
  EXPECT_EQ(Mode(30, 30), CELL_PYLON);
  EXPECT_EQ(world_->mMap.GetTrackCell(30, 30)->mMeshInstance, 77u);
  LLCC_AbortPylonMove();  // nothing under way: nothing happens
  EXPECT_EQ(Mode(30, 30), CELL_PYLON);
}

TEST_F(PathTool, BuyingLandClampsThePointerBeforeTheFenceGrid) {
  struct Case {
    int fenceX, fenceY, x, y, hoverX, hoverY;
  };
  const Case cases[] = {
      {5, 5, 0, 0, 1, 1},       {6, 6, 0, 0, 0, 0},      // the left and top rims by parity
      {5, 5, 127, 127, 125, 125}, {6, 6, 127, 127, 126, 124},
      {5, 6, 40, 41, 39, 40},
  };
  for (const Case& c : cases) {
    gHoardingRight = c.fenceX;
    gHoardingBottom = c.fenceY;
    LLCC_SystemSetMode(EDIT_BUY_LAND, false);
    LLCM_MouseMoved(c.x, c.y, 0);
    int x, y;
    LLCM_GetHover(&x, &y);
    EXPECT_EQ(x, c.hoverX) << c.fenceX << " " << c.x;
    EXPECT_EQ(y, c.hoverY) << c.fenceY << " " << c.y;
  }
  // A refused rectangle shows refused, and its release plays the refusal, ends the tool and charges
  // nothing.
  gHoardingRight = gHoardingBottom = 4;
  const int32_t before = Bank()->GetBalance();
  LLCC_SystemSetMode(EDIT_BUY_LAND, false);
  LLCM_MouseMoved(10, 10, 0);
  LLCM_LeftMouseButtonUp(10, 10, 0, true);
  LLCM_MouseMoved(10, 20, 0);
  EXPECT_EQ(LLCM_GetIllegalPlacement(), 1);
  EXPECT_EQ(SoundCount(175), 0);
  LLCM_LeftMouseButtonDown(10, 20, 0, true);
  LLCM_LeftMouseButtonUp(10, 20, 0, true);
  EXPECT_EQ(SoundCount(175), 1);
  EXPECT_EQ(LLCC_SystemGetMode(), 0);
  int ax = 0, ay = 0;
  LLCC_SystemGetAnchor(&ax, &ay);
  EXPECT_EQ(ax, -1);
  EXPECT_EQ(LLCM_GetIllegalPlacement(), 0);
  EXPECT_EQ(Bank()->GetBalance(), before);
}

TEST_F(PathTool, TrackLinesStepTwoCellsAndAReleaseOnTheAnchorFinishes) {
  LLCC_SystemSetMode(EDIT_KART, false);
  LLCM_LeftMouseButtonUp(20, 20, 0, false);
  EXPECT_EQ(AdviceCount(204), 1);
  LLCM_LeftMouseButtonUp(27, 21, 0, false);  // snapped to row 20, then onto the 2-cell grid
  int ax, ay;
  LLCC_SystemGetAnchor(&ax, &ay);
  EXPECT_EQ(ax, 26);
  EXPECT_EQ(ay, 20);
  for (int x = 20; x <= 26; x += 2) EXPECT_EQ(world_->mMap.GetTrackCell(x, 20)->mType, CELL_KART_TRACK) << x;
  EXPECT_EQ(LLCC_SystemGetClickStackEntries(), 2);
  LLCM_LeftMouseButtonUp(26, 20, 0, false);
  EXPECT_EQ(LLCC_SystemGetMode(), 0);
}

// While a track line is drawn, the pointer's moves preview it: one square a piece from the anchor
// to the snapped pointer, nothing laid, and the line priced afresh on each move rather than added
// up (a growing total would soon read as more than the bank holds).
TEST_F(PathTool, TheTrackLineIsPreviewedPieceByPieceAndPricedAfreshOnEachMove) {
  LLCC_SystemSetMode(EDIT_KART, false);
  LLCM_LeftMouseButtonUp(20, 20, 0, false);
  LLCM_MouseMoved(27, 21, 0);
  EXPECT_EQ(gDynamicCellFBDBC, 4);  // pieces 20, 22, 24 and 26 of row 20, on flat land
  const int cost = LLCC_SystemGetSessionCost();
  EXPECT_GT(cost, 0);
  for (int i = 0; i < 3; ++i) LLCM_MouseMoved(27, 21, 0);
  EXPECT_EQ(gDynamicCellFBDBC, 4);
  EXPECT_EQ(LLCC_SystemGetSessionCost(), cost);
  for (int x = 22; x <= 26; x += 2) EXPECT_EQ(world_->mMap.GetTrackCell(x, 20)->mType, 0) << x;
  LLCM_MouseMoved(21, 24, 0);  // snapped to column 20: pieces 20, 22 and 24 of it
  EXPECT_EQ(gDynamicCellFBDBC, 3);
}

// An upgrade covers the station it is put on: the point moves two cells towards each neighbouring
// start block of the same ride with a ride over it, and stays off any other block.
TEST_F(PathTool, AnUpgradeCoversTheNeighbouringStartBlocksOfItsOwnStation) {
  struct Block {
    int x, y;
    MapId parent;
    bool underRide;
  };
  const MapId ride = CMap::IdOf(30, 30), other = CMap::IdOf(60, 60);
  const Block blocks[] = {{20, 20, ride, true}, {22, 20, ride, true}, {24, 20, ride, true},
                          {20, 22, other, true}, {24, 22, ride, false}, {40, 40, ride, true}};
  for (const Block& b : blocks) {
    CTrackCell* t = world_->mMap.GetTrackCell(b.x, b.y);
    t->mType = CELL_KART_START;
    t->mParentID = b.parent;
    if (b.underRide) t->SetFlag(TRACKFLAG_UNDER_RIDE);
  }
  const struct {
    int x, y, coveredX, coveredY;
  } cases[] = {
      {20, 20, 22, 20},  // one neighbour of its station; the one below is another ride's
      {22, 20, 22, 20},  // a neighbour each side: the moves cancel out
      {24, 20, 22, 20},  // the block below has no ride over it
      {24, 22, 24, 22},  // itself without a ride over it
      {40, 40, 40, 40},  // a station block alone
      {50, 50, 50, 50},  // no track at all
  };
  for (const auto& c : cases) {
    int x = c.x, y = c.y;
    LLCM_CoverUpgrade(&x, &y);
    EXPECT_EQ(x, c.coveredX) << c.x << "," << c.y;
    EXPECT_EQ(y, c.coveredY) << c.x << "," << c.y;
  }
}

// An upgrade taken for a kart ride is put onto a block of the karts' track: it stands as the
// karts' upgrade, the track is judged afresh, and the tool ends with the upgrade's kind forgotten.
TEST_F(PathTool, AnUpgradePutOntoAKartRidesTrackBecomesItsUpgrade) {
  kvl::kit::PlacementType upgrade = kvl::kit::PlacedShop();
  upgrade.whichTrackType = 1;
  kvl::kit::SamText sam = upgrade.Sam();
  sam.Set("AddOn.UpgradeType", 1).Set("AddOn.UpgradesId", static_cast<int>(kKart));
  data_.Sam("data:rides:station:station.sam") = sam;
  names_.push_back("station");
  data_.WriteGameFolder(game());
  NewWorld();
  const ObjectId station = static_cast<ObjectId>(kRide3 + names_.size() - 1);

  Tool(new CMMPathDraw(CELL_RIDE, kKart));
  Click(40, 40);  // its start blocks at (39,40) and (41,40)
  CObject* karts = gUIInterface.GetSelectedObject();
  ASSERT_NE(karts, nullptr);
  ASSERT_EQ(world_->mMap.GetTrackCell(41, 40)->mType, CELL_KART_START);
  LLCC_SystemSetMode(0, false);
  Tool(new CMMPathDraw(CELL_RIDE, station));
  ASSERT_EQ(LLCC_SystemGetUpgradeTrackKind(), 1);
  karts->mIsTrackRideValid = 1;  // judged afresh below: the karts have no track laid
  LLCM_SetIllegalPlacement(0);
  LLCM_LeftMouseButtonUp(41, 40, 0, false);
  CObject* placed = gUIInterface.GetSelectedObject();
  ASSERT_NE(placed, nullptr);
  EXPECT_EQ(placed->mId, station);
  EXPECT_EQ(placed->mUpgradeParent, karts->GetThingId());
  EXPECT_EQ(karts->mIsTrackRideValid, 0);
  EXPECT_EQ(LLCC_SystemGetMode(), 0);
  EXPECT_EQ(LLCC_SystemGetUpgradeTrackKind(), 0);
}

TEST_F(PathTool, APylonClickPlacesAPylon) {
  // A coaster with nothing built yet is being edited: the click stands its first pylon there.
  tag_sCoasterType type{};
  SetCoasterTypeDefaults(&type);
  tag_sCoasterInstance coaster{};
  coaster.psType = &type;
  LLCC_SystemSetMode(EDIT_PYLON, false);
  gCoasterEditInstance = &coaster;
  LLCM_LeftMouseButtonUp(30, 30, 0, false);
  EXPECT_EQ(Mode(30, 30), CELL_PYLON);
  ASSERT_NE(coaster.sTrack.psFirstPylon, nullptr);
  EXPECT_EQ(coaster.sTrack.psFirstPylon->uiCellX, 30u);
  EXPECT_EQ(coaster.sTrack.psFirstPylon->uiCellY, 30u);
  EXPECT_EQ(AdviceCount(205), 1);
  LLCC_SystemSetMode(0, false);
  DestroyCoasterPylons(&coaster);
  gCoasterEditInstance = nullptr;
}

// ---- Recording and replay ----

using Recording = ToolsLevel;

TEST_F(Recording, ASessionReplayedIntoAFreshWorldGivesTheSameMap) {
  gActionRecorder.ResetActionRecording();
  gResidualValuePercentage = [](const CObject*) -> uint32_t { return 60; };
  // A path road.
  Tool(new CMMPathDraw(CELL_PATH));
  Click(20, 30);
  Click(35, 30);
  Click(35, 40);
  Click(35, 40);
  // A ride at 90 degrees beside it, then its queue with a corner.
  Tool(new CMMPathDraw(CELL_RIDE, kRide4));
  LLCC_SetRideRotation(90, false);
  Click(40, 34);
  ASSERT_EQ(Mode(40, 34), CELL_RIDE);
  ASSERT_EQ(LLCC_SystemGetMode(), EDIT_QUEUE);
  int qx, qy;
  LLCC_SystemGetAnchor(&qx, &qy);
  ASSERT_EQ(Mode(qx, qy), CELL_QUEUE);
  Click(qx + 3, qy);
  Click(qx + 3, qy + 3);
  Click(qx + 3, qy + 3);
  EXPECT_EQ(Mode(qx + 3, qy + 2), CELL_QUEUE);
  EXPECT_EQ(LLCC_SystemGetMode(), 0);
  // Two shops placed with the command key: the tool and the rotation stay.
  gUIMainShiftState = 12;
  Tool(new CMMPathDraw(CELL_RIDE, kShop));
  LLCC_SetRideRotation(180, false);
  Click(25, 36);
  EXPECT_EQ(LLCC_SystemGetMode(), EDIT_RIDE);
  EXPECT_EQ(LLCC_GetRideRotation(), 180);
  Click(25, 45);
  gUIMainShiftState = 0;
  EXPECT_EQ(Mode(25, 45), CELL_RIDE);
  // The first ride moved: placed again elsewhere, the old one deleted with its queue.
  uint16_t first = 0;
  LLCR_OverRide(&first, 40, 34);
  ASSERT_NE(first, 0);
  Tool(new CMMPathDraw(static_cast<CELL_MODES>(EDIT_MOVE_RIDE), kRide4));
  Click(70, 70);
  EXPECT_EQ(Mode(70, 70), CELL_RIDE);
  Tool(new CMMPathDraw(static_cast<CELL_MODES>(EDIT_DELETE_RIDE)));
  Click(40, 34);
  EXPECT_TRUE(GetThing(first)->IsDead());
  EXPECT_EQ(Mode(40, 34), CELL_GRASS);
  EXPECT_EQ(Mode(qx + 3, qy + 2), CELL_GRASS);
  EXPECT_EQ(Mode(qx, qy), CELL_GRASS);
  EXPECT_GT(SoundCount(101), 0);

  const std::string live = MapBytes();
  const std::string recording = Recorded();
  ASSERT_GT(recording.size(), kPlaceholderRecordSize);
  NewWorld();
  Bank()->mBalance = 0;  // a replay never refuses for money
  gResidualValuePercentage = [](const CObject*) -> uint32_t { return 60; };
  LoadAndReplay(recording);
  EXPECT_FALSE(gActionRecorder.IsReplaying());
  EXPECT_EQ(Recorded(), recording);  // a replay records nothing again
  EXPECT_EQ(ToolSoundsPlayed(), 0);
  EXPECT_TRUE(MapBytes() == live);
  EXPECT_EQ(Mode(70, 70), CELL_RIDE);
  EXPECT_EQ(Mode(40, 34), CELL_GRASS);
}

// A refused purchase ends the buy-land tool, and so does its replay: the replayed session is left
// where the live one was, with no tool and no corner waiting for the next click.
TEST_F(Recording, ARefusedLandPurchaseReplaysAlike) {
  gActionRecorder.ResetActionRecording();
  gHoardingRight = gHoardingBottom = 4;
  LLCC_SystemSetMode(EDIT_BUY_LAND, true);
  for (const int y : {10, 20}) {
    LLCM_MouseMoved(10, y, 0);
    LLCM_LeftMouseButtonDown(10, y, 0, true);
    LLCM_LeftMouseButtonUp(10, y, 0, true);
  }
  ASSERT_EQ(LLCC_SystemGetMode(), 0);
  const std::string recording = Recorded();
  NewWorld();
  gHoardingRight = gHoardingBottom = 4;
  LoadAndReplay(recording);
  EXPECT_EQ(LLCC_SystemGetMode(), 0);
  int ax = 0, ay = 0;
  LLCC_SystemGetAnchor(&ax, &ay);
  EXPECT_EQ(ax, -1);
}

TEST_F(Recording, AnUndoneSegmentReplaysAlike) {
  gActionRecorder.ResetActionRecording();
  Tool(new CMMPathDraw(CELL_PATH));
  Click(10, 10);
  Click(15, 10);
  Click(15, 14);
  EXPECT_EQ(LLCC_SystemBacktrack(nullptr, false), 1);
  Click(18, 10);
  Click(18, 10);
  EXPECT_EQ(Mode(15, 12), CELL_GRASS);
  EXPECT_EQ(Mode(17, 10), CELL_PATH);
  const std::string live = MapBytes();
  const std::string recording = Recorded();
  NewWorld();
  LoadAndReplay(recording);
  EXPECT_TRUE(MapBytes() == live);
}

TEST_F(Recording, ReplaySkipsUnusableActionsAndRidePlacingOfAMissingType) {
  // Each value straight into the recorder's replay: the tools' state shows what was played.
  const std::string before = MapBytes();
  gActionRecorder.mReplaying = 1;
  gActionRecorder.ProcessAction(ACTION_SET_MODE, uint16_t{77});  // not an edit mode
  EXPECT_EQ(LLCC_SystemGetMode(), 0);
  gActionRecorder.ProcessAction(ACTION_SET_MODE_NR, uint16_t{0xFFFF});
  EXPECT_EQ(LLCC_SystemGetMode(), 0);
  gActionRecorder.ProcessAction(ACTION_SET_RIDE_ROTATION, uint16_t{45});  // not a quarter turn
  EXPECT_EQ(LLCC_GetRideRotation(), 0);
  gActionRecorder.ProcessAction(ACTION_SET_RIDE_ROTATION, uint16_t{270});
  EXPECT_EQ(LLCC_GetRideRotation(), 270);
  gActionRecorder.ProcessAction(ACTION_SET_MODE, uint16_t{EDIT_PATH});
  EXPECT_EQ(LLCC_SystemGetMode(), EDIT_PATH);
  // Off the map: a path line from (128, 0) or to (5, 255) lays nothing and sets no anchor.
  gActionRecorder.ProcessAction(ACTION_LMB_DOWN, uint8_t{128}, uint8_t{0});
  gActionRecorder.ProcessAction(ACTION_LMB_UP, uint8_t{128}, uint8_t{0});
  gActionRecorder.ProcessAction(ACTION_LMB_DOWN_MODIFIED, uint8_t{5}, uint8_t{255}, uint16_t{3});
  gActionRecorder.ProcessAction(ACTION_LMB_UP_MODIFIED, uint8_t{5}, uint8_t{255}, uint16_t{3});
  int ax, ay;
  LLCC_SystemGetAnchor(&ax, &ay);
  EXPECT_EQ(ax, -1);
  EXPECT_EQ(ay, -1);
  gActionRecorder.ProcessAction(ACTION_SET_SELECTED_OBJ, uint16_t{20000});
  EXPECT_EQ(gSelectedObject, 0);
  gActionRecorder.mReplaying = 0;
  EXPECT_TRUE(MapBytes() == before);
  LLCC_SystemSetMode(0, false);

  const std::string session = kvl::kit::Recording()
                                  .Placeholder()
                                  .Word(ACTION_SET_MODE, EDIT_RIDE)
                                  .WordByte(ACTION_SET_RIDE, 9999, 0)
                                  .Bytes2(ACTION_LMB_DOWN, 50, 50)
                                  .Bytes2(ACTION_LMB_UP, 50, 50)
                                  .Word(ACTION_SET_MODE, EDIT_MOVE_RIDE)
                                  .Bytes2(ACTION_LMB_UP, 52, 50)
                                  .WordByte(ACTION_SET_RIDE, kRide3, 0)
                                  .Word(ACTION_SET_MODE, EDIT_RIDE)
                                  .Bytes2(ACTION_LMB_UP, 60, 60)
                                  .bytes();
  LoadAndReplay(session);
  EXPECT_EQ(Recorded(), session);  // a replay records nothing
  EXPECT_EQ(Mode(50, 50), CELL_GRASS);
  EXPECT_EQ(Mode(52, 50), CELL_GRASS);
  EXPECT_EQ(Mode(60, 60), CELL_RIDE);
  // The cell the tools record for a selected ride selects that ride again.
  uint16_t placed = 0;
  LLCR_OverRide(&placed, 60, 60);
  CThing* ride = GetThing(placed);
  ASSERT_NE(ride, nullptr);
  gActionRecorder.mReplaying = 1;
  gActionRecorder.ProcessAction(ACTION_SET_SELECTED_OBJ, static_cast<CObject*>(ride)->GetMapId());
  gActionRecorder.mReplaying = 0;
  EXPECT_EQ(gSelectedObject, placed);
  EXPECT_EQ(LLCM_GetCurrentObject(), ride);
}

}  // namespace
}  // namespace kvl::test
