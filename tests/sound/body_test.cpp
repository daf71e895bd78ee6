// The audio system on SDL's dummy driver: its chain, the events it drops or starts, the system
// commands, and the saved sound state through a studio memory file standing for the saved game's
// sound module.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

#include "base/config.h"
#include "sound/XnAudioSystem.h"
#include "sound/XnSoundChannel.h"
#include "sound/XnSoundManager.h"
#include "tests/sound/placeholder_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using kvl::test::gTestNow;
using kvl::test::TestEvent;

// Fixture with a whole audio system over the category and events that PlaceHolderTest sets up.
// system_ holds the reference that TearDown releases, while body_ is the same object seen as its
// concrete class and must not be used once system_ is gone. Tests move time by setting gTestNow
// and then running a Process pass, unless they switch to the real clock.
class Body : public kvl::test::PlaceHolderTest {
 protected:
  void SetUp() override {
    // Must be set before CreateAudioObject below, which builds the system on this setting.
    kvl::config().mute = 1;  // the dummy driver, no watcher
    PlaceHolderTest::SetUp();
    CAudioConfig config;
    config.mChannels = 8;
    ASSERT_EQ(CreateAudioObject("Sound:", &system_, config), 0);
    body_ = static_cast<XnAudioBody*>(system_);
    ASSERT_NE(body_->GetSoundManager(), nullptr);
    // Categories were registered under the fixture's manager; the body's takes over.
    CAudioPlaceHolder::sClock = [] { return gTestNow; };
  }
  void TearDown() override {
    // A test may have released the system itself and cleared the pointer. The fixture's own
    // manager goes back to the map streamer before the base class tears down, since the body's
    // went with the system.
    if (system_) system_->Release();
    XnMapStreamer::SetSoundManager(manager_);
    PlaceHolderTest::TearDown();
    kvl::config().mute = 0;
  }
  CAudioPlaceHolderList& List() { return *body_->GetPlaceHolderList(); }
  // Lets a test pass a temporary command; SystemCommand takes a named one, which the parameter is
  // here.
  int32_t Run(XnSysCommand::Command&& command) { return system_->SystemCommand(command); }

  XnAudioSystem* system_ = nullptr;
  XnAudioBody* body_ = nullptr;
};

TEST_F(Body, NamesAreQualifiedUnlessRooted) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"C:/x", "C:/x"}, {"//x", "//x"}, {"x", "Sound:x"}, {"/x", "Sound:/x"}};
  // A drive letter or a double slash counts as rooted and passes unchanged. A single leading slash
  // does not, so "/x" still gets the prefix.
  for (const auto& c : cases) EXPECT_EQ(body_->QualifyPath(c.in), c.out) << c.in;
}

TEST_F(Body, AnEventForALiveHandleYieldsByPriority) {
  TestEvent event(category_, 1);
  // The first argument is the handle the caller already holds, 0 for none; the answer is the
  // handle to keep from now on.
  const uint32_t first = system_->SendEvent(0, event);
  ASSERT_NE(first, 0u);
  ASSERT_EQ(Run(XnSysCommand::Process()), 0);  // the pass gives the instance its priority
  EXPECT_EQ(system_->SendEvent(first, event), first) << "equal priority: nothing new";
  EXPECT_FALSE(List().FindPlaceHolder(first)->mFlags & kPhStopRequested);

  // Lifts event 2 above the sound that is playing, so that sending it with the first handle
  // replaces that sound.
  Event(2)->mPriority = 20;
  TestEvent higher(category_, 2);
  const uint32_t second = system_->SendEvent(first, higher);
  EXPECT_NE(second, first);
  // The replaced instance is only marked to stop here; it can still be found in the list until a
  // later pass.
  EXPECT_TRUE(List().FindPlaceHolder(first)->mFlags & kPhStopRequested);
  EXPECT_EQ(system_->SendEvent(0, TestEvent(category_, 99)), 0u) << "an unknown event is dropped";
  // A dropped event gives back the handle passed in, 7 here and 0 in the line above, so the
  // caller's handle is not lost.
  EXPECT_EQ(system_->SendEvent(7, TestEvent(category_ + 30, 1)), 7u) << "an unknown category is dropped";
}

// A caller keeps what a move or a parameter change gives back: the handle while its instance
// lives, 0 once the pass has retired it, so that a sound that ended is forgotten (a speaking advisor
// would otherwise wait on his voice for good). Event 1's sample lasts 500 ms, kept 250 ms more;
// event 3 is continuous and lives on.
TEST_F(Body, AMovedOrRetunedSoundKeepsItsHandleWhileItLivesAndGivesZeroOnceItEnded) {
  const XnSoundPosition at(1, 0, 1), still;
  // Both helpers return what the system gives back, which is the handle to keep or 0.
  const auto moved = [&](uint32_t handle) { return system_->UpdateHandle(handle, at, still); };
  const auto retuned = [&](uint32_t handle) { return system_->UpdateParameter(handle, 6, 50); };
  EXPECT_EQ(moved(0), 0u);
  EXPECT_EQ(retuned(0), 0u);
  EXPECT_EQ(moved(0x12345), 0u) << "a handle that never lived";

  const uint32_t shot = system_->SendEvent(0, TestEvent(category_, 1));
  const uint32_t loop = system_->SendEvent(0, TestEvent(category_, 3));
  ASSERT_NE(shot, 0u);
  ASSERT_NE(loop, 0u);
  const struct {
    uint32_t now;
    // The shot lives through 500 + 250 = 750 ms and is gone at 751. The step at 60,000 shows that
    // the continuous sound has no such limit.
    bool shotLives;
  } steps[] = {{0, true}, {400, true}, {750, true}, {751, false}, {60000, false}};
  for (const auto& step : steps) {
    // Time has to move before the pass, as it is the pass that compares the clock and retires what
    // has ended.
    gTestNow = step.now;
    ASSERT_EQ(Run(XnSysCommand::Process()), 0);
    EXPECT_EQ(moved(shot), step.shotLives ? shot : 0u) << step.now;
    EXPECT_EQ(retuned(shot), step.shotLives ? shot : 0u) << step.now;
    EXPECT_EQ(moved(loop), loop) << step.now;
    EXPECT_EQ(retuned(loop), loop) << step.now;
  }
  // The ended sound's slot goes to the next one; the old handle still names nothing.
  const uint32_t next = system_->SendEvent(0, TestEvent(category_, 1));
  // The low 16 bits of a handle are its slot. The new sound reuses the slot but gets another
  // handle, so the old one does not reach it.
  EXPECT_EQ(next & 0xFFFF, shot & 0xFFFF);
  EXPECT_EQ(moved(shot), 0u);
  EXPECT_EQ(moved(next), next);
  // A stopped sound is forgotten by the next pass too.
  EXPECT_EQ(system_->StopHandle(loop), 0);
  ASSERT_EQ(Run(XnSysCommand::Process()), 0);
  EXPECT_EQ(moved(loop), 0u);
}

TEST_F(Body, TheEffectsSwitchDropsEffectsButNotContinuousOnes) {
  // Puts the category under the effects switch; events carrying flag 0x8 or 0x4 are let through
  // even when the switch is off.
  Table(category_)->mVolumeControlMask = 0x8;
  ASSERT_EQ(Run(XnSysCommand::ToggleSFX(0)), 0);
  // With no earlier handle passed in, a dropped event shows as 0.
  EXPECT_EQ(system_->SendEvent(0, TestEvent(category_, 1)), 0u);
  EXPECT_NE(system_->SendEvent(0, TestEvent(category_, 2)), 0u) << "flags 0x8";
  EXPECT_NE(system_->SendEvent(0, TestEvent(category_, 3)), 0u) << "flags 0x4";
  ASSERT_EQ(Run(XnSysCommand::ToggleSFX(1)), 0);
  EXPECT_NE(system_->SendEvent(0, TestEvent(category_, 1)), 0u);
}

TEST_F(Body, TheSameListenerReachesTheChainOnce) {
  XnSoundPosition at(1, 2, 3), front(0, 0, 1), top(0, 1, 0), still;
  EXPECT_EQ(system_->SetListenerOrientation(at, front, top, still), 0);
  EXPECT_EQ(system_->SetListenerOrientation(at, front, top, still), 0);
  // The repeated call also answers 0, as a success, but is not sent on, so the count stays at 1.
  EXPECT_EQ(body_->ListenerSends(), 1u);
  EXPECT_EQ(body_->GetSoundManager()->GetListenerPosition()->mY, 2.0f);
}

TEST_F(Body, Commands) {
  // The fixture asked for 8 channels, yet 12 is what the list has now. Asking for the count
  // already in use is refused with -1.
  EXPECT_EQ(Run(XnSysCommand::SetNumberOfChannels(12)), -1) << "the current count";
  // 64 is more than the list takes, and it settles at 30.
  Run(XnSysCommand::SetNumberOfChannels(64));
  EXPECT_EQ(List().GetNumberOfChannels(), 30u);
  EXPECT_EQ(Run(XnSysCommand::SetMasterVolume(50)), 0);
  // The command takes a percentage and the manager keeps a fraction: 50 becomes 0.5.
  EXPECT_EQ(body_->GetSoundManager()->GetVolume(XnSoundManager::kMaster), 0.5f);
  EXPECT_EQ(Run(XnSysCommand::SetSFXVolume(75)), 0);
  uint32_t volume = 0;
  EXPECT_EQ(Run(XnSysCommand::GetSFXVolume(&volume)), 0);
  EXPECT_EQ(volume, 75u);
  // The command's value is not a plain float, so FromFloat wraps 2.5 and the manager must give
  // back exactly that.
  EXPECT_EQ(Run(XnSysCommand::SetDistanceMapping(XnSysCommand::SetValue::FromFloat(2.5f))), 0);
  EXPECT_EQ(body_->GetSoundManager()->GetDistanceMultiplier(), 2.5f);
  // Handle commands answer -1 when the handle names no instance, be it 0 or a number never given
  // out.
  EXPECT_EQ(Run(XnSysCommand::StopHandle(0)), -1);
  EXPECT_EQ(Run(XnSysCommand::PauseHandle(12345)), -1);
  EXPECT_EQ(Run(XnSysCommand::SetEAX()), -1);
  EXPECT_EQ(Run(XnSysCommand::SetPresetReverb()), 0);

  const uint32_t handle = system_->SendEvent(0, TestEvent(category_, 1));
  uint32_t length = 0;
  // The length comes back through the pointer in milliseconds, 500 for event 1's sample.
  EXPECT_EQ(Run(XnSysCommand::GetSampleLength(&length, handle)), 0);
  EXPECT_EQ(length, 500u);
  EXPECT_EQ(Run(XnSysCommand::SetHandleVolume(handle, 90)), 0);
  EXPECT_EQ(List().FindPlaceHolder(handle)->mVolume, 90);
  EXPECT_EQ(Run(XnSysCommand::SetBoundingRectangle(handle, XnRect{0, 10, 10, 0})), 0);
  EXPECT_TRUE(List().FindPlaceHolder(handle)->mFlags & kPhBounded);
  EXPECT_EQ(Run(XnSysCommand::Process()), 0);
  EXPECT_EQ(Run(XnSysCommand::StopAll()), 0);
  // StopAll empties the list at once, with no Process pass needed afterwards.
  EXPECT_EQ(List().UsedHead(), nullptr);
}

TEST_F(Body, QuittingWhileASampleStillPlaysReleasesItsChannelAtOnce) {
  // Four seconds of sound, so it still plays when the body goes. A playing sample holds its bank
  // and the bank the manager: the body must stop it, or the manager would go later on the audio
  // thread, when the sample ends, and release that channel's sample a second time.
  kvl::kit::SoundBank bank;
  // 4 * 22,050 frames at 22,050 Hz last four seconds, far longer than the test takes to reach its
  // Release.
  bank.Add(kvl::kit::PcmSample(22050, 8, false, 4 * 22050));
  std::filesystem::create_directories(Sound() / "Long");
  bank.Write(Sound() / "Long" / kvl::kit::BankFileName("sound\\long"));
  kvl::kit::MapSound sound;
  sound.samples = {{1, 65535, 45, 1}};
  kvl::kit::SfxMap sfx;
  sfx.records.push_back({0x8, {{7, 10, 0, 0, {sound}}}});
  kvl::kit::WriteSoundCategory(Sound() / "Long", "Long", {{"sound\\long"}}, sfx);
  // Done before registering, so that the new category's bank belongs to the body's manager, whose
  // release is what this test watches.
  XnMapStreamer::SetSoundManager(body_->GetSoundManager());
  const int64_t category = Register("Long", "Long");
  ASSERT_GT(category, 0);

  // The number of live channel states before the sound starts, to be met again after the release.
  const int32_t idle = CChannelState::Instance();
  // The device plays in real time, so the instance is timed by the real clock and not by gTestNow.
  CAudioPlaceHolder::sClock = QdTime_GetClock;
  const uint32_t handle = system_->SendEvent(0, TestEvent(static_cast<uint32_t>(category), 7));
  ASSERT_NE(handle, 0u);
  ASSERT_EQ(Run(XnSysCommand::Process()), 0);
  ASSERT_TRUE(List().FindPlaceHolder(handle)->mFlags & kPhPlaying);
  // Shows that playing really took a channel; without this the last comparison would hold even if
  // nothing had started.
  EXPECT_GT(static_cast<int32_t>(CChannelState::Instance()), idle);

  // The category goes while the body still lives, and its entry leaves registered_ so that the
  // fixture does not remove it again.
  XnMapStreamer::Instance().RemoveCatagory(static_cast<uint32_t>(category));
  registered_.pop_back();
  system_->Release();
  // Tells TearDown that the reference is already given up; a second Release would hit a dead
  // object.
  system_ = nullptr;
  // Read straight after Release with no wait, so a channel left for the audio thread to release
  // later would still be counted.
  EXPECT_EQ(static_cast<int32_t>(CChannelState::Instance()), idle) << "every channel released on the quitting thread";
}

// ---- the saved sound state ----

struct Saved {
  wml::FileSystem::CMemFile file;
  Saved() { file.Open(4096); }
};

TEST_F(Body, ThreeInstancesRoundTripWithHandlesAndOrder) {
  // The three events give instances of different kinds, and the first also has a position, so the
  // load must rebuild each with its own class and data.
  const uint32_t a = system_->SendEvent(0, TestEvent(category_, 1, XnSoundPosition(1, 0, 1)));
  const uint32_t b = system_->SendEvent(0, TestEvent(category_, 3));
  const uint32_t c = system_->SendEvent(0, TestEvent(category_, 2));
  ASSERT_EQ(Run(XnSysCommand::SetBoundingRectangle(c, XnRect{-5, 20, 30, -7})), 0);
  Saved saved;
  ASSERT_EQ(Run(XnSysCommand::Save(saved.file)), 0);
  // Where Save stopped. Load has to stop at the same place, or whatever follows in the saved game
  // would be read from the wrong offset.
  const int32_t end = saved.file.GetPos();

  // Clears the live list, so that whatever is found after the load came from the file.
  List().StopAllPlaceHolders();
  saved.file.Seek(0, wml::FileSystem::kSeekStart);
  ASSERT_EQ(Run(XnSysCommand::Load(saved.file, true)), 0);
  EXPECT_EQ(saved.file.GetPos(), end);
  std::vector<uint32_t> order;
  for (CAudioPlaceHolder* p = List().UsedHead(); p; p = p->mNext) order.push_back(p->GetHandle());
  // New instances go in at the head, so the list runs from the last sent to the first, and the
  // load must keep that order and not reverse it.
  EXPECT_EQ(order, (std::vector<uint32_t>{c, b, a}));
  CAudioPlaceHolder* bounded = List().FindPlaceHolder(c);
  ASSERT_NE(bounded, nullptr);
  EXPECT_TRUE(bounded->mFlags & kPhBounded);
  // The rectangle lives in the instance's extra data, so negative edges must survive there with
  // their signs.
  EXPECT_EQ(bounded->mExtra->mLeft, -5);
  EXPECT_EQ(bounded->mExtra->mBottom, -7);
  EXPECT_EQ(List().FindPlaceHolder(a)->mPosition.mX, 1.0f);
  EXPECT_EQ(List().FindPlaceHolder(b)->GetClassID(), 2);
}

TEST_F(Body, AnEmptyListsSectionCoversItsHeadAndASkipLandsAtItsEnd) {
  Saved saved;
  ASSERT_EQ(Run(XnSysCommand::Save(saved.file)), 0);
  const int32_t end = saved.file.GetPos();
  // The three floats of the listener's position come first, 12 bytes, and the section's size word
  // follows them.
  saved.file.Seek(12, wml::FileSystem::kSeekStart);
  // The count starts at 9 so that a read which delivers nothing can't pass for the expected 0.
  uint32_t size = 0, count = 9;
  saved.file.Read(&size, 4);
  saved.file.Read(&count, 4);
  // The size includes its own word: it is measured from byte 12 to the end of the section.
  EXPECT_EQ(size, static_cast<uint32_t>(end - 12));
  EXPECT_EQ(count, 0u);

  system_->SendEvent(0, TestEvent(category_, 1));
  saved.file.Seek(0, wml::FileSystem::kSeekStart);
  // With false the section is skipped. The file still moves to the section's end, and the instance
  // sent just above is dropped, not kept.
  ASSERT_EQ(Run(XnSysCommand::Load(saved.file, false)), 0);
  EXPECT_EQ(saved.file.GetPos(), end);
  EXPECT_EQ(List().UsedHead(), nullptr) << "live instances go all the same";
}

TEST_F(Body, OneShotSentenceElementsNest) {
  const uint32_t handle = system_->SendEvent(0, TestEvent(category_, 6));
  // The cast relies on event 6 creating a one-shot sentence; an event of another kind would make
  // it invalid.
  auto* sentence = static_cast<CPlaceHolderOneShotSentence*>(List().FindPlaceHolder(handle));
  gTestNow = 10;
  ASSERT_TRUE(sentence->AddNewElementTo(sentence, gTestNow));
  // The second element goes under the first and not beside it, so the save has two levels to
  // follow.
  ASSERT_TRUE(sentence->AddNewElementTo(sentence->mExtra->mChild, gTestNow));
  Saved saved;
  ASSERT_EQ(Run(XnSysCommand::Save(saved.file)), 0);
  saved.file.Seek(0, wml::FileSystem::kSeekStart);
  // The list is not cleared first, because Load itself drops the live instances before it brings
  // back the saved ones.
  ASSERT_EQ(Run(XnSysCommand::Load(saved.file, true)), 0);
  CAudioPlaceHolder* back = List().FindPlaceHolder(handle);
  ASSERT_NE(back, nullptr);
  ASSERT_NE(back->mExtra->mChild, nullptr);
  // Elements come back as class 7 at both depths, which shows that the reader calls itself for a
  // child's child.
  EXPECT_EQ(back->mExtra->mChild->GetClassID(), 7);
  ASSERT_NE(back->mExtra->mChild->mExtra->mChild, nullptr);
  EXPECT_EQ(back->mExtra->mChild->mExtra->mChild->GetClassID(), 7);
}

TEST_F(Body, CategoriesAreFoundByNameAndUnknownOnesFinish) {
  // The saved record must carry the category's name, since the number is about to change.
  const uint32_t handle = system_->SendEvent(0, TestEvent(category_, 2));
  Saved saved;
  ASSERT_EQ(Run(XnSysCommand::Save(saved.file)), 0);

  // Registered again in another order: the name finds it under its new number.
  WriteBank(Sound() / "Other", "sound\\other", 1);
  kvl::kit::SfxMap other;
  other.records.push_back({0, {{1, 1, 0, 0, {{.samples = {{1, 65535, 100, 1}}}}}}});
  kvl::kit::WriteSoundCategory(Sound() / "Other", "Other", {{"sound\\other"}}, other);
  List().StopAllPlaceHolders();
  XnMapStreamer::Instance().RemoveCatagory(category_);
  registered_.clear();
  // Registering Other first takes up a number, so Kinds can't get its old one back. The ASSERT_NE
  // below makes sure of it, or the test would prove nothing.
  ASSERT_GT(Register("Other", "Other"), 0);
  const int64_t again = Register("Kinds", "Kinds");
  ASSERT_GT(again, 0);
  ASSERT_NE(static_cast<uint32_t>(again), category_);
  saved.file.Seek(0, wml::FileSystem::kSeekStart);
  ASSERT_EQ(Run(XnSysCommand::Load(saved.file, true)), 0);
  CAudioPlaceHolder* back = List().FindPlaceHolder(handle);
  ASSERT_NE(back, nullptr);
  EXPECT_FALSE(back->mFlags & kPhFinished);
  // The event is rebuilt from the new category number and the old event number, 2; keeping the
  // saved value would point into the wrong category.
  EXPECT_EQ(back->mEvent, XnEventMapper::MapEvent(static_cast<uint32_t>(again), 2));

  List().StopAllPlaceHolders();
  XnMapStreamer::Instance().RemoveCatagory(static_cast<uint32_t>(again));
  saved.file.Seek(0, wml::FileSystem::kSeekStart);
  // The same file once more, now with no category of that name. The instance returns under its
  // handle but already finished, so a caller who holds the handle still finds it.
  ASSERT_EQ(Run(XnSysCommand::Load(saved.file, true)), 0);
  back = List().FindPlaceHolder(handle);
  ASSERT_NE(back, nullptr);
  EXPECT_TRUE(back->mFlags & kPhFinished) << "its category is no longer registered";
}

TEST_F(Body, HostileSectionsStopAtTheirEnd) {
  Saved saved;
  const float listener[3] = {0, 0, 0};
  saved.file.Write(listener, 12);
  // The section claims 24 bytes, exactly these six words, with one instance that breaks off inside
  // its record.
  const uint32_t words[] = {24, 1, 0, 0, 1, 65635};  // a record whose class id never comes
  saved.file.Write(words, sizeof(words));
  // Stands for the data that follows the section. Load must not read into it looking for the rest
  // of the record.
  const uint32_t tail = 0xABCD;
  saved.file.Write(&tail, 4);
  saved.file.Seek(0, wml::FileSystem::kSeekStart);
  ASSERT_EQ(Run(XnSysCommand::Load(saved.file, true)), 0);
  // 12 bytes of listener and 24 of section: the reader stops at 36, right before the tail.
  EXPECT_EQ(saved.file.GetPos(), 12 + 24);

  const uint32_t blocksBefore = List().BlockCount();
  Saved huge;
  huge.file.Write(listener, 12);
  // The section is complete in its 20 bytes, so it is the block count itself that is put to the
  // test here.
  const uint32_t blocks[] = {20, 0, 0, 0, 657};  // more blocks than 16-bit slots allow
  huge.file.Write(blocks, sizeof(blocks));
  huge.file.Seek(0, wml::FileSystem::kSeekStart);
  ASSERT_EQ(Run(XnSysCommand::Load(huge.file, true)), 0);
  // The load still answers 0, but the excessive count is ignored and no block is added to the
  // list.
  EXPECT_EQ(List().BlockCount(), blocksBefore);
}

TEST_F(Body, ASentenceStartsOnTheDummyDevice) {
  // Registered and played through the body's own manager, captured on the dummy driver.
  CAudioPlaceHolder::sClock = QdTime_GetClock;
  const uint32_t handle = system_->SendEvent(0, TestEvent(category_, 3));
  ASSERT_NE(handle, 0u);
  XnSoundPosition zero, front(0, 0, 1), top(0, 1, 0);
  // The listener is placed before the pass that starts the sound, so the instance has a place from
  // which to be heard.
  system_->SetListenerOrientation(zero, front, top, zero);
  ASSERT_EQ(Run(XnSysCommand::Process()), 0);
  CAudioPlaceHolder* p = List().FindPlaceHolder(handle);
  ASSERT_NE(p, nullptr);
  // The Process pass starts the sample, not SendEvent; a sample handle other than 0 shows that the
  // manager gave it a channel.
  EXPECT_TRUE(p->mFlags & kPhPlaying);
  EXPECT_NE(p->mSampleHandle, 0u);
}

// A linear sentence's three samples reach the device one after another with nothing between.
class SentenceCapture : public kvl::test::SoundDataTest {};

// Builds its own audio system instead of using Body, because the capture setting has to be in
// place before the system is created.
TEST_F(SentenceCapture, ALinearSentencesSamplesFollowWithNoGap) {
  kvl::test::TempDir dir;
  const std::string capture = (dir / "capture").string();
  setenv("KVL_SOUND_CAPTURE", capture.c_str(), 1);
  kvl::config().mute = 1;
  std::string expected;
  kvl::kit::SoundBank bank;
  for (uint32_t i = 0; i < 3; ++i) {
    // 700, 800 and 900 frames of 16-bit mono give 1,400, 1,600 and 1,800 bytes, 4,800 in all.
    // Different lengths make a lost or swapped sample show up as a shift in the comparison.
    kvl::kit::BankSample sample = kvl::kit::PcmSample(22050, 16, false, 700 + 100 * i);
    expected.append(sample.data.begin(), sample.data.end());
    bank.Add(sample);
  }
  std::filesystem::create_directories(Sound() / "Speech");
  bank.Write(Sound() / "Speech" / "speechHD.sdt");
  kvl::kit::SfxMap sfx;
  // One event with three sounds, each with a single sample to pick from, so the order is fixed and
  // no random choice can change it.
  kvl::kit::MapEvent words{1, 10, 0x4 | 0x10, 0, {}};
  for (uint32_t i = 0; i < 3; ++i) {
    kvl::kit::MapSound sound;
    sound.samples = {{1 + i, 65535, 40, 1}};
    words.sounds.push_back(sound);
  }
  sfx.records.push_back({0, {words}});
  kvl::kit::WriteSoundCategory(Sound() / "Speech", "Speech", {{"sound\\speech"}}, sfx);

  XnAudioSystem* system = nullptr;
  ASSERT_EQ(CreateAudioObject("Sound:", &system, CAudioConfig{}), 0);
  uint32_t category = 0;
  ASSERT_EQ(system->RegisterCatagory("Speech:", "Speech", category), 0);
  // Registered through the system and not through the fixture's Register, so it is noted by hand
  // for the fixture to remove later.
  registered_.push_back(category);
  XnSoundPosition zero, front(0, 0, 1), top(0, 1, 0);
  system->SetListenerOrientation(zero, front, top, zero);
  const uint32_t handle = system->SendEvent(0, TestEvent(category, 1));
  ASSERT_NE(handle, 0u);
  // Commands are named objects here, since SystemCommand can't take a temporary.
  XnSysCommand::Process process;
  system->SystemCommand(process);
  for (int i = 0; i < 200; ++i) {
    std::error_code error;
    // Waits for the three samples and 4,096 bytes more, up to 200 times 10 ms. On failure
    // file_size returns the largest number there is, so the error has to be checked too, or a
    // missing file would end the wait.
    if (std::filesystem::file_size(capture, error) >= expected.size() + 4096 && !error) break;
    QdTime_Delay(10);
  }
  XnSysCommand::StopHandle stop(handle);
  system->SystemCommand(stop);
  system->Release();  // closes the device and its capture file
  // Releasing the system took its manager along, so the fixture's goes back before the base class
  // cleans up.
  XnMapStreamer::SetSoundManager(manager_);
  kvl::config().mute = 0;
  // The environment belongs to the whole process; left set, it would turn on capture for later
  // tests.
  unsetenv("KVL_SOUND_CAPTURE");
  std::ifstream in(capture, std::ios::binary);
  const std::string captured{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_GE(captured.size(), expected.size());
  // Compared from the first byte, so silence before the sentence fails as surely as a gap inside
  // it. What the device writes after the sentence is left out. EXPECT_TRUE keeps a mismatch from
  // printing thousands of raw bytes.
  EXPECT_TRUE(captured.substr(0, expected.size()) == expected) << "the three samples back to back";
}

// The audio thread chains sentences through their callbacks while the game sends, stops and
// unregisters. Built with ThreadSanitizer (scripts/sanitize.sh thread) it runs longer.
TEST_F(Body, SentencesChainOnTheAudioThreadWhileTheGameSendsStopsAndUnregisters) {
#if defined(__SANITIZE_THREAD__)
  constexpr int kRounds = 2000;
#else
  constexpr int kRounds = 150;
#endif
  // The sentences are chained by a device that runs in real time, so the test clock, which stands
  // still, would not do.
  CAudioPlaceHolder::sClock = QdTime_GetClock;
  XnSoundPosition zero, front(0, 0, 1), top(0, 1, 0);
  system_->SetListenerOrientation(zero, front, top, zero);
  Event(3)->mFlags |= 0x8;  // a looping linear sentence chains for ever
  // A second category with the same events, there to lose its banks halfway while its sounds may
  // still be playing.
  WriteBank(Sound() / "Other", "sound\\other", 8);
  kvl::kit::WriteSoundCategory(Sound() / "Other", "Other", {{"sound\\other"}}, kvl::kit::EventKindsMap());
  int64_t other = Register("Other", "Other");
  ASSERT_GT(other, 0);
  std::vector<uint32_t> handles;
  for (int round = 0; round < kRounds; ++round) {
    // Even rounds send event 5 and odd rounds event 3, so different kinds of sound are live
    // together.
    handles.push_back(system_->SendEvent(0, TestEvent(category_, round % 2 ? 3 : 5)));
    if (other > 0) handles.push_back(system_->SendEvent(0, TestEvent(static_cast<uint32_t>(other), 3)));
    Run(XnSysCommand::Process());
    // Every fourth round stops a sound from the middle of the list, neither the newest nor the
    // oldest. In round 3 there are 8 handles and the one at index 4 goes.
    if (round % 4 == 3) {
      system_->StopHandle(handles[handles.size() / 2]);
      handles.erase(handles.begin() + static_cast<std::ptrdiff_t>(handles.size() / 2));
    }
    // Happens once, at round 75 of 150. Setting other to 0 then ends the sends to that category,
    // while its earlier handles stay in the list and may still be stopped.
    if (round == kRounds / 2 && other > 0) {
      system_->DeregisterCatagoryBanks(static_cast<uint32_t>(other));
      other = 0;
    }
    // Gives the audio thread time to run its callbacks between the game's calls.
    QdTime_Delay(1);
  }
  EXPECT_EQ(Run(XnSysCommand::StopAll()), 0);
  // No instance may remain, not even one whose next sample was being chained when StopAll came.
  EXPECT_EQ(List().UsedHead(), nullptr);
}

}  // namespace
