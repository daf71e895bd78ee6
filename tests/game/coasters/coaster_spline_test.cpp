// The Bezier track: end points, headings, bank from the up line, angle blending and rounding.
#include "game/coasters/coaster_spline.h"

#include <cmath>

#include "tests/game/coasters/coaster_support.h"

namespace {

// Checks the Bezier track maths and the linking of its controls on hand-made data. One test builds
// free-standing controls with this helper and samples position and tangent along them; another
// feeds bare numbers to the angle and rounding functions. The remaining two place loose braces,
// chain them into a track, then interpolate between them or have their controls linked and
// numbered.
tag_sBezierControl SplineControl(s3DPoint pos, s3DPoint in, s3DPoint out) {
  tag_sBezierControl c{};
  c.sPos = pos, c.sIn = in, c.sOut = out;
  return c;
}

TEST(CoasterSpline, EndsAreExactAndAStraightSegmentKeepsItsHeading) {
  coaster_test::ResetCoasters();
  const tag_sBezierControl a = SplineControl({0.1f, 2.3f, 0.7f}, {0, 0, 0}, {3.7f, 2.3f, 4.1f});
  const tag_sBezierControl b = SplineControl({11.3f, 2.3f, 12.9f}, {7.9f, 2.3f, 9.4f}, {0, 0, 0});
  s3DPoint p{};
  // Compared for equality, not nearness: values such as 0.1 have no exact float form, so a
  // weighted sum that rounds at t = 0 or 1 would fail.
  BezierPosition(&a, &b, 0, &p);
  EXPECT_EQ(p.x, a.sPos.x);
  EXPECT_EQ(p.y, a.sPos.y);
  EXPECT_EQ(p.z, a.sPos.z);
  BezierPosition(&a, &b, 1, &p);
  EXPECT_EQ(p.x, b.sPos.x);
  EXPECT_EQ(p.z, b.sPos.z);

  // Handles on the line from (0,0,0) to (30,0,40): the heading and pitch never change.
  const tag_sBezierControl s = SplineControl({0, 5, 0}, {0, 5, 0}, {6, 5, 8});
  const tag_sBezierControl e = SplineControl({30, 5, 40}, {24, 5, 32}, {0, 0, 0});
  // Heading is measured from +z towards +x, hence x as the first argument: atan2(30, 40) is about
  // 0.6435.
  const float heading = std::atan2(30.0f, 40.0f);
  for (float t : {0.0f, 0.2f, 0.5f, 0.9f, 1.0f}) {
    s3DPoint v{};
    BezierTangent(&s, &e, t, &v);
    sCoasterOrientation o{};
    GetAlignmentParamsSlow(&v, &o, nullptr);
    EXPECT_NEAR(o.fDirection, heading, 1e-5) << t;
    EXPECT_NEAR(o.fPitch, 0, 1e-3) << t;
  }
}

TEST(CoasterSpline, AnUpLineOneAboveGivesNoBankAndTheMeasuredBankTilts) {
  coaster_test::ResetCoasters();
  coaster_test::LooseBrace first({0, 0, 0}), second({0, 0, 30});
  sCoasterTrackParams track{};
  coaster_test::ChainBraces(track, {&first.brace, &second.brace});
  for (auto* b : {&first, &second}) {
    // Collapses every handle onto its own point first; a handle left at zero would sit at the
    // world origin instead.
    b->brace.sControl.sIn = b->brace.sControl.sOut = b->brace.sControl.sPos;
    b->up.sIn = b->up.sOut = b->up.sPos;
  }
  first.brace.sControl.sOut = {0, 0, 10};
  second.brace.sControl.sIn = {0, 0, 20};
  first.up.sOut = {0, 1, 10};
  second.up.sIn = {0, 1, 20};
  sCoasterOrientation o{};
  s3DPoint p{};
  EXPECT_NEAR(InterpolateCoasterSpline(nullptr, &track, &first.brace.sControl, &second.brace.sControl, &first.up,
                                       &second.up, 0.5f, &p, &o),
              0.0f, 1e-6);
  first.brace.fMeasuredBank = 0.4f;
  second.brace.fMeasuredBank = 0.4f;
  EXPECT_NEAR(InterpolateCoasterSpline(nullptr, &track, &first.brace.sControl, &second.brace.sControl, &first.up,
                                       &second.up, 0.5f, &p, &o),
              0.4f, 1e-5);
  // At t = 0.5 the curve gives (0 + 3 * 10 + 3 * 20 + 30) / 8 = 15.
  EXPECT_NEAR(p.z, 15.0f, 1e-4);
}

TEST(CoasterSpline, AnglesBlendTheShortWayAndRoundUpCountsFractions) {
  // 3 and -3 lie about 0.28 apart across pi, while a plain average would give 0. Either sign of pi
  // is the same heading, hence the fabs.
  const float across = InterpAngles(3.0f, -3.0f, 0.5f);
  EXPECT_NEAR(std::fabs(across), 3.14159265f, 1e-3);
  EXPECT_NEAR(InterpAngles(0.5f, 1.5f, 0.25f), 0.75f, 1e-6);
  struct Case {
    float x;
    int32_t want;
  };
  // This differs from a ceiling below zero: -2.5 is cut to -2 and its fraction adds one, giving
  // -1. Values beyond the int32_t range saturate.
  for (const Case c : {Case{2.0f, 2}, Case{2.1f, 3}, Case{-2.5f, -1}, Case{0.0f, 0}, Case{NAN, INT32_MIN},
                       Case{3e9f, INT32_MAX}, Case{-3e9f, INT32_MIN}})
    EXPECT_EQ(RoundUp(c.x), c.want) << c.x;
}

TEST(CoasterSpline, ControlsAreLinkedAcrossBracesWithOffsets) {
  coaster_test::ResetCoasters();
  coaster_test::LooseBrace a({0, 0, 0}), b({0, 0, 10}), c({0, 0, 25});
  tag_sCoasterInstance coaster{};
  coaster_test::ChainBraces(coaster.sTrack, {&a.brace, &b.brace, &c.brace});
  SetupBraceBezierCtrlParams(&coaster);
  EXPECT_EQ(a.brace.sControl.psNextControl, &b.brace.sControl);
  EXPECT_EQ(b.up.psNextControl, &c.up);
  EXPECT_EQ(c.brace.sControl.psNextControl, nullptr);
  // The index runs on across braces: c has a single control, yet it is the third of the track.
  EXPECT_EQ(c.brace.sControl.uiIndex, 2u);
  EXPECT_EQ(b.brace.sControl.fOffset, 0.0f);
  EXPECT_EQ(GetTrackBrace(&coaster.sTrack, 2), &c.brace);
  EXPECT_EQ(GetTrackBrace(&coaster.sTrack, 3), nullptr);
}

}  // namespace
