// One second of 16 panned 16-bit mono streams pulled through Pump, against SDL's own conversion of
// the same samples and against real time. Run by hand: build with -DKVL_BENCH=ON.
#include <SDL3/SDL.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/config.h"
#include "bench/bench_timing.h"
#include "sound/device/sound_device.h"

// Gives every stream of one SoundDevice the same generated tone with its own pan, then times 100
// Pump calls on a paused device. It then times SDL converting one second of that tone from mono to
// stereo, once for each stream. The count pulled from each stream and the converted length are
// checked, so that neither time stands for work that was not done.
int main() {
  constexpr uint32_t kRate = 22050, kStreams = 16, kChunk = 2048;
  // The driver is chosen before Open, because SDL reads this variable when its audio starts.
  setenv("SDL_AUDIO_DRIVER", "dummy", 1);
  kvl::config().mute = 1;  // no watcher: only Pump pulls
  kvl::gPortSoundPan = 1;
  kvl::SoundDevice device;
  device.SetDevicePaused(true);
  if (!device.Open(kRate, kStreams)) return 1;
  std::vector<int16_t> tone(kChunk / 2);
  for (size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<int16_t>((i * 97) % 20000 - 10000);
  for (uint32_t s = 0; s < kStreams; ++s) {
    device.SetSource(s, {kRate, 16, 1}, kChunk);
    device.SetPan(s, 0.3f + 0.04f * s, 1.0f);
    // The tone holds exactly kChunk bytes, 1024 samples of two bytes, so one request may not ask
    // for more than the chunk size given to SetSource.
    device.Play(s, [&](void* buffer, uint32_t bytes) {
      std::memcpy(buffer, tone.data(), bytes);
      return true;
    });
  }
  auto start = std::chrono::steady_clock::now();
  for (int step = 0; step < 100; ++step) device.Pump(kRate * 4 / 100);  // 10 ms of stereo frames each
  double pump = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  for (uint32_t s = 0; s < kStreams; ++s) BenchCheck(device.Pulled(s) > 0, "Pump pulled nothing from stream %u", s);

  std::vector<int16_t> second(kRate);
  for (size_t i = 0; i < second.size(); ++i) second[i] = tone[i % tone.size()];
  SDL_AudioSpec in{SDL_AUDIO_S16LE, 1, static_cast<int>(kRate)}, out{SDL_AUDIO_S16LE, 2, static_cast<int>(kRate)};
  start = std::chrono::steady_clock::now();
  for (uint32_t s = 0; s < kStreams; ++s) {
    Uint8* data = nullptr;
    int length = 0;
    // 22,050 mono samples are 44,100 bytes, and the same samples in stereo must come back as
    // 88,200.
    BenchCheck(SDL_ConvertAudioSamples(&in, reinterpret_cast<Uint8*>(second.data()), static_cast<int>(second.size() * 2),
                                       &out, &data, &length) &&
                   length == static_cast<int>(second.size() * 4),
               "SDL_ConvertAudioSamples gave %d bytes", length);
    // SDL allocates the converted samples and leaves them to the caller, so this free is part of
    // the time measured.
    SDL_free(data);
  }
  double sdl = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  std::printf("one second of %u streams: Pump %.2f ms, SDL_ConvertAudioSamples %.2f ms, real time 1000 ms\n",
              kStreams, pump, sdl);
  device.Close();
  return BenchStatus();
}
