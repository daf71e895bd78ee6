// Track collision on hand-laid tracks: straight sections sampled every 3 units, each brace on a
// pylon of its own; crossings are recorded on both sections, a full list overflows, and sections
// through one pylon or from the open end are never tested. Then a generated kit track that winds
// over itself many times: its records, and the coaster save that holds them, are the ones the
// collision checks have always given.
#include "game/coasters/coaster_collision.h"

#include <cmath>
#include <memory>
#include <vector>

#include "game/coasters/coaster_pylons.h"
#include "game/coasters/coaster_save.h"
#include "game/coasters/coaster_track.h"
#include "game/coasters/coaster_types.h"
#include "studio/FileSystem.h"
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

// A kit coaster of 150 braces circling twice at varying heights, every third pylon stacked: most of
// its sections cross others and many collision lists run full.
class WindingTrack : public ::testing::Test {
 protected:
  void SetUp() override {
    coaster_test::ResetCoasters();
    CCoasterBalance balance;
    coaster_test::ParseCoasterSam(balance, coaster_test::KitCoasterSam());
    type_ = LoadCoasterType(kRide, "kit:nowhere", &balance);
    ASSERT_NE(type_, nullptr);
    ASSERT_NE(InstanceCoaster(kRide, 700, 0, 0, 0, nullptr), 0u);
    coaster_ = FindCoasterInstanceFromEntranceID(700);
    ASSERT_NE(coaster_, nullptr);
    gCoasterEditInstance = coaster_;
    std::vector<sPylonRecord*> pylons;
    for (int i = 0; i < 150; ++i) {
      sPylonRecord* p = nullptr;
      if (i >= 6 && i % 3 == 0 && pylons[i - 6]->uiNumBraces < 3) {
        p = pylons[i - 6];
      } else {
        const double a = i * 0.09;
        p = NewPylon(static_cast<uint32_t>(40 + 25 * std::cos(a)), static_cast<uint32_t>(40 + 25 * std::sin(a)),
                     PYLON_NO_MODEL, 0, i % 25 == 12 ? &type_->sSpecialControl : &type_->sNormalControl, nullptr);
      }
      ASSERT_NE(p, nullptr);
      pylons.push_back(p);
      const float height = static_cast<float>(10 + 8 * std::sin(i * 0.3)) + 10.0f * static_cast<float>(p->uiNumBraces);
      NewTrackBrace(p, p->fX + 5, p->fZ + 5, height, NEWBRACE_KEEP_HEIGHT, p->psControl, 2, p->uiNumBraces, 0);
    }
    gCoasterEditInstance = nullptr;
  }
  void TearDown() override {
    gCoasterEditInstance = nullptr;
    coaster_test::ResetCoasters();
  }
  static uint64_t Digest(const std::vector<uint8_t>& bytes) {
    uint64_t h = 1469598103934665603ull;
    for (uint8_t b : bytes) h = (h ^ b) * 1099511628211ull;
    return h;
  }
  static std::vector<uint8_t> Save() {
    wml::FileSystem::CMemFile file;
    file.Open(1 << 16);
    EXPECT_EQ(SaveCoasters(&file), 1);
    std::vector<uint8_t> out(static_cast<size_t>(file.GetSize()));
    file.Seek(0, 0);
    file.Read(out.data(), static_cast<uint32_t>(out.size()));
    return out;
  }
  // Each brace's partners by number, in the order recorded, and its full mark.
  std::vector<std::vector<uint32_t>> Records() const {
    std::vector<std::vector<uint32_t>> out;
    for (const tag_sTrackBrace* b = coaster_->sTrack.psFirstBrace; b; b = b->psNext) {
      std::vector<uint32_t> partners;
      for (uint32_t k = 0; k < b->uiNumCollisions; ++k) partners.push_back(b->apsCollisions[k]->uiNumber);
      partners.push_back((b->uiFlags & BRACE_COLLISIONS_FULL) ? 1u : 0u);
      out.push_back(partners);
    }
    return out;
  }

  static constexpr uint32_t kRide = 33;
  // What the track gave before its collision checks were made faster.
  static constexpr uint32_t kTrackError = 474;
  static constexpr size_t kSaveSize = 6220;
  static constexpr uint64_t kSaveDigest = 11938230629105966348ull;
  tag_sCoasterType* type_ = nullptr;
  tag_sCoasterInstance* coaster_ = nullptr;
};

TEST_F(WindingTrack, ItsCollisionsAndItsSaveAreTheOnesAlwaysGiven) {
  GenerateTrack(coaster_);
  const sCoasterTrackParams& t = coaster_->sTrack;
  uint32_t full = 0;
  for (const tag_sTrackBrace* b = t.psFirstBrace; b; b = b->psNext) full += (b->uiFlags & BRACE_COLLISIONS_FULL) ? 1 : 0;
  EXPECT_GE(full, 8u);
  EXPECT_EQ(t.uiTrackError, kTrackError);
  const std::vector<uint8_t> saved = Save();
  EXPECT_EQ(saved.size(), kSaveSize);
  EXPECT_EQ(Digest(saved), kSaveDigest);
  // Every section checked again, in a pass that reuses the last one's room: the same records.
  const auto records = Records();
  FlagRecalcAllCoasterCollisions(coaster_);
  EXPECT_EQ(t.uiTrackError, 0u);
  GenerateTrack(coaster_);
  EXPECT_EQ(Records(), records);
  EXPECT_TRUE(Save() == saved);
  // Checked one section at a time, outside any pass, in the same order: the same records again.
  FlagRecalcAllCoasterCollisions(coaster_);
  for (tag_sTrackBrace* b = t.psFirstBrace; b && b->psNext; b = b->psNext)
    if (b->uiFlags & BRACE_RECHECK) CheckTrackToAllTracksCollisions(coaster_, b);
  EXPECT_EQ(Records(), records);
  EXPECT_EQ(t.uiTrackError, kTrackError);
}

// Some sections checked again over the lists an earlier generation left, full ones among them: a pass
// takes a full brace off the lists that hold it as the walk over every brace outside a pass does.
TEST_F(WindingTrack, SectionsCheckedAgainOverFullListsGiveTheSameRecordsInAPassAsOneAtATime) {
  const sCoasterTrackParams& t = coaster_->sTrack;
  auto generateAndMark = [&] {
    FlagRecalcAllCoasterCollisions(coaster_);
    GenerateTrack(coaster_);
    uint32_t i = 0, fullMarked = 0;
    for (tag_sTrackBrace* b = t.psFirstBrace; b && b->psNext; b = b->psNext, ++i) {
      const bool full = (b->uiFlags & BRACE_COLLISIONS_FULL) != 0;
      if (i % 3 == 1 || (full && i % 2 == 0)) b->uiFlags |= BRACE_RECHECK;
      fullMarked += full && (b->uiFlags & BRACE_RECHECK) ? 1 : 0;
    }
    return fullMarked;
  };
  auto flags = [&] {
    std::vector<uint32_t> out;
    for (const tag_sTrackBrace* b = t.psFirstBrace; b; b = b->psNext) out.push_back(b->uiFlags);
    return out;
  };
  EXPECT_GE(generateAndMark(), 3u);
  CheckAllTrackToTrackCollisions(coaster_);
  const auto records = Records();
  const auto marks = flags();
  const uint32_t error = t.uiTrackError;
  generateAndMark();
  for (tag_sTrackBrace* b = t.psFirstBrace; b && b->psNext; b = b->psNext) {
    if (!(b->uiFlags & BRACE_RECHECK)) continue;
    if (b->uiFlags & BRACE_OPEN_END) {
      RemoveAllCollisionsFromBrace(coaster_, b);
      b->uiFlags &= ~BRACE_RECHECK;
    } else {
      CheckTrackToAllTracksCollisions(coaster_, b);
    }
  }
  EXPECT_EQ(Records(), records);
  EXPECT_EQ(flags(), marks);
  EXPECT_EQ(t.uiTrackError, error);
}

// The same generation, and the same pass over lists left full, with the helper threads and with the
// caller alone: the helpers only find collisions ahead, so the records, their order, the full marks
// and the save are the same either way.
TEST_F(WindingTrack, HelperThreadsChangeNothingThatIsRecorded) {
  struct Outcome {
    std::vector<std::vector<uint32_t>> generated, rechecked;
    std::vector<uint8_t> saved;
    std::vector<uint32_t> flags;
    uint32_t error = 0;
  };
  const int workers = gTrackGenerationWorkers;
  const sCoasterTrackParams& t = coaster_->sTrack;
  auto run = [&](int helpers) {
    gTrackGenerationWorkers = helpers;
    Outcome out;
    FlagRecalcAllCoasterCollisions(coaster_);
    GenerateTrack(coaster_);
    out.generated = Records();
    out.saved = Save();
    // Some sections again over the lists just made, full ones among them, so that taking a full brace
    // off the lists marks sections the helpers did not test ahead.
    uint32_t i = 0;
    for (tag_sTrackBrace* b = t.psFirstBrace; b && b->psNext; b = b->psNext, ++i)
      if (i % 3 == 1 || ((b->uiFlags & BRACE_COLLISIONS_FULL) && i % 2 == 0)) b->uiFlags |= BRACE_RECHECK;
    CheckAllTrackToTrackCollisions(coaster_);
    out.rechecked = Records();
    for (const tag_sTrackBrace* b = t.psFirstBrace; b; b = b->psNext) out.flags.push_back(b->uiFlags);
    out.error = t.uiTrackError;
    return out;
  };
  const Outcome alone = run(0), helped = run(3);
  gTrackGenerationWorkers = workers;
  EXPECT_EQ(helped.generated, alone.generated);
  EXPECT_TRUE(helped.saved == alone.saved);
  EXPECT_EQ(Digest(helped.saved), kSaveDigest);
  EXPECT_EQ(helped.rechecked, alone.rechecked);
  EXPECT_EQ(helped.flags, alone.flags);
  EXPECT_EQ(helped.error, alone.error);
  EXPECT_NE(helped.rechecked, helped.generated);
}

}  // namespace
