// The sound library's output end: one SDL playback device in 16-bit stereo with one SDL audio stream
// per game channel, each fed by a pull callback, optionally panned, and copied to capture files.
// A watcher thread drains the streams while no device plays, opens a late device and follows the
// system's default device.
#pragma once

#include <SDL3/SDL_audio.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace kvl {

// Stereo panning is on (the launcher's setting); defined with the launcher's settings.
extern uint8_t gPortSoundPan;

struct SoundSource {
  uint32_t rate = 0;
  uint32_t bits = 0;      // 8, 16 or 32
  uint32_t channels = 0;  // 1 or 2
};

// Bytes of one sample of that width; 0 for a width the device cannot take.
uint32_t SoundBytesPerSample(uint32_t bits);

// Turns a chunk into 16-bit stereo, gains ramped linearly from `from` to `to` so the last frame has
// exactly `to`.
void SoundToStereo(const uint8_t* chunk, uint32_t bytes, const SoundSource& source, float fromLeft,
                   float fromRight, float toLeft, float toRight, std::vector<int16_t>& out);

// The drain pace while no device plays: whole 16-bit stereo frames at the rate, steps of at most
// 250 ms, the remainder carried so nothing drifts.
struct SoundDrainClock {
  uint64_t lastNs = 0;
  uint64_t remainder = 0;
  // Bytes to drain for the time up to nowNs; the clock then reads nowNs.
  uint32_t Step(uint64_t nowNs, uint32_t rate);
};

// Marks the capture's chunk log ("<capture>.log") with the main loop's pass, once a pass, so that a
// scripted run can tell in which pass each chunk it lists was pulled: the chunks listed after
// "pass N" and before the next mark were pulled in pass N. Nothing without a capture.
// `fixedClockMicros` is the game's fixed clock (0 when it runs on the real clock): while a capture
// is taken under it, a sound is not played further ahead of the game's clock than a tenth of a
// second past where it began. The device plays in real time, while a scripted run's passes stand for
// a fixed time however long the machine takes; on a machine loaded past its cores it would be
// through a sound before the passes that should hear it.
// A pass that the script names (--capture-wait) then waits for the device to keep up with that
// clock (SoundDevice::AwaitKeptUp): from the other side, the game's passes may run ahead of a device
// that plays in real time, and a run must know what the capture holds at the passes it checks.
void SoundCaptureAtPass(int pass, uint64_t fixedClockMicros = 0);

// The steady clock the watcher and the films read, in nanoseconds; tests replace it.
extern uint64_t (*gSoundClock)();
uint64_t SoundSteadyNs();

class SoundDevice {
 public:
  using PullCallback = std::function<bool(void* buffer, uint32_t bytes)>;

  SoundDevice();
  ~SoundDevice();
  SoundDevice(const SoundDevice&) = delete;
  SoundDevice& operator=(const SoundDevice&) = delete;

  bool Open(uint32_t rate, uint32_t count);
  void Close();
  bool IsOpen() const { return open_; }
  uint32_t StreamCount() const { return static_cast<uint32_t>(streams_.size()); }

  bool SetSource(uint32_t index, const SoundSource& source, uint32_t chunkBytes);
  void ClearSource(uint32_t index);
  bool HasSource(uint32_t index);
  uint32_t Chunk(uint32_t index);
  bool Play(uint32_t index, PullCallback callback);
  void Stop(uint32_t index);
  void Pause(uint32_t index);
  void Restart(uint32_t index);
  bool IsPaused(uint32_t index);
  bool IsBound(uint32_t index);
  bool IsEnded(uint32_t index);
  bool IsPlaying(uint32_t index);
  uint32_t Pulled(uint32_t index);
  int Queued(uint32_t index);
  uint32_t Feed(uint32_t index, uint32_t bytes);
  void SetGain(uint32_t index, float gain);
  float Gain(uint32_t index);
  void SetPan(uint32_t index, float left, float right);
  void Pan(uint32_t index, float& left, float& right);
  SDL_AudioDeviceID StreamDevice(uint32_t index);
  void SetDevicePaused(bool paused);
  void Pump(uint32_t bytes);
  void StopWatcher();

  SDL_AudioDeviceID CurrentDevice() const { return device_.load(); }
  std::vector<SDL_AudioDeviceID> RetiredDevices();
  // Makes a newly opened SDL device the current one and moves the bound streams onto it.
  void Adopt(SDL_AudioDeviceID device);

  static int LiveStreams();
  static bool CaptureActive();
  // Holds a pass that the script names (--capture-wait) until every sound playing on an open device
  // has been pulled up to the game's clock `clockUs`, or one pass (`stepUs`) further than it had,
  // at most a minute; logs how long it waited or what it still missed. Main thread, with a capture
  // taken on the fixed clock (see SoundCaptureAtPass).
  static void AwaitKeptUp(int pass, uint64_t clockUs, uint64_t stepUs);
  static void StopWatchers();

  class Stream;

 private:
  void Watch(uint32_t rate);
  void FollowDefault(uint32_t rate, int& strikes, bool& announced);
  Stream* At(uint32_t index);

  std::atomic<SDL_AudioDeviceID> device_{0};
  bool open_ = false;
  std::mutex retiredLock_;
  std::vector<SDL_AudioDeviceID> retired_;
  std::vector<std::unique_ptr<Stream>> streams_;
  std::atomic<bool> devicePaused_{false};
  std::thread watcher_;
  std::mutex watchLock_;
  std::condition_variable watchWake_;
  bool stop_ = false;
};

}  // namespace kvl
