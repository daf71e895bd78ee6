// Replayed coaster edits: a recorded build replayed over the same pylons gives the same braces and
// records nothing again; braces that do not exist; loop braces; the speed lock; leaving editing.
#include "game/coasters/coaster_replay.h"

#include "studio/FileSystem.h"
#include "tests/fuzz/coaster_fuzz_park.h"
#include "tests/game/coasters/coaster_edit_support.h"
#include "tests/kit/save_files.h"

namespace {

class ReplayedEdits : public coaster_test::EditedCoaster {
 protected:
  void SetUp() override {
    EditedCoaster::SetUp();
    gObjectTable[7] = &coaster_;
  }
  void TearDown() override {
    gObjectTable[7] = nullptr;
    EditedCoaster::TearDown();
  }
  struct BraceState {
    uint32_t number, flags, cellX, cellY, stack;
    float loft, bank, pitch, direction, loop;
    bool operator==(const BraceState&) const = default;
  };
  std::vector<BraceState> Braces() const {
    std::vector<BraceState> out;
    for (const tag_sTrackBrace* b = coaster_.sTrack.psFirstBrace; b; b = b->psNext)
      out.push_back({b->uiNumber, b->uiFlags, b->psPylon ? b->psPylon->uiCellX : 999,
                     b->psPylon ? b->psPylon->uiCellY : 999, b->uiStackIndex, b->fLoft, b->fBank, b->fPitch,
                     b->fDirection, b->fLoopRotate});
    return out;
  }
  void PlaceThree() {
    ASSERT_NE(Place(25, 20), nullptr);
    ASSERT_NE(Place(28, 20), nullptr);
    ASSERT_NE(Place(31, 22), nullptr);
  }
  static std::string WholeRecording() {
    std::string bytes(gActionRecorder.RecordingSize(), '\0');
    gActionRecorder.CopyRecording(reinterpret_cast<uint8_t*>(bytes.data()), static_cast<uint32_t>(bytes.size()));
    return bytes;
  }
  static void ReplayBytes(const std::string& recording) {
    wml::FileSystem::CMemFile file;
    file.Open(512);
    const std::string module = kvl::kit::RecordingModule(0, recording);
    file.Write(module.data(), static_cast<uint32_t>(module.size()));
    file.Seek(0, 0);
    ASSERT_EQ(gActionRecorder.Serialise(&file, 0, 1, 0), 0);
    gActionRecorder.ReplayRecording(CActionRecorder::REPLAY_AT_ONCE);
  }
  tag_sTrackBrace* Brace(uint32_t n) { return GetTrackBrace(&coaster_.sTrack, n); }
};

TEST_F(ReplayedEdits, ARecordedBuildReplaysToTheSameBraces) {
  PlaceThree();
  // A loft drag on brace 3, a bank drag on brace 4, the normal pylon chosen, a speed set.
  gCoasterWord16E0 = CTOOL_LOFT;
  gCoasterDragBrace = Brace(3);
  gPointerScreenXY[0] = 100, gPointerScreenXY[1] = 100;
  ASSERT_EQ(ToggleLoftPylonState(), 1);
  gPointerScreenXY[1] = 60;
  CoasterUserInputTick();
  ToggleLoftPylonState();
  gCoasterWord16E0 = CTOOL_BANK;
  gCoasterDragBrace = Brace(4);
  gPointerScreenXY[0] = 100, gPointerScreenXY[1] = 100;
  ASSERT_EQ(ToggleBankInclinePylonState(), 1);
  gPointerScreenXY[0] = 140;
  CoasterUserInputTick();
  ToggleBankInclinePylonState();
  SetPylonType(1);
  CoasterSetSpeed(&coaster_, 70, 0);
  const std::vector<BraceState> built = Braces();
  const std::string recording = WholeRecording();
  ASSERT_GT(recording.size(), kPlaceholderRecordSize);

  // A fresh park: the station and the same three pylons, as the replayed clicks place them.
  DestroyCoasterPylons(&coaster_);
  coaster_.sTrack = sCoasterTrackParams{};
  coaster_.sTrack.fLoftHeight = 10;
  coaster_.uiSpeedSetting = 60;
  coaster_.uiFlags = 0;
  coaster_test::ClearEditorState();
  for (uint32_t x = 20; x <= 22; ++x) {
    sPylonRecord* p = NewPylon(x, 20, PYLON_SYSTEM | PYLON_STATION, 0, &type_.sNormalControl, nullptr);
    NewTrackBrace(p, 10.0f * x + 5, 205, 10, 0, &type_.sNormalControl, 2, 0, 0);
  }
  PlaceThree();
  ASSERT_NE(Braces(), built);  // the drags' poses are not there yet
  ReplayBytes(recording);
  EXPECT_EQ(Braces(), built);
  EXPECT_EQ(coaster_.uiSpeedSetting, 70u);
  EXPECT_TRUE(coaster_.uiFlags & COASTER_SPEED_LOCKED);
  EXPECT_EQ(WholeRecording(), recording);  // nothing replayed was recorded again
}

TEST_F(ReplayedEdits, BracesBeyondTheTrackAreLeftAlone) {
  PlaceThree();
  const uint32_t count = BraceCount();
  const std::vector<BraceState> before = Braces();
  LayoutSetLoftPylon(0.9f, static_cast<uint16_t>(count));
  LayoutSetRotatePylon(0.9f, static_cast<uint16_t>(count));
  LayoutSetWobblePylon(0.9f, 0.9f, 999);
  LayoutStackPylonUp(999);
  EXPECT_EQ(LayoutSetMovePylon(0, 0, 999), 0);
  EXPECT_EQ(Braces(), before);
  LayoutSetLoftPylon(0.3f, static_cast<uint16_t>(count - 1));
  EXPECT_FLOAT_EQ(Brace(count - 1)->fLoft, 0.3f);
  // A run whose first brace is missing deletes nothing and leaves no first pick.
  LayoutDeleteMultiPylons(99, 3);
  EXPECT_EQ(BraceCount(), count);
  EXPECT_EQ(gCoasterDragBrace, nullptr);
  EXPECT_FALSE(gCoasterInputFlags & CINPUT_MULTI_FIRST);
  // With no coaster edited nothing happens at all.
  gCoasterEditInstance = nullptr;
  LayoutSetLoftPylon(0.6f, 3);
  EXPECT_FLOAT_EQ(Brace(3)->fLoft, before[3].loft);
}

TEST_F(ReplayedEdits, ALoopBraceTakesOnlyItsTurn) {
  PlaceThree();
  tag_sTrackBrace* loop = Brace(4);
  loop->uiFlags |= BRACE_LOOP;
  loop->fBank = 0.5f, loop->fPitch = 0.5f;
  LayoutSetWobblePylon(0.3f, 0.7f, 4);
  EXPECT_FLOAT_EQ(loop->fLoopRotate, 0.3f);
  EXPECT_EQ(loop->fBank, 0.0f);
  EXPECT_EQ(loop->fPitch, 0.0f);
  tag_sTrackBrace* plain = Brace(3);
  plain->fLoopRotate = 0.2f;
  LayoutSetWobblePylon(0.3f, 0.7f, 3);
  EXPECT_FLOAT_EQ(plain->fBank, 0.3f);
  EXPECT_FLOAT_EQ(plain->fPitch, 0.7f);
  EXPECT_EQ(plain->fLoopRotate, 0.0f);
  EXPECT_EQ(plain->uiFlags & (BRACE_HOLD_PITCH | BRACE_HOLD_BANK), BRACE_HOLD_PITCH | BRACE_HOLD_BANK);
  LayoutSetRotatePylon(1.25f, 5);
  EXPECT_TRUE(Brace(5)->uiFlags & BRACE_HOLD_DIRECTION);
  EXPECT_FLOAT_EQ(Brace(5)->fDirection, 1.25f);
}

TEST_F(ReplayedEdits, AReplayedSpeedLocksOutTheScript) {
  gActionRecorder.mReplaying = 1;
  EXPECT_EQ(LayoutReplayCoasterSpeed(7, 40), &coaster_);
  EXPECT_EQ(LayoutReplayCoasterSpeed(99, 40), nullptr);
  gActionRecorder.mReplaying = 0;
  EXPECT_EQ(coaster_.uiSpeedSetting, 40u);
  EXPECT_FLOAT_EQ(coaster_.fMaxSpeed, type_.fMaxSpeedAtMinSetting * 0.6f + type_.fMaxSpeedAtMaxSetting * 0.4f);
  const size_t recorded = gActionRecorder.RecordingSize();
  CoasterSetSpeed(7, 80);  // the script, outside a replay: ignored
  EXPECT_EQ(coaster_.uiSpeedSetting, 40u);
  EXPECT_EQ(gActionRecorder.RecordingSize(), recorded);
  gActionRecorder.mReplaying = 1;
  CoasterSetSpeed(7, 90);  // during a replay: taken
  gActionRecorder.mReplaying = 0;
  EXPECT_EQ(coaster_.uiSpeedSetting, 90u);
  EXPECT_TRUE(coaster_.uiFlags & COASTER_GENERATE);
}

TEST_F(ReplayedEdits, SetEditWithZeroLeavesEditing) {
  gCoasterEditInstance = nullptr;
  LayoutSetCoasterEdit(7);
  EXPECT_EQ(gCoasterEditInstance, &coaster_);
  gActionRecorder.mReplaying = 1;
  LayoutSetCoasterEdit(0);
  gActionRecorder.mReplaying = 0;
  EXPECT_EQ(gCoasterEditInstance, nullptr);
  EXPECT_TRUE(coaster_.uiFlags & COASTER_GENERATE);
  LayoutSetCoasterEditOld(0);
  EXPECT_EQ(gCoasterEditInstance, nullptr);
}

}  // namespace

// A park left in the middle of a multiple delete leaves nothing behind: the next park's replayed
// delete starts with its own first pick and takes only its own braces.
TEST(ReplayedEditsAcrossParks, ALeftParksPickedBraceIsNeverDeletedAgain) {
  coaster_test::ResetCoasters();
  gActionRecorder.mReplaying = 1;
  auto build = [](kvl::fuzz::CoasterFuzzPark& park) {
    gObjectTable[7] = park.coaster;
    park.coaster->uiInstanceID = 7;
    gCoasterEditInstance = park.coaster;
    for (uint32_t x = 25; x <= 40; x += 3) {
      tag_sTrackBrace* placed = nullptr;
      ASSERT_TRUE(PlacePylon(x, 24, 0, nullptr, &placed, 255, 0)) << x;
    }
  };
  auto count = [](const tag_sCoasterInstance* c) {
    uint32_t n = 0;
    for (const tag_sTrackBrace* b = c->sTrack.psFirstBrace; b; b = b->psNext) ++n;
    return n;
  };
  {
    kvl::fuzz::CoasterFuzzPark first;
    build(first);
    ASSERT_EQ(count(first.coaster), 9u);
    LayoutDeleteMultiPylons(4, 200);  // the first end picked, the second never: the park is left so
    EXPECT_NE(gCoasterStartBrace, nullptr);
  }
  EXPECT_EQ(gCoasterStartBrace, nullptr);
  EXPECT_EQ(gCoasterInputFlags, 0u);
  EXPECT_EQ(gCoasterEditInstance, nullptr);
  EXPECT_EQ(gPylonMoveMark1, nullptr);
  {
    kvl::fuzz::CoasterFuzzPark second;
    build(second);
    LayoutDeleteMultiPylons(4, 6);
    EXPECT_EQ(count(second.coaster), 8u);  // brace 5 alone went
  }
  gActionRecorder.mReplaying = 0;
  coaster_test::ResetCoasters();
}

// Replayed placements skip the editor's checks: one more brace than a pylon's stack holds is refused
// instead of taking another brace's place, so deleting the run frees every brace and pylon once.
TEST(ReplayedEditsOnAFullStack, ABraceBeyondTheStackIsRefusedAndTheRunDeletesCleanly) {
  coaster_test::ResetCoasters();
  gActionRecorder.mReplaying = 1;
  {
    kvl::fuzz::CoasterFuzzPark park;
    gObjectTable[7] = park.coaster;
    park.coaster->uiInstanceID = 7;
    gCoasterEditInstance = park.coaster;
    tag_sTrackBrace* placed = nullptr;
    uint32_t on = 0;
    for (int i = 0; i < 8; ++i) {
      ASSERT_TRUE(PlacePylon(30 + i, 15, 0, nullptr, &placed, 255, 0));  // away and back: the stack grows
      on += PlacePylon(18, 12, 0, nullptr, &placed, 255, 0);
    }
    const sPylonRecord* pylon = GetPylonAtCell(18, 12, nullptr);
    ASSERT_NE(pylon, nullptr);
    EXPECT_EQ(on, kMaxStackedBraces);
    EXPECT_EQ(pylon->uiNumBraces, kMaxStackedBraces);
    uint32_t braces = 0;
    for (tag_sTrackBrace* b = park.coaster->sTrack.psFirstBrace; b; b = b->psNext, ++braces)
      if (b->psPylon) {
        bool listed = false;
        for (uint32_t k = 0; k < b->psPylon->uiNumBraces; ++k) listed = listed || b->psPylon->apsBraces[k] == b;
        EXPECT_TRUE(listed) << "brace " << b->uiNumber << " names a pylon that does not list it";
      }
    EXPECT_EQ(braces, 3 + 8 + kMaxStackedBraces);
    LayoutDeleteMultiPylons(4, 10);
    LayoutDeleteMultiPylons(3, 0);
  }
  gActionRecorder.mReplaying = 0;
  coaster_test::ResetCoasters();
}

// A replayed move drops a brace on a pylon whose stack is full: the stack keeps its braces and the
// moved brace stays on its own pylon, so every brace is listed once and a run deletes cleanly.
TEST(ReplayedEditsOnAFullStack, ABraceMovedOntoAFullStackStaysOnItsOwnPylon) {
  coaster_test::ResetCoasters();
  gActionRecorder.mReplaying = 1;
  {
    kvl::fuzz::CoasterFuzzPark park;
    gObjectTable[7] = park.coaster;
    park.coaster->uiInstanceID = 7;
    gCoasterEditInstance = park.coaster;
    tag_sTrackBrace* placed = nullptr;
    for (int i = 0; i < 5; ++i) {
      ASSERT_TRUE(PlacePylon(30 + i, 15, 0, nullptr, &placed, 255, 0));
      ASSERT_TRUE(PlacePylon(18, 12, 0, nullptr, &placed, 255, 0));
    }
    ASSERT_TRUE(PlacePylon(25, 30, 0, nullptr, &placed, 255, 0));
    ASSERT_TRUE(PlacePylon(30, 30, 0, nullptr, &placed, 255, 0));
    ASSERT_TRUE(PlacePylon(25, 30, 0, nullptr, &placed, 255, 0));  // a second brace on (25, 30)
    const sPylonRecord* full = GetPylonAtCell(18, 12, nullptr);
    sPylonRecord* own = placed->psPylon;
    ASSERT_NE(full, nullptr);
    ASSERT_EQ(full->uiNumBraces, kMaxStackedBraces);
    ASSERT_EQ(own->uiNumBraces, 2u);
    const tag_sTrackBrace* top = full->apsBraces[kMaxStackedBraces - 1];
    ASSERT_TRUE(LayoutSetMovePylon(0, 0, static_cast<uint16_t>(placed->uiNumber)));
    DoMovePylon(18, 12);
    EXPECT_EQ(full->uiNumBraces, kMaxStackedBraces);
    EXPECT_EQ(full->apsBraces[kMaxStackedBraces - 1], top);
    EXPECT_EQ(placed->psPylon, own);
    for (tag_sTrackBrace* b = park.coaster->sTrack.psFirstBrace; b; b = b->psNext)
      if (b->psPylon) {
        bool listed = false;
        for (uint32_t k = 0; k < b->psPylon->uiNumBraces; ++k) listed = listed || b->psPylon->apsBraces[k] == b;
        EXPECT_TRUE(listed) << "brace " << b->uiNumber << " names a pylon that does not list it";
      }
    LayoutDeleteMultiPylons(4, 10);
    LayoutDeleteMultiPylons(3, 0);
  }
  gActionRecorder.mReplaying = 0;
  coaster_test::ResetCoasters();
}
