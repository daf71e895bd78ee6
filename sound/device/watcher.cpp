// The device's watcher thread: real-time draining while no device plays, late opening, and following
// the system's default device.
#include <SDL3/SDL.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "base/log.h"
#include "sound/device/library_messages.h"
#include "sound/device/sound_device.h"
#include "sound/device/stream.h"

namespace kvl {

namespace {

// Scratch space for Pump, whose contents are thrown away. It is per thread, so pumps on different
// threads need no lock around it.
thread_local std::vector<uint8_t> gDrain;

// Watch asks for this again every ten seconds until gDriverUp is set, so a late request must find
// the driver started and do nothing. After a failed start both flags stay false and the next
// request tries again.
void SDLCALL StartDriverOnMainThread(void*) {
  if (gAudioInitialised) return;
  SendSoundLibraryMessagesToTheLog();
  if (SDL_InitSubSystem(SDL_INIT_AUDIO)) {
    gAudioInitialised = true;
    gDriverUp = true;
  }
}

constexpr uint64_t kSecond = 1000000000ull;

}  // namespace

// Runs until stop_, holding watchLock_ only to test the flag and to wait. The lock is dropped
// around pumping and device calls, so that StopWatcher can set the flag meanwhile. With a device
// it wakes every 2 s, without one every 20 ms.
void SoundDevice::Watch(uint32_t rate) {
  uint64_t now = gSoundClock();
  uint64_t openDue = now + 2 * kSecond;
  uint64_t driverDue = now + 10 * kSecond;
  SoundDrainClock drain;
  drain.lastNs = now;
  int strikes = 0;
  bool announced = false;
  std::unique_lock<std::mutex> lock(watchLock_);
  while (!stop_) {
    if (device_.load() != 0) {
      watchWake_.wait_for(lock, std::chrono::seconds(2), [this] { return stop_; });
      if (stop_) break;
      lock.unlock();
      FollowDefault(rate, strikes, announced);
      // The device has played this time itself, so it must not be drained again if the device goes
      // away.
      drain.lastNs = gSoundClock();
      lock.lock();
      continue;
    }
    watchWake_.wait_for(lock, std::chrono::milliseconds(20), [this] { return stop_; });
    if (stop_) break;
    lock.unlock();
    now = gSoundClock();
    // The step is taken even while paused, so paused time is dropped instead of being drained
    // later. At 48000 Hz, 20 ms gives 960 frames of 4 bytes, 3840 bytes.
    uint32_t bytes = drain.Step(now, rate);
    if (!devicePaused_) Pump(bytes);
    if (!gDriverUp) {
      if (now >= driverDue) {
        driverDue = now + 10 * kSecond;
        // Does not wait for the main thread, which may itself be joining this thread in
        // StopWatcher.
        if (SDL_WasInit(SDL_INIT_EVENTS)) SDL_RunOnMainThread(StartDriverOnMainThread, nullptr, false);
      }
    } else if (now >= openDue) {
      openDue = now + 2 * kSecond;
      if (SDL_AudioDeviceID id = OpenDefaultDevice(rate)) {
        Log("sound: a sound device has opened");
        Adopt(id);
        LogDeviceLine(id, rate);
      }
    }
    drain.lastNs = gSoundClock();
    lock.lock();
  }
}

void SoundDevice::StopWatcher() {
  {
    std::lock_guard<std::mutex> lock(watchLock_);
    // Set under the lock, or the watcher could test the flag, miss the wake-up and sleep out its
    // full wait.
    stop_ = true;
  }
  watchWake_.notify_all();
  if (watcher_.joinable()) watcher_.join();
  std::lock_guard<std::mutex> lock(gWatchingLock);
  gWatching.erase(std::remove(gWatching.begin(), gWatching.end(), this), gWatching.end());
}

void SoundDevice::StopWatchers() {
  // Works on a copy, because StopWatcher takes gWatchingLock itself and erases from gWatching.
  std::vector<SoundDevice*> devices;
  {
    std::lock_guard<std::mutex> lock(gWatchingLock);
    devices = gWatching;
  }
  for (SoundDevice* device : devices) device->StopWatcher();
}

// Reading from a bound stream makes SDL run the stream's get callback, so sounds advance with no
// device to pull them. The stream's mutex is released before that read.
void SoundDevice::Pump(uint32_t bytes) {
  if (bytes == 0) return;
  gDrain.resize(bytes);
  for (auto& stream : streams_) {
    bool bound;
    {
      std::lock_guard<std::mutex> lock(stream->mutex);
      bound = stream->bound;
    }
    if (bound) SDL_GetAudioStreamData(stream->sdl, gDrain.data(), static_cast<int>(bytes));
  }
}

// Compares device names and acts on the second mismatch in a row, so a brief change is ignored. If
// opening fails, strikes stays up and each later round tries again, while announced keeps the log
// to one line. A missing name counts as no change.
void SoundDevice::FollowDefault(uint32_t rate, int& strikes, bool& announced) {
  const char* current = SDL_GetAudioDeviceName(device_.load());
  const char* wanted = std::getenv("KVL_SOUND_DEFAULT_NAME");
  if (!wanted) wanted = SDL_GetAudioDeviceName(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK);
  if (!current || !wanted || std::strcmp(current, wanted) == 0) {
    strikes = 0;
    announced = false;
    return;
  }
  if (++strikes < 2) return;
  SDL_AudioDeviceID id = OpenDefaultDevice(rate);
  if (!id) {
    if (!announced) Log("sound: the default device changed and will not open yet (%s)", SDL_GetError());
    announced = true;
    return;
  }
  Log("sound: the default device changed, and is opened afresh");
  strikes = 0;
  announced = false;
  // The new device is already open here, so a failed opening leaves the old one playing. The old
  // one is paused and kept in retired_, not closed.
  SDL_AudioDeviceID old = device_.exchange(0);
  if (old) {
    SDL_PauseAudioDevice(old);
    std::lock_guard<std::mutex> lock(retiredLock_);
    retired_.push_back(old);
  }
  Adopt(id);
  LogDeviceLine(id, rate);
}

void SoundDevice::Adopt(SDL_AudioDeviceID device) {
  bool paused = devicePaused_.load();
  if (paused) SDL_PauseAudioDevice(device);
  // Published before the streams move, so that a stream attached meanwhile goes to the new device.
  device_.exchange(device);
  if (!paused) SDL_ResumeAudioDevice(device);
  for (auto& stream : streams_) {
    bool placed = false;
    bool bound = false;
    // Another thread may bind or stop the stream between the look at its state and the SDL calls,
    // so the result is checked and tried up to four times. SDL refuses to bind a stream that is
    // still bound, hence the unbind first.
    for (int attempt = 0; attempt < 4 && !placed; ++attempt) {
      {
        std::lock_guard<std::mutex> lock(stream->mutex);
        bound = stream->bound;
      }
      SDL_AudioDeviceID on = SDL_GetAudioStreamDevice(stream->sdl);
      if (bound) {
        if (on == device) {
          placed = true;
          break;
        }
        if (on) SDL_UnbindAudioStream(stream->sdl);
        SDL_BindAudioStream(device, stream->sdl);
        placed = SDL_GetAudioStreamDevice(stream->sdl) == device;
      } else {
        if (on) SDL_UnbindAudioStream(stream->sdl);
        placed = true;
      }
    }
    if (bound && SDL_GetAudioStreamDevice(stream->sdl) != device)
      Log("sound: stream %u cannot be bound to the new device (%s)", stream->index, SDL_GetError());
  }
}

}  // namespace kvl
