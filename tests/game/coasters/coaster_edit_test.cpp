// The coaster editor: which buttons a track offers, drags with their limits under a scripted
// pointer, loop turns, swaps, the money a loft drag moves and what a replay leaves alone.
#include "game/coasters/coaster_instances.h"
#include "game/economy/bank_account.h"
#include "game/interface/InterfaceButton.h"
#include "game/interface/MessageCentre.h"
#include "game/interface/UI_Base.h"
#include "game/panels/coaster_panel.h"
#include "game/world/thing.h"
#include "game/world/world.h"
#include "tests/game/coasters/coaster_edit_support.h"

namespace {

using coaster_test::EditedCoaster;

// The track is never rebuilt between cases: each one writes flags straight into the track, the
// type and the end brace, and the return value, the out parameter and gCoasterEditEnabled must all
// give the same mask.
TEST_F(EditedCoaster, AvailableButtonsFollowTheTrackState) {
  tag_sTrackBrace* last = Place(25, 20);
  ASSERT_NE(last, nullptr);
  struct Case {
    const char* what;
    uint32_t trackFlags, typeFlags, lastFlags;
    uint32_t expected;
  };
  const uint32_t kType = CTYPE_SPECIAL_PYLON | CTYPE_ALWAYS;
  // Compared with the first mask, 0x1bf, the closed track loses the two lowest bits, the pylon
  // buttons, and gains 0x40, multi-delete. The loop case loses bit 0x1, the type without
  // CTYPE_ALWAYS loses 0x2, and the trough adds 0x200.
  const Case cases[] = {
      {"not ended: both pylons, no multi-delete", 0, kType, 0, 0x1bf},
      {"closed: no placing, multi-delete", TRACK_ENDED, kType, 0, 0x1fc},
      {"broken open", TRACK_ENDED | TRACK_BROKEN, kType, 0, 0x1bf},
      {"the end is a loop's first brace: the special pylon only", 0, kType, BRACE_LOOP | BRACE_LOOP_ENTRY, 0x1be},
      {"the special pylon is a trough", 0, kType | CTYPE_TROUGH, 0, 0x3bf},
      {"no special pylon button", 0, CTYPE_SPECIAL_PYLON, 0, 0x1bd},
  };
  for (const Case& c : cases) {
    coaster_.sTrack.uiTrackFlags = c.trackFlags;
    coaster_.sTrack.psBuildBrace = last;
    type_.uiFlags = c.typeFlags;
    // Only the loop bits are replaced, so the loop case does not leak into the ones after it and
    // the flags the brace got when placed stay.
    last->uiFlags = (last->uiFlags & ~(BRACE_LOOP | BRACE_LOOP_ENTRY)) | c.lastFlags;
    uint32_t out = 0;
    EXPECT_EQ(GetCoasterEditAvailableButtons(&out), c.expected) << c.what;
    EXPECT_EQ(out, c.expected) << c.what;
    EXPECT_EQ(gCoasterEditEnabled, c.expected) << c.what;
  }
}

TEST_F(EditedCoaster, ALoftDragStopsAtItsLimitAndMovesTheAnchor) {
  tag_sTrackBrace* b = Place(25, 20);
  ASSERT_NE(b, nullptr);
  const float start = b->fLoft;  // the height of the track end, 10 of 20
  ASSERT_FLOAT_EQ(start, 0.5f);
  gCoasterWord16E0 = CTOOL_LOFT;
  gCoasterDragBrace = b;
  // The pointer is set before the toggle because the drag takes its anchor from where the pointer
  // is at that moment.
  gPointerScreenXY[0] = 100, gPointerScreenXY[1] = 100;
  ASSERT_EQ(ToggleLoftPylonState(), 1);
  EXPECT_EQ(gCoasterInputFlags, CINPUT_LOFT | CINPUT_VERTICAL);
  EXPECT_EQ(IsCoasterLoftMode(), 1);
  // Up by 200 pixels asks for +1.0; the stack may rise to 16 of 20, so 0.8 is the limit.
  gPointerScreenXY[1] = -100;
  CoasterUserInputTick();
  EXPECT_FLOAT_EQ(b->fLoft, 0.8f);
  // From 0.5 to 0.8 is 0.3, or 60 pixels at 200 per 1.0, so the anchor is pulled to 60 below the
  // pointer: -100 + 60 = -40. At -90 the pointer is then 50 above it, which gives 0.5 + 0.25 =
  // 0.75.
  EXPECT_FLOAT_EQ(gCoasterDragAnchor[1], -40.0f);
  // Back down by 10 pixels: the value moves at once.
  gPointerScreenXY[1] = -90;
  CoasterUserInputTick();
  EXPECT_FLOAT_EQ(b->fLoft, 0.75f);
  // Far down: held at the least height, 4 of 20.
  gPointerScreenXY[1] = 900;
  CoasterUserInputTick();
  EXPECT_FLOAT_EQ(b->fLoft, 0.2f);
  ToggleLoftPylonState();
  EXPECT_EQ(gCoasterInputFlags, 0u);
  // The whole drag leaves one record with its final value, written when the second toggle ends it;
  // neither the ticks nor the placing add any. The 3 stands for the brace laid after the station's
  // three, counted from 0.
  EXPECT_EQ(Recorded(), Action(ACTION_COASTER_LOFT, 0.2f, uint16_t{3}));
}

TEST_F(EditedCoaster, BankAndInclineFollowTheCameraAndKeepTheirAnchor) {
  tag_sTrackBrace* b = Place(25, 20);
  gCoasterDragBrace = b;
  gPointerScreenXY[0] = 100, gPointerScreenXY[1] = 100;
  ASSERT_EQ(ToggleBankInclinePylonState(), 1);
  EXPECT_EQ(gCoasterInputFlags, CINPUT_BANK | CINPUT_HORIZONTAL | CINPUT_VERTICAL | CINPUT_CAMERA);
  gPointerScreenXY[0] = -1000;  // far right of the anchor: past the bank's limit
  CoasterUserInputTick();
  EXPECT_FLOAT_EQ(b->fBank, 3.1414928f);
  // The pointer moved only sideways and the camera yaw is 0, so the pitch keeps its value.
  EXPECT_FLOAT_EQ(b->fPitch, 0.0f);
  // Reaching the limit leaves this anchor at its starting 100, where a loft drag would pull it
  // along behind the pointer.
  EXPECT_FLOAT_EQ(gCoasterDragAnchor[0], 100.0f);
  ToggleBankInclinePylonState();
  EXPECT_EQ(Recorded(), Action(ACTION_COASTER_WOBBLE, 3.1414928f, 0.0f, uint16_t{3}));

  // A loop's first brace turned by 0.7 starts its loop-turn drag at -0.3.
  b->uiFlags |= BRACE_LOOP | BRACE_LOOP_ENTRY;
  b->fLoopRotate = 0.7f;
  ASSERT_EQ(ToggleLoopTurnPylonState(), 1);
  // 0.7 lies outside the drag's range of -0.35 to 0.35, so 1 is taken off it as the drag starts.
  EXPECT_NEAR(b->fLoopRotate, -0.3f, 1e-6);
  EXPECT_FLOAT_EQ(gCoasterHorizontalMin1, -0.35f);
  EXPECT_FLOAT_EQ(gCoasterHorizontalMax1, 0.35f);
}

TEST_F(EditedCoaster, SwapsAtTheEndsOfAStackDoNothing) {
  tag_sTrackBrace* low = Place(25, 20);
  // The pylon in between makes the track leave the first pylon and return to it, which stacks a
  // second brace there.
  ASSERT_NE(Place(28, 20), nullptr);
  tag_sTrackBrace* high = Place(25, 20);  // back across the first pylon
  ASSERT_NE(high, nullptr);
  ASSERT_EQ(high->psPylon, low->psPylon);
  ASSERT_EQ(high->uiStackIndex, 1u);
  const std::string before = Recorded();
  gCoasterDragBrace = high;
  EXPECT_EQ(ToggleSwapUpPylonState(), 0);
  gCoasterDragBrace = low;
  EXPECT_EQ(ToggleSwapDownPylonState(), 0);
  EXPECT_EQ(Recorded(), before);
  // The bottom one swaps up.
  EXPECT_EQ(ToggleSwapUpPylonState(), 1);
  EXPECT_EQ(low->uiStackIndex, 1u);
  EXPECT_EQ(high->uiStackIndex, 0u);
  EXPECT_EQ(low->psPylon->apsBraces[0], high);
  // A swap is done at once: its input flag does not stay set, and no second toggle is needed to
  // finish or record it.
  EXPECT_EQ(gCoasterInputFlags & CINPUT_SWAP_UP, 0u);
  EXPECT_EQ(Recorded(), before + Action(ACTION_COASTER_STACKUP, uint16_t{3}));
}

// The world_ here hides the base's pointer of the same name, so this class works on a second world
// with a bank account while EditedCoaster's own methods still use the first.
class EditorMoney : public EditedCoaster {
 protected:
  void SetUp() override {
    EditedCoaster::SetUp();
    CMessageCentre::Destroy();
    world_.Allocate();
    // MakeThing is passed no world, so gWorld has to point at this one before the account is made
    // and its id stored.
    gWorld = &world_;
    bank_ = MakeThing<CBankAccount>();
    world_.mBankAccount = bank_->GetThingId();
  }
  // This world is emptied first; the base then takes down the coaster and its own world.
  void TearDown() override {
    world_.DeleteAllThings();
    gWorld = nullptr;
    gWorldMap = nullptr;
    CMessageCentre::Destroy();
    EditedCoaster::TearDown();
  }
  CWorld world_;
  CBankAccount* bank_ = nullptr;
};

TEST_F(EditorMoney, ALoftDragBackToItsHeightCostsAtMostTheRounding) {
  tag_sTrackBrace* b = Place(25, 20);
  // Read after placing, so that only the drag's money is compared.
  const int32_t placed = bank_->GetBalance();
  gCoasterDragBrace = b;
  gPointerScreenXY[1] = 100;
  ToggleLoftPylonState();
  // 40 pixels up asks for +0.2, a height of 14 in place of 10; returning to 100 asks for the
  // starting height again.
  gPointerScreenXY[1] = 60;
  CoasterUserInputTick();
  gPointerScreenXY[1] = 100;
  CoasterUserInputTick();
  ToggleLoftPylonState();
  const float cost = CalculateBraceCost(&coaster_, 0, b);  // 10 x 10 / 10 + 1 x 30 / 10 = 13
  EXPECT_FLOAT_EQ(cost, 13.0f);
  // The balance is a whole number while costs are floats, so the round trip may lose 1 but must
  // not earn anything.
  EXPECT_LE(placed - bank_->GetBalance(), 1);
  EXPECT_GE(placed - bank_->GetBalance(), 0);
}

TEST_F(EditorMoney, UnderReplayNoMoneyMovesAndNoButtonsAreSent) {
  // The coaster panel, built and in editing, shows what the editor sends.
  UI_InitSystem(128, 2048, 0);
  InitCoasterPanel();
  ASSERT_NE(gCoasterPanel, nullptr);
  gCoasterEditMode = true;
  auto* group = static_cast<InterfaceCheckButtons*>(gCoasterPanel->GetWindow(kCoasterButtonsId));
  ASSERT_NE(group, nullptr);
  tag_sTrackBrace* b = Place(25, 20);
  // The first pylon is paid for before this reading; all that follows under replay must leave it
  // unchanged.
  const int32_t before = bank_->GetBalance();
  gActionRecorder.mReplaying = 1;
  gCoasterDragBrace = b;
  ToggleLoftPylonState();
  gPointerScreenXY[1] = -500;
  CoasterUserInputTick();
  ToggleLoftPylonState();
  // A replay still places the pylon; just the payment is left out.
  ASSERT_NE(Place(28, 20), nullptr);
  SetCoasterEditState(CBUTTON_LOFT);
  EXPECT_EQ(bank_->GetBalance(), before);
  EXPECT_EQ(group->GetCurrent(), -1);
  gActionRecorder.mReplaying = 0;
  // The same call outside a replay does press the button, which shows that the -1 above came from
  // the replay and not from a panel unable to respond.
  SetCoasterEditState(CBUTTON_LOFT);
  EXPECT_EQ(group->GetCurrent(), 26);  // the loft button
  EXPECT_EQ(gCoasterWord16E0, CTOOL_LOFT);
  DeInitCoasterPanel();
  UI_CloseSystem();
}

TEST_F(EditedCoaster, ALoopIsPlacedWithTwoSpecialPylonsThenNormalOnesAgain) {
  HandleCoasterButtonClick(CBUTTON_SPECIAL, 1);
  EXPECT_EQ(gCoasterWord16E0, CTOOL_PLACE);
  // Counts the special pylons still to place: 2 after the click, 1 after the loop's first brace, 0
  // when it is complete.
  EXPECT_EQ(gCoasterWord1790, 2u);
  EXPECT_TRUE(gCoasterInputFlags & CINPUT_SPECIAL);
  tag_sTrackBrace* first = Place(25, 20);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->uiFlags & (BRACE_LOOP | BRACE_LOOP_ENTRY), BRACE_LOOP | BRACE_LOOP_ENTRY);
  EXPECT_EQ(gCoasterWord1790, 1u);
  tag_sTrackBrace* second = Place(29, 20);
  ASSERT_NE(second, nullptr);
  EXPECT_EQ(second->uiFlags & (BRACE_LOOP | BRACE_LOOP_ENTRY), BRACE_LOOP);
  // The loop is done: the normal pylon is pressed again.
  EXPECT_EQ(gCoasterWord1790, 0u);
  EXPECT_FALSE(gCoasterInputFlags & CINPUT_SPECIAL);
  EXPECT_EQ(gCoasterEditDown, CBUTTON_NORMAL);
  EXPECT_EQ(gCoasterWord16DC, 1u);
  // The first record comes from the click and the second from the automatic return to normal
  // pylons; the two placements add none.
  EXPECT_EQ(Recorded(), Action(ACTION_COASTER_PLACESPECIAL) + Action(ACTION_COASTER_PLACENORMAL));
}

TEST_F(EditedCoaster, ARotateDragKeepsWithinItsDevianceAndEditingEndsRecorded) {
  tag_sTrackBrace* b = Place(25, 20);
  // With both at 1.0 the drag starts without any deviation, so its upper limit is 1.0 plus the
  // control's angle.
  b->fRequiredDirection = b->fDirection = 1.0f;
  gCoasterDragBrace = b;
  ToggleRotatePylonState();
  EXPECT_EQ(gCoasterInputFlags, CINPUT_ROTATE | CINPUT_HORIZONTAL);
  EXPECT_TRUE(b->uiFlags & BRACE_HOLD_DIRECTION);
  gPointerScreenXY[0] = -10;
  CoasterUserInputTick();
  // 10 pixels turn the brace by 0.2, so the 1000 that follow would ask for 20 and are held at the
  // limit.
  EXPECT_FLOAT_EQ(b->fDirection, 1.2f);
  gPointerScreenXY[0] = -1000;
  CoasterUserInputTick();
  EXPECT_FLOAT_EQ(b->fDirection, 1.0f + type_.sNormalControl.afAngles[8]);
  ToggleRotatePylonState();
  // The cast gives the null a type, so that the overload taking an instance is chosen. Leaving the
  // editor is recorded as coaster 0.
  SetCoasterEdit(static_cast<tag_sCoasterInstance*>(nullptr), 0);
  EXPECT_EQ(gCoasterEditInstance, nullptr);
  EXPECT_EQ(Recorded(), Action(ACTION_COASTER_ROTATE, b->fDirection, uint16_t{3}) +
                            Action(ACTION_COASTER_SETEDIT, uint16_t{0}));
  SetCoasterEdit(&coaster_, 1);
  EXPECT_EQ(gCoasterEditInstance, &coaster_);
  // The last action is three bytes, its code and a 16-bit value, here the coaster's uiInstanceID.
  EXPECT_EQ(Recorded().substr(Recorded().size() - 3), Action(ACTION_COASTER_SETEDIT, uint16_t{7}));
}

}  // namespace
