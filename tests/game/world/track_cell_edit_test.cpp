// Editing track cells: track lines in steps of two, the fence's tile pass, deletion along a line,
// breaking a line and the placement test.
#include <gtest/gtest.h>

#include <vector>

#include "tests/game/world/map_edit_fixture.h"

namespace {

using kvl::test::kKartCost;
using kvl::test::MapEditFixture;

class TrackCellEdit : public MapEditFixture {};

TEST_F(TrackCellEdit, ALineMovesItsEndToAnEvenDistanceAndStepsByTwo) {
  int ex = 7, ey = 20;
  ASSERT_TRUE(LLCC_DrawTrackLine(CELL_KART_TRACK, 10, 20, &ex, &ey));
  EXPECT_EQ(ex, 6);
  std::vector<int> touched;
  for (int x = 0; x < 14; ++x)
    if (track(x, 20).mType == CELL_KART_TRACK) touched.push_back(x);
  EXPECT_EQ(touched, (std::vector<int>{6, 8, 10}));
  EXPECT_EQ(BANK_GetBalance(), 1000000 - 3 * kKartCost);

  ex = 13, ey = 30;
  ASSERT_TRUE(LLCC_DrawTrackLine(CELL_KART_TRACK, 10, 30, &ex, &ey));
  EXPECT_EQ(ex, 12);
  // The passes link the pieces two squares apart and give them directions back along the line.
  ex = 16, ey = 40;
  for (int32_t op : {int32_t{CELL_KART_TRACK}, 128, 130}) {
    int x1 = ex, y1 = ey;
    LLCC_DrawTrackLine(op, 10, 40, &x1, &y1);
  }
  EXPECT_EQ(track(12, 40).GetNeighbours(), DIR_PLUS_X | DIR_MINUS_X);
  EXPECT_EQ(track(16, 40).GetNeighbours(), DIR_MINUS_X);
}

TEST_F(TrackCellEdit, TheFenceTilePassMarksTheParkInside) {
  struct Case {
    uint8_t direction;
    uint8_t links;
    bool in[4];  // own, (+1, 0), (0, +1), (+1, +1)
  };
  const Case cases[] = {
      {16, 0x11, {true, false, true, false}},  {1, 0x11, {false, true, false, true}},
      {4, 0x44, {false, false, true, true}},   {64, 0x44, {true, true, false, false}},
      {1, 0x41, {true, true, true, true}},     {16, 0x50, {false, false, true, false}},
      {1, 0x14, {false, true, false, false}},  {4, 0x50, {false, false, false, true}},
      {64, 0x05, {true, false, false, false}}, {0, 0x10, {false, false, false, false}},
  };
  gLLCC4818 = 1;  // fence links live in the fence byte while the fence is edited
  gHoardingLeft = gHoardingTop = 0;
  gHoardingRight = gHoardingBottom = 0;
  for (const Case& c : cases) {
    CTrackCell& t = track(60, 60);
    t.mType = CELL_HOARDING;
    t.mDirection = c.direction;
    t.mHoardingNeighbours = c.links;
    cell(60, 60).mFlags = 0x0400;
    for (int i = 1; i < 4; ++i) cell(60 + (i & 1), 60 + (i >> 1)).mFlags = MAPFLAG_OUTSIDE;
    ASSERT_TRUE(t.Modify(129, 0, 0));
    const CMapCell* cells[4] = {&cell(60, 60), &cell(61, 60), &cell(60, 61), &cell(61, 61)};
    for (int i = 0; i < 4; ++i) {
      EXPECT_EQ(!cells[i]->IsFlag(MAPFLAG_OUTSIDE), c.in[i]) << int(c.direction) << "/" << int(c.links) << " cell " << i;
      if (!c.in[i] && i != 0) {
        EXPECT_TRUE(cells[i]->IsFlag(0x0400));  // an outside cell takes the own cell's flags
      }
    }
  }
  gLLCC4818 = 0;
}

TEST_F(TrackCellEdit, DeletingAlongALineAndBreakingIt) {
  int ex = 18, ey = 50;
  for (int32_t op : {int32_t{CELL_KART_TRACK}, 128, 130}) {
    int x1 = ex, y1 = ey;
    LLCC_DrawTrackLine(op, 10, 50, &x1, &y1);
  }
  // Laid twice in the middle: a deleting drag only lowers its counter.
  track(14, 50).SetOverlapCounter(1);
  gLLCCFirstBlockX = 10, gLLCCFirstBlockY = 50, gLLCCE034 = 18, gLLCCE038 = 50;
  const int32_t before = BANK_GetBalance();
  ex = 18;
  ASSERT_TRUE(LLCC_DrawTrackLine(OP_DELETE, 10, 50, &ex, &ey));
  EXPECT_EQ(track(12, 50).mType, CELL_GRASS);
  EXPECT_EQ(track(16, 50).mType, CELL_GRASS);
  EXPECT_EQ(track(14, 50).mType, CELL_KART_TRACK);
  EXPECT_EQ(track(10, 50).mType, CELL_KART_TRACK);  // the line's ends stay
  EXPECT_EQ(BANK_GetBalance(), before);  // no ride owns the pieces: no refund

  // Breaking a junction at the end cell cuts every link outside its direction, on both sides.
  CTrackCell& j = track(30, 60);
  j.mType = CELL_KART_TRACK;
  j.mDirection = DIR_PLUS_X;
  j.mNeighbours = DIR_PLUS_X | DIR_MINUS_Y | DIR_PLUS_Y;
  track(30, 58).mType = CELL_KART_TRACK;
  track(30, 58).mNeighbours = DIR_PLUS_Y;
  track(30, 62).mType = CELL_KART_TRACK;
  track(30, 62).mNeighbours = DIR_MINUS_Y;
  gLLCCE034 = 30, gLLCCE038 = 60;
  LLCC_BreakTrack(30, 60, 0);
  EXPECT_EQ(j.GetNeighbours(), DIR_PLUS_X);
  EXPECT_EQ(track(30, 58).GetNeighbours(), 0);
  EXPECT_EQ(track(30, 62).GetNeighbours(), 0);
}

TEST_F(TrackCellEdit, PlacementAnswers) {
  CTrackCell& t = track(40, 40);
  EXPECT_EQ(t.ConnectionType(CELL_KART_TRACK, 0, DIR_PLUS_X), 0);
  cell(41, 41).mFlags = MAPFLAG_OUTSIDE;  // any square under the piece outside the park
  EXPECT_EQ(t.ConnectionType(CELL_KART_TRACK, 0, DIR_PLUS_X), 1);
  cell(41, 41).mFlags = 0;
  cell(40, 41).mType = CELL_RIDE;  // a footprint under it
  MapToolsReset();
  EXPECT_EQ(t.ConnectionType(CELL_KART_TRACK, 0, DIR_PLUS_X), 1);
  cell(40, 41).mType = CELL_GRASS;
  MapToolsReset();
  EXPECT_EQ(t.ConnectionType(57, 0, 0), 0);
  gLLCCC214 = 1;
  EXPECT_EQ(t.ConnectionType(57, 0, 0), 1);
  MapToolsReset();
  // Fence over fence: refused only at the fence's two corner cells.
  t.mType = CELL_HOARDING;
  gHoardingRight = 40, gHoardingBottom = 40;
  EXPECT_EQ(t.ConnectionType(CELL_HOARDING, 0, 0), 1);
  gHoardingRight = 90;
  EXPECT_EQ(t.ConnectionType(CELL_HOARDING, 0, 0), 0);
  // The traced-track highlight answers 13 over fence.
  EXPECT_EQ(t.ConnectionType(15, 0, 0), 13);
}

}  // namespace
