// Event instances and their list on the kit's event-kinds category, with a clock the test sets and
// a sound manager without a device (samples are asked for but never start).
#include <gtest/gtest.h>

#include "tests/sound/placeholder_fixture.h"

namespace {

using kvl::test::gTestNow;
using kvl::test::TestEvent;
using kvl::test::TestEventList;

// The fixture supplies what the tests below share: category_, Container(), Event(), Index() and
// the listener and manager they set.
class Instances : public kvl::test::PlaceHolderTest {};

TEST_F(Instances, HandlesCountGenerationsDownFromTheLastSlotAndStaleOnesFindNothing) {
  CAudioPlaceHolderList list(12);
  TestEvent event(category_, 1);
  const uint32_t first = list.CreatePlaceHolder(Container(), Event(1), event);
  const uint32_t second = list.CreatePlaceHolder(Container(), Event(1), event);
  // A handle keeps its slot in the low 16 bits and its generation above them. 65635 is 1 x 65536 +
  // 99 and 131170 is 2 x 65536 + 98, so the slot falls by one as the generation rises.
  EXPECT_EQ(first, 65635u);
  EXPECT_EQ(second, 131170u);
  ASSERT_NE(list.FindPlaceHolder(first), nullptr);
  EXPECT_EQ(list.FindPlaceHolder(first)->GetClassID(), 3);
  EXPECT_EQ(list.FindPlaceHolder(0), nullptr);

  // Stop alone is followed by a pass of ProcessPlaceHolders before the slot is expected to be
  // free. The old handle then fails, although its slot number is still a valid one.
  list.FindPlaceHolder(second)->Stop();
  list.ProcessPlaceHolders();
  EXPECT_EQ(list.FindPlaceHolder(second), nullptr);
  // The new instance shares the low half with the stale handle, so only the generation in the
  // upper half tells the two apart.
  const uint32_t reused = list.CreatePlaceHolder(Container(), Event(1), event);
  EXPECT_EQ(reused & 0xFFFF, second & 0xFFFF) << "the freed slot is taken again";
  EXPECT_EQ(list.FindPlaceHolder(second), nullptr) << "a stale handle";
  EXPECT_NE(list.FindPlaceHolder(reused), nullptr);
}

TEST_F(Instances, GenerationZeroIsSkipped) {
  CAudioPlaceHolderList list(12);
  TestEvent event(category_, 1);
  // One more creation would carry the counter to 65536, whose low 16 bits are 0. The handle must
  // then show generation 1, or it would be no more than a bare slot number such as 99.
  list.mCreations = 65535;
  const uint32_t handle = list.CreatePlaceHolder(Container(), Event(1), event);
  EXPECT_EQ(handle >> 16, 1u);
  EXPECT_EQ(list.FindPlaceHolder(99), nullptr) << "a free slot's handle field is no handle";
}

TEST_F(Instances, KindsFollowTheEventFlags) {
  CAudioPlaceHolderList list(12);
  const struct {
    uint32_t id;
    int32_t classId;
  } cases[] = {{1, 3}, {2, 3}, {3, 2}, {4, 1}, {5, 10}, {6, 4}};
  for (const auto& c : cases) {
    TestEvent event(category_, c.id);
    CAudioPlaceHolder* p = list.FindPlaceHolder(list.CreatePlaceHolder(Container(), Event(c.id), event));
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p->GetClassID(), c.classId) << "event " << c.id;
  }
  // The same Event(1) made class 3 above. Passed with an event list, even one of a single item, it
  // becomes a CListSentence, so the kind does not depend on the event data alone.
  TestEventList items(category_, {{category_, 1}});
  CAudioPlaceHolder* p = list.FindPlaceHolder(list.CreatePlaceHolder(Container(), Event(1), items));
  EXPECT_NE(dynamic_cast<CListSentence*>(p), nullptr);
}

TEST_F(Instances, NoRepeatOnlyAboveTwoChoicesAndTheMacPicksRepeat) {
  gPortPcSoundPicks = 0;
  CPlaceHolderOneShot two;
  two.mEvent = Event(1);
  // The seed stays at 1, so both picks work from the same draw and land on the same sound. With
  // only two sounds nothing moves the second pick on.
  ASSERT_TRUE(two.ChooseRandomSound(true));
  const uint32_t once = Index(two);
  ASSERT_TRUE(two.ChooseRandomSound(true));
  EXPECT_EQ(Index(two), once) << "two sounds: the same one may come again";
  EXPECT_EQ(CAudioPlaceHolder::mRandomSeed, 1u) << "the Mac's picks never move the seed";

  CEventData* eight = Event(5);
  CSoundData* sounds = ArenaAt<CSoundData>(eight->mSounds);
  // Eight weights of 8192 add up to 65536, the whole span of a 16-bit draw, so every draw falls on
  // some sound.
  for (uint32_t i = 0; i < 8; ++i) sounds[i].mWeight = 8192;
  CPlaceHolderOneShot many;
  many.mEvent = eight;
  ASSERT_TRUE(many.ChooseRandomSound(true));
  const uint32_t first = Index(many);
  ASSERT_TRUE(many.ChooseRandomSound(true));
  // The unchanged seed draws the first sound again, and the no-repeat rule steps to the next one.
  // The remainder covers the wrap from sound 7 to sound 0.
  EXPECT_EQ(Index(many), (first + 1) % 8);
}

TEST_F(Instances, RangeAndDistancePriority) {
  CPlaceHolderOneShot fixed;
  CEventData* event = Event(1);
  fixed.Init(Container(), event, XnSoundPosition(5000, 0, 5000), 0);
  // With this flag the position, thousands of units away, no longer counts: the instance stays in
  // range and gets 65535, the value of distance zero.
  fixed.mFlags |= kPhListenerFixed;
  EXPECT_TRUE(fixed.ProcessPositionAndPriority());
  EXPECT_EQ(fixed.mDistPriority.mDistance, 65535);

  CPlaceHolderOneShot edge;
  // Offsets of 60 and 80 make a distance of exactly 100. The limit itself is still in range, and
  // the priority is 65535 less the distance, so nearer instances rank higher.
  edge.Init(Container(), event, XnSoundPosition(60, 7, 80), 0);  // the kit's range is 100
  EXPECT_TRUE(edge.ProcessPositionAndPriority()) << "exactly at the range";
  EXPECT_EQ(edge.mDistPriority.mDistance, 65535 - 100);
  EXPECT_EQ(edge.mDistPriority.GetBasePriority(), 10);
  // Half a unit more on z gives a distance of about 100.4, which is enough to fail the pass and
  // set the out-of-range flag.
  edge.mPosition.Set(60.0f, 0.0f, 80.5f);
  EXPECT_FALSE(edge.ProcessPositionAndPriority());
  EXPECT_TRUE(edge.mFlags & kPhOutOfRange);

  CPlaceHolderOneShot over;
  // A last argument of 10 replaces the event's own range, which the zero passed above left in
  // force. The mapping of 2 then stretches it to 20, so 19 is heard and 21 is not.
  over.Init(Container(), event, XnSoundPosition(0, 0, 19), 10.0f);
  manager_->SetDistanceMapping(2.0f);
  EXPECT_TRUE(over.ProcessPositionAndPriority()) << "range 10 x 2";
  over.mPosition.Set(0.0f, 0.0f, 21.0f);
  EXPECT_FALSE(over.ProcessPositionAndPriority());
  XnSoundSampleInfo info;
  gTestNow = 100;
  // Filling the sample info succeeds even though the instance was just found out of range. The
  // maximum distance it reports, 40, is twice the stretched range of 20.
  ASSERT_TRUE(over.FillSampleInfo(gTestNow, info));
  EXPECT_EQ(info.mDistance.mMaxDistance, 40.0f);
}

// A bounded instance sounds from the point of its rectangle nearest the listener: where the listener
// stands inside it on one axis, from the listener's own place on that axis. The game builds its
// rectangles from a corner and a size (top below bottom); the same area given the other way round
// gives the same point.
TEST_F(Instances, ABoundedInstanceSoundsFromItsRectanglesNearestPoint) {
  CAudioPlaceHolderList list(12);
  TestEvent event(category_, 1);
  const uint32_t handle = list.CreatePlaceHolder(Container(), Event(1), event);
  CAudioPlaceHolder* p = list.FindPlaceHolder(handle);
  ASSERT_NE(p, nullptr);
  // Each axis is settled on its own. For the listener at 50, 100, x is held to the side at 30 and
  // z to the bottom at 60, which gives the corner.
  const struct {
    float x, z;  // the listener, at height 5
    float wantX, wantZ;
  } cases[] = {
      {15, 40, 15, 40},   // inside
      {0, 40, 10, 40},    // beside the left side, within the sides across
      {15, 0, 15, 20},    // before the top
      {15, 90, 15, 60},   // past the bottom
      {50, 100, 30, 60},  // past a corner
  };
  // The second rectangle is the first with both pairs of sides exchanged, so the same expected
  // points must come out without the caller putting the sides in order.
  for (const XnRect rect : {XnRect{10, 20, 30, 60}, XnRect{30, 60, 10, 20}}) {
    ASSERT_EQ(list.SetBoundingRectangle(handle, rect), 0);
    for (const auto& c : cases) {
      listener_.Set(c.x, 5.0f, c.z);
      p->ModifyPositionForBoundingRectangle();
      EXPECT_EQ(p->mPosition.mX, c.wantX) << "listener " << c.x << ", " << c.z << "; rectangle top " << rect.top;
      EXPECT_EQ(p->mPosition.mY, 5.0f);
      EXPECT_EQ(p->mPosition.mZ, c.wantZ) << "listener " << c.x << ", " << c.z << "; rectangle top " << rect.top;
    }
  }
}

TEST_F(Instances, DrawnValues) {
  CSoundData* sound = ArenaAt<CSoundData>(Event(2)->mSounds);
  CPlaceHolderOneShot p;
  p.Init(Container(), Event(2), XnSoundPosition(), 0);
  // The bounds are given the wrong way round on purpose. Drawing a volume puts them in order in
  // the sound data itself, not just in a local copy, and the draw then excludes the upper bound.
  sound->mVolumeLow = 100;
  sound->mVolumeHigh = 50;
  const uint32_t v = p.GetRandomVolume();
  EXPECT_EQ(sound->mVolumeLow, 50);
  EXPECT_EQ(sound->mVolumeHigh, 100);
  EXPECT_GE(v, 50u);
  EXPECT_LT(v, 100u);

  sound->mVolumeLow = 20;
  sound->mVolumeHigh = 120;
  sound->mParameter1 = 9;
  // Bit 0x1 ties the volume to parameter 9. With the parameter at 50 the result is no longer
  // drawn: it is 20 + 50 = 70 every time.
  sound->mParameter1Controls = 0x1;
  p.InitParamatisedControls();
  p.UpdateParameter(9, 50);
  EXPECT_EQ(p.GetRandomVolume(), 70u);
  // The binding lives in the category's data and not in p, so it would outlast the instance if it
  // were not cleared.
  sound->mParameter1 = 0;
  sound->mParameter1Controls = 0;
}

TEST_F(Instances, PausesMoveTheEndAndLateStartsFinish) {
  CPlaceHolderOneShot p;
  p.Init(Container(), Event(1), XnSoundPosition(), 0);
  const uint32_t expiry = p.mExpiry;
  // The pause lasts from 10000 to 13000, and only that difference of 3000 is added to the expiry.
  gTestNow = 10000;
  p.Pause();
  gTestNow = 13000;
  p.Restart();
  EXPECT_EQ(p.mExpiry, expiry + 3000);
  // It ends 3000 ms later than it would have, not as late again as the clock read at the pause; a
  // second pause moves it on once more.
  EXPECT_FALSE(p.FinishedPlaying(expiry + 3000));
  // The end is strict: at the expiry itself the instance is still playing, and one millisecond
  // later it has finished.
  EXPECT_TRUE(p.FinishedPlaying(expiry + 3001));
  gTestNow = 20000;
  p.Pause();
  gTestNow = 20500;
  p.Restart();
  EXPECT_FALSE(p.FinishedPlaying(expiry + 3500));
  // The second pause adds its own 500 to the earlier 3000, hence 3500.
  EXPECT_TRUE(p.FinishedPlaying(expiry + 3501));

  CSampleData* samples = ArenaAt<CSampleData>(ArenaAt<CSoundData>(Event(2)->mSounds)->mSamples);
  // A long sample leaves room for a start that is late but still before the sample's end. The
  // instance is created with the clock at 0, so at 4500 only 500 of the 5000 remain.
  samples[0].mDuration = 5000;
  gTestNow = 0;
  CAudioPlaceHolderList list(12);
  TestEvent event(category_, 2);
  CAudioPlaceHolder* late = list.FindPlaceHolder(list.CreatePlaceHolder(Container(), Event(2), event));
  ASSERT_NE(late, nullptr);
  // Without the continuous and looping flags there is no later round to wait for, so a start that
  // comes too late has to end the instance.
  late->mFlags &= ~(kPhContinuous | kPhLooping);
  late->mFlags &= ~kPhFirstPlay;
  gTestNow = 4500;
  // The late start is refused with -1 and the instance is marked finished, so it does not linger
  // in the list without ever sounding.
  EXPECT_EQ(late->PlaySample(gTestNow), -1);
  EXPECT_TRUE(late->mFlags & kPhFinished);
  samples[0].mDuration = 500;
}

TEST_F(Instances, AFadeInReachesFullInTenPasses) {
  CPlaceHolderOneShot p;
  p.Init(Container(), Event(1), XnSoundPosition(), 0);
  // The first call only uses up the first play. It takes a second call to begin a fade.
  p.InitFade();
  EXPECT_FALSE(p.mFlags & kPhFadingIn) << "the first play is at full volume";
  p.InitFade();
  ASSERT_TRUE(p.mFlags & kPhFadingIn);
  // Each pass adds a tenth. After nine the fade is still running, and the tenth must land on
  // exactly 1.0 and clear the flag.
  for (int i = 0; i < 9; ++i) p.ProcessPositionAndPriority();
  EXPECT_TRUE(p.mFlags & kPhFadingIn);
  p.ProcessPositionAndPriority();
  EXPECT_EQ(p.mFade, 1.0f);
  EXPECT_FALSE(p.mFlags & kPhFadingIn);
}

TEST_F(Instances, TheNearestTakeTheChannelsTiesInPassOrder) {
  CAudioPlaceHolderList list(12);
  std::vector<CPlaceHolderOneShot> all(20);
  for (uint32_t i = 0; i < 20; ++i) {
    // The first four tie at 500 and the rest rise from 104 to 119. With twelve channels the ties
    // come first, followed by instances 19 down to 12, while 4 to 11 are left out.
    all[i].mDistPriority.Set(i < 4 ? 500 : 100 + i);
    list.AddToHiPriorityList(&all[i]);
  }
  CAudioPlaceHolder* const* chosen = list.HiPriorityList();
  for (uint32_t i = 0; i < 4; ++i) EXPECT_EQ(chosen[i], &all[i]) << "ties keep their pass order";
  for (uint32_t i = 4; i < 12; ++i) EXPECT_EQ(chosen[i], &all[23 - i]);
  // A null entry ends the list after the twelfth instance, so a reader can walk it without knowing
  // the channel count.
  EXPECT_EQ(chosen[12], nullptr);

  // A request above the limit is cut to 30 rather than refused.
  list.SetNumberOfChannels(64);
  EXPECT_EQ(list.GetNumberOfChannels(), 30u);
}

// ---- sentences ----

class Sentences : public kvl::test::PlaceHolderTest {};

TEST_F(Sentences, LinearPlaysInOrderThenFallsSilentOrLoops) {
  CPlaceHolderLinearSentence p;
  ASSERT_EQ(p.Init(Container(), Event(3), XnSoundPosition(), 0), 0);
  // Init already stands on the first sound, so the first choice moves on to the second. The event
  // has three sounds, and the third choice therefore fails.
  EXPECT_EQ(Index(p), 0u);
  ASSERT_TRUE(p.ChooseRandomSound(true));
  EXPECT_EQ(Index(p), 1u);
  ASSERT_TRUE(p.ChooseRandomSound(true));
  EXPECT_EQ(Index(p), 2u);
  EXPECT_FALSE(p.ChooseRandomSound(true));

  // The same exhausted sentence goes back to sound 0 once it is marked as looping.
  p.mFlags |= kPhLooping;
  ASSERT_TRUE(p.ChooseRandomSound(true));
  EXPECT_EQ(Index(p), 0u);
}

TEST_F(Sentences, ShuffleSwapsAroundTheDrawAndNeverMovesTheLast) {
  gPortPcSoundPicks = 0;
  CEventData* event = Event(5);
  CSoundData* sounds = ArenaAt<CSoundData>(event->mSounds);
  // The weights serve as labels here: each sound starts with its own index, so reading them back
  // shows where the shuffle moved it.
  auto order = [&](uint32_t n) {
    std::vector<uint32_t> o;
    for (uint32_t i = 0; i < n; ++i) o.push_back(sounds[i].mWeight);
    return o;
  };
  for (uint32_t i = 0; i < 8; ++i) sounds[i].mWeight = i;
  CPlaceHolderSentenceShuffle::CListShuffle shuffle;
  shuffle.mEvent = event;
  shuffle.mSeed = SeedFor(8, 3);
  shuffle.Shuffle();
  // Places 0 and 6, 1 and 5, and 2 and 3 have changed over, while 4 and the last, 7, stay where
  // they were.
  EXPECT_EQ(order(8), (std::vector<uint32_t>{6, 5, 3, 2, 4, 1, 0, 7}));
  EXPECT_EQ(shuffle.mToggle, 1);

  for (uint32_t i = 0; i < 8; ++i) sounds[i].mWeight = i;
  // Only the count shrinks; the array keeps its eight sounds. With six, just places 2 and 3 change
  // over. The count is put back below because the event belongs to the category.
  event->mSoundCount = 6;
  shuffle.mToggle = 0;
  shuffle.mSeed = SeedFor(6, 3);
  shuffle.Shuffle();
  EXPECT_EQ(order(6), (std::vector<uint32_t>{0, 1, 3, 2, 4, 5}));
  event->mSoundCount = 8;
}

TEST_F(Sentences, BranchingWaitsWithoutABranchAndResumesOnAValue) {
  CAudioPlaceHolderList list(12);
  TestEvent event(category_, 4);
  // The cast is unchecked and relies on event 4 making a branching sentence, as the table of kinds
  // above expects.
  auto* p = static_cast<CPlaceHolderBranchingSentence*>(
      list.FindPlaceHolder(list.CreatePlaceHolder(Container(), Event(4), event)));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(Index(*p), 0u);
  p->UpdateParameter(5, 127);
  // No branch covers 127, so the choice fails and the sentence waits. The value itself is kept all
  // the same.
  EXPECT_FALSE(p->ChooseRandomSound(true));
  EXPECT_TRUE(p->mFlags & kPhWaitingForBranch);
  EXPECT_EQ(p->mExtra->mParameterValues[0], 127);
  // The new value resumes the sentence by itself: the flag clears and sound 2 is chosen without
  // another call to ChooseRandomSound.
  p->UpdateParameter(5, 60);
  EXPECT_FALSE(p->mFlags & kPhWaitingForBranch);
  EXPECT_EQ(Index(*p), 2u) << "the 50-100 branch";
}

TEST_F(Sentences, AListStopsAtAnUnregisteredCategory) {
  CAudioPlaceHolderList list(12);
  // The third item names a category that was never registered, and a playable one follows it. The
  // list must stop at the gap instead of skipping to the fourth item.
  TestEventList items(category_, {{category_, 1}, {category_, 2}, {category_ + 40, 1}, {category_, 3}});
  CAudioPlaceHolder* p = list.FindPlaceHolder(list.CreatePlaceHolder(Container(), Event(1), items));
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(p->mEvent, Event(1));
  EXPECT_TRUE(p->ChooseRandomSound(true));
  EXPECT_EQ(p->mEvent, Event(2));
  EXPECT_FALSE(p->ChooseRandomSound(true)) << "the third item's category is not registered";
}

TEST_F(Sentences, MacPicksOverFourSoundsAlternate) {
  gPortPcSoundPicks = 0;
  CEventData* event = Event(5);
  CSoundData* sounds = ArenaAt<CSoundData>(event->mSounds);
  event->mSoundCount = 4;
  for (uint32_t i = 0; i < 4; ++i) sounds[i].mWeight = 16384;
  // This looks for a seed whose draw falls within sound 1's share, between 16384 and 32768. Seed 0
  // draws 15470, and seed 36 is the first to fit, with 16385.
  for (uint32_t seed = 0;; ++seed)
    if (const uint32_t r = (seed * 1664525u + 1013904223u) >> 16; r > 16384 && r < 32768) {
      CAudioPlaceHolder::mRandomSeed = seed;
      break;
    }
  CPlaceHolderSentence p;
  p.mEvent = event;
  std::vector<uint32_t> played;
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(p.ChooseRandomSound(true));
    played.push_back(Index(p));
  }
  // Every draw points to sound 1 because the seed never moves. A repeat is pushed on to sound 2,
  // after which sound 1 is allowed again.
  EXPECT_EQ(played, (std::vector<uint32_t>{1, 2, 1, 2}));
  event->mSoundCount = 8;
}

TEST_F(Sentences, OneShotElementsStartOneToThreeSecondsApart) {
  CAudioPlaceHolderList list(12);
  TestEvent event(category_, 6);
  auto* p = static_cast<CPlaceHolderOneShotSentence*>(
      list.FindPlaceHolder(list.CreatePlaceHolder(Container(), Event(6), event)));
  ASSERT_NE(p, nullptr);
  gTestNow = 1000;
  // The sentence makes a child instance for its next element. The child's expiry is the clock plus
  // 1000 to 3000, hence 2000 to 4000 here.
  p->PlaySample(gTestNow);
  ASSERT_NE(p->mExtra, nullptr);
  CAudioPlaceHolder* first = p->mExtra->mChild;
  ASSERT_NE(first, nullptr);
  EXPECT_GE(first->mExpiry, 2000u);
  EXPECT_LE(first->mExpiry, 4000u);
  uint32_t at = first->mExpiry;
  for (int i = 0; i < 3; ++i) {
    // The clock goes one past the child's expiry, since reaching it is not enough, and the next
    // gap is measured from this call. The expiry is copied to a local because the child may be
    // replaced.
    gTestNow = at + 1;
    p->PlaySample(gTestNow);
    CAudioPlaceHolder* next = p->mExtra->mChild;
    ASSERT_NE(next, nullptr);
    EXPECT_GE(next->mExpiry - gTestNow, 1000u);
    EXPECT_LE(next->mExpiry - gTestNow, 3000u);
    at = next->mExpiry;
  }
  // Stopping the sentence must also let go of the child it is waiting on.
  p->Stop();
  EXPECT_EQ(p->mExtra->mChild, nullptr);
}

}  // namespace
