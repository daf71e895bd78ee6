#include <gtest/gtest.h>

#include <cstring>

#include "game/rides/bkw_lake.h"
#include "game/world/ride_height_maps.h"
#include "host/content_overlays.h"
#include "tests/game/world/tools_fixture.h"

namespace kvl::test {
namespace {

TEST(FootprintGeometry, ShapesTurnAboutTheFiveByFiveBox) {
  struct Case {
    int w, h, rotation, row, column, x, y;
  };
  // Pointer (50, 50).
  const Case cases[] = {
      {3, 3, 0, 0, 0, 49, 49},   {3, 3, 90, 0, 0, 49, 51},  {3, 3, 180, 0, 0, 51, 51}, {3, 3, 270, 0, 0, 51, 49},
      {4, 4, 0, 0, 0, 48, 48},   {4, 4, 90, 0, 0, 48, 52},  {4, 4, 180, 0, 0, 52, 52}, {4, 4, 270, 0, 0, 52, 48},
      {4, 4, 0, 3, 3, 51, 51},   {4, 4, 180, 3, 3, 49, 49},  // the 180-degree image is one cell on
      {5, 5, 0, 0, 0, 48, 48},   {5, 5, 180, 0, 0, 52, 52}, {5, 5, 90, 4, 4, 52, 48}, {5, 5, 270, 4, 0, 48, 48},
      {6, 3, 0, 0, 0, 47, 49},   {6, 3, 90, 0, 0, 48, 52},  {6, 3, 90, 0, 5, 48, 47}, {6, 3, 180, 0, 0, 51, 51},
      {6, 3, 270, 0, 0, 50, 48}, {6, 3, 270, 2, 5, 48, 53},
  };
  for (const Case& c : cases) {
    int x = -1, y = -1;
    LLCR_FootprintCell(c.w, c.h, 50, 50, c.rotation, c.row, c.column, &x, &y);
    EXPECT_EQ(x, c.x) << c.w << "x" << c.h << " at " << c.rotation << " cell " << c.row << "," << c.column;
    EXPECT_EQ(y, c.y) << c.w << "x" << c.h << " at " << c.rotation << " cell " << c.row << "," << c.column;
  }
}

using Footprints = ToolsLevel;

TEST_F(Footprints, AQueuedRideAtEachRotationJoinsItsEntranceAndExit) {
  struct Case {
    int rotation;
    int entranceX, entranceY, queueX, queueY, exitX, exitY, pathX, pathY;
  };
  const Case cases[] = {
      {0, 39, 41, 39, 42, 41, 41, 41, 42},
      {90, 41, 41, 42, 41, 41, 39, 42, 39},
      {180, 41, 39, 41, 38, 39, 39, 39, 38},
      {270, 39, 39, 38, 39, 39, 41, 38, 41},
  };
  for (const Case& c : cases) {
    NewWorld();
    Tool(new CMMPathDraw(CELL_RIDE, kRide3));
    LLCC_SetRideRotation(c.rotation, false);
    Click(40, 40);
    uint16_t id = 0;
    LLCR_OverRide(&id, 40, 40);
    const CThing* ride = GetThing(id);
    ASSERT_NE(ride, nullptr) << c.rotation;
    EXPECT_EQ(ride->GetMapId(), CMap::IdOf(40, 40));  // origin plus the rotated map offset
    int rideCells = 0;
    for (int y = 39; y <= 41; ++y)
      for (int x = 39; x <= 41; ++x) {
        rideCells += Mode(x, y) == CELL_RIDE;
        EXPECT_EQ(Cell(x, y)->mParentID, ride->GetMapId());
      }
    EXPECT_EQ(rideCells, 7) << c.rotation;
    EXPECT_EQ(Mode(c.entranceX, c.entranceY), CELL_RIDE_ENTRANCE) << c.rotation;
    EXPECT_EQ(Mode(c.exitX, c.exitY), CELL_RIDE_EXIT) << c.rotation;
    EXPECT_EQ(Mode(c.queueX, c.queueY), CELL_QUEUE) << c.rotation;
    EXPECT_TRUE(Cell(c.queueX, c.queueY)->IsFlag(32));
    EXPECT_EQ(Cell(c.queueX, c.queueY)->mParentID, ride->GetMapId());
    EXPECT_EQ(Mode(c.pathX, c.pathY), CELL_PATH) << c.rotation;
    EXPECT_TRUE(Cell(c.pathX, c.pathY)->IsFlag(32));
    // The tool goes on with the queue from the cell in front of the entrance.
    EXPECT_EQ(LLCC_SystemGetMode(), EDIT_QUEUE);
    int ax, ay;
    LLCC_SystemGetAnchor(&ax, &ay);
    EXPECT_EQ(ax, c.queueX);
    EXPECT_EQ(ay, c.queueY);
    EXPECT_EQ(LLCC_GetRideRotation(), 0);
  }
}

TEST_F(Footprints, APathInFrontOfTheDoorsBecomesQueueAndAJoinedPath) {
  Tool(new CMMPathDraw(CELL_PATH));
  Click(36, 42);
  Click(44, 42);
  Click(44, 42);
  Tool(new CMMPathDraw(CELL_RIDE, kRide3));
  Click(40, 40);
  EXPECT_EQ(Mode(39, 42), CELL_QUEUE);
  EXPECT_EQ(Mode(40, 42), CELL_PATH);
  EXPECT_EQ(Mode(41, 42), CELL_PATH);
  EXPECT_TRUE(Cell(41, 42)->IsFlag(32));
  EXPECT_FALSE(Cell(40, 42)->IsFlag(32));
}

TEST_F(Footprints, AShopWithoutAQueueGetsAJoinedPathAndEndsTheTool) {
  Tool(new CMMPathDraw(CELL_RIDE, kShop));
  Click(40, 40);  // 2 x 2 at 39..40; the entrance on the top line at (39, 40)
  EXPECT_EQ(Mode(39, 40), CELL_RIDE_ENTRANCE);
  EXPECT_EQ(Mode(39, 41), CELL_PATH);
  EXPECT_TRUE(Cell(39, 41)->IsFlag(32));
  EXPECT_EQ(LLCC_SystemGetMode(), 0);
}

TEST_F(Footprints, APreviewDrawsTheDoorsAndATestRefusesAnOccupiedCell) {
  LLCC_SystemSetRide(kShop, 0);
  LLCC_SystemSetRideQueue(0);
  LLCC_SystemSetRideTrack(0);
  DC_ResetSquareFaceListPtr();
  gDynamicCellFlag = 1;  // red faces blink: shown while the switch is on
  ASSERT_NE(LLCR_PlaceRideBlock(40, 40, 4, 0, 0, 0), nullptr);
  ASSERT_EQ(gDynamicCellFBDBC, 5);
  // The last face is the path square in front of the entrance (kind 7).
  const DynamicFace& front = gDynamicFaces[gDynamicCellFBDBC - 1];
  EXPECT_EQ(front.kind, 7);
  EXPECT_FLOAT_EQ(front.square.x, 390.0f);
  EXPECT_FLOAT_EQ(front.square.z, 410.0f);
  EXPECT_EQ(Mode(39, 40), CELL_GRASS);  // a preview changes nothing
  EXPECT_NE(LLCR_PlaceRideBlock(40, 40, 4, 0, 0, 1), nullptr);
  Cell(40, 39)->mType = CELL_WATER;
  EXPECT_EQ(LLCR_PlaceRideBlock(40, 40, 4, 0, 0, 1), nullptr);
  DC_ResetSquareFaceListPtr();
  LLCM_SetIllegalPlacement(0);
  LLCR_PlaceRideBlock(40, 40, 4, 0, 0, 0);
  EXPECT_EQ(LLCM_GetIllegalPlacement(), 1);
  int red = 0;
  for (int i = 0; i < gDynamicCellFBDBC; ++i) red += gDynamicFaces[i].square.shape == 0 && gDynamicFaces[i].kind == 1;
  EXPECT_EQ(red, 1);
}

TEST_F(Footprints, APylonCellPutsACoasterPylonBesideIt) {
  Tool(new CMMPathDraw(CELL_RIDE, kPylonRide));
  Click(40, 40);  // '>' at row 1, column 2: (41, 40), pylon towards +x
  EXPECT_EQ(Mode(41, 40), CELL_RIDE);
  EXPECT_EQ(Mode(42, 40), CELL_PYLON);
  EXPECT_EQ(Cell(42, 40)->mParentID, CMap::IdOf(40, 40));
}

TEST_F(Footprints, AKartRideKeepsItsTrackBlocksAndMarksItsTrackStart) {
  LLCC_SystemSetRide(kKart, 0);
  LLCC_SystemSetRideQueue(1);
  LLCC_SystemSetRideTrack(1);
  DC_ResetSquareFaceListPtr();
  ASSERT_NE(LLCR_PlaceRideBlock(40, 40, 4, 0, 0, 0), nullptr);
  // The two track blocks' squares are drawn with kind 5.
  int blockFaces = 0;
  for (int i = 0; i < gDynamicCellFBDBC; ++i) blockFaces += gDynamicFaces[i].kind == 5;
  EXPECT_EQ(blockFaces, 8);
  EXPECT_NE(LLCR_PlaceRideBlock(40, 40, 4, 0, 0, 1), nullptr);
  Cell(46, 38)->mType = CELL_WATER;  // inside the second block at (45, 37)
  EXPECT_EQ(LLCR_PlaceRideBlock(40, 40, 4, 0, 0, 1), nullptr);
  Cell(46, 38)->mType = CELL_GRASS;

  Tool(new CMMPathDraw(CELL_RIDE, kKart));
  Click(40, 40);
  EXPECT_EQ(Mode(40, 40), CELL_RIDE);
  EXPECT_TRUE(Cell(40, 40)->IsFlag(16));
  EXPECT_TRUE(world_->mMap.GetTrackCell(40, 40)->IsFlag(16));
}

// A converted world's own rules for rides: its lake ride stands with the row past its footprint on
// the lake, its ride of a track-ride kind the game lacks takes the boats' kind, and a ride that goes
// leaves the park fence under it standing. The game's own worlds keep none of these.
class ConvertedFootprints : public Footprints {
 protected:
  void TearDown() override {
    gModBkwWorlds = savedWorlds_;
    kvl::gBkwThemeIsMod = savedTheme_;
    kvl::gBkwLake = savedLake_;
    Footprints::TearDown();
  }
  void Converted(bool on) { gModBkwWorlds = kvl::gBkwThemeIsMod = on; }
  const bool savedWorlds_ = gModBkwWorlds, savedTheme_ = kvl::gBkwThemeIsMod;
  const kvl::BkwLake savedLake_ = kvl::gBkwLake;
};

TEST_F(ConvertedFootprints, TheLakeRideStandsWithItsFrontOnTheLake) {
  kvl::gBkwLake = {};
  kvl::gBkwLake.present = 1;
  kvl::gBkwLake.rideTypeId = kShop;
  LLCC_SystemSetRide(kShop, 0);
  LLCC_SystemSetRideQueue(0);
  LLCC_SystemSetRideTrack(0);
  // The 2 x 2 shop at (40, 40) unturned covers (39..40, 39..40) and the row past it is row 41; turned,
  // the footprint turns about its 5 x 5 box and the row past it with it.
  const struct {
    int rotation;
    int cells[2][2];
  } cases[] = {{0, {{39, 41}, {40, 41}}}, {90, {{41, 41}, {41, 40}}}, {180, {{41, 39}, {40, 39}}},
               {270, {{39, 39}, {39, 40}}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rotation);
    std::memset(kvl::gBkwLake.water, 0, sizeof kvl::gBkwLake.water);
    kvl::gBkwLake.water[c.cells[0][1] * 128 + c.cells[0][0]] = 1;
    Converted(false);
    EXPECT_NE(LLCR_PlaceRideBlock(40, 40, 4, c.rotation, 0, 1), nullptr);
    Converted(true);
    EXPECT_EQ(LLCR_PlaceRideBlock(40, 40, 4, c.rotation, 0, 1), nullptr);  // one cell of the two on the lake
    LLCC_ClearPreviewFlags();
    LLCR_PlaceRideBlock(40, 40, 4, c.rotation, 0, 0);
    EXPECT_EQ(gLLCCC210, 1);
    LLCC_ClearPreviewFlags();  // as the next pointer move does
    kvl::gBkwLake.water[c.cells[1][1] * 128 + c.cells[1][0]] = 1;
    EXPECT_NE(LLCR_PlaceRideBlock(40, 40, 4, c.rotation, 0, 1), nullptr);
    // Another type is not the lake's.
    kvl::gBkwLake.rideTypeId = kRide3;
    std::memset(kvl::gBkwLake.water, 0, sizeof kvl::gBkwLake.water);
    EXPECT_NE(LLCR_PlaceRideBlock(40, 40, 4, c.rotation, 0, 1), nullptr);
    kvl::gBkwLake.rideTypeId = kShop;
  }
}

TEST_F(ConvertedFootprints, ARideOfAForeignTrackKindTakesTheBoatsKind) {
  for (const bool converted : {false, true}) {
    NewWorld();
    Converted(converted);
    Tool(new CMMPathDraw(CELL_RIDE, kForeignBoats));
    Click(40, 40);
    uint16_t id = 0;
    LLCR_OverRide(&id, 40, 40);
    const CObject* ride = static_cast<const CObject*>(GetThing(id));
    ASSERT_NE(ride, nullptr) << converted;
    EXPECT_EQ(ride->mTrackRideHandle != 0, converted);
    if (ride->mTrackRideHandle) {
      EXPECT_EQ(ride->mTrackRideHandle >> 8, -6);
    }
  }
}

TEST_F(ConvertedFootprints, ARideThatGoesLeavesTheFenceUnderIt) {
  for (const bool converted : {false, true}) {
    NewWorld();
    Converted(converted);
    Tool(new CMMPathDraw(CELL_RIDE, kRide3));
    Click(40, 40);
    CTrackCell* fence = world_->mMap.GetTrackCell(40, 40);
    fence->mType = static_cast<CELL_MODES>(CELL_HOARDING);
    CTrackCell* part = world_->mMap.GetTrackCell(41, 40);
    part->mType = static_cast<CELL_MODES>(12);
    part->mParentID = fence->GetId();
    LLCR_DeleteRide(40, 40, 0);
    EXPECT_EQ(Mode(40, 40), CELL_GRASS) << converted;
    EXPECT_EQ(fence->mType == CELL_HOARDING, converted);
    EXPECT_EQ(part->mType == 12, converted);
  }
}

TEST_F(Footprints, DeletingChargesTheQueueOnceAndKeepsAPathAnotherExitUses) {
  gResidualValuePercentage = [](const CObject*) -> uint32_t { return 50; };
  Tool(new CMMPathDraw(CELL_RIDE, kRide3));
  Click(40, 40);  // entrance front (39, 42), exit front (41, 42)
  Click(39, 45);
  Click(39, 45);
  ASSERT_EQ(Mode(39, 45), CELL_QUEUE);
  Tool(new CMMPathDraw(CELL_RIDE, kRide3));
  LLCC_SetRideRotation(180, false);
  Click(42, 44);  // its exit at (41, 43) faces the same path cell (41, 42)
  ASSERT_EQ(Mode(41, 43), CELL_RIDE_EXIT);
  ASSERT_TRUE(Cell(41, 42)->IsFlag(32));

  const int32_t before = Bank()->GetBalance();
  sound_.audio.events.clear();
  Tool(new CMMPathDraw(static_cast<CELL_MODES>(EDIT_DELETE_RIDE)));
  Click(40, 40);
  // Half the queue's cost is charged, half the ride's price comes back.
  const int32_t price = kvl::kit::PlacedRide(3, 3).price;
  EXPECT_EQ(Bank()->GetBalance(), before - LLCC_SystemGetQueueCost() * 50 / 100 + price * 50 / 100);
  for (int y = 39; y <= 45; ++y) EXPECT_EQ(Mode(39, y), CELL_GRASS) << y;
  EXPECT_EQ(Mode(40, 40), CELL_GRASS);
  EXPECT_EQ(Mode(41, 42), CELL_PATH);
  EXPECT_TRUE(Cell(41, 42)->IsFlag(32));
  EXPECT_EQ(SoundCount(151), 1);  // seven ride cells

  Tool(new CMMPathDraw(static_cast<CELL_MODES>(EDIT_DELETE_RIDE)));
  Click(42, 44);
  EXPECT_EQ(Mode(42, 44), CELL_GRASS);
  EXPECT_FALSE(Cell(41, 42)->IsFlag(32));
}

TEST_F(Footprints, DeletingARideFreesItsPathBesideAnotherRidesDoorFacingAway) {
  Tool(new CMMPathDraw(CELL_PATH));
  Click(36, 42);
  Click(44, 42);
  Click(44, 42);
  Tool(new CMMPathDraw(CELL_RIDE, kRide3));
  Click(40, 40);  // its exit's front is the path cell (41, 42)
  Tool(new CMMPathDraw(CELL_RIDE, kRide3));
  LLCC_SetRideRotation(90, false);
  Click(40, 44);  // its exit at (41, 43) stands beside that cell but faces along +x
  ASSERT_EQ(Mode(41, 43), CELL_RIDE_EXIT);
  ASSERT_EQ(Mode(41, 42), CELL_PATH);
  ASSERT_TRUE(Cell(41, 42)->IsFlag(32));

  Tool(new CMMPathDraw(static_cast<CELL_MODES>(EDIT_DELETE_RIDE)));
  Click(40, 40);
  ASSERT_EQ(Mode(40, 40), CELL_GRASS);
  EXPECT_FALSE(Cell(41, 42)->IsFlag(32));
  // The bulldozer now takes the cell even though it still links to the path beside it.
  Tool(new CMMPathDraw(static_cast<CELL_MODES>(EDIT_DELETE_CELL)));
  Click(41, 42);
  EXPECT_NE(Mode(41, 42), CELL_PATH);
  EXPECT_EQ(Mode(41, 43), CELL_RIDE_EXIT);
}

TEST_F(Footprints, EveryCellOfARideAnswersItsInstance) {
  Tool(new CMMPathDraw(CELL_RIDE, kRide3));
  Click(40, 40);  // 3 x 3 over 39..41, entrance (39, 41), exit (41, 41), queue from (39, 42)
  uint16_t id = 0;
  LLCR_OverRide(&id, 40, 40);
  CThing* thing = GetThing(id);
  ASSERT_NE(thing, nullptr);
  ASSERT_EQ(thing->mModel, CThing::MODEL_OBJECT);
  static_cast<CObject*>(thing)->MeshInstanceID = 77;
  for (int y = 39; y <= 41; ++y)
    for (int x = 39; x <= 41; ++x) EXPECT_EQ(GetRideIDAtCell(x, y), 77u) << x << "," << y;
  EXPECT_EQ(GetRideIDAtCell(39, 42), 0u);  // its queue is not the ride
  EXPECT_EQ(GetRideIDAtCell(37, 37), 0u);
}

TEST_F(Footprints, ClearingLandNeverCutsARide) {
  Tool(new CMMPathDraw(CELL_RIDE, kRide3));
  Click(40, 40);
  Tool(new CMMPathDraw(CELL_PATH));
  Click(35, 50);
  Click(38, 50);
  Click(38, 50);
  Tool(new CMMPathDraw(static_cast<CELL_MODES>(EDIT_CLEAR_LAND)));
  Click(38, 38);
  Click(39, 52);  // cuts the ride's first column
  EXPECT_EQ(Mode(40, 40), CELL_RIDE);
  EXPECT_EQ(Mode(38, 50), CELL_GRASS);
  EXPECT_EQ(Mode(37, 50), CELL_PATH);
  EXPECT_EQ(LLCC_SystemGetMode(), 0);

  EXPECT_EQ(LLCC_Kill_Them_KILL_THEM_ALL(30, 30, 50, 50), 1);
  EXPECT_EQ(Mode(40, 40), CELL_GRASS);
  EXPECT_EQ(Mode(37, 50), CELL_GRASS);
}

TEST_F(Footprints, ARideThatCannotBeMadeChangesNoCell) {
  Tool(new CMMPathDraw(CELL_PATH));
  Click(38, 40);
  Click(42, 40);
  Click(42, 40);
  LLCC_SystemSetRide(kRide3, 0);
  LLCC_SystemSetRideQueue(1);
  LLCC_SystemSetRideTrack(0);
  const std::string before = MapBytes();
  CThingArrayEntry* free = gFreeThingHead;
  gFreeThingHead = nullptr;  // the thing table is full
  EXPECT_EQ(LLCR_PlaceRideBlock(40, 40, 4, 0, 1, 0), nullptr);
  gFreeThingHead = free;
  EXPECT_TRUE(MapBytes() == before);
  EXPECT_EQ(Mode(40, 40), CELL_PATH);
}

TEST(FootprintGrids, ShapesWiderThanTheGridAreClipped) {
  RideShape shape{};
  shape.width = shape.height = 20;
  for (auto& row : shape.cells)
    for (auto& cell : row) cell = {4, 0};
  shape.cells[0][1] = {9, 1};
  shape.cells[2][3] = {1, 0};
  const RideGrid8* blend = LLCC_GetRideBlendInfo(&shape);
  EXPECT_EQ(blend->width, 20);
  EXPECT_EQ(blend->height, 20);
  EXPECT_EQ(blend->cells[0 + 16 * 5], 1);   // row 0 is edge
  EXPECT_EQ(blend->cells[5 + 16 * 0], 1);   // column 0 is edge
  EXPECT_EQ(blend->cells[5 + 16 * 5], 0);   // inner
  EXPECT_EQ(blend->cells[15 + 16 * 15], 0); // inner: the shape goes on past the grid
  EXPECT_EQ(blend->cells[2 + 16 * 4], 1);   // beside the path cell

  // The same shape as a ride type's map: its last text row is row 0.
  std::vector<std::string> rows(20, std::string(20, '*'));
  rows[19][1] = '8';
  rows[17][3] = '@';
  kit::SamText sam;
  sam.Map("Info.Shape", rows);
  const RideInfo* info = AddNamedRideRecord(4321, u"wide", sam.Render().c_str());
  ASSERT_NE(info, nullptr) << BalanceLastDiagnostic();
  ASSERT_EQ(info->mBalance.Map("Info", "Shape")->cells[0][1].value, 9u);
  const RideGrid32* profile = LLCC_GetRideProfileInfo(info);
  EXPECT_EQ(profile->cells[0 + 16 * 1], 2);
  EXPECT_EQ(profile->cells[2 + 16 * 3], 4);
  EXPECT_EQ(profile->cells[15 + 16 * 15], 1);
  EXPECT_EQ(profile->width, 20);
  RemoveRideRecord(4321);
}

}  // namespace
}  // namespace kvl::test
