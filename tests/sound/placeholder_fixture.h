// The kit's event-kinds category registered under a sound manager, a clock the test sets, and the
// test event classes the game's own would stand for.
#pragma once

#include "sound/XnAudioPlaceHolder.h"
#include "studio/QdTime.h"
#include "tests/sound/sound_data_fixture.h"

namespace kvl::test {

// Supplies what a place holder test needs: events and event lists that carry their own category
// and id, and a fixture that registers a bank and category and points CAudioPlaceHolder's static
// state at the test's manager, listener and clock. TearDown takes those static links away again
// before the base fixture is torn down.
class TestEvent : public XnAudioEvent {
 public:
  TestEvent(uint32_t category, uint32_t id, XnSoundPosition at = XnSoundPosition(), float distance = 0)
      : mCategoryNumber(category), mId(id) {
    mPosition = at;
    mDistanceOverride = distance;
  }
  uint32_t GetEvent() const override { return mId; }
  uint32_t GetCategory() const override { return mCategoryNumber; }
  uint32_t mCategoryNumber, mId;
};

class TestEventList : public XnAudioEventList {
 public:
  TestEventList(uint32_t category, std::vector<XnAudioEventListItem> items) : mCategoryNumber(category), mList(items) {
    // mItems points into mList's own storage, so mList must not grow or be replaced after this.
    mItems = mList.data();
    mCount = static_cast<uint32_t>(mList.size());
  }
  uint32_t GetEvent() const override { return mList.empty() ? 0 : mList[0].mEvent; }
  uint32_t GetCategory() const override { return mCategoryNumber; }
  uint32_t mCategoryNumber;
  std::vector<XnAudioEventListItem> mList;
};

// Global because the clock lambda captures nothing and so cannot reach a fixture member; a test
// moves time by setting it.
inline uint32_t gTestNow = 0;

class PlaceHolderTest : public SoundDataTest {
 protected:
  void SetUp() override {
    SoundDataTest::SetUp();
    WriteBank(Sound() / "Kinds", "sound\\kinds", 8);
    kvl::kit::WriteSoundCategory(Sound() / "Kinds", "Kinds", {{"sound\\kinds"}}, kvl::kit::EventKindsMap());
    category_ = static_cast<uint32_t>(Register("Kinds", "Kinds"));
    ASSERT_GT(category_, 0u);
    savedPicks_ = gPortPcSoundPicks;
    gPortPcSoundPicks = 1;
    // A fixed seed makes the random picks repeat from run to run.
    CAudioPlaceHolder::mRandomSeed = 1;
    CAudioPlaceHolder::mpSoundManager = manager_;
    manager_->SetListenerPosition(&listener_);
    CAudioPlaceHolder::sClock = [] { return gTestNow; };
    gTestNow = 0;
  }
  void TearDown() override {
    CAudioPlaceHolder::sClock = QdTime_GetClock;
    CAudioPlaceHolder::mpSoundManager = nullptr;
    // listener_ belongs to this fixture, so the manager must drop the pointer before the fixture
    // dies.
    manager_->SetListenerPosition(nullptr);
    gPortPcSoundPicks = savedPicks_;
    SoundDataTest::TearDown();
  }
  CEventData* Event(uint32_t id) { return XnEventMapper::MapEvent(category_, id); }
  CCatagoryContainer* Container() { return XnMapStreamer::Instance().GetCatagory(category_); }
  uint32_t Index(const CAudioPlaceHolder& p) const {
    // Entries lie 42 apart, so a distance of 84 from the event's first sound is index 2.
    return static_cast<uint32_t>((ArenaOf(p.mSound) - p.mEvent->mSounds) / 42);
  }
  // A seed whose Mac-picks draw modulo n is r.
  static uint32_t SeedFor(uint32_t n, uint32_t r) {
    // Needs r below n, or no seed ever matches. For n = 2, seed 0 draws 1013904223, which is odd,
    // so r = 1 gives 0 and r = 0 gives 1.
    for (uint32_t seed = 0;; ++seed)
      if ((seed * 1664525u + 1013904223u) % n == r) return seed;
  }

  uint32_t category_ = 0;
  // Starts at 1 because TearDown writes it back even when SetUp stops at the category check.
  uint8_t savedPicks_ = 1;
  XnSoundPosition listener_;
};

}  // namespace kvl::test
