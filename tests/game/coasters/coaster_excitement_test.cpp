// Speeds, G-forces and excitement over sampled tracks: a level straight, a drop and a climb, a rolled
// sample, the scream marks' late start and a trough's slow sections.
#include <cmath>

#include "game/coasters/coaster_spline.h"
#include "tests/game/coasters/coaster_running_support.h"

namespace {

// Runs the speed, G-force and excitement calculation over small hand-made rows of samples and
// checks what it leaves in the samples, the braces, the track totals and the global gExciteB.
// Whole-track tests shape a row with Heights and make one call to
// CalculateTrackGForcesSpeedAndExcitement. The others lay a level row and feed
// UpdateExcitementAtSample by hand. That route needs SetInitialExcitementValues first, because the
// scores build up in globals that outlive a test.
class Excitement : public coaster_test::RunningCoaster {
 protected:
  // Samples 3 units apart along x at the heights given, each on a brace of its own.
  void Heights(const std::vector<float>& y) {
    Line(static_cast<uint32_t>(y.size()), 3.0f, 0.0f);
    // The samples keep pointers into braces_, so it gets its full size before any address is
    // taken; growing it later would leave those pointers dangling.
    braces_.assign(y.size(), tag_sTrackBrace{});
    for (size_t i = 0; i < y.size(); ++i) {
      samples_[i].sPos.y = y[i];
      braces_[i].uiNumber = static_cast<uint32_t>(i);
      braces_[i].sControl.psBrace = &braces_[i];
      samples_[i].psCentreControl = &braces_[i].sControl;
    }
    // The sample just past the row repeats the last height, so the row ends level.
    samples_[y.size()].sPos.y = y.back();
  }
  std::vector<tag_sTrackBrace> braces_;
};

TEST_F(Excitement, ALevelStraightIsWinchedAtWinchSpeedAndSettles) {
  type_.afExcitement[EXC_SPEED_EXCITEMENT] = 0.3f;
  Heights(std::vector<float>(20, 0.0f));
  CalculateTrackGForcesSpeedAndExcitement(&coaster_);
  for (uint32_t j = 0; j < 20; ++j) {
    EXPECT_EQ(samples_[j].fSpeed, type_.fWinchSpeed) << j;
    EXPECT_EQ(samples_[j].sGForce.x, 0.0f);
    EXPECT_EQ(samples_[j].sGForce.y, 0.0f);
    EXPECT_EQ(samples_[j].sGForce.z, 0.0f);
    if (j >= 1 && j <= 18) {
      EXPECT_TRUE(braces_[j].uiFlags & BRACE_WINCH) << j;
    }
  }
  EXPECT_NEAR(gExciteB, 2 * type_.fWinchSpeed * 0.3f, 1e-4f);
  EXPECT_NEAR(coaster_.sTrack.fExcitementRating, gExciteB * 0.5f + 1.7f * gExciteMaxB, 1e-4f);
  float sickness = -1, excitement = -1;
  EXPECT_EQ(GetCoasterPeepStats(9, &sickness, &excitement), coaster_.sTrack.fExcitementRating);
  EXPECT_EQ(excitement, coaster_.sTrack.fExcitementRating);
  EXPECT_EQ(sickness, coaster_.sTrack.fSicknessRating);
  EXPECT_FLOAT_EQ(coaster_.sTrack.fTrackWorldLength, 19 * 3.0f);
}

TEST_F(Excitement, ADropSpeedsUpAndAClimbWinchesWhereItWouldBeTooSlow) {
  type_.fAccelerationPerHeight = 1, type_.fDownhillAccelModifier = 2, type_.fUphillAccelModifier = 1;
  Heights({0, 0, -3, -6, -6, -3, 0, 3, 6, 9, 12, 12});
  CalculateTrackGForcesSpeedAndExcitement(&coaster_);
  // Each speed follows from the height step to the next sample: a drop of 3 at modifier 2 takes 5
  // to 11, and a climb of 3 at modifier 1 takes 17 to 14. Sample 7 comes down to 5, and from there
  // the winch holds that speed, since another climb would leave 2.
  const float expected[12] = {5, 11, 17, 17, 14, 11, 8, 5, 5, 5, 5, 5};
  for (uint32_t j = 0; j < 12; ++j) EXPECT_FLOAT_EQ(samples_[j].fSpeed, expected[j]) << j;
  for (uint32_t j = 1; j <= 10; ++j) EXPECT_EQ((braces_[j].uiFlags & BRACE_WINCH) != 0, j >= 7) << j;
  EXPECT_FLOAT_EQ(coaster_.sTrack.fTopSpeed, 17);
  EXPECT_FLOAT_EQ(coaster_.sTrack.fHighestPoint, 12);
  // At the dip's bottom the curve term is -(3 + 0) / 3, times the speed over 10.
  EXPECT_FLOAT_EQ(samples_[3].sGForce.y, -1.7f);
}

TEST_F(Excitement, ARolledSampleIsUncomfortableAndThreeTimesSoUpsideDown) {
  Line(10, 3.0f, 0.0f);
  const float modifier = type_.afExcitement[EXC_INVERTED_UNCOMFORTABLE];
  for (float gy : {0.05f, -0.05f}) {
    SetInitialExcitementValues(&coaster_);
    const s3DPoint g{0, gy, 0};
    UpdateExcitementAtSample(&coaster_, 1, 0, 0, 2.0f, &g, 0);
    // A bank of 2.0 lies past the quarter turn of about 1.571, so the discomfort is modifier times
    // 1.429, and three times that when the vertical G is negative.
    const float q = modifier * (2.0f - kCoasterPi / 2 + 1) * (gy < 0 ? 3 : 1);
    const float raw = std::fabs(gy) * type_.afExcitement[EXC_GFORCE_EXCITEMENT] + 2.0f * type_.afExcitement[EXC_BANK_EXCITEMENT];
    EXPECT_NEAR(gExciteB, type_.afExcitement[EXC_INITIAL_EXCITEMENT] * 0.5f + (raw - q), 1e-4f) << gy;
  }
}

TEST_F(Excitement, TheFirstThreeSamplesNeverCarryScreamMarks) {
  Line(10, 3.0f, 0.0f);
  SetInitialExcitementValues(&coaster_);
  for (uint32_t j = 0; j < 8; ++j) {
    // The low bits start out set, so a zero on the first three samples shows that they were
    // cleared and not merely left alone.
    samples_[j].uiFlags = 0x7;
    const s3DPoint g{0, 0, 0};
    UpdateExcitementAtSample(&coaster_, j, 0, 100.0f * static_cast<float>(j + 1), 0, &g, 0);
    const uint32_t marks = samples_[j].uiFlags & (SAMPLE_NORMAL_SCREAM | SAMPLE_TERROR_SCREAM | 0x1);
    EXPECT_EQ(marks, j <= 2 ? 0u : SAMPLE_NORMAL_SCREAM | SAMPLE_TERROR_SCREAM) << j;
  }
}

TEST_F(Excitement, ATroughsRisingSamplesAreSlowSections) {
  type_.uiFlags |= CTYPE_TROUGH;
  Heights({0, 0, -30, -30, -29, -29});
  samples_[2].uiFlags = SAMPLE_SLOW;  // level: cleared
  CalculateTrackGForcesSpeedAndExcitement(&coaster_);
  EXPECT_FALSE(samples_[2].uiFlags & SAMPLE_SLOW);
  EXPECT_TRUE(samples_[3].uiFlags & SAMPLE_SLOW);
  EXPECT_FLOAT_EQ(samples_[2].fSpeed, 50);
  // Sample 3 faces the rise from -30 to -29, which costs 1.5 of the speed of 50 before friction
  // scales the rest.
  EXPECT_FLOAT_EQ(samples_[3].fSpeed, (50 - 1.5f) * type_.fFrictionMultiplier);
}

}  // namespace
