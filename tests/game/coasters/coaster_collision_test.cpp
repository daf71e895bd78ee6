// Track collision on hand-laid tracks: straight sections sampled every 3 units, each brace on a
// pylon of its own; crossings are recorded on both sections, a full list overflows, and sections
// through one pylon or from the open end are never tested.
#include <cmath>
#include <memory>
#include <vector>

#include "game/coasters/coaster_collision.h"
#include "game/coasters/coaster_types.h"
#include "tests/game/coasters/coaster_support.h"

namespace {

class LaidTrack : public ::testing::Test {
 protected:
  void SetUp() override {
    coaster_test::ResetCoasters();
    control_.fCollisionPossibleRadius = 5;
  }
  // Braces at the points (x, z) in order, samples every 3 units along the straight sections.
  void Lay(const std::vector<std::pair<float, float>>& points) {
    const size_t n = points.size();
    braces_.assign(n, tag_sTrackBrace{});
    pylons_.assign(n, sPylonRecord{});
    samples_.clear();
    std::vector<tag_sTrackBrace*> chain;
    uint32_t span = 0;
    for (size_t i = 0; i < n; ++i) {
      pylons_[i].psControl = &control_;
      braces_[i].psPylon = &pylons_[i];
      braces_[i].uiSampleIndex = static_cast<uint32_t>(samples_.size());
      if (i > 0) span = std::max<uint32_t>(span, braces_[i].uiSampleIndex - braces_[i - 1].uiSampleIndex + 1);
      chain.push_back(&braces_[i]);
      if (i + 1 == n) {
        samples_.push_back(Sample(points[i], points[i], 0));
        break;
      }
      const float dx = points[i + 1].first - points[i].first, dz = points[i + 1].second - points[i].second;
      const int steps = std::max(1, static_cast<int>(std::sqrt(dx * dx + dz * dz) / 3));
      for (int k = 0; k < steps; ++k) samples_.push_back(Sample(points[i], points[i + 1], static_cast<float>(k) / steps));
    }
    samples_.push_back(samples_.back());
    coaster_test::ChainBraces(coaster_.sTrack, chain);
    coaster_.sTrack.psSamples = samples_.data();
    coaster_.sTrack.uiNumSamples = static_cast<uint32_t>(samples_.size() - 1);
    coaster_.sTrack.uiMaxSpanSamples = span;
    for (tag_sTrackBrace& b : braces_) b.uiFlags |= BRACE_RECHECK;
  }
  static sTrackSample Sample(std::pair<float, float> a, std::pair<float, float> b, float t) {
    sTrackSample s{};
    s.sPos = {a.first + (b.first - a.first) * t, 0, a.second + (b.second - a.second) * t};
    s.fDirection = std::atan2(b.first - a.first, b.second - a.second);
    return s;
  }
  uint32_t& Error() { return coaster_.sTrack.uiTrackError; }

  sPylonControl control_{};
  tag_sCoasterInstance coaster_{};  // no type: the default collision outline
  std::vector<tag_sTrackBrace> braces_;
  std::vector<sPylonRecord> pylons_;
  std::vector<sTrackSample> samples_;
};

TEST_F(LaidTrack, OneCrossingIsRecordedOnBothSections) {
  // Along +z, round, and back across the first section at z = 45.
  Lay({{0, 0}, {0, 60}, {30, 60}, {-30, 30}, {-30, -30}});
  CheckAllTrackToTrackCollisions(&coaster_);
  EXPECT_EQ(Error(), 2u);
  ASSERT_EQ(braces_[0].uiNumCollisions, 1u);
  EXPECT_EQ(braces_[0].apsCollisions[0], &braces_[2]);
  ASSERT_EQ(braces_[2].uiNumCollisions, 1u);
  EXPECT_EQ(braces_[2].apsCollisions[0], &braces_[0]);
  EXPECT_EQ(braces_[1].uiNumCollisions + braces_[3].uiNumCollisions, 0u);
  EXPECT_FALSE(braces_[0].uiFlags & BRACE_RECHECK);
  // The crossing section's brace leaves the system: the track is valid again.
  RemoveBraceFromCollisionSystem(&braces_[3], &coaster_);
  EXPECT_EQ(Error(), 0u);
  EXPECT_EQ(braces_[0].uiNumCollisions, 0u);
}

TEST_F(LaidTrack, SectionsThroughOnePylonAndTheOpenEndAreNeverTested) {
  Lay({{0, 0}, {0, 60}, {30, 60}, {-30, 30}, {-30, -30}});
  braces_[3].psPylon = &pylons_[0];  // the crossing section ends on the first section's pylon
  CheckAllTrackToTrackCollisions(&coaster_);
  EXPECT_EQ(Error(), 0u);

  Lay({{0, 0}, {0, 60}, {30, 60}, {-30, 30}, {-30, -30}});
  braces_[2].uiFlags |= BRACE_OPEN_END;
  braces_[2].uiNumCollisions = 1;  // left over from before the track was broken
  braces_[2].apsCollisions[0] = &braces_[0];
  braces_[0].uiNumCollisions = 1;
  braces_[0].apsCollisions[0] = &braces_[2];
  Error() = 2;
  CheckAllTrackToTrackCollisions(&coaster_);
  EXPECT_EQ(Error(), 0u);
  EXPECT_EQ(braces_[2].uiNumCollisions, 0u);
}

TEST_F(LaidTrack, NineCrossingsOverflowTheListAndItsRemovalClearsEveryReference) {
  // A long section along +z, then a zigzag back across it nine times.
  std::vector<std::pair<float, float>> points = {{0, 0}, {0, 300}};
  for (int i = 0; i < 10; ++i) points.push_back({i % 2 ? -30.0f : 30.0f, 290.0f - 25.0f * i});
  Lay(points);
  CheckAllTrackToTrackCollisions(&coaster_);
  tag_sTrackBrace& first = braces_[0];
  EXPECT_EQ(first.uiNumCollisions, 8u);
  EXPECT_TRUE(first.uiFlags & BRACE_COLLISIONS_FULL);
  uint32_t referring = 0;
  for (size_t i = 1; i < braces_.size(); ++i) referring += braces_[i].uiNumCollisions;
  EXPECT_EQ(referring, 9u);
  EXPECT_EQ(Error(), 17u);
  RemoveAllCollisionsFromBrace(&coaster_, &first);
  EXPECT_EQ(Error(), 0u);
  EXPECT_FALSE(first.uiFlags & BRACE_COLLISIONS_FULL);
  for (const tag_sTrackBrace& b : braces_) EXPECT_EQ(b.uiNumCollisions, 0u);
}

TEST_F(LaidTrack, ASectionsBoxCoversItsSamplesGrownByTheRadius) {
  Lay({{0, 0}, {0, 60}, {30, 60}});
  sAlignedBox box{};
  GetTrackBounds(&coaster_, &braces_[0], &braces_[1], &box);
  EXPECT_FLOAT_EQ(box.minimum.x, -5);
  EXPECT_FLOAT_EQ(box.maximum.x, 5);
  EXPECT_FLOAT_EQ(box.minimum.z, -5);
  EXPECT_FLOAT_EQ(box.maximum.z, 65);
  // A second brace sampled before the first is not walked: the box holds the first sample only.
  std::swap(braces_[0].uiSampleIndex, braces_[1].uiSampleIndex);
  GetTrackBounds(&coaster_, &braces_[0], &braces_[1], &box);
  EXPECT_FLOAT_EQ(box.minimum.z, 55);
  EXPECT_FLOAT_EQ(box.maximum.z, 65);
}

}  // namespace
