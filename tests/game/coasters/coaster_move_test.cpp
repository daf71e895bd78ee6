// Moving pylons and deleting braces: a move back to its start, lifting the top of a stack, runs of
// pylons deleted from a closed track (to its end, or a whole loop), the newest brace deleted, and
// the broken track rejoined.
#include "game/coasters/coaster_instances.h"
#include "game/input/mouse.h"
#include "game/world/cell_tools.h"
#include "tests/game/coasters/coaster_edit_support.h"

namespace {

using coaster_test::EditedCoaster;

class TrackEdits : public EditedCoaster {
 protected:
  // Starts moving a brace's pylon with the move tool.
  void PickUp(tag_sTrackBrace* b) {
    gCoasterWord16E0 = CTOOL_MOVE;
    gCoasterDragBrace = b;
    StartMovePylon(b);
  }
  void Hover(int32_t x, int32_t z) { HandleMultiBracePreviewChange(&coaster_, nullptr, nullptr, 0, x, z); }
  // Picks two braces with the multi-delete tool.
  void DeleteRun(tag_sTrackBrace* a, tag_sTrackBrace* b) {
    UI_SetSelectedObject(coaster_.pObject);  // the coaster's panel is up
    gCoasterWord16E0 = CTOOL_MULTI;
    gCoasterDragBrace = a;
    DoDeleteMultiPylons();
    gCoasterDragBrace = b;
    DoDeleteMultiPylons();
  }
  // What the pylon-placing tool records as it takes the mouse: the pylon mode, editing this
  // coaster, its track kind.
  std::string PylonPlacingActions() const {
    return Action(ACTION_SET_MODE, uint16_t{EDIT_PYLON}) +
           Action(ACTION_COASTER_SETEDIT, static_cast<uint16_t>(coaster_.uiInstanceID)) +
           Action(ACTION_SET_RIDE_TRACK, uint16_t{3});
  }
  // A closed track: the station, a loop on cells 25 and 29, then two normal pylons.
  std::vector<tag_sTrackBrace*> BuildLoopedTrack() {
    std::vector<tag_sTrackBrace*> braces;
    braces.push_back(Place(24, 20));
    SetPylonType(2);
    braces.push_back(Place(28, 20));
    braces.push_back(Place(32, 20));
    braces.push_back(Place(36, 20));
    braces.push_back(Place(36, 24));
    EndTrack(1);
    return braces;
  }
};

TEST_F(TrackEdits, AMoveBackToItsStartCostsNothing) {
  ASSERT_NE(Place(25, 20), nullptr);
  tag_sTrackBrace* moved = Place(28, 20);
  ASSERT_NE(Place(31, 20), nullptr);
  PickUp(moved);
  EXPECT_TRUE(gCoasterInputFlags & CINPUT_MOVING);
  EXPECT_EQ(gExtrudeTextureKind, 3u);
  EXPECT_TRUE(moved->psPrev->uiFlags & BRACE_HIGHLIGHT);
  EXPECT_TRUE(moved->uiFlags & BRACE_HIGHLIGHT);
  EXPECT_FALSE(moved->psNext->uiFlags & BRACE_HIGHLIGHT);
  Hover(28, 26);
  EXPECT_EQ(moved->psPylon->uiCellY, 26u);
  EXPECT_NE(gCoasterWord16BC, 0);
  Hover(28, 20);
  EXPECT_EQ(gCoasterWord16BC, 0);
  EXPECT_EQ(DoMovePylon(28, 20), moved->uiMeshInstance);
  EXPECT_EQ(moved->psPylon->uiCellX, 28u);
  EXPECT_EQ(moved->psPylon->uiCellY, 20u);
  EXPECT_FALSE(gCoasterInputFlags & CINPUT_MOVING);
  EXPECT_FALSE(moved->psPrev->uiFlags & BRACE_HIGHLIGHT);
  EXPECT_EQ(Recorded(), Action(ACTION_COASTER_MOVE, uint16_t{0}, uint16_t{0}, uint16_t{4}));
}

TEST_F(TrackEdits, TheTopOfAStackMovedToAnEmptyCellGetsAPylonOfItsOwn) {
  tag_sTrackBrace* low = Place(25, 20);
  ASSERT_NE(Place(28, 20), nullptr);
  tag_sTrackBrace* high = Place(25, 20);
  sPylonRecord* stack = low->psPylon;
  ASSERT_EQ(stack->uiNumBraces, 2u);
  const float lowHeight = CalculateBraceHeight(low);
  PickUp(high);
  EXPECT_EQ(DoMovePylon(25, 24), 0u);  // a brace without a pylon model has no mesh to answer
  EXPECT_NE(high->psPylon, stack);
  EXPECT_EQ(high->psPylon->uiCellY, 24u);
  EXPECT_EQ(high->psPylon->uiNumBraces, 1u);
  EXPECT_EQ(stack->uiNumBraces, 1u);
  EXPECT_EQ(stack->apsBraces[0], low);
  EXPECT_FLOAT_EQ(CalculateBraceHeight(low), lowHeight);

  // A move abandoned puts the brace back on the stack it came from.
  PickUp(low);
  Hover(22, 24);
  AbortMovePylon();
  EXPECT_EQ(low->psPylon->uiCellX, 25u);
  EXPECT_EQ(low->psPylon->uiCellY, 20u);
}

TEST_F(TrackEdits, MultiDeleteFromBraceZeroReachesTheEndAndUnendsTheTrack) {
  std::vector<tag_sTrackBrace*> b = BuildLoopedTrack();
  ASSERT_EQ(IsTrackClosed(&coaster_), 1);
  const uint32_t pylonsBefore = coaster_.sTrack.uiNextPylonNumber;
  DeleteRun(station_[0], b[3]);
  // Building starts again with the normal pylon, and the panel's pylon-placing tool takes the mouse.
  const std::string placing = PylonPlacingActions();
  EXPECT_EQ(Recorded().substr(Recorded().size() - 6 - placing.size()),
            Action(ACTION_COASTER_DELETEMULTI, uint16_t{0}, uint16_t{6}) + Action(ACTION_COASTER_PLACENORMAL) + placing);
  EXPECT_EQ(coaster_.sTrack.uiTrackFlags & (TRACK_ENDED | TRACK_BROKEN), 0u);
  EXPECT_EQ(coaster_.sTrack.psLastBrace, b[3]);
  EXPECT_EQ(b[3]->psNext, nullptr);
  EXPECT_EQ(b[3]->uiFlags & (BRACE_OPEN_END | BRACE_NO_FORWARD), 0u);
  EXPECT_EQ(coaster_.psRejoinBrace, nullptr);
  EXPECT_EQ(BraceCount(), 7u);
  EXPECT_EQ(coaster_.sTrack.uiNextBraceNumber, 7u);
  EXPECT_LT(coaster_.sTrack.uiNextPylonNumber, pylonsBefore);
  EXPECT_EQ(coaster_.uiState & 0xF, STATE_EDITING);
  // The panel's pylon placing: the path-drawing mode over the coaster's track kind.
  ASSERT_NE(gMouseMode, nullptr);
  EXPECT_EQ(gMouseMode->GetMode(), 3);
  EXPECT_EQ(LLCC_SystemGetRideTrack(), 3);
  CMouse::Destroy();
  EXPECT_EQ(gCoasterEditDown, CBUTTON_NORMAL);
}

TEST_F(TrackEdits, PickingALoopsTwoBracesDeletesTheLoopAndRejoiningClosesTheTrack) {
  std::vector<tag_sTrackBrace*> b = BuildLoopedTrack();
  tag_sTrackBrace* before = b[0];
  tag_sTrackBrace* after = b[3];
  const std::string recorded = Recorded();
  DeleteRun(b[1], b[2]);
  EXPECT_EQ(Recorded(), recorded + Action(ACTION_COASTER_DELETEMULTI, uint16_t{4}, uint16_t{5}) +
                            Action(ACTION_COASTER_PLACENORMAL) + PylonPlacingActions());
  EXPECT_EQ(before->psNext, after);
  EXPECT_EQ(coaster_.sTrack.uiTrackFlags & (TRACK_ENDED | TRACK_BROKEN), TRACK_ENDED | TRACK_BROKEN);
  EXPECT_EQ(coaster_.sTrack.psBuildBrace, before);
  EXPECT_EQ(coaster_.psRejoinBrace, after);
  EXPECT_EQ(before->uiFlags & (BRACE_OPEN_END | BRACE_NO_FORWARD), BRACE_OPEN_END | BRACE_NO_FORWARD);
  EXPECT_EQ(after->uiFlags & (BRACE_REJOIN | BRACE_NO_BACKWARD), BRACE_REJOIN | BRACE_NO_BACKWARD);
  EXPECT_EQ(after->uiNumber, 4u);

  // Building across the gap: a new brace follows the open end, then the rejoin pylon closes it.
  tag_sTrackBrace* bridge = Place(30, 22);
  ASSERT_NE(bridge, nullptr);
  EXPECT_EQ(before->psNext, bridge);
  EXPECT_EQ(bridge->psNext, after);
  EXPECT_TRUE(bridge->uiFlags & BRACE_OPEN_END);
  tag_sTrackBrace* joined = nullptr;
  EXPECT_EQ(PlacePylon(36, 20, 0, nullptr, &joined, 255, 0), 1);
  EXPECT_EQ(joined, after);
  EXPECT_EQ(IsTrackClosed(&coaster_), 1);
  EXPECT_EQ(coaster_.uiState & 0xF, STATE_RUNNING_EMPTY);
  EXPECT_EQ(gCoasterEditDown, CBUTTON_LOFT);
  EXPECT_EQ(after->uiFlags & (BRACE_REJOIN | BRACE_NO_BACKWARD), 0u);
}

TEST_F(TrackEdits, DeletingTheNewestBrace) {
  SetPylonType(2);
  tag_sTrackBrace* first = Place(25, 20);
  tag_sTrackBrace* second = Place(29, 20);
  ASSERT_TRUE(first && second);
  // A loop's second brace gone: the special pylon is needed again.
  gActionRecorder.ResetActionRecording();
  DeleteLastTrackBrace();
  EXPECT_EQ(coaster_.sTrack.psLastBrace, first);
  EXPECT_TRUE(gCoasterInputFlags & CINPUT_SPECIAL);
  EXPECT_EQ(gCoasterWord1790, 1u);
  EXPECT_EQ(Recorded(), Action(ACTION_COASTER_BACKTRACK));
  // Then its first brace: back to normal pylons.
  DeleteLastTrackBrace();
  EXPECT_EQ(coaster_.sTrack.psLastBrace, station_[2]);
  EXPECT_FALSE(gCoasterInputFlags & CINPUT_SPECIAL);
  EXPECT_EQ(gCoasterWord1790, 0u);
  EXPECT_EQ(gCoasterEditDown, CBUTTON_NORMAL);
  // The station's braces stay.
  DeleteLastTrackBrace();
  EXPECT_EQ(BraceCount(), 3u);
  // On a closed track the action is recorded and nothing is deleted.
  ASSERT_NE(Place(25, 20), nullptr);
  EndTrack(1);
  const uint32_t braces = BraceCount();
  gActionRecorder.ResetActionRecording();
  DeleteLastTrackBrace();
  EXPECT_EQ(BraceCount(), braces);
  EXPECT_EQ(Recorded(), Action(ACTION_COASTER_BACKTRACK));
}

}  // namespace
