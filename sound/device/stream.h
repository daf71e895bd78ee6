// One channel's SDL stream and its state; private to the device's sources.
#pragma once

#include "sound/device/sound_device.h"

namespace kvl {

class SoundDevice::Stream {
 public:
  SoundDevice* owner = nullptr;
  uint32_t index = 0;
  SDL_AudioStream* sdl = nullptr;
  // Guards every field below except the pulled counter; never held across an SDL call or a pull.
  std::mutex mutex;
  SoundSource source;
  uint32_t chunk = 0;
  bool hasSource = false;
  PullCallback pull;
  uint32_t generation = 0;
  bool playing = false, bound = false, unbindPending = false, paused = false, ended = false;
  float panLeft = 1.0f, panRight = 1.0f, lastLeft = 1.0f, lastRight = 1.0f;
  bool firstChunk = true;
  bool stereoConversion = false;
  std::atomic<uint32_t> pulled{0};
  // Under the fixed clock with a capture taken: the game's clock when the sound began, the bytes
  // pulled into the SDL stream since, and how many bytes a second of it holds.
  uint64_t paceStartUs = 0, paceBytes = 0, pacePausedUs = 0;
  uint32_t paceBytesPerSecond = 0;

  // Puts the SDL stream on the current device; false when the bind failed.
  bool Attach();
  // Takes it off, or leaves the unbind owed when called from this stream's own pull.
  void Detach();
  // 0 a chunk was queued, 1 the sample ended, 2 nothing was done.
  int PullOnce(bool force, int* queued);
  static void SDLCALL OnGet(void* user, SDL_AudioStream* stream, int additional, int total);
};

// Shared by the device and its watcher.
extern std::atomic<int> gLiveStreams;
extern bool gAudioInitialised;
extern std::atomic<bool> gDriverUp;
extern std::mutex gWatchingLock;
extern std::vector<SoundDevice*> gWatching;
SDL_AudioDeviceID OpenDefaultDevice(uint32_t rate);
void LogDeviceLine(SDL_AudioDeviceID device, uint32_t rate);

}  // namespace kvl
