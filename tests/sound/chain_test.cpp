// The output module, the component chain with the sound core and its commands, and the sound
// manager, on SDL's dummy audio driver.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <thread>

#include "base/config.h"
#include "sound/CSprocketsModule.h"
#include "sound/XnSoundChannel.h"
#include "sound/XnSoundSystemModule.h"
#include "tests/sound/sound_data_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

// Only the bit depth and the stereo flag vary between the tests; size and rate are fixed, so a
// different chunk size or pan result comes from the format alone.
XnSampleHeader Header(uint8_t bits, bool stereo) {
  XnSampleHeader h;
  h.mDataSize = 100;
  h.mSampleRate = 22050;
  h.mBitsPerSample = bits;
  h.mFlags = stereo ? kSampleStereo : 0;
  return h;
}

// A module made by the factory for four channels.
class Module : public testing::Test {
 protected:
  // The pan switch goes on before the module is made, and a failed factory call ends the test
  // here, before the cast below is used. Each pipe is given the number of the channel it will
  // serve, 0 to 3.
  void SetUp() override {
    kvl::gPortSoundPan = 1;
    XnSoundSystemInfo info;
    info.SetBuffersToUse(4);
    ASSERT_EQ(CModuleFactory::GenerateModule(&base_, info, nullptr), 0);
    module_ = static_cast<CSprocketsModule*>(base_);
    for (uint32_t i = 0; i < 4; ++i) pipes_[i].SetIndex(static_cast<uint16_t>(i));
  }
  // The pan switch is a global that outlives the fixture, so it is put back to 0 for the tests
  // that follow.
  void TearDown() override {
    CModuleFactory::CloseModule(&base_);
    kvl::gPortSoundPan = 0;
  }
  // Puts the listener at the origin, facing +z with +y up, which makes +x the right-hand side.
  // Tests that expect a pan call this first; the others leave the listener as the factory made it.
  void Listen() {
    XnSoundPosition at(0, 0, 0), front(0, 0, 1), top(0, 1, 0);
    ASSERT_EQ(module_->SetListenerPosition(&at), 0);
    ASSERT_EQ(module_->SetListenerDirection(&front, &top), 0);
  }
  // A new sample on channel i with a position and the 3D flag.
  int32_t Describe(uint32_t i, bool stereo, XnSoundPosition* at, uint32_t flags = 0x2000 | 0x20) {
    // The header goes into the pipe before the module sees it, because the module takes the format
    // from the pipe: bit depth and stereo decide whether the channel is accepted, its chunk size
    // and whether it can be positional.
    pipes_[i].SetSampleHeader(Header(16, stereo));
    XnSoundSampleInfo info;
    info.mSampleFlags = flags;
    info.SetPosition(at);
    return module_->SetChannelInfo(i, &pipes_[i], info);
  }
  XnSoundSystemModule* base_ = nullptr;
  CSprocketsModule* module_ = nullptr;
  XnSoundPipeChannel pipes_[4];
};

// Calls the rule directly with a listener filled in by hand, so no channel or device state takes
// part. The expected values fit a far-side gain of 1 - 0.7 * s, where s is the sideways part of
// the unit direction: (5,0,0) has s = 1 and gives 0.3, while (1,0,1) has s = 0.7071 and gives
// 0.505025. Front and behind have s = 0, and a sound at the listener has no direction at all, so
// both sides stay full.
TEST_F(Module, ThePanRule) {
  CSprocketsListener listener;
  listener.mFront[2] = 1;
  listener.mTop[1] = 1;
  const struct {
    const char* what;
    float at[3];
    float left, right;
  } rows[] = {
      {"in front", {0, 0, 5}, 1.0f, 1.0f},       {"behind", {0, 0, -5}, 1.0f, 1.0f},
      {"fully right", {5, 0, 0}, 0.3f, 1.0f},    {"fully left", {-5, 0, 0}, 1.0f, 0.3f},
      {"half right", {1, 0, 1}, 0.505025f, 1.0f}, {"at the listener", {0, 0, 0}, 1.0f, 1.0f},
  };
  // Both outputs start at 0, so an expected 1.0 passes only if the rule writes it.
  for (const auto& r : rows) {
    float left = 0, right = 0;
    CSprocketsModule::PanRule(r.at, listener, left, right);
    EXPECT_NEAR(left, r.left, 1e-5) << r.what;
    EXPECT_NEAR(right, r.right, 1e-5) << r.what;
  }
  CSprocketsListener deaf;  // no directions: no right-hand side
  float left = 0, right = 0;
  // Row 2 is the fully right sound, which gives 0.3 on the left for a listener with directions;
  // here the left stays full.
  CSprocketsModule::PanRule(rows[2].at, deaf, left, right);
  EXPECT_EQ(left, 1.0f);
}

// A channel is positional only for a mono sample with the 3D flag. The gains are read back from
// the device, so the test covers the way from the channel info through the module to the output.
TEST_F(Module, PositionalMonoSoundsPanAndOthersDoNot) {
  Listen();
  XnSoundPosition right(5, 0, 0);
  float l = 0, r = 0;
  EXPECT_EQ(Describe(0, false, &right), 0);
  EXPECT_TRUE(module_->IsPositional(0));
  module_->Device().Pan(0, l, r);
  EXPECT_NEAR(l, 0.3f, 1e-6);
  EXPECT_EQ(r, 1.0f);
  // Turning the listener round moves the sound to its left.
  XnSoundPosition front(0, 0, -1), top(0, 1, 0);
  // Facing -z with the same top turns the right-hand side to -x. The channel is not described
  // again, so the listener call itself has to refresh the pan of a channel already set up.
  module_->SetListenerDirection(&front, &top);
  module_->Device().Pan(0, l, r);
  EXPECT_EQ(l, 1.0f);
  EXPECT_NEAR(r, 0.3f, 1e-6);

  // The same position and the same 3D flag as channel 0; only the second audio channel in the
  // sample differs.
  EXPECT_EQ(Describe(1, true, &right), 0);
  EXPECT_FALSE(module_->IsPositional(1)) << "a stereo sample";
  module_->Device().Pan(1, l, r);
  EXPECT_EQ(l, 1.0f);
  EXPECT_EQ(r, 1.0f);
  EXPECT_EQ(Describe(2, false, &right, 0x2000), 0);
  EXPECT_FALSE(module_->IsPositional(2)) << "without the 3D flag";
  // A mono sound fixed at the listener (bit 0 of the sample flags, never with the 3D flag) plays
  // where the listener is: not positional, not panned.
  EXPECT_EQ(Describe(2, false, &right, 0x2000 | 0x1), 0);
  EXPECT_FALSE(module_->IsPositional(2)) << "fixed at the listener";
  module_->Device().Pan(2, l, r);
  EXPECT_EQ(l, 1.0f);
  EXPECT_EQ(r, 1.0f);

  // The switch governs the gains alone: the sound still counts as positional, but both sides play
  // at full level. Channel 3 is described after the change, so its pan is worked out with the
  // switch off.
  kvl::gPortSoundPan = 0;
  EXPECT_EQ(Describe(3, false, &right), 0);
  EXPECT_TRUE(module_->IsPositional(3));
  module_->Device().Pan(3, l, r);
  EXPECT_EQ(l, 1.0f) << "panning off";
  EXPECT_EQ(r, 1.0f);
}

// Goes through the channel calls with good, refused and out-of-range input. The four channels are
// 0 to 3, so 4 is the first bad index.
TEST_F(Module, ChunksVolumesPositionsAndStreams) {
  EXPECT_EQ(Describe(0, false, nullptr), 0);
  // A 16-bit mono sample gets 4608 bytes to a chunk and a stereo one twice that, 9216, so both
  // chunks last equally long at the same rate. Module and device must agree on the size.
  EXPECT_EQ(module_->ChannelAt(0)->mChunk, 4608u);
  EXPECT_EQ(module_->Device().Chunk(0), 4608u);
  EXPECT_EQ(Describe(1, true, nullptr), 0);
  EXPECT_EQ(module_->ChannelAt(1)->mChunk, 9216u);
  // 24-bit samples are refused, and the refusal leaves the channel's chunk size at 0 rather than
  // half set up.
  pipes_[2].SetSampleHeader(Header(24, false));
  XnSoundSampleInfo refused;
  refused.mSampleFlags = 0x2000;
  EXPECT_EQ(module_->SetChannelInfo(2, &pipes_[2], refused), -1);
  EXPECT_EQ(module_->ChannelAt(2)->mChunk, 0u);
  EXPECT_EQ(module_->StreamData(&pipes_[2]), -1) << "no source";

  XnSoundSampleInfo volume;
  volume.SetVolume(127);
  volume.SetNumber(3);  // a bit the module does not handle
  // The return value is -1 because of the number bit, yet the volume is applied: 127 becomes a
  // gain of 1.0. A failure here does not mean that nothing changed.
  EXPECT_EQ(module_->SetChannelInfo(0, nullptr, volume), -1);
  EXPECT_FLOAT_EQ(module_->Device().Gain(0), 1.0f);
  volume.SetVolume(0);
  EXPECT_EQ(module_->SetChannelVolume(0, volume), 0);
  EXPECT_FLOAT_EQ(module_->Device().Gain(0), 0.0f);
  EXPECT_EQ(module_->SetChannelVolume(9, volume), -1);

  // Channel 1 was described without a position. Asking for it succeeds and leaves the caller's
  // values alone, so the 7 survives; a caller must fill in its own default first.
  XnSoundPosition untouched(7, 8, 9);
  EXPECT_EQ(module_->GetPosition(1, &untouched), 0);
  EXPECT_EQ(untouched.mX, 7.0f);
  EXPECT_EQ(module_->GetPosition(4, &untouched), -1);
  // A null pipe counts as nothing to do and gives 0, unlike the pipe without a source above, which
  // gives -1.
  EXPECT_EQ(module_->StreamData(nullptr), 0);
  EXPECT_EQ(module_->StopChannel(4), -1);
  EXPECT_EQ(module_->StopAll(), 0);
}

// One pitch index is a factor of 2^(2/96), about 1.0145, so 48 such steps make an octave. An index
// and its negative cancel out.
TEST(ModuleHelpers, PitchIndexesAndBufferSizes) {
  EXPECT_EQ(XnSoundSystemModule::ConvertPitchIndexToFrequency(0), 1.0);
  EXPECT_DOUBLE_EQ(XnSoundSystemModule::ConvertPitchIndexToFrequency(1), std::pow(2.0, 2.0 / 96));
  EXPECT_DOUBLE_EQ(XnSoundSystemModule::ConvertPitchIndexToFrequency(-1), std::pow(2.0, -2.0 / 96));
  EXPECT_DOUBLE_EQ(XnSoundSystemModule::ConvertPitchIndexToFrequency(1) *
                       XnSoundSystemModule::ConvertPitchIndexToFrequency(-1),
                   1.0);
  // Without a channel the size falls back to 4608, the chunk of a 16-bit mono sample; a size set
  // on the channel takes precedence.
  EXPECT_EQ(XnSoundSystemModule::GetBufferSize(nullptr), 4608u);
  XnSoundPipeChannel channel;
  channel.SetStreamingBufferSize(1024);
  EXPECT_EQ(XnSoundSystemModule::GetBufferSize(&channel), 1024u);
}

// With the mute switch and no device, the device cannot open.
class NoDevice : public testing::Test {
 protected:
  // The variable and the mute setting are needed together, and both must be in place before a test
  // asks the factory for a module.
  void SetUp() override {
    setenv("KVL_SOUND_NO_DEVICE", "1", 1);
    kvl::config().mute = 1;
  }
  // Both settings belong to the whole process; left behind, they would keep the later tests from
  // opening the dummy device.
  void TearDown() override {
    kvl::config().mute = 0;
    unsetenv("KVL_SOUND_NO_DEVICE");
  }
};

// A service queue waits on its events: a wait returns the first event set and takes that setting,
// gives the count when none is set in time, and closing the queue ends its poll on another thread.
TEST(ModuleHelpers, ServiceQueueEventsWaitAndWake) {
  void* events[3] = {USoundEvent_Make(), USoundEvent_Make(), USoundEvent_Make()};
  EXPECT_EQ(USoundQueue_WaitAny(3, events, 0, 0), 3);
  // Event 2 is set first, but the waits give 1, 1, 2 and then the count 3. The lowest index wins
  // whatever the order of setting, and settings are counted, so event 1, set twice, satisfies two
  // waits.
  USoundEvent_Set(events[2]);
  USoundEvent_Set(events[1]);
  USoundEvent_Set(events[1]);
  EXPECT_EQ(USoundQueue_WaitAny(3, events, 0, 0), 1);
  EXPECT_EQ(USoundQueue_WaitAny(3, events, 0, 0), 1);
  EXPECT_EQ(USoundQueue_WaitAny(3, events, 0, 10), 2);
  EXPECT_EQ(USoundQueue_WaitAny(3, events, 0, 10), 3);
  // The delay lets the wait below block before the event is set. Should the thread run early, the
  // setting is kept and the wait still returns 0.
  std::thread setter([&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    USoundEvent_Set(events[0]);
  });
  EXPECT_EQ(USoundQueue_WaitAny(3, events, 0, kWaitForever), 0);
  setter.join();
  // The events are freed only after the setter has been joined, so no thread can still be using
  // one.
  for (void* event : events) USoundEvent_Free(event);

  CServiceQueue queue(nullptr, 2);
  std::atomic<bool> polled{false};
  std::thread poller([&] {
    queue.Poll();
    polled = true;
  });
  // The poll must still be blocked after this pause, as nothing has set an event. Close has to
  // come before the join, which would otherwise wait for a poll that does not end.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(polled.load());
  queue.Close();
  poller.join();
  EXPECT_TRUE(polled.load());
}

TEST_F(NoDevice, NoModuleAndTheCoreLeavesTheChain) {
  // Starts as a non-null value, so the null check shows that the failed factory call cleared the
  // pointer itself.
  XnSoundSystemModule* module = reinterpret_cast<XnSoundSystemModule*>(1);
  XnSoundSystemInfo info;
  EXPECT_EQ(CModuleFactory::GenerateModule(&module, info, nullptr), -1);
  EXPECT_EQ(module, nullptr);

  CAudioComponent* head = CAudioComponentFactory::CreateComponent();
  XnSoundCore* core = CAudioComponentFactory::CreateCore();
  ASSERT_EQ(head->Chain(core), 0);
  ASSERT_EQ(head->Next(), core);
  // The head reports success although the core could not open its device: the core takes itself
  // out of the chain instead of failing the start. The test's own reference keeps the core alive
  // for the checks that follow. A second Init finds nothing behind the head and fails.
  EXPECT_EQ(head->Init(info), 0);
  EXPECT_EQ(head->Next(), nullptr);
  EXPECT_EQ(core->Previous(), nullptr);
  EXPECT_EQ(core->Release(), 0);
  EXPECT_EQ(head->Init(info), -1) << "nothing behind the head";
  head->Release();
}

// Chaining puts the new component directly behind the head, so adding last and then middle gives
// head, middle, last.
TEST(Chain, ChainingInsertsRightBehindAndAccessPassesDown) {
  CAudioComponent* head = CAudioComponentFactory::CreateComponent();
  CAudioComponent* last = CAudioComponentFactory::CreateComponent();
  CAudioComponent* middle = CAudioComponentFactory::CreateComponent();
  EXPECT_EQ(head->Chain(nullptr), -1);
  head->Chain(last);
  head->Chain(middle);
  // The chain holds its own references, so the test can give up its two at once and still use the
  // pointers while the components are linked.
  last->Release();
  middle->Release();
  EXPECT_EQ(head->Next(), middle);
  EXPECT_EQ(middle->Next(), last);
  EXPECT_EQ(last->Previous(), middle);
  XnSoundSystemInfo info;
  EXPECT_EQ(head->GetSystemInfo(info), -1) << "no core answers";
  EXPECT_EQ(head->GetComponent(0), head);
  // Joins head and last to each other again. The test gave up its reference to middle earlier, so
  // middle must not be touched after this call.
  middle->UnchainAndRelease();
  EXPECT_EQ(head->Next(), last);
  EXPECT_EQ(last->Previous(), head);
  head->Release();
}

// A sound core started on the dummy driver, over a bank the kit writes.
class Core : public kvl::test::RootsTest {
 protected:
  // Builds from the bottom up: the base makes the folders, the bank file is written and opened,
  // the bank is generated from it, and the core starts last. The bank holds samples 1 and 2, and
  // the core gets just two channels, so a test can fill it with two requests.
  void SetUp() override {
    RootsTest::SetUp();
    kvl::kit::SoundBank kit;
    kit.Add(kvl::kit::PcmSample(22050, 16, false, 3000)).Add(kvl::kit::PcmSample(11025, 8, false, 3000));
    const std::vector<uint8_t> bytes = kit.Bytes();
    Put(game(), "coreHD.sdt", std::string(bytes.begin(), bytes.end()));
    XnSoundBankInfo info(1, "coreHD.sdt", static_cast<uint32_t>(bytes.size()));
    wml::FileSystem::CDiscFile disc;
    ASSERT_EQ(disc.Open("coreHD.sdt", 0x80000001), 0);
    info.GetFile() = disc;
    bank_ = CBankFactory().GenerateBank(info, nullptr);
    ASSERT_NE(bank_, nullptr);
    core_ = CAudioComponentFactory::CreateCore();
    XnSoundSystemInfo start;
    start.SetBuffersToUse(2);
    ASSERT_EQ(core_->Init(start), 0);
  }
  // Taken down in the reverse order: the core goes before the bank that its samples read from, and
  // the folders go last.
  void TearDown() override {
    core_->Release();
    bank_->Release();
    RootsTest::TearDown();
  }
  // The bank is lent by the fixture, so a request must not be used after TearDown.
  XnSoundSampleInfo Request(uint32_t number, uint32_t priority) {
    XnSoundSampleInfo info;
    info.SetNumber(number);
    info.SetBank(bank_);
    info.SetPriority(priority);
    info.mSampleFlags = 0x2000;  // a new sample, as the manager marks it
    return info;
  }
  CSprocketsModule& Output() { return *static_cast<CSprocketsModule*>(core_->GetSystemModule()); }

  Bank::CBank* bank_ = nullptr;
  XnSoundCore* core_ = nullptr;
};

TEST_F(Core, SetSystemInfoWithOnly0x40ChangesOnlyTheChannelCount) {
  XnSoundSystemInfo query;
  // These query bits ask for the channels in use and the most there can be; both are 2 after
  // SetUp.
  query.mQueries = 0x40 | 0x80;
  core_->GetSystemInfo(query);
  EXPECT_EQ(query.mBuffersToUse, 2u);
  EXPECT_EQ(query.mMaxBuffers, 2u);
  // The listener's change count is taken before the command and compared after it, which shows
  // that the listener settings were not applied again along with the channel count.
  const uint32_t changes = Output().Listener().mChanges;
  XnSoundSystemInfo info;
  info.SetBuffersToUse(1);
  ::SystemCommand::SetSystemInfo command(info);
  EXPECT_EQ(core_->SystemCommand(command), 0);
  EXPECT_EQ(core_->GetSampleStore()->GetNumberOfUsedChannels(), 1u);
  EXPECT_EQ(Output().Listener().mChanges, changes);
}

// Follows handles through their life: two samples fill both channels, a weaker request is refused,
// a stronger one takes a channel over, and the handle that lost its channel is then tried with
// each command.
TEST_F(Core, StaleHandlesAndAFullStore) {
  XnSoundSampleInfo first = Request(1, 5), second = Request(2, 5);
  const uint32_t a = core_->NewSample(0, first), b = core_->NewSample(0, second);
  ASSERT_NE(a, 0u);
  ASSERT_NE(b, 0u);
  EXPECT_EQ(Output().ChannelAt(0)->mChunk, 4608u) << "the new sample described its stream";
  ::SystemCommand::Start start(a);
  EXPECT_EQ(core_->SystemCommand(start), 0);
  EXPECT_TRUE(Output().Device().IsPlaying(0));

  XnSoundSampleInfo lower = Request(1, 1);
  lower.SetVolume(64);
  // Priority 1 cannot displace two samples of priority 5, so the handle is 0. The volume bit is
  // still set in the request, so the caller gets it back unused.
  EXPECT_EQ(core_->NewSample(0, lower), 0u) << "no channel to give";
  EXPECT_TRUE(lower.Has(kInfoVolume)) << "no command ran with it";
  // A higher priority takes the playing channel: its stream is stopped before the channel is reused.
  XnSoundSampleInfo higher = Request(2, 9);
  const uint32_t stolen = core_->NewSample(0, higher);
  ASSERT_NE(stolen, 0u);
  // The caller learns which handle was displaced. The top six bits of a handle are the channel
  // index, so the new handle also names channel 0 but differs from the old one, which is how the
  // old one is known to be stale.
  EXPECT_EQ(higher.mStolenHandle, a);
  EXPECT_EQ(stolen >> 26, 0u);
  EXPECT_FALSE(Output().Device().IsPlaying(0));
  EXPECT_EQ(Output().ChannelAt(0)->mPipeChannel, core_->GetSampleStore()->operator[](0u));
  ::SystemCommand::Stop stopStolen(stolen);
  EXPECT_EQ(core_->SystemCommand(stopStolen), 0);

  ::SystemCommand::Stop stop(a);
  // Stopping a stale handle gives 0, since the sound is already over, and must not touch whoever
  // holds the channel now. Pause, Restart, StopLoop and Start need a live sample and give -1.
  EXPECT_EQ(core_->SystemCommand(stop), 0);
  EXPECT_FALSE(Output().Device().IsPlaying(0));
  EXPECT_EQ(core_->SystemCommand(stop), 0) << "a stale handle stops nothing";
  ::SystemCommand::Pause pause(a);
  EXPECT_EQ(core_->SystemCommand(pause), -1);
  ::SystemCommand::Restart restart(a);
  EXPECT_EQ(core_->SystemCommand(restart), -1);
  ::SystemCommand::StopLoop loop(a);
  EXPECT_EQ(core_->SystemCommand(loop), -1);
  ::SystemCommand::Start again(a);
  EXPECT_EQ(core_->SystemCommand(again), -1);
  ::SystemCommand::Pause live(b);
  // The other sample was not displaced, so its handle still works even though it was never
  // started.
  EXPECT_EQ(core_->SystemCommand(live), 0);
  XnSoundSampleInfo asked;
  // The request mask chooses which fields are filled in; only the priority is asked for, and it is
  // the 5 given at creation.
  asked.mRequestMask = kInfoPriority;
  EXPECT_EQ(core_->GetSampleInfo(b, asked), 0);
  EXPECT_EQ(asked.mPriority, 5u);
  EXPECT_EQ(core_->GetSampleInfo(a, asked), -1);
  ::SystemCommand::StopAll all;
  // Stopping everything also ends the live handle, so the same question that worked above now
  // fails.
  EXPECT_EQ(core_->SystemCommand(all), 0);
  EXPECT_EQ(core_->GetSampleInfo(b, asked), -1);
}

// An access whose module starts again from inside its own start.
class Reentering : public CAudioComponentAccess, public XnSoundSystemModule {
 public:
  // One object plays both the access and its output module, so a command run on it comes back to
  // StreamData below. The store is borrowed and must outlive the object.
  explicit Reentering(XnSoundSampleStore& store) : mStore(store) {}
  int32_t GetSystemInfo(XnSoundSystemInfo&) override { return 0; }
  int32_t GetSampleInfo(uint32_t, XnSoundSampleInfo&) override { return 0; }
  uint32_t NewSample(uint32_t, XnSoundSampleInfo&) override { return 0; }
  uint32_t NewControl(uint32_t, XnSoundSampleInfo&) override { return 0; }
  int32_t SystemCommand(::SystemCommand::Command& c) override { return c.Execute(*this); }
  XnSoundSystemModule* GetSystemModule() override { return this; }
  XnSoundSampleStore* GetSampleStore() override { return &mStore; }
  int32_t Close() override { return 0; }
  int32_t StopChannel(uint32_t) override { return 0; }
  int32_t SetChannelVolume(uint32_t, XnSoundSampleInfo&) override { return 0; }
  int32_t StreamData(XnSoundPipeChannel* channel) override {
    ::SystemCommand::Start inner(mHandle);
    // Runs while the outer Start is still executing, on the same handle. The result is kept in a
    // member because the return value goes to the outer Start.
    mInner = SystemCommand(inner);
    return channel ? 0 : -1;
  }
  XnSoundSampleStore& mStore;
  uint32_t mHandle = 0;
  // Neither 0 nor -1, so the test can tell a refused inner start from one that never ran.
  int32_t mInner = 99;
};

TEST_F(Core, AStartReachedInsideAStartIsRefused) {
  // The store has one channel of its own, apart from the core's; the fixture is needed only for
  // the bank behind the request.
  XnSoundSampleStore store(nullptr, 1);
  store.Init(1);
  XnSoundSampleInfo info = Request(1, 1);
  uint32_t index = 0;
  Reentering access(store);
  access.mHandle = store.CreateNewSample(0, info, index);
  ASSERT_NE(access.mHandle, 0u);
  ::SystemCommand::Start start(access.mHandle);
  EXPECT_EQ(access.SystemCommand(start), 0);
  // The inner start is refused while the outer one succeeds. The second outer start then works, so
  // the guard is lifted when a start ends and does not block the handle for good.
  EXPECT_EQ(access.mInner, -1);
  EXPECT_EQ(access.SystemCommand(start), 0) << "the guard is down again";
  // Lets go of the sample while the fixture's bank is still there.
  store.ReleaseAllPipes();
}

class Manager : public kvl::test::SoundDataTest {};

TEST_F(Manager, VolumeGroupsAndSwitches) {
  // A mask names up to four groups, one to a bit, and is on only if each group it names is on.
  // With effects off, 0x9 is off because of bit 0x8, although its other group is on; the empty
  // mask 0 stays on.
  for (uint32_t mask = 0; mask < 16; ++mask) EXPECT_TRUE(manager_->VolumeControlIsOn(mask)) << mask;
  EXPECT_EQ(manager_->ToggleVolumeControl(XnSoundManager::kEffects, false), 0);
  for (uint32_t mask = 0; mask < 16; ++mask) EXPECT_EQ(manager_->VolumeControlIsOn(mask), !(mask & 0x8)) << mask;
  // Groups run from 0 to 3, so 4 is refused, and the check after it shows that the other three
  // were left on.
  EXPECT_EQ(manager_->ToggleVolumeControl(4, false), -1);
  EXPECT_TRUE(manager_->VolumeControlIsOn(0x7));
  EXPECT_EQ(manager_->UpdateVolumeControl(XnSoundManager::kMusic, 0.5f), 0);
  EXPECT_EQ(manager_->GetVolume(XnSoundManager::kMusic), 0.5f);
  EXPECT_EQ(manager_->GetVolumeControl().GetVolume(1), 0.5f);
  uint32_t count = 0;
  EXPECT_EQ(manager_->GetMaxNumberOfChannels(count), -1) << "not started";
  // Non-null at the start, so the check shows that the failing call still clears the caller's
  // pointer.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(manager_->GetDirectSoundObject(&object), -1);
  EXPECT_EQ(object, nullptr);
}

// Registering a category only makes a container for each bank; the file is opened by the first
// GetBank.
TEST_F(Manager, ABankIsOpenedOnceOnFirstUse) {
  WriteBank(Sound() / "Rides", "ridebank");
  kvl::kit::MapSound sound;
  sound.samples = {{1, 65535, 1, 1}};
  kvl::kit::SfxMap sfx;
  sfx.records.push_back({0, {{1, 1, 0, 0, {sound}}}});
  kvl::kit::WriteSoundCategory(Sound() / "Rides", "Rides", {{"ridebank"}, {"never", 0x00}}, sfx);
  XnMapStreamer::SetSoundManager(nullptr);  // so registering opens nothing
  const int64_t index = Register("Rides", "Rides");
  XnMapStreamer::SetSoundManager(manager_);
  ASSERT_GT(index, 0);
  // The bank number is read from the registered table, by way of the first event, its first sound
  // and that sound's first sample, because the streamer assigns it.
  const uint16_t bank = Samples(Sounds(Events(Table(index))[0])[0])[0].mBank;
  EXPECT_EQ(XnMapStreamer::Instance().GetBankContainer(bank)->mBank, nullptr);
  Bank::CBank* opened = manager_->GetBank(bank);
  ASSERT_NE(opened, nullptr);
  EXPECT_EQ(opened->GetNumberOfSamples(), 2u);
  // With the file gone, opening it again could not work, so getting the same pointer back shows
  // that the bank was kept.
  std::filesystem::remove(Sound() / "Rides" / "ridebankHD.sdt");
  EXPECT_EQ(manager_->GetBank(bank), opened) << "not opened again";
  // The next number belongs to the bank named never, written with kind 0x00. It is known but not
  // opened, and gives null just as the numbers 0 and 100000 do.
  EXPECT_EQ(manager_->GetBank(bank + 1), nullptr) << "a bank without an open kind";
  EXPECT_EQ(manager_->GetBank(0), nullptr);
  EXPECT_EQ(manager_->GetBank(100000), nullptr);
}

// Takes one kit sample the whole way: bank file, category tables, event lookup, play request,
// device, capture file. The capture can be compared only once the player is gone, so the teardown
// in the middle is part of the test.
TEST_F(Manager, EndToEndAKitSampleReachesTheCaptureFile) {
  kvl::test::TempDir dir;
  const std::string capture = (dir / "capture").string();
  // Set before Init, as the capture has to be known when the device opens.
  setenv("KVL_SOUND_CAPTURE", capture.c_str(), 1);
  kvl::config().mute = 1;  // no watcher: only SDL's own pulls follow the first

  kvl::kit::SoundBank kit;
  // 1000 mono samples of 16 bits are 2000 bytes, less than one 4608-byte chunk, so the whole
  // sample fits in the first chunk.
  kit.Add(kvl::kit::PcmSample(22050, 16, false, 1000));
  const std::vector<uint8_t> bytes = kit.Bytes();
  std::filesystem::create_directories(Sound() / "Rides");
  kit.Write(Sound() / "Rides" / "ridebankHD.sdt");
  kvl::kit::MapSound sound;
  sound.samples = {{1, 65535, 45, 1}};
  kvl::kit::SfxMap sfx;
  sfx.records.push_back({0x8, {{42, 10, 0, 0, {sound}}}});
  // The table names the bank with a folder in front, while the file lies in Rides with HD.sdt at
  // the end of its name; the sample can play only if the two are matched up.
  kvl::kit::WriteSoundCategory(Sound() / "Rides", "Rides", {{"sound\\ridebank"}}, sfx);

  // Built as the audio system builds it: a plain head, then the manager.
  CAudioComponent* head = CAudioComponentFactory::CreateComponent();
  auto* player = new XnSoundManager;
  head->Chain(player);
  XnSoundSystemInfo info;
  info.SetBuffersToUse(4);
  ASSERT_EQ(head->Init(info), 0);
  ASSERT_EQ(head->Next(), player);
  player->Init("Sound:");
  player->SetAudioSystem(head);
  // Must come before Register, so that the category's banks are opened through this player and not
  // through the fixture's manager.
  XnMapStreamer::SetSoundManager(player);
  uint32_t count = 0;
  EXPECT_EQ(player->GetMaxNumberOfChannels(count), 0);
  EXPECT_EQ(count, 4u);

  const int64_t index = Register("Rides", "Rides");
  ASSERT_GT(index, 0);
  CEventData* event = XnEventMapper::MapEvent(static_cast<uint32_t>(index), 42);
  ASSERT_NE(event, nullptr);
  CSampleData& sample = Samples(Sounds(*event)[0])[0];
  XnSoundSampleInfo request;
  request.SetNumber(sample.mNumber);
  request.SetBank(player->GetBank(sample.mBank));
  request.SetVolume(127);
  request.SetPriority(event->mPriority);
  uint32_t control = 0;
  const uint32_t handle = player->PlaySample(request, control);
  EXPECT_NE(handle, 0u);
  // A sample played on its own is its own control, so both numbers are the same.
  EXPECT_EQ(control, handle);
  EXPECT_EQ(player->PlaySample(request, control) >> 26, 1u) << "the next channel";

  // Removed while the player is still the streamer's manager. The fixture's list is then emptied,
  // as the category is already gone, and the streamer gets its old manager back before the player
  // is released.
  XnMapStreamer::Instance().RemoveCatagory(static_cast<uint32_t>(index));
  registered_.clear();
  XnMapStreamer::SetSoundManager(manager_);
  // The playing samples hold their bank, and the bank the manager: stopped first, the manager goes
  // here with the two references the chain and the test hold, and closes the device and its
  // capture file, rather than later on the audio thread when the last sample ends.
  ::SystemCommand::StopAll stop;
  head->SystemCommand(stop);
  player->Release();
  head->Release();
  kvl::config().mute = 0;
  unsetenv("KVL_SOUND_CAPTURE");

  std::ifstream in(capture, std::ios::binary);
  const std::string captured{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  // The sample's sound data starts at byte 4 + 4 + 40 = 48 of the bank file and runs for 2000
  // bytes, up to 2048.
  const std::string data(bytes.begin() + 4 + 4 + 40, bytes.begin() + 4 + 4 + 40 + 2000);
  // The capture may be longer, since a second play and the device's own pulls follow, so only its
  // beginning is compared.
  ASSERT_GE(captured.size(), data.size());
  EXPECT_EQ(captured.substr(0, data.size()), data);
}

}  // namespace
