// Required tangents from brace positions, the level handles beside special pylons, held directions
// and the clamping of a posed brace's loft and loop rotation.
#include "game/coasters/coaster_tangents.h"

#include <cmath>

#include "game/coasters/coaster_pylons.h"
#include "game/rides/ride_instances.h"
#include "game/rides/ride_types.h"
#include "tests/game/coasters/coaster_support.h"

namespace {

using coaster_test::ChainBraces;
using coaster_test::LooseBrace;

// Checks how brace positions become Bezier handles, corner angles and headings, and how a posed
// brace's values are brought into range. The fixture holds one default type and one coaster; each
// test chains loose braces into that coaster's track or poses a single brace, calls the function
// under test and reads the results from the brace. Some functions take the track as an argument,
// while others work on gCoasterCurrent, which has to be set around the call.
float TangentLength(const s3DPoint& v) { return std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z); }

class BraceTangents : public ::testing::Test {
 protected:
  void SetUp() override {
    coaster_test::ResetCoasters();
    // The lengths expected below hold for a type with default values, so changing a default can
    // shift them.
    SetCoasterTypeDefaults(&type_);
    coaster_.psType = &type_;
  }
  tag_sCoasterType type_{};
  tag_sCoasterInstance coaster_{};
};

TEST_F(BraceTangents, TwoBracesAndThreeInALine) {
  LooseBrace a({0, 0, 0}), b({0, 0, 10});
  ChainBraces(coaster_.sTrack, {&a.brace, &b.brace});
  for (auto* x : {&a, &b}) GetRequiredBraceTangents(&x->brace, &type_, &coaster_.sTrack);
  EXPECT_FLOAT_EQ(a.brace.sControl.sOutTangent.z, 8.0f);  // 10 / 1.25
  // Tangents are relative to the brace, so the one coming in points back towards a and is
  // negative.
  EXPECT_FLOAT_EQ(b.brace.sControl.sInTangent.z, -8.0f);
  // An end brace has only one neighbour, so there is no corner to measure and the angle stays 0.
  EXPECT_EQ(a.brace.fCornerAngle, 0.0f);
  EXPECT_EQ(b.brace.fCornerAngle, 0.0f);

  LooseBrace p({0, 0, 0}), m({0, 0, 15}), n({0, 0, 30});
  ChainBraces(coaster_.sTrack, {&p.brace, &m.brace, &n.brace});
  GetRequiredBraceTangents(&m.brace, &type_, &coaster_.sTrack);
  // sIn and sOut are points, not offsets: 15 / 3.75 = 4, which puts the handles at z = 11 and z =
  // 19.
  EXPECT_NEAR(m.brace.sControl.sIn.z, 15 - 15 / 3.75f, 1e-4);
  EXPECT_NEAR(m.brace.sControl.sOut.z, 15 + 15 / 3.75f, 1e-4);
  // The angle lies between the directions to the two neighbours, so a straight run gives pi rather
  // than 0. Its sign carries no meaning there, hence the fabs.
  EXPECT_NEAR(std::fabs(m.brace.fCornerAngle), 3.14159265f, 1e-3);
}

TEST_F(BraceTangents, ARightAngleTurnsAlongTheDiagonal) {
  const float arm = 12;
  for (int side : {1, -1}) {
    LooseBrace p({0, 0, 0}), m({0, 0, arm}), n({side * arm, 0, arm});
    ChainBraces(coaster_.sTrack, {&p.brace, &m.brace, &n.brace});
    GetRequiredBraceTangents(&m.brace, &type_, &coaster_.sTrack);
    const s3DPoint& out = m.brace.sControl.sOutTangent;
    // With arms of 12 both handles are 15 long.
    EXPECT_NEAR(TangentLength(out), arm * 1.25f, 1e-3);
    EXPECT_NEAR(TangentLength(m.brace.sControl.sInTangent), arm * 1.25f, 1e-3);
    EXPECT_NEAR(std::fabs(out.x), std::fabs(out.z), 1e-3);  // along the diagonal
    // The sign tells the side of the turn: towards +x gives -pi/2, towards -x gives +pi/2.
    EXPECT_NEAR(m.brace.fCornerAngle, -side * 3.14159265f / 2, 1e-4);
  }
}

TEST_F(BraceTangents, ANormalBraceBesideASpecialPylonKeepsLevelHandles) {
  sPylonRecord normal{}, special{};
  normal.psControl = &type_.sNormalControl;
  special.psControl = &type_.sSpecialControl;
  // The heights climb 0, 5, 12, so level handles can only come from the special neighbour and not
  // from the positions.
  LooseBrace p({0, 0, 0}), m({0, 5, 10}), n({3, 12, 20});
  m.brace.psPylon = &normal;
  n.brace.psPylon = &special;
  ChainBraces(coaster_.sTrack, {&p.brace, &m.brace, &n.brace});
  GetRequiredBraceTangents(&m.brace, &type_, &coaster_.sTrack);
  EXPECT_EQ(m.brace.sControl.sInTangent.y, 0.0f);
  EXPECT_EQ(m.brace.sControl.sOutTangent.y, 0.0f);
  EXPECT_EQ(m.brace.sControl.sOut.y, 5.0f);
}

TEST_F(BraceTangents, AHeldDirectionSurvivesWhileTheRequiredOneFollows) {
  LooseBrace a({0, 0, 0}), b({10, 0, 0});
  ChainBraces(coaster_.sTrack, {&a.brace, &b.brace});
  a.brace.uiFlags |= BRACE_HOLD_DIRECTION;
  a.brace.fDirection = 0.3f;
  // RecalcBraceTangents takes no arguments and finds its track here. The pointer is cleared
  // afterwards because the coaster belongs to the fixture and dies with it.
  gCoasterCurrent = &coaster_;
  RecalcBraceTangents();
  gCoasterCurrent = nullptr;
  EXPECT_FLOAT_EQ(a.brace.fDirection, 0.3f);
  EXPECT_NEAR(a.brace.fRequiredDirection, 3.14159265f / 2, 1e-5);
  EXPECT_NEAR(b.brace.fDirection, 3.14159265f / 2, 1e-5);
  // The fraction is the heading as a share of a full turn: (pi / 2) / (2 * pi) = 0.25.
  EXPECT_NEAR(b.brace.fDirectionFraction, 0.25f, 1e-5);
  // Model-less braces get their up control a unit above.
  EXPECT_FLOAT_EQ(b.up.sPos.y, b.brace.sControl.sPos.y + 1);
}

TEST_F(BraceTangents, APosedBraceClampsItsLoftAndWrapsItsLoopRotation) {
  // A pylon whose model is a bare set in the instance table.
  static tag_sRideAnimSet set{};
  const uint32_t slot = kRideSetSlots - 2;
  gRideAnimSets[slot] = &set;
  type_.sNormalControl.uiFlags |= PCTRL_MODEL;
  sPylonRecord pylon{};
  pylon.psControl = &type_.sNormalControl;
  LooseBrace b({0, 0, 0});
  b.brace.psPylon = &pylon;
  // The brace refers to its model by slot number, so the set has to be in gRideAnimSets before the
  // call.
  b.brace.uiMeshInstance = slot;
  b.brace.fLoft = 1.7f;
  b.brace.fLoopRotate = 1.25f;
  SetupBraceAnimFrameData(&type_, &b.brace);
  // Loft stops at its limit, 1.7 becoming 1, whereas loop rotation is cyclic and keeps its place
  // in the turn: 1.25 becomes 0.25 and -0.25 becomes 0.75.
  EXPECT_EQ(b.brace.fLoft, 1.0f);
  EXPECT_FLOAT_EQ(b.brace.fLoopRotate, 0.25f);
  b.brace.fLoopRotate = -0.25f;
  SetupBraceAnimFrameData(&type_, &b.brace);
  EXPECT_FLOAT_EQ(b.brace.fLoopRotate, 0.75f);
  gRideAnimSets[slot] = nullptr;
}

TEST_F(BraceTangents, ALoneBraceGetsUnitLengths) {
  LooseBrace a({4, 0, 4});
  ChainBraces(coaster_.sTrack, {&a.brace});
  a.brace.sControl.sOutTangent = {0, 0, 2};
  float in = 0, out = 0;
  EXPECT_EQ(GetTangentLengths(0, &a.brace, &in, &out, 1, nullptr, nullptr), 1.0f);
  EXPECT_EQ(in, 1.0f);
  gCoasterCurrent = &coaster_;
  GetActualBraceTangents(&a.brace, nullptr);
  gCoasterCurrent = nullptr;
  // The old length of 2 is dropped and only its direction kept: unit length times 1.25, not 2 *
  // 1.25.
  EXPECT_NEAR(a.brace.sControl.sOutTangent.z, 1.25f, 1e-6);
}

}  // namespace
