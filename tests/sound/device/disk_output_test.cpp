// The mix read back from SDL's disk driver: what the device really sends out.
#include <SDL3/SDL.h>
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <thread>

#include "sound/device/sound_device.h"
#include "tests/support/env_value.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(SoundDiskOutput, APannedToneComesOutAtThePanRatio) {
  kvl::test::TempDir dir;
  const std::string out = (dir / "mix.raw").string();
  // SDL reads its own copy of the environment, made once: a later run's file must reach it too.
  kvl::test::EnvValue driver("SDL_AUDIO_DRIVER", "disk");
  kvl::test::EnvValue file("SDL_AUDIO_DISK_OUTPUT_FILE", out);
  // The disk driver paces its writes like a real device; this factor shortens the waits to a
  // twentieth.
  kvl::test::EnvValue timescale("SDL_AUDIO_DISK_TIMESCALE", "0.05");
  kvl::gPortSoundPan = 1;

  SDL_AudioSpec spec{};
  {
    kvl::SoundDevice device;
    ASSERT_TRUE(device.Open(22050, 2));
    ASSERT_NE(device.CurrentDevice(), 0u);
    int frames = 0;
    // SDL may pick another rate and sample type than Open asked for, and the file holds the
    // device's format, so the reading below goes by this spec.
    ASSERT_TRUE(SDL_GetAudioDeviceFormat(device.CurrentDevice(), &spec, &frames));
    ASSERT_EQ(spec.channels, 2);
    ASSERT_TRUE(device.SetSource(0, {22050, 16, 1}, 1024));
    device.SetPan(0, 0.3f, 1.0f);
    // The phase runs on across buffers so that the tone has no jumps; one cycle of 441 Hz is
    // exactly 50 samples. The callback holds it by reference, so it must outlive the playing.
    uint32_t phase = 0;
    ASSERT_TRUE(device.Play(0, [&](void* buffer, uint32_t bytes) {
      auto* samples = static_cast<int16_t*>(buffer);
      for (uint32_t i = 0; i < bytes / 2; ++i, ++phase)
        samples[i] = static_cast<int16_t>(10000 * std::sin(phase * 2 * M_PI * 441 / 22050));
      return true;
    }));
    // The wait ends at freq * 8 bytes, one second of stereo float or two of 16-bit. After 20
    // seconds it gives up, and the size check below decides.
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline &&
           (!std::filesystem::exists(out) || std::filesystem::file_size(out) < size_t(spec.freq) * 8))
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    device.Close();
  }
  const std::string mix = kvl::test::ReadFile(out);
  const size_t sampleBytes = SDL_AUDIO_BYTESIZE(spec.format);
  ASSERT_GE(mix.size(), size_t(spec.freq) * 2 * sampleBytes / 2);
  double left = 0, right = 0;
  for (size_t at = 0; at + 2 * sampleBytes <= mix.size(); at += 2 * sampleBytes) {
    double l, r;
    if (spec.format == SDL_AUDIO_F32) {
      float f[2];
      std::memcpy(f, mix.data() + at, 8);
      l = f[0], r = f[1];
    } else {
      ASSERT_EQ(spec.format, SDL_AUDIO_S16) << SDL_GetAudioFormatName(spec.format);
      int16_t s[2];
      std::memcpy(s, mix.data() + at, 4);
      l = s[0], r = s[1];
    }
    // Summed magnitudes need no common scale, since only their ratio counts, and silence before
    // the tone adds nothing to either side.
    left += std::fabs(l);
    right += std::fabs(r);
  }
  // A silent right side would make the division below meaningless.
  ASSERT_GT(right, 0);
  EXPECT_NEAR(left / right, 0.3, 0.005);
}

}  // namespace
