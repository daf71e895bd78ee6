#include "sound/device/sound_device.h"

#include <SDL3/SDL.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "base/config.h"
#include "tests/host/fresh_process.h"
#include "tests/sound/device/log_capture.h"
#include "tests/support/temp_dir.h"

namespace {

using kvl::SoundDevice;
using kvl::SoundSource;

std::vector<uint8_t> Bytes16(std::initializer_list<int16_t> values) {
  std::vector<uint8_t> out(values.size() * 2);
  std::memcpy(out.data(), std::data(values), out.size());
  return out;
}

std::vector<uint8_t> Bytes32(std::initializer_list<int32_t> values) {
  std::vector<uint8_t> out(values.size() * 4);
  std::memcpy(out.data(), std::data(values), out.size());
  return out;
}

TEST(SoundToStereo, ConvertsEveryWidthWithGainsRoundingAndClamping) {
  struct Case {
    const char* what;
    std::vector<uint8_t> chunk;
    SoundSource source;
    float from[2], to[2];
    std::vector<int16_t> want;
  };
  const Case cases[] = {
      {"8-bit silence is zero", {0x80, 0x80}, {22050, 8, 1}, {1, 1}, {1, 1}, {0, 0, 0, 0}},
      {"8-bit extremes", {0x00, 0xFF}, {22050, 8, 1}, {1, 1}, {1, 1}, {-32768, -32768, 32512, 32512}},
      {"16-bit mono panned", Bytes16({1000}), {22050, 16, 1}, {0.3f, 1}, {0.3f, 1}, {300, 1000}},
      {"16-bit stereo keeps its sides", Bytes16({100, -200}), {22050, 16, 2}, {1, 0.5f}, {1, 0.5f}, {100, -100}},
      {"16-bit gain clamps", Bytes16({30000, -30000}), {22050, 16, 2}, {2, 2}, {2, 2}, {32767, -32768}},
      {"ties round to even", Bytes16({5, 7}), {22050, 16, 2}, {0.5f, 0.5f}, {0.5f, 0.5f}, {2, 4}},
      {"32-bit rounds to nearest", Bytes32({65536 * 3 + 32768 + 1, -65536 * 2 - 40000}), {22050, 32, 2},
       {1, 1}, {1, 1}, {4, -3}},
      {"32-bit clamps", Bytes32({INT32_MAX, INT32_MIN}), {22050, 32, 2}, {1, 1}, {1, 1}, {32767, -32768}},
      {"ramp reaches the target on the last frame", Bytes16({1000, 1000, 1000, 1000}), {22050, 16, 1}, {0, 1},
       {1, 0}, {250, 750, 500, 500, 750, 250, 1000, 0}},
      {"a part frame is dropped", {1, 2, 3}, {22050, 16, 1}, {1, 1}, {1, 1}, {0x0201, 0x0201}},
      {"an unknown width gives nothing", {1, 2, 3}, {22050, 24, 1}, {1, 1}, {1, 1}, {}},
  };
  for (const Case& c : cases) {
    std::vector<int16_t> out{9, 9, 9};
    kvl::SoundToStereo(c.chunk.data(), static_cast<uint32_t>(c.chunk.size()), c.source, c.from[0], c.from[1],
                       c.to[0], c.to[1], out);
    EXPECT_EQ(out, c.want) << c.what;
  }
}

TEST(SoundDrain, CarriesTheRemainderAndCapsASingleStep) {
  kvl::SoundDrainClock clock;
  uint64_t total = 0;
  for (int i = 1; i <= 10000; ++i) total += clock.Step(uint64_t(i) * 7000000, 22050);
  EXPECT_EQ(total, 6174000u);  // 70 s of 22050 stereo 16-bit frames, no drift

  kvl::SoundDrainClock gap;
  EXPECT_EQ(gap.Step(400000000, 1000), 250u * 4);  // a 400 ms gap counts 250 ms
  EXPECT_EQ(gap.Step(400000000, 1000), 0u);
}

// A device on the dummy driver whose SDL device is paused, so only the test pulls chunks.
class StreamTest : public testing::Test {
 protected:
  void SetUp() override {
    kvl::gPortSoundPan = 0;
    device_.SetDevicePaused(true);
    ASSERT_TRUE(device_.Open(22050, 4));
    ASSERT_NE(device_.CurrentDevice(), 0u);
    ASSERT_TRUE(device_.SetSource(0, {22050, 16, 1}, 64));
  }
  SoundDevice device_;
};

TEST_F(StreamTest, ACallbackEndingOnTheFirstPullFailsPlayAndEndsTheStream) {
  int calls = 0;
  EXPECT_FALSE(device_.Play(0, [&](void*, uint32_t) { return ++calls, false; }));
  EXPECT_EQ(calls, 1);
  EXPECT_TRUE(device_.IsEnded(0));
  EXPECT_FALSE(device_.IsPlaying(0));
  EXPECT_EQ(device_.Pulled(0), 0u);
}

TEST_F(StreamTest, AChunkPulledAcrossStopOrSetSourceIsNotQueued) {
  for (bool viaSetSource : {false, true}) {
    ASSERT_TRUE(device_.SetSource(0, {22050, 16, 1}, 64));
    EXPECT_FALSE(device_.Play(0, [&](void* buffer, uint32_t bytes) {
      std::memset(buffer, 1, bytes);
      if (viaSetSource)
        device_.SetSource(0, {11025, 8, 2}, 32);
      else
        device_.Stop(0);
      return true;
    })) << viaSetSource;
    EXPECT_EQ(device_.Queued(0), 0) << viaSetSource;
    EXPECT_EQ(device_.Pulled(0), 0u) << viaSetSource;
    EXPECT_FALSE(device_.IsBound(0)) << viaSetSource;
  }
  EXPECT_EQ(device_.Chunk(0), 32u);
}

TEST_F(StreamTest, StopInsideTheStreamsOwnPullLeavesTheUnbindOwed) {
  bool stopNow = false;
  ASSERT_TRUE(device_.Play(0, [&](void*, uint32_t) {
    if (stopNow) device_.Stop(0);
    return true;
  }));
  EXPECT_TRUE(device_.IsBound(0));
  EXPECT_EQ(device_.StreamDevice(0), device_.CurrentDevice());
  EXPECT_EQ(device_.Pulled(0), 1u);
  EXPECT_EQ(device_.Queued(0), 64);

  stopNow = true;
  EXPECT_EQ(device_.Feed(0, 1000), 0u);
  EXPECT_FALSE(device_.IsBound(0));
  EXPECT_NE(device_.StreamDevice(0), 0u);  // still attached: the pull could not unbind itself
  device_.Stop(0);                          // from outside, the owed unbind is carried out
  EXPECT_EQ(device_.StreamDevice(0), 0u);
}

TEST(SoundStreamOnTheAudioThread, StopFromItsOwnPullNeitherDeadlocksNorUnbinds) {
  SoundDevice device;
  ASSERT_TRUE(device.Open(22050, 1));
  ASSERT_NE(device.CurrentDevice(), 0u);
  ASSERT_TRUE(device.SetSource(0, {22050, 16, 2}, 256));
  std::atomic<int> calls{0};
  std::atomic<bool> stoppedInside{false};
  const std::thread::id main = std::this_thread::get_id();
  ASSERT_TRUE(device.Play(0, [&](void*, uint32_t) {
    if (++calls == 4) {
      stoppedInside = std::this_thread::get_id() != main;
      device.Stop(0);
    }
    return true;
  }));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (device.IsPlaying(0) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_FALSE(device.IsPlaying(0));
  EXPECT_TRUE(stoppedInside);  // SDL's own thread ran the pull, holding the stream's SDL lock
  EXPECT_FALSE(device.IsBound(0));
  EXPECT_EQ(device.StreamDevice(0), device.CurrentDevice());
  device.Stop(0);
  EXPECT_EQ(device.StreamDevice(0), 0u);
}

TEST_F(StreamTest, RestartResumesOnlyAPlayingStreamAndFeedFillsToTheTarget) {
  ASSERT_TRUE(device_.Play(0, [](void*, uint32_t) { return true; }));
  device_.Pause(0);
  EXPECT_TRUE(device_.IsPaused(0));
  EXPECT_TRUE(device_.IsPlaying(0));
  EXPECT_FALSE(device_.IsBound(0));
  EXPECT_EQ(device_.Feed(0, 640), 0u);  // a paused stream is not pulled
  device_.Restart(0);
  EXPECT_TRUE(device_.IsBound(0));
  EXPECT_EQ(device_.StreamDevice(0), device_.CurrentDevice());
  EXPECT_EQ(device_.Feed(0, 640), 9u);
  EXPECT_EQ(device_.Queued(0), 640);

  ASSERT_TRUE(device_.SetSource(1, {22050, 16, 1}, 64));
  device_.Pause(1);
  device_.Restart(1);
  EXPECT_FALSE(device_.IsBound(1));
  EXPECT_FALSE(device_.IsPaused(1));

  // An index beyond the streams does nothing.
  EXPECT_FALSE(device_.Play(9, [](void*, uint32_t) { return true; }));
  EXPECT_EQ(device_.Feed(9, 64), 0u);
}

TEST_F(StreamTest, RefusesSourcesTheDeviceCannotTake) {
  const SoundSource bad[] = {{22050, 24, 1}, {0, 16, 1}, {22050, 16, 3}, {22050, 16, 0}};
  for (const SoundSource& source : bad) {
    ASSERT_TRUE(device_.SetSource(0, {22050, 16, 1}, 64));
    EXPECT_FALSE(device_.SetSource(0, source, 64));
    EXPECT_FALSE(device_.HasSource(0));  // the old format is gone too
  }
  EXPECT_FALSE(device_.SetSource(0, {22050, 16, 1}, 0));
  EXPECT_FALSE(device_.Play(0, [](void*, uint32_t) { return true; }));
}

TEST_F(StreamTest, PanQueuesConvertedStereoAndGainReachesTheStream) {
  kvl::gPortSoundPan = 1;
  ASSERT_TRUE(device_.SetSource(1, {22050, 8, 1}, 10));
  device_.SetPan(1, 0.5f, 0.25f);
  float l = 0, r = 0;
  device_.Pan(1, l, r);
  EXPECT_EQ(l, 0.5f);
  EXPECT_EQ(r, 0.25f);
  ASSERT_TRUE(device_.Play(1, [](void*, uint32_t) { return true; }));
  EXPECT_EQ(device_.Queued(1), 10);  // 40 stereo bytes, counted in source bytes
  device_.SetGain(1, 0.5f);
  EXPECT_FLOAT_EQ(device_.Gain(1), 0.5f);
}

TEST(SoundDeviceOpen, MutedWithNoDeviceFails) {
  setenv("KVL_SOUND_NO_DEVICE", "1", 1);
  kvl::config().mute = 1;
  SoundDevice device;
  EXPECT_FALSE(device.Open(22050, 2));
  EXPECT_EQ(SoundDevice::LiveStreams(), 0);
  kvl::config().mute = 0;
  unsetenv("KVL_SOUND_NO_DEVICE");
}

TEST(SoundDeviceOpen, UnmutedItPlaysSilentlyAndDrainsThenOpensLate) {
  // The held-back second counts from the process's first ask, which an earlier test may have made.
  if (kvl::test::RanInFreshProcess()) return;
  kvl::test::LogCapture log;
  setenv("KVL_SOUND_NO_DEVICE", "after:1", 1);
  SoundDevice device;
  ASSERT_TRUE(device.Open(22050, 2));
  EXPECT_EQ(device.CurrentDevice(), 0u);
  EXPECT_EQ(SoundDevice::LiveStreams(), 2);
  EXPECT_TRUE(log.Has("sound: the game plays silently until a sound device opens"));

  // The watcher drains a playing stream as if it were heard.
  ASSERT_TRUE(device.SetSource(0, {22050, 16, 2}, 256));
  ASSERT_TRUE(device.Play(0, [](void*, uint32_t) { return true; }));
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (device.CurrentDevice() == 0 && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_NE(device.CurrentDevice(), 0u);
  EXPECT_GT(device.Pulled(0), 5u);
  EXPECT_TRUE(log.Has("sound: a sound device has opened"));
  // The watcher thread publishes the device before it moves the streams onto it.
  while (device.StreamDevice(0) != device.CurrentDevice() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_EQ(device.StreamDevice(0), device.CurrentDevice());  // the bound stream moved onto it
  EXPECT_EQ(device.StreamDevice(1), 0u);
  device.Close();
  EXPECT_EQ(SoundDevice::LiveStreams(), 0);
  unsetenv("KVL_SOUND_NO_DEVICE");
}

TEST(SoundDeviceOpen, AnotherDefaultNameSwitchesAfterTwoLooksAndKeepsTheOldPaused) {
  kvl::test::LogCapture log;
  setenv("KVL_SOUND_DEFAULT_NAME", "a device elsewhere", 1);
  SoundDevice device;
  ASSERT_TRUE(device.Open(22050, 1));
  SDL_AudioDeviceID first = device.CurrentDevice();
  ASSERT_NE(first, 0u);
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (device.RetiredDevices().empty() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_EQ(device.RetiredDevices(), std::vector<SDL_AudioDeviceID>{first});
  EXPECT_NE(device.CurrentDevice(), first);
  EXPECT_TRUE(SDL_AudioDevicePaused(first));
  EXPECT_TRUE(log.Has("sound: the default device changed, and is opened afresh"));
  SoundDevice::StopWatchers();
  device.Close();
  EXPECT_TRUE(device.RetiredDevices().empty());
  unsetenv("KVL_SOUND_DEFAULT_NAME");
}

TEST(SoundCapture, WritesRawChunksTheirLinesAndPannedStereo) {
  kvl::test::TempDir dir;
  std::string path = (dir / "capture").string();
  setenv("KVL_SOUND_CAPTURE", path.c_str(), 1);
  kvl::gPortSoundPan = 1;
  kvl::config().mute = 1;  // no watcher: only the test pulls
  {
    SoundDevice device;
    device.SetDevicePaused(true);
    ASSERT_TRUE(device.Open(22050, 2));
    EXPECT_TRUE(SoundDevice::CaptureActive());
    ASSERT_TRUE(device.SetSource(1, {11025, 16, 1}, 4));
    device.SetPan(1, 0.5f, 1.0f);
    ASSERT_TRUE(device.Play(1, [](void* buffer, uint32_t) {
      const int16_t samples[2] = {1000, -1000};
      std::memcpy(buffer, samples, 4);
      return true;
    }));
  }
  EXPECT_FALSE(SoundDevice::CaptureActive());
  EXPECT_EQ(kvl::test::ReadFile(path), std::string("\xE8\x03\x18\xFC", 4));
  EXPECT_EQ(kvl::test::ReadFile(path + ".log"), "stream 1 rate 11025 bits 16 channels 1 bytes 4\n");
  std::string stereo = kvl::test::ReadFile(path + ".stereo");
  ASSERT_EQ(stereo.size(), 8u);
  int16_t s[4];
  std::memcpy(s, stereo.data(), 8);
  EXPECT_EQ(s[0], 500);
  EXPECT_EQ(s[1], 1000);
  EXPECT_EQ(s[2], -500);
  EXPECT_EQ(s[3], -1000);
  EXPECT_EQ(kvl::test::ReadFile(path + ".stereo.log").rfind("stream 1 rate 11025 frames 2 ms ", 0), 0u);
  kvl::config().mute = 0;
  unsetenv("KVL_SOUND_CAPTURE");
}

// The pass marks: once a pass however often the pass asks, before the chunks pulled in it, and
// none without a capture (a later capture starts its marks afresh).
TEST(SoundCapture, MarksEachPassOnceBeforeItsChunks) {
  kvl::test::TempDir dir;
  const std::string path = (dir / "capture").string();
  kvl::SoundCaptureAtPass(3);  // no capture yet: nowhere to mark
  setenv("KVL_SOUND_CAPTURE", path.c_str(), 1);
  kvl::config().mute = 1;  // no watcher: only the test pulls
  for (int run = 0; run < 2; ++run) {
    SoundDevice device;
    device.SetDevicePaused(true);
    ASSERT_TRUE(device.Open(22050, 2));
    kvl::SoundCaptureAtPass(7);
    kvl::SoundCaptureAtPass(7);
    ASSERT_TRUE(device.SetSource(0, {11025, 16, 1}, 4));
    ASSERT_TRUE(device.Play(0, [](void* buffer, uint32_t) {
      std::memset(buffer, 1, 4);
      return true;
    }));
    kvl::SoundCaptureAtPass(8);
  }
  kvl::SoundCaptureAtPass(9);  // closed: not marked
  const std::string run = "pass 7\nstream 0 rate 11025 bits 16 channels 1 bytes 4\npass 8\n";
  EXPECT_EQ(kvl::test::ReadFile(path + ".log"), run + run);
  kvl::config().mute = 0;
  unsetenv("KVL_SOUND_CAPTURE");
}

// On the fixed clock a capture's device plays no further ahead of the game's clock than a tenth of a
// second, however long the game stands still (SDL asks a stream only for what its queue lacks, which
// is far less than it plays); a pass the script names then waits until the device has played every
// sound up to the game's clock. A device closed before, as by the tests above, leaves no trace.
TEST(SoundCapture, TheDeviceKeepsToTheGamesClockAndAPassWaitsForIt) {
  kvl::test::TempDir dir;
  kvl::test::LogCapture log;
  setenv("KVL_SOUND_CAPTURE", (dir / "capture").c_str(), 1);
  {
    SoundDevice before;
    ASSERT_TRUE(before.Open(22050, 1));
  }
  SoundDevice device;
  ASSERT_TRUE(device.Open(22050, 1));
  ASSERT_NE(device.CurrentDevice(), 0u);
  kvl::SoundCaptureAtPass(1, 1000000);
  ASSERT_TRUE(device.SetSource(0, {22050, 16, 1}, 4410));  // chunks of a tenth of a second
  ASSERT_TRUE(device.Play(0, [](void* buffer, uint32_t bytes) {
    std::memset(buffer, 1, bytes);
    return true;
  }));
  std::this_thread::sleep_for(std::chrono::seconds(1));
  EXPECT_LE(device.Pulled(0), 2u);  // the first chunk, and one more at most
  // The clock moves on two seconds to pass 2, which waits.
  kvl::config().captureWaits = {{2, 2}};
  kvl::SoundCaptureAtPass(2, 3000000);
  EXPECT_GE(device.Pulled(0), 20u);
  EXPECT_TRUE(log.Has("sound: pass 2 began once the device had kept up with the game's clock")) << log.Text();
  device.Close();
  kvl::config().captureWaits.clear();
  unsetenv("KVL_SOUND_CAPTURE");
}

// A capture path that is a link is refused, so the capture never writes into the file it names;
// the refusal is said and nothing is captured.
TEST(SoundCapture, ALinkInPlaceOfTheCaptureIsRefused) {
  kvl::test::TempDir dir;
  const std::filesystem::path target = dir / "elsewhere";
  std::ofstream(target).put('x');
  const std::string path = (dir / "capture").string();
  std::filesystem::create_symlink(target, path);
  setenv("KVL_SOUND_CAPTURE", path.c_str(), 1);
  kvl::config().mute = 1;  // no watcher: only the test pulls
  kvl::test::LogCapture log;
  {
    SoundDevice device;
    device.SetDevicePaused(true);
    ASSERT_TRUE(device.Open(22050, 1));
    EXPECT_FALSE(SoundDevice::CaptureActive());
    ASSERT_TRUE(device.SetSource(0, {11025, 16, 1}, 4));
    ASSERT_TRUE(device.Play(0, [](void* buffer, uint32_t) {
      std::memset(buffer, 1, 4);
      return true;
    }));
  }
  EXPECT_TRUE(log.Has("sound: cannot write the capture file " + path + "\n")) << log.Text();
  EXPECT_EQ(kvl::test::ReadFile(target), "x");
  EXPECT_FALSE(std::filesystem::exists(path + ".log"));
  kvl::config().mute = 0;
  unsetenv("KVL_SOUND_CAPTURE");
}

// A capture write that fails (here past the process's file-size limit) is said, and the capture
// ends there instead of going on cut.
TEST(SoundCapture, AFailedWriteIsSaidAndEndsTheCapture) {
  if (kvl::test::RanInFreshProcess()) return;
  kvl::test::TempDir dir;
  const std::string path = (dir / "capture").string();
  setenv("KVL_SOUND_CAPTURE", path.c_str(), 1);
  kvl::config().mute = 1;  // no watcher: only the test pulls
  kvl::test::LogCapture log;
  std::signal(SIGXFSZ, SIG_IGN);
  rlimit limit{};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &limit), 0);
  const rlimit kept = limit;
  limit.rlim_cur = 4096;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limit), 0);
  {
    SoundDevice device;
    device.SetDevicePaused(true);
    ASSERT_TRUE(device.Open(22050, 1));
    ASSERT_TRUE(SoundDevice::CaptureActive());
    ASSERT_TRUE(device.SetSource(0, {11025, 16, 1}, 8192));
    ASSERT_TRUE(device.Play(0, [](void* buffer, uint32_t bytes) {
      std::memset(buffer, 1, bytes);
      return true;
    }));
    EXPECT_FALSE(SoundDevice::CaptureActive());
  }
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &kept), 0);
  EXPECT_TRUE(log.Has("sound: cannot write the capture file " + path + "\n")) << log.Text();
  kvl::config().mute = 0;
  unsetenv("KVL_SOUND_CAPTURE");
}

}  // namespace
