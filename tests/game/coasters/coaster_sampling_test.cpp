// Sampling the track every 3.0 units: the first sample, the closing segment and its copy, and a
// curve far longer than the estimate the buffer was sized by.
#include <cmath>

#include "game/coasters/coaster_spline.h"
#include "game/coasters/coaster_track.h"
#include "tests/game/coasters/coaster_support.h"

namespace {

using coaster_test::ChainBraces;
using coaster_test::LooseBrace;

float SampleGap(const sTrackSample& a, const sTrackSample& b) {
  const float dx = a.sPos.x - b.sPos.x, dy = a.sPos.y - b.sPos.y, dz = a.sPos.z - b.sPos.z;
  return std::sqrt(dx * dx + dy * dy + dz * dz);
}

class TrackSampling : public ::testing::Test {
 protected:
  void SetUp() override {
    coaster_test::ResetCoasters();
    SetCoasterTypeDefaults(&type_);
    coaster_.psType = &type_;
    coaster_.sTrack.fSampleSpacing = 3.0f;
  }
  void TearDown() override { CoasterFree(coaster_.sTrack.psSamples); }
  tag_sCoasterType type_{};
  tag_sCoasterInstance coaster_{};
};

TEST_F(TrackSampling, TwoBracesGiveEvenSamplesAClosingOneAndACopy) {
  LooseBrace a({0, 0, 0}), b({0, 0, 30});
  ChainBraces(coaster_.sTrack, {&a.brace, &b.brace});
  GenerateTrack(&coaster_);
  EXPECT_EQ(gCoasterCurrent, &coaster_);
  gCoasterCurrent = nullptr;
  const sCoasterTrackParams& t = coaster_.sTrack;
  ASSERT_GE(t.uiNumSamples, 11u);
  const sTrackSample* s = t.psSamples;
  EXPECT_EQ(s[0].sPos.z, 0.0f);
  EXPECT_EQ(s[0].fT, 0.0f);
  EXPECT_EQ(s[0].psCentreControl, &a.brace.sControl);
  EXPECT_EQ(a.brace.sControl.fSampleIndex, 0.0f);
  EXPECT_NEAR(t.fTrackLength, 10.0f, 0.01f);
  EXPECT_NEAR(b.brace.sControl.fSampleIndex, 10.0f, 0.01f);
  EXPECT_EQ(b.brace.uiSampleIndex, static_cast<uint32_t>(b.brace.sControl.fSampleIndex));
  // Samples along the straight run lie 3.0 apart on the line.
  uint32_t onRun = 0;
  while (onRun + 1 < t.uiNumSamples && s[onRun + 1].psCentreControl == &a.brace.sControl) ++onRun;
  for (uint32_t i = 1; i <= onRun; ++i) {
    EXPECT_NEAR(SampleGap(s[i - 1], s[i]), 3.0f, 1e-3) << i;
    EXPECT_NEAR(s[i].sPos.x, 0.0f, 1e-5);
  }
  // One sample in the closing segment beyond the last brace, and a copy of it after.
  const sTrackSample& closing = s[onRun + 1];
  EXPECT_EQ(closing.psCentreControl, &b.brace.sControl);
  EXPECT_GT(closing.sPos.z, s[onRun].sPos.z + 2.9f);
  EXPECT_GE(closing.sPos.z, 30.0f - 1e-3f);
  const sTrackSample& copy = s[onRun + 2];
  EXPECT_EQ(copy.sPos.z, closing.sPos.z);
  EXPECT_EQ(copy.psCentreControl, closing.psCentreControl);
  // The copy counts only when the track's length reaches it.
  const uint32_t emitted = onRun + 2;
  EXPECT_EQ(t.uiNumSamples, emitted + (RoundUp(t.fTrackLength) >= static_cast<int32_t>(emitted) ? 1u : 0u));
  EXPECT_EQ(t.uiMaxSpanSamples, b.brace.uiSampleIndex + 1);
  EXPECT_EQ(IsEndOfSampleBuffer(&coaster_, 10.5f), 1);
  EXPECT_EQ(IsEndOfSampleBuffer(&coaster_, 3.0f), 0);

  // A position along the track interpolates between the controls.
  s3DPoint p{};
  sCoasterOrientation o{};
  InterpolateCoasterSpline(&coaster_, 5.0f, &p, &o);
  EXPECT_NEAR(p.z, 15.0f, 0.05f);
  EXPECT_NEAR(o.fDirection, 0.0f, 1e-4);
}

TEST_F(TrackSampling, ACurveFarLongerThanTheEstimateGrowsTheBuffer) {
  LooseBrace a({0, 0, 0}), b({0, 0, 1});
  ChainBraces(coaster_.sTrack, {&a.brace, &b.brace});
  SetupBraceBezierCtrlParams(&coaster_);
  // Handles far out: the arc is hundreds of units over a chord of 1.
  a.brace.sControl.sIn = a.brace.sControl.sPos;
  a.brace.sControl.sOut = {300, 0, 300};
  b.brace.sControl.sIn = {-300, 0, 300};
  b.brace.sControl.sOut = {0, 0, 2};
  for (LooseBrace* x : {&a, &b}) x->up.sIn = x->up.sOut = x->up.sPos;
  float chord = 0;
  const uint32_t estimate = CalcNumTrackSamples(&a.brace, 3.0f, &chord);
  EXPECT_EQ(estimate, 2u);
  EXPECT_FLOAT_EQ(chord, 1.0f);
  LinearSampleTrack(&coaster_);
  const sCoasterTrackParams& t = coaster_.sTrack;
  EXPECT_GT(t.uiNumSamples, 60u);
  EXPECT_GE(t.uiSampleCapacity, t.uiNumSamples);
  for (uint32_t i = 1; i + 2 < t.uiNumSamples; ++i) EXPECT_NEAR(SampleGap(t.psSamples[i - 1], t.psSamples[i]), 3.0f, 0.05f);
}

TEST_F(TrackSampling, EditsMarkTheTrackAndKeepTheLoftHeight) {
  LooseBrace a({0, 0, 0}), b({0, 0, 30});
  ChainBraces(coaster_.sTrack, {&a.brace, &b.brace});
  coaster_.sTrack.psBuildBrace = &b.brace;
  b.brace.fBank = 0.3f;
  HandleCoasterDataChange(0x4, &b.brace, &coaster_, 0, 0);
  EXPECT_FLOAT_EQ(coaster_.sTrack.fLastBraceBank, 0.3f);
  EXPECT_EQ(coaster_.uiFlags & (COASTER_GENERATE | COASTER_SPEEDS), COASTER_GENERATE | COASTER_SPEEDS);
  EXPECT_TRUE(a.brace.uiFlags & BRACE_RECHECK);
  // A loop brace's bank is its own.
  b.brace.uiFlags |= BRACE_LOOP;
  b.brace.fBank = 0.9f;
  HandleCoasterDataChange(0x4, &b.brace, &coaster_, 0, 1);
  EXPECT_FLOAT_EQ(coaster_.sTrack.fLastBraceBank, 0.3f);
}

}  // namespace
