// Stacks of braces on pylons: where a new brace goes, clamping and squishing, covered braces, a
// loop's second pylon, the preview brace's refusals and the cost it reports.
#include "game/coasters/coaster_pylons.h"

#include <cmath>

#include "game/panels/coaster_panel.h"
#include "game/view/camera.h"
#include "game/world/cell_tools.h"
#include "tests/game/coasters/coaster_support.h"

namespace {

using coaster_test::LooseBrace;

// One coaster with a single pylon, whose members point at each other. A test that changes control_
// changes what pylon_ works with at once, since the pylon holds a pointer to it and no copy.
class PylonStacks : public ::testing::Test {
 protected:
  void SetUp() override {
    coaster_test::ResetCoasters();
    SetCoasterTypeDefaults(&type_);
    coaster_.psType = &type_;
    // A copy, so a test's limits do not touch type_. With a base of 0 and a full height of 20, a
    // loft converts to a height by a plain factor: 0.5 is 10 units and 0.2 is 4.
    control_ = type_.sNormalControl;
    control_.fBaseLoftHeight = 0;
    control_.fFullLoftHeight = 20;
    pylon_.psControl = &control_;
    pylon_.uiFlags = PYLON_NO_MODEL;
    pylon_.psOwner = &coaster_;
  }
  tag_sCoasterType type_{};
  sPylonControl control_{};
  sPylonRecord pylon_{};
  tag_sCoasterInstance coaster_{};
};

TEST_F(PylonStacks, AnEmptyPylonWithNoRoomTakesTheTopAndIsClamped) {
  // Asked for 25, the link level answers 13, the greatest height 10 plus the rise of 3.
  // InsertBraceIntoPylon then clamps the brace itself to 10, so the two heights checked below
  // differ.
  control_.fTopNodeRise = 3;  // min = max = 10
  // Starts at a value the call has to overwrite: the first brace of an empty pylon gets index 0.
  uint32_t index = 9;
  float height = 0;
  EXPECT_EQ(DetermineLinkLevel(25, &pylon_, &index, &height, 1), 1);
  EXPECT_EQ(index, 0u);
  EXPECT_FLOAT_EQ(height, 13.0f);
  LooseBrace b;
  float out = 0;
  InsertBraceIntoPylon(&coaster_, &b.brace, &pylon_, index, height, &out, 0, 0, 0, 0);
  EXPECT_EQ(pylon_.uiNumBraces, 1u);
  EXPECT_EQ(b.brace.psPylon, &pylon_);
  EXPECT_FLOAT_EQ(CalculateBraceHeight(&b.brace), 10.0f);

  // With room the height asked for is kept.
  sPylonRecord roomy = pylon_;
  // The copy brought along the brace inserted above. It has to be emptied, or the next call would
  // look at a pylon that is already in use.
  roomy.uiNumBraces = 0;
  roomy.apsBraces[0] = nullptr;
  sPylonControl wide = control_;
  // 17 lies between 4 and 30, so neither limit changes it.
  wide.fMinHeight = 4, wide.fMaxHeight = 30;
  roomy.psControl = &wide;
  EXPECT_EQ(DetermineLinkLevel(17, &roomy, &index, &height, 1), 1);
  EXPECT_FLOAT_EQ(height, 17.0f);
}

TEST_F(PylonStacks, ATallStackIsSquishedFromTheTop) {
  control_.fMinHeight = 4, control_.fMaxHeight = 20, control_.fTopNodeRise = 2;
  LooseBrace low, high;
  pylon_.apsBraces[0] = &low.brace, pylon_.apsBraces[1] = &high.brace;
  pylon_.uiNumBraces = 2;
  // The braces are stacked by hand, so the links that an insertion would make are set here: the
  // list entry, the way back to the pylon and the place in the stack.
  for (uint32_t i = 0; i < 2; ++i) {
    pylon_.apsBraces[i]->psPylon = &pylon_;
    pylon_.apsBraces[i]->uiStackIndex = i;
    pylon_.apsBraces[i]->fLoft = 0.5f;
  }
  // The lower brace stands at 0.5 * 20 = 10, the node above it adds 2 and the upper brace's own
  // loft adds 10 more. That makes 22, over the limit of 20.
  EXPECT_FLOAT_EQ(CalculateBraceHeight(&high.brace), 22.0f);
  EXPECT_EQ(SquishPylonBracesIfRequired(&coaster_, &control_, &pylon_), 1);
  // Only the top brace gives way, down to 4 / 20 = 0.2. The stack is then 10 + 2 + 4 = 16 high,
  // which is within the limit, so the second call finds nothing to do and answers 0.
  EXPECT_FLOAT_EQ(high.brace.fLoft, 0.2f);  // the loft of fMinHeight
  EXPECT_FLOAT_EQ(low.brace.fLoft, 0.5f);
  EXPECT_FLOAT_EQ(CalculateBraceHeight(&high.brace), 16.0f);
  EXPECT_EQ(SquishPylonBracesIfRequired(&coaster_, &control_, &pylon_), 0);
}

TEST_F(PylonStacks, CoveredBracesAreMarkedAndTheTopOneIsNot) {
  LooseBrace b[3];
  for (uint32_t i = 0; i < 3; ++i) {
    pylon_.apsBraces[i] = &b[i].brace;
    b[i].brace.psPylon = &pylon_;
    // The flags start the wrong way round, so the update has to set the two lower ones and also
    // clear the top one.
    b[i].brace.uiFlags = i == 2 ? BRACE_COVERED : 0;
  }
  pylon_.uiNumBraces = 3;
  UpdatePylonStackStructures(&control_, &pylon_);
  EXPECT_TRUE(b[0].brace.uiFlags & BRACE_COVERED);
  EXPECT_TRUE(b[1].brace.uiFlags & BRACE_COVERED);
  EXPECT_FALSE(b[2].brace.uiFlags & BRACE_COVERED);
  EXPECT_EQ(b[2].brace.psInfo, &b[2].brace.sInfo);
}

TEST_F(PylonStacks, ALoopsSecondPylonRisesToHalfItsDistance) {
  sPylonRecord first{}, second{};
  first.fX = 0, first.fZ = 0;
  second.fX = 30, second.fZ = 40;  // 50 apart
  second.psPrev = &first;
  second.psOwner = &coaster_;
  sPylonControl special = type_.sSpecialControl;
  special.fBaseLoftHeight = 0, special.fFullLoftHeight = 100;
  second.psControl = &special;
  first.psControl = &special;
  // The brace before the loop is 7 high. Half the distance of 50 between the pylons is 25, and 25
  // + 7 gives the 32 expected below. Over a loft range of 0 to 100 that is a loft of 0.32.
  LooseBrace before({0, 7, -30}), loopFirst({5, 0, 5});
  loopFirst.brace.psPylon = &first;
  float height = 0;
  const float got = GetNewBraceLoftInterval(&second, &special, &loopFirst.brace, &before.brace, 0, 1, &height);
  EXPECT_FLOAT_EQ(got, 32.0f);
  EXPECT_FLOAT_EQ(height, 32.0f);
  EXPECT_FLOAT_EQ(loopFirst.brace.fLoft, 0.32f);  // the loop's first brace is raised to match
  // The loop's first brace itself keeps the track level.
  coaster_.sTrack.fLoftHeight = 12;
  // The answer is the track's loft height of 12, not the 7 of the brace before it.
  EXPECT_FLOAT_EQ(GetNewBraceLoftInterval(&second, &special, nullptr, &before.brace, 1, 1, &height), 12.0f);
}

// Fractions are cut off towards zero, and a negative cost is then shifted down by 250539758. Too
// large a cost stops at the greatest int32. NaN and costs below the range give the least int32
// with the same shift, wrapped round to 32 bits: -2147483648 - 250539758 becomes 1896943890.
TEST(CoasterPreviewCost, RefundsAndOutOfRangeCostsAreEncoded) {
  EXPECT_EQ(EncodeSessionCost(120.9f), 120);
  EXPECT_EQ(EncodeSessionCost(-10.7f), -10 - 250539758);
  EXPECT_EQ(EncodeSessionCost(3e9f), 2147483647);
  EXPECT_EQ(EncodeSessionCost(NAN), 1896943890);
  EXPECT_EQ(EncodeSessionCost(-3e9f), 1896943890);
}

// A coaster being built: a build brace at the origin on a station pylon, the preview brace and the
// cursor pylon, and one pylon with a model at cell (3, 0).
class PreviewBrace : public PylonStacks {
 protected:
  void SetUp() override {
    // Has to come first: it fills type_ with its defaults, which would overwrite the changes made
    // to sNormalControl below.
    PylonStacks::SetUp();
    build_.Place({5, 0, 5});
    station_.uiFlags = PYLON_NO_MODEL | PYLON_STATION;
    station_.apsBraces[0] = &build_.brace, station_.uiNumBraces = 1;
    build_.brace.psPylon = &station_;
    coaster_.sTrack.psFirstBrace = coaster_.sTrack.psLastBrace = coaster_.sTrack.psBuildBrace = &build_.brace;
    // The build brace has number 0, so the next brace linked takes 1.
    coaster_.sTrack.uiNextBraceNumber = 1;
    type_.sNormalControl.uiFlags |= PCTRL_MODEL;
    // With a limit of one, the single brace other_ already makes modelled_ a full stack.
    type_.sNormalControl.uiMaxStackedPylons = 1;
    modelled_.psControl = &type_.sNormalControl;
    modelled_.uiCellX = 3;
    modelled_.apsBraces[0] = &other_.brace, modelled_.uiNumBraces = 1;
    coaster_.sTrack.psFirstPylon = coaster_.sTrack.psLastPylon = &modelled_;
    cursor_.uiFlags = PYLON_NO_MODEL | PYLON_SYSTEM | PYLON_CURSOR;
    coaster_.sTrack.psCursorPylon = &cursor_;
    preview_.Place({0, 0, 0});
    preview_.brace.uiFlags = BRACE_PREVIEW;
    coaster_.psPreviewBrace = &preview_.brace;
    coaster_.uiFlags = COASTER_PREVIEW | COASTER_GENERATE;
    gCoasterInstances = &coaster_;
    // The session cost outlives a test, so it is cleared here for the check on the refund.
    LLCC_SystemSetSessionCost(0);
  }
  // The global points at a member of this fixture and must not outlast it.
  void TearDown() override { gCoasterInstances = nullptr; }
  // Takes world units, ten to a cell: x 35 and z 5 lie in cell (3, 0).
  void PointAt(float x, float z) { gPointerWorldPosn.x = x, gPointerWorldPosn.z = z; }

  LooseBrace build_, other_, preview_;
  sPylonRecord station_{}, modelled_{}, cursor_{};
};

TEST_F(PreviewBrace, AFullStackOrAFarCellLinksNothing) {
  PointAt(35, 5);  // over the full pylon
  LinkPreviewBrace(&coaster_);
  EXPECT_FALSE(preview_.brace.uiFlags & BRACE_LINKED);
  EXPECT_EQ(coaster_.sTrack.psLastBrace, &build_.brace);
  // Called although nothing was linked; the second attempt below starts from the same track.
  UnLinkPreviewBrace(&coaster_);

  PointAt(3100, 5);  // more than 300 units from the build brace
  LinkPreviewBrace(&coaster_);
  EXPECT_FALSE(preview_.brace.uiFlags & BRACE_LINKED);
  EXPECT_FALSE(cursor_.uiFlags & PYLON_PREVIEW_LINKED);
}

TEST_F(PreviewBrace, AnEmptyCellLinksTheCursorPylonUntilTheFrameEnds) {
  type_.sNormalControl.fCostPerUnit = -40.0f;  // a refund
  PointAt(125, 85);  // cell (12, 8)
  LinkPreviewBrace(&coaster_);
  // The checks that follow read the links made here, so the test stops if there are none.
  ASSERT_TRUE(preview_.brace.uiFlags & BRACE_LINKED);
  EXPECT_EQ(coaster_.sTrack.psLastBrace, &preview_.brace);
  EXPECT_EQ(build_.brace.psNext, &preview_.brace);
  EXPECT_EQ(preview_.brace.uiNumber, 1u);
  EXPECT_EQ(preview_.brace.psPylon, &cursor_);
  // The cursor pylon joins the end of the pylon list, behind modelled_, for as long as the preview
  // is linked.
  EXPECT_EQ(coaster_.sTrack.psLastPylon, &cursor_);
  EXPECT_FLOAT_EQ(preview_.brace.sControl.sPos.x, 125.0f);
  EXPECT_FLOAT_EQ(preview_.brace.sControl.sPos.z, 85.0f);
  // The cost comes to a single -40 and is stored in the encoded form for refunds.
  EXPECT_EQ(LLCC_SystemGetSessionCost(), -40 - 250539758);

  // Unlinking has to undo every change of the link: the brace and pylon lists end where they did
  // before, the cursor pylon is empty, and the number 1 is free again for the next brace.
  UnLinkPreviewBrace(&coaster_);
  EXPECT_FALSE(preview_.brace.uiFlags & BRACE_LINKED);
  EXPECT_EQ(build_.brace.psNext, nullptr);
  EXPECT_EQ(coaster_.sTrack.psLastBrace, &build_.brace);
  EXPECT_EQ(coaster_.sTrack.psBuildBrace, &build_.brace);
  EXPECT_EQ(coaster_.sTrack.psLastPylon, &modelled_);
  EXPECT_EQ(cursor_.uiNumBraces, 0u);
  EXPECT_EQ(coaster_.sTrack.uiNextBraceNumber, 1u);
}

}  // namespace
