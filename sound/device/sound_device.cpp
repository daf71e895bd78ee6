/*
 * Plays the game's sounds as a set of numbered streams on one SDL playback device. A caller gives
 * a stream a format with SetSource, then a callback with Play; from there SDL's audio thread asks
 * OnGet for data, and PullOnce fetches chunks from the callback, optionally pans them to 16-bit
 * stereo and queues them. Each stream's mutex guards its state, and its generation number makes a
 * pull that was overtaken by Stop, SetSource or Close throw its chunk away. SDL calls that bind,
 * unbind or clear a stream are made with that mutex released. When the environment asks for it,
 * chunks are also written to capture files, and on a fixed clock the audio thread is then held
 * back to the game's pace.
 */
#include "sound/device/sound_device.h"

#include <SDL3/SDL.h>
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "base/config.h"
#include "base/log.h"
#include "sound/device/library_messages.h"
#include "sound/device/stream.h"

namespace kvl {

// The steady clock never steps back when the system time is set, so differences between two
// readings can be taken.
uint64_t SoundSteadyNs() {
  return static_cast<uint64_t>(
      std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count());
}
uint64_t (*gSoundClock)() = SoundSteadyNs;

std::atomic<int> gLiveStreams{0};
// Set by the first Open that starts SDL audio; later opens then skip the start, while a failed
// start is tried again by the next Open.
bool gAudioInitialised = false;
std::atomic<bool> gDriverUp{false};
std::mutex gWatchingLock;
// Devices opened without mute, each with a watcher thread; guarded by gWatchingLock.
std::vector<SoundDevice*> gWatching;

namespace {

std::mutex gCaptureLock;
FILE* gCapture = nullptr;
FILE* gCaptureLog = nullptr;
FILE* gCaptureStereo = nullptr;
FILE* gCaptureStereoLog = nullptr;
// Steady time at which the capture opened, the zero of the milliseconds in the stereo log.
uint64_t gCaptureStart = 0;
int gCaptureMarkedPass = 0;  // the last pass marked in the chunk log, under gCaptureLock
std::string gCapturePath;    // the raw capture's path, under gCaptureLock

// The stream whose callback is running on this thread. Attach and Detach compare it with
// themselves, so that a callback which stops or replays its own sound does not unbind the stream
// from within its own pull.
thread_local SoundDevice::Stream* gPulling = nullptr;
thread_local std::vector<uint8_t> gRaw;
thread_local std::vector<int16_t> gStereo;

// When the first device was asked for while KVL_SOUND_NO_DEVICE holds the sound back.
std::mutex gNoDeviceLock;
bool gNoDeviceFirstSet = false;
uint64_t gNoDeviceFirst = 0;

// Depths other than 8 and 32 fall to 16 bits; SetSource turns away unsupported depths before it
// asks here.
SDL_AudioFormat FormatOfBits(uint32_t bits) {
  switch (bits) {
    case 8:
      return SDL_AUDIO_U8;
    case 32:
      return SDL_AUDIO_S32LE;
    default:
      return SDL_AUDIO_S16LE;
  }
}

// Under gCaptureLock.
void CloseCaptureFilesLocked() {
  for (FILE** file : {&gCapture, &gCaptureLog, &gCaptureStereo, &gCaptureStereoLog}) {
    if (*file) std::fclose(*file);
    *file = nullptr;
  }
  // With the mark back at zero, a capture opened later writes its pass lines afresh.
  gCaptureMarkedPass = 0;
}

void CloseCaptureFiles() {
  std::lock_guard<std::mutex> lock(gCaptureLock);
  CloseCaptureFilesLocked();
}

// A capture file opened for appending; a link in its place is refused, so a capture never writes
// through it into another file.
FILE* OpenCaptureFile(const std::string& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
  if (fd < 0) return nullptr;
  FILE* file = ::fdopen(fd, "ab");
  // A failed fdopen does not take over the descriptor, so it is closed here.
  if (!file) ::close(fd);
  return file;
}

// The end of one write to a capture file, under gCaptureLock. A write that fails is said, and the
// capture ends there: a run must not take a cut capture for a whole one.
bool CaptureWritten(FILE* file, const char* suffix, bool written) {
  // Flushing after every write leaves the file complete up to the last chunk even if the run ends
  // abruptly, and brings a full disk to light at once.
  if (written && std::fflush(file) == 0) return true;
  Log("sound: cannot write the capture file %s%s", gCapturePath.c_str(), suffix);
  CloseCaptureFilesLocked();
  return false;
}

}  // namespace

// Pacing a captured run's sounds to the game's fixed clock (see SoundCaptureAtPass).
constexpr uint64_t kPaceLeadUs = 100000;
static std::atomic<uint64_t> gPaceClockUs{0};  // 0: no pacing
static std::atomic<bool> gPaceStop{false};
static std::mutex gPaceLock;
static std::condition_variable gPaceWake;
static std::atomic<uint64_t> gPaceWaits{0};  // slices the device waited for the game's clock

// Called on the audio thread before a stream is asked for `additional` more bytes: waits while the
// stream would play past the game's clock, at most two seconds (a game that stands still, as at its
// end, never holds the device for longer). SDL asks only for what its queue lacks, so where the
// device will stand is the bytes pulled so far and those asked for now, not the sum of its asks.
static void PaceToTheGame(SoundDevice::Stream& stream, int additional) {
  // Turns the stream's byte position into time and compares it with the game's clock. At 176400
  // bytes a second, 88200 bytes pulled and 17640 asked for reach 600000 us; with the lead of
  // 100000 us the wait ends once the clock stands 500000 us past the sound's start.
  if (gPaceClockUs.load() == 0 || additional <= 0) return;
  uint64_t start, aheadUs;
  {
    std::lock_guard<std::mutex> lock(stream.mutex);
    // The stream's mutex is held only for this reading, so the game can stop or pause the stream
    // while the audio thread waits below.
    if (!stream.playing || stream.paused || stream.ended || stream.paceBytesPerSecond == 0) return;
    start = stream.paceStartUs;
    aheadUs = (stream.paceBytes + static_cast<uint64_t>(additional)) * 1000000 / stream.paceBytesPerSecond;
  }
  std::unique_lock<std::mutex> lock(gPaceLock);
  // A hundred slices of at most 20 ms make the two-second limit; a clock update or Close wakes a
  // slice early.
  for (int slice = 0; slice < 100 && !gPaceStop.load(); ++slice) {
    const uint64_t now = gPaceClockUs.load();
    // Testing for a clock behind the start first keeps the unsigned subtraction from wrapping
    // round to a huge time.
    if (now == 0 || now < start || aheadUs <= now - start + kPaceLeadUs) return;
    gPaceWaits.fetch_add(1);
    gPaceWake.wait_for(lock, std::chrono::milliseconds(20));
  }
}

// The devices open now, for a pass that waits for them (--capture-wait); main thread.
static std::mutex gOpenLock;
// Plain pointers, guarded by gOpenLock: Close takes its device out before it destroys the streams.
static std::vector<SoundDevice*> gOpenDevices;
// The longest a pass waits for the device to keep up: the run then goes on, and the test that waited
// fails on what the capture misses, with the log line that says why.
constexpr auto kLongestKeepUp = std::chrono::seconds(60);

static bool CaptureWaitAt(int pass) {
  for (const Config::ScriptedSpan& span : config().captureWaits)
    if (pass >= span.from && pass <= span.to) return true;
  return false;
}

// Publishes the game's clock to the audio thread, marks the pass in the chunk log, and at scripted
// passes waits for the device. The clock is published only while a capture is open, so an ordinary
// run is never paced.
void SoundCaptureAtPass(int pass, uint64_t fixedClockMicros) {
  static int clockPass = 0;  // main thread
  static uint64_t passClockUs = 0, stepUs = 0;
  bool paced = false;
  {
    std::lock_guard<std::mutex> lock(gCaptureLock);
    if (fixedClockMicros != 0 && gCapture != nullptr) {
      {
        // Storing under the lock that waiters hold while they test the clock means none can miss
        // the wake-up between its test and its wait.
        std::lock_guard<std::mutex> pace(gPaceLock);
        gPaceClockUs.store(fixedClockMicros);
      }
      gPaceWake.notify_all();
      paced = true;
    }
    if (gCaptureLog && pass != gCaptureMarkedPass) {
      gCaptureMarkedPass = pass;
      CaptureWritten(gCaptureLog, ".log", std::fprintf(gCaptureLog, "pass %d\n", pass) > 0);
    }
  }
  // A pass may ask more than once (it yields); the first ask of a pass measures one pass of the
  // game's clock, how far it moved from the pass before, and waits when the script says so.
  if (pass == clockPass) return;
  // A clock moving from 500000 to 550000 gives a step of 50000 us; one that stood still or went
  // back gives 0, and then no sound owes anything.
  stepUs = fixedClockMicros > passClockUs ? fixedClockMicros - passClockUs : 0;
  passClockUs = fixedClockMicros;
  clockPass = pass;
  // The clock was noted above even for passes that do not wait, so the step spans just one pass
  // when a waiting one comes.
  if (!CaptureWaitAt(pass)) return;
  if (!paced) {
    Log("sound: pass %d does not wait for the device: no sound capture is taken on the fixed clock", pass);
    return;
  }
  // Called with gCaptureLock released: the pulls being waited for need that lock to write their
  // chunks.
  SoundDevice::AwaitKeptUp(pass, fixedClockMicros, stepUs);
}

void SoundDevice::AwaitKeptUp(int pass, uint64_t clockUs, uint64_t stepUs) {
  // What each sound playing owes: the bytes its pulls must have served, up to where the game's clock
  // stands in it, or one pass further than they had, whichever is less. A sound already there owes
  // nothing; and as the pacing lets the device play up to the clock, the wait never holds it back.
  struct Owed {
    Stream* stream;
    // The generation at the time of listing; a stream that has since been given another sound no
    // longer matches and is let go.
    uint32_t generation;
    uint64_t bytes;
  };
  // A sound that was stopped, replaced, paused, unbound or has ended leaves the list, since its
  // byte count may never move again and the wait would run to its limit.
  const auto stillOwes = [](const Owed& o) {
    std::lock_guard<std::mutex> lock(o.stream->mutex);
    return o.stream->generation == o.generation && o.stream->playing && o.stream->bound && !o.stream->paused &&
           !o.stream->ended && o.stream->paceBytes < o.bytes;
  };
  // Held through the whole wait, so Close cannot destroy a listed stream: it needs this lock
  // before it touches any.
  std::lock_guard<std::mutex> open(gOpenLock);
  std::vector<Owed> owed;
  for (SoundDevice* device : gOpenDevices) {
    if (device->devicePaused_.load()) continue;  // a paused device plays nothing to wait for
    for (const std::unique_ptr<Stream>& s : device->streams_) {
      std::lock_guard<std::mutex> lock(s->mutex);
      if (!s->playing || !s->bound || s->paused || s->ended || s->paceBytesPerSecond == 0 || clockUs <= s->paceStartUs)
        continue;
      const uint64_t perSecond = s->paceBytesPerSecond;
      const uint64_t reached = (clockUs - s->paceStartUs) * perSecond / 1000000;
      // At 176400 bytes a second with a step of 50000 us, a sound at 80000 bytes could go to
      // 88820; if the clock stands 500000 us into it, the limit is 88200, so it owes 8200 bytes
      // more.
      const uint64_t bytes = std::min(s->paceBytes + stepUs * perSecond / 1000000, reached);
      if (s->paceBytes < bytes) owed.push_back({s.get(), s->generation, bytes});
    }
  }
  const auto start = std::chrono::steady_clock::now();
  for (;;) {
    owed.erase(std::remove_if(owed.begin(), owed.end(), [&](const Owed& o) { return !stillOwes(o); }), owed.end());
    const double waited = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (owed.empty()) {
      Log("sound: pass %d began once the device had kept up with the game's clock (after %.1f s)", pass, waited);
      return;
    }
    if (std::chrono::steady_clock::now() - start >= kLongestKeepUp) {
      // Those that caught up were erased just above, so the first entry is a stream still behind,
      // and it stands for the rest in the log.
      const Owed& o = owed.front();
      uint64_t served, perSecond;
      {
        std::lock_guard<std::mutex> lock(o.stream->mutex);
        served = o.stream->paceBytes;
        perSecond = o.stream->paceBytesPerSecond;
      }
      Log("sound: pass %d: the device had not played stream %u up to the game's clock within %.0f s (%llu of %llu "
          "ms); the pass goes on",
          pass, o.stream->index, waited, static_cast<unsigned long long>(served * 1000 / perSecond),
          static_cast<unsigned long long>(o.bytes * 1000 / perSecond));
      return;
    }
    // No stream mutex is held while sleeping, so the audio thread can go on and raise the byte
    // counts.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

namespace {

void OpenCaptureFiles() {
  std::lock_guard<std::mutex> lock(gCaptureLock);
  const char* path = std::getenv("KVL_SOUND_CAPTURE");
  // A capture already open is kept, so a second device adds its chunks to the same files.
  if (gCapture || !path || !*path) return;
  gCapturePath = path;
  const auto open = [](FILE*& file, const char* suffix) {
    file = OpenCaptureFile(gCapturePath + suffix);
    if (!file) Log("sound: cannot write the capture file %s%s", gCapturePath.c_str(), suffix);
    return file != nullptr;
  };
  // Without the raw file there is no capture at all; the logs and the stereo copy are extras whose
  // failure is logged and leaves the raw capture running.
  if (!open(gCapture, "")) return;
  open(gCaptureLog, ".log");
  if (gPortSoundPan) {
    open(gCaptureStereo, ".stereo");
    open(gCaptureStereoLog, ".stereo.log");
  }
  gCaptureStart = SoundSteadyNs();
  Log("sound: capturing the chunks to %s", path);
}

}  // namespace

// The default playback device, unless the environment holds the sound back.
SDL_AudioDeviceID OpenDefaultDevice(uint32_t rate) {
  SDL_AudioSpec spec{SDL_AUDIO_S16LE, 2, static_cast<int>(rate)};
  if (const char* value = std::getenv("KVL_SOUND_NO_DEVICE")) {
    uint64_t now = SoundSteadyNs();
    uint64_t first;
    {
      std::lock_guard<std::mutex> lock(gNoDeviceLock);
      // The moment of the first request is kept for the whole process, so the delay runs from
      // there and not from each retry.
      if (!gNoDeviceFirstSet) {
        gNoDeviceFirstSet = true;
        gNoDeviceFirst = now;
      }
      first = gNoDeviceFirst;
    }
    // Any value that does not begin with "after:" holds the device back for good. The SDL error is
    // set so that the caller's log line gives the reason.
    if (std::strncmp(value, "after:", 6) != 0) {
      SDL_SetError("KVL_SOUND_NO_DEVICE is set");
      return 0;
    }
    // With "after:5" the first request and those in the next five seconds fail, and later ones go
    // to SDL; text that is not a number counts as 0 and delays nothing.
    uint64_t seconds = std::strtoull(value + 6, nullptr, 10);
    if (now - first < seconds * 1000000000ull) {
      SDL_SetError("KVL_SOUND_NO_DEVICE is set");
      return 0;
    }
  }
  return SDL_OpenAudioDevice(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec);
}

// The device may run at another rate or channel count than was asked for, so its own format is
// logged beside the rate of the streams, which SDL converts between.
void LogDeviceLine(SDL_AudioDeviceID device, uint32_t rate) {
  SDL_AudioSpec spec{};
  int frames = 0;
  SDL_GetAudioDeviceFormat(device, &spec, &frames);
  const char* name = SDL_GetAudioDeviceName(device);
  Log("sound: %s, %d Hz, %d channels, %d frames per buffer, streams of 16-bit stereo at %u Hz",
      name ? name : "?", spec.freq, spec.channels, frames, rate);
}

// Zero marks an unsupported depth: SetSource refuses such a source, and SoundToStereo gives no
// output for it.
uint32_t SoundBytesPerSample(uint32_t bits) {
  switch (bits) {
    case 8:
      return 1;
    case 16:
      return 2;
    case 32:
      return 4;
    default:
      return 0;
  }
}

// Makes 16-bit stereo out of a chunk while the two volumes glide from the old pan to the new one.
// A mono sample feeds both sides, and bytes after the last whole frame are dropped.
void SoundToStereo(const uint8_t* chunk, uint32_t bytes, const SoundSource& source, float fromLeft,
                   float fromRight, float toLeft, float toRight, std::vector<int16_t>& out) {
  uint32_t sampleBytes = SoundBytesPerSample(source.bits);
  uint32_t frameBytes = sampleBytes * source.channels;
  if (frameBytes == 0) {
    out.clear();
    return;
  }
  uint32_t frames = bytes / frameBytes;
  out.resize(size_t{2} * frames);
  auto sample = [&](const uint8_t* p) -> double {
    switch (sampleBytes) {
      case 1:
        // Unsigned 8-bit sound rests at 128, so 0 becomes -32768, 128 becomes 0 and 255 becomes
        // 32512.
        return static_cast<double>((static_cast<int>(p[0]) - 128) * 256);
      case 2: {
        // Copied because the chunk is plain bytes and need not be aligned for wider reads.
        int16_t v;
        std::memcpy(&v, p, 2);
        return v;
      }
      default: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return std::nearbyint(static_cast<double>(v) / 65536.0);
      }
    }
  };
  auto clamp = [](double v) -> int16_t {
    v = std::nearbyint(v);
    if (v < -32768) return -32768;
    if (v > 32767) return 32767;
    return static_cast<int16_t>(v);
  };
  for (uint32_t g = 0; g < frames; ++g) {
    // Counting from g + 1 puts the last frame exactly on the target, where the next chunk takes
    // over. Four frames from 1.0 to 0.5 get 0.875, 0.75, 0.625 and 0.5, so there is no jump that
    // would click.
    double t = static_cast<double>(g + 1) / frames;
    double left = fromLeft + t * (toLeft - fromLeft);
    double right = fromRight + t * (toRight - fromRight);
    const uint8_t* frame = chunk + size_t{g} * frameBytes;
    double l = sample(frame);
    double r = source.channels == 2 ? sample(frame + sampleBytes) : l;
    out[2 * g] = clamp(l * left);
    out[2 * g + 1] = clamp(r * right);
  }
}

// Tells how many bytes of 16-bit stereo the elapsed time would have played, at four bytes a frame.
// At 22050 Hz, 10 ms make 220.5 frames: 880 bytes are returned and the half frame stays in
// remainder, so the next 10 ms return 884.
uint32_t SoundDrainClock::Step(uint64_t nowNs, uint32_t rate) {
  uint64_t ms = nowNs > lastNs ? (nowNs - lastNs) / 1000000 : 0;
  // After a long gap, at most a quarter of a second is counted, so a stalled caller does not drain
  // a great amount at once.
  if (ms > 250) ms = 250;
  uint64_t amount = ms * rate + remainder;
  remainder = amount % 1000;
  lastNs = nowNs;
  return static_cast<uint32_t>(amount / 1000 * 4);
}

// --- Streams ---

bool SoundDevice::Stream::Attach() {
  // Loops because the device can be exchanged between reading it and binding to it; the bind
  // counts only if the device is still the same afterwards.
  for (;;) {
    {
      std::lock_guard<std::mutex> lock(mutex);
      // Wanting the stream bound again cancels an unbind that Detach had put off.
      unbindPending = false;
    }
    SDL_AudioDeviceID target = owner->device_.load();
    // Having no device counts as success, so the stream stays marked as bound and the game can
    // carry on in silence.
    if (target == 0) return true;
    SDL_AudioDeviceID on = SDL_GetAudioStreamDevice(sdl);
    if (on == target) return true;
    if (on != 0) {
      if (gPulling == this) return true;
      SDL_UnbindAudioStream(sdl);
    }
    // A refused bind is a failure only if the stream is on no device at all; another thread may
    // have bound it in the meantime.
    if (!SDL_BindAudioStream(target, sdl) && SDL_GetAudioStreamDevice(sdl) == 0) return false;
    if (owner->device_.load() == target) return true;
  }
}

void SoundDevice::Stream::Detach() {
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (bound) {
      bound = false;
    } else if (!unbindPending) {
      return;
    }
    if (gPulling == this) {
      // The unbind is put off while this stream's own callback runs on this thread; a later Detach
      // sees the mark and carries it out, unless Attach has cleared it.
      unbindPending = true;
      return;
    }
    unbindPending = false;
  }
  // Called without the mutex: SDL runs OnGet with its own stream lock held, and OnGet takes the
  // mutex, so holding the mutex here while waiting for SDL's lock could deadlock.
  SDL_UnbindAudioStream(sdl);
}

// Moves one chunk from the callback to SDL. Returns 0 when a chunk was handled, 1 when the
// callback had no more, and 2 when there was nothing to pull or the result came too late;
// queuedOut is written only with 0. With force a paused stream is pulled too, which Play needs for
// its first chunk.
int SoundDevice::Stream::PullOnce(bool force, int* queuedOut) {
  PullCallback callback;
  SoundSource src;
  uint32_t chunkBytes, gen;
  bool stereo;
  {
    std::lock_guard<std::mutex> lock(mutex);
    if (!hasSource || !pull || ended || (paused && !force)) return 2;
    callback = pull;
    src = source;
    chunkBytes = chunk;
    gen = generation;
    stereo = stereoConversion;
  }
  // Starts out as silence, 0x80 for unsigned 8-bit and 0 otherwise, so a callback that fills only
  // part of the chunk leaves no old sound in the rest.
  gRaw.assign(chunkBytes, src.bits == 8 ? 0x80 : 0);
  Stream* previous = gPulling;
  gPulling = this;
  // The callback runs without the mutex, so it may itself call methods that take it, such as Stop
  // or SetPan.
  bool more = callback(gRaw.data(), chunkBytes);
  gPulling = previous;
  float fromL, fromR, toL, toR;
  {
    std::unique_lock<std::mutex> lock(mutex);
    // The stream was stopped or given another source during the callback, so the chunk belongs to
    // a sound that is gone and must reach neither the capture nor the queue.
    if (generation != gen) return 2;
    if (!more) {
      ended = true;
      lock.unlock();
      // SDL holds back a little input while it resamples; the flush lets the tail of the sound be
      // heard.
      SDL_FlushAudioStream(sdl);
      return 1;
    }
    toL = panLeft;
    toR = panRight;
    // A sound's first chunk starts at its own pan, not gliding from the sound before it; later
    // chunks go on from where the last one ended.
    fromL = firstChunk ? toL : lastLeft;
    fromR = firstChunk ? toR : lastRight;
    lastLeft = toL;
    lastRight = toR;
    firstChunk = false;
  }
  {
    std::lock_guard<std::mutex> lock(gCaptureLock);
    // The log pointer is tested after the write on purpose: a failed write closes all capture
    // files and sets it to null.
    if (gCapture && CaptureWritten(gCapture, "", std::fwrite(gRaw.data(), 1, gRaw.size(), gCapture) == gRaw.size()) &&
        gCaptureLog) {
      CaptureWritten(gCaptureLog, ".log",
                     std::fprintf(gCaptureLog, "stream %u rate %u bits %u channels %u bytes %u\n", index, src.rate,
                                  src.bits, src.channels, chunkBytes) > 0);
    }
  }
  const void* data = gRaw.data();
  int bytes = static_cast<int>(chunkBytes);
  if (stereo) {
    SoundToStereo(gRaw.data(), chunkBytes, src, fromL, fromR, toL, toR, gStereo);
    std::lock_guard<std::mutex> lock(gCaptureLock);
    if (gCaptureStereo &&
        CaptureWritten(gCaptureStereo, ".stereo",
                       std::fwrite(gStereo.data(), 2, gStereo.size(), gCaptureStereo) == gStereo.size()) &&
        gCaptureStereoLog) {
      long long ms = static_cast<long long>((SoundSteadyNs() - gCaptureStart) / 1000000);
      CaptureWritten(
          gCaptureStereoLog, ".stereo.log",
          std::fprintf(gCaptureStereoLog, "stream %u rate %u frames %u ms %lld from %.4f %.4f to %.4f %.4f\n", index,
                       src.rate, static_cast<unsigned>(gStereo.size() / 2), ms, fromL, fromR, toL, toR) > 0);
    }
  }
  if (stereo) {
    data = gStereo.data();
    bytes = static_cast<int>(gStereo.size() * 2);
  }
  if (!SDL_PutAudioStreamData(sdl, data, bytes)) Log("sound: stream %u refused a chunk (%s)", index, SDL_GetError());
  pulled.fetch_add(1);
  {
    std::lock_guard<std::mutex> lock(mutex);
    // Counts the bytes as queued, after any stereo conversion, to match the rate that Play worked
    // out for pacing.
    paceBytes += static_cast<uint64_t>(bytes);
  }
  if (queuedOut) *queuedOut = bytes;
  return 0;
}

// SDL calls this when a bound stream needs input. Whole chunks are pulled until the request is
// met, so more may be queued than was asked for; a paused or finished stream ends the loop early.
void SDLCALL SoundDevice::Stream::OnGet(void* user, SDL_AudioStream*, int additional, int) {
  auto* stream = static_cast<Stream*>(user);
  PaceToTheGame(*stream, additional);
  int total = 0;
  while (total < additional) {
    int queued = 0;
    if (stream->PullOnce(false, &queued) != 0) break;
    total += queued;
  }
}

// --- The device ---

SoundDevice::SoundDevice() = default;
SoundDevice::~SoundDevice() { Close(); }

// Null for an index past the number of streams that Open made, which the public methods answer
// with false, zero or no action.
SoundDevice::Stream* SoundDevice::At(uint32_t index) {
  return index < streams_.size() ? streams_[index].get() : nullptr;
}

// Starts SDL audio if needed, opens the device and makes the streams. Without mute, a missing
// driver or device is no failure: the streams are made anyway and the watcher thread is started.
// With mute, either one makes Open fail.
bool SoundDevice::Open(uint32_t rate, uint32_t count) {
  if (open_) return true;
  bool mute = config().mute != 0;
  if (!gAudioInitialised) {
    // A muted run picks SDL's dummy driver, which needs no hardware; the hint has effect only
    // before audio starts.
    if (mute && !SDL_WasInit(SDL_INIT_AUDIO)) SDL_SetHint(SDL_HINT_AUDIO_DRIVER, "dummy");
    SendSoundLibraryMessagesToTheLog();
    if (SDL_InitSubSystem(SDL_INIT_AUDIO)) {
      gAudioInitialised = true;
      gDriverUp = true;
    } else {
      Log("sound: SDL audio failed to start (%s)", SDL_GetError());
      if (mute) return false;
    }
  }
  if (gDriverUp) {
    SDL_AudioDeviceID id = OpenDefaultDevice(rate);
    if (id) {
      // A pause asked for before any device was open is applied now.
      if (devicePaused_) SDL_PauseAudioDevice(id);
      device_ = id;
      LogDeviceLine(id, rate);
    } else {
      Log("sound: no audio device (%s)", SDL_GetError());
      if (mute) return false;
    }
  }
  if (device_ == 0) Log("sound: the game plays silently until a sound device opens");
  SDL_AudioSpec spec{SDL_AUDIO_S16LE, 2, static_cast<int>(rate)};
  for (uint32_t i = 0; i < count; ++i) {
    auto stream = std::make_unique<Stream>();
    stream->owner = this;
    stream->index = i;
    stream->sdl = SDL_CreateAudioStream(&spec, &spec);
    if (!stream->sdl) {
      Log("sound: cannot make stream %u (%s)", i, SDL_GetError());
      open_ = true;  // so Close tidies what was made
      Close();
      return false;
    }
    gLiveStreams.fetch_add(1);
    // The pointer handed to SDL stays valid while streams_ grows, since the vector holds owning
    // pointers and the Stream itself does not move.
    SDL_SetAudioStreamGetCallback(stream->sdl, Stream::OnGet, stream.get());
    streams_.push_back(std::move(stream));
  }
  OpenCaptureFiles();
  gPaceStop.store(false);  // a device opened after another was closed is paced again
  open_ = true;
  {
    std::lock_guard<std::mutex> lock(gOpenLock);
    gOpenDevices.push_back(this);
  }
  if (!mute) {
    {
      std::lock_guard<std::mutex> lock(watchLock_);
      stop_ = false;
    }
    watcher_ = std::thread([this, rate] { Watch(rate); });
    std::lock_guard<std::mutex> lock(gWatchingLock);
    gWatching.push_back(this);
  }
  return true;
}

// The order matters: leave the list of open devices, end the watcher, release any paced wait, then
// destroy the streams, and close the devices last. It may be called again, and the destructor does
// so.
void SoundDevice::Close() {
  {
    std::lock_guard<std::mutex> lock(gOpenLock);
    gOpenDevices.erase(std::remove(gOpenDevices.begin(), gOpenDevices.end(), this), gOpenDevices.end());
  }
  StopWatcher();
  {
    std::lock_guard<std::mutex> lock(gPaceLock);
    // Set before the streams are unbound, which could otherwise wait up to two seconds for an
    // audio thread held back in PaceToTheGame.
    gPaceStop.store(true);
  }
  gPaceWake.notify_all();
  if (gPaceClockUs.load() != 0)
    Log("sound: the capture was paced to the game's clock; the device waited %llu times for it",
        static_cast<unsigned long long>(gPaceWaits.load()));
  for (auto& stream : streams_) {
    {
      std::lock_guard<std::mutex> lock(stream->mutex);
      // A pull still in its callback finds the generation changed and drops its chunk.
      ++stream->generation;
      stream->pull = nullptr;
      stream->hasSource = false;
      stream->bound = false;
    }
    SDL_UnbindAudioStream(stream->sdl);
    SDL_DestroyAudioStream(stream->sdl);
    gLiveStreams.fetch_sub(1);
  }
  streams_.clear();
  {
    std::lock_guard<std::mutex> lock(retiredLock_);
    for (SDL_AudioDeviceID id : retired_) SDL_CloseAudioDevice(id);
    retired_.clear();
  }
  // The exchange leaves 0 behind, so a second Close does not close the same device twice.
  SDL_AudioDeviceID id = device_.exchange(0);
  if (id) SDL_CloseAudioDevice(id);
  // A device that was never opened must not end a capture that another one is writing.
  if (open_ || id) CloseCaptureFiles();
  open_ = false;
}

std::vector<SDL_AudioDeviceID> SoundDevice::RetiredDevices() {
  std::lock_guard<std::mutex> lock(retiredLock_);
  return retired_;
}

// Silences the stream before changing its format: the old callback goes first, then the binding,
// then the queued data, so the audio thread cannot add old chunks under the new format. Pan
// returns to full on both sides, so SetPan has to come after this call.
bool SoundDevice::SetSource(uint32_t index, const SoundSource& source, uint32_t chunkBytes) {
  Stream* s = At(index);
  if (!s) return false;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    ++s->generation;
    s->pull = nullptr;
    s->playing = false;
    s->ended = false;
  }
  s->Detach();
  SDL_ClearAudioStream(s->sdl);
  // A refused format leaves the stream without a source, never with the old one over a changed stream.
  auto refuse = [s] {
    std::lock_guard<std::mutex> lock(s->mutex);
    s->hasSource = false;
    s->source = {};
    return false;
  };
  if (SoundBytesPerSample(source.bits) == 0 || source.rate == 0 || (source.channels != 1 && source.channels != 2) ||
      chunkBytes == 0)
    return refuse();
  // Read once for each source and kept in stereoConversion, so a later change of the setting takes
  // effect only with the next SetSource.
  bool stereo = gPortSoundPan != 0;
  // With panning on, SDL is given ready-made 16-bit stereo and has only the rate left to convert;
  // otherwise it takes the source's own format.
  SDL_AudioSpec in{stereo ? SDL_AUDIO_S16LE : FormatOfBits(source.bits),
                   stereo ? 2 : static_cast<int>(source.channels), static_cast<int>(source.rate)};
  if (!SDL_SetAudioStreamFormat(s->sdl, &in, nullptr)) {
    Log("sound: stream %u cannot take %u Hz, %u bits, %u channels (%s)", index, source.rate, source.bits,
        source.channels, SDL_GetError());
    return refuse();
  }
  std::lock_guard<std::mutex> lock(s->mutex);
  s->source = source;
  s->chunk = chunkBytes;
  s->hasSource = true;
  s->pulled = 0;
  s->firstChunk = true;
  s->stereoConversion = stereo;
  s->panLeft = s->panRight = s->lastLeft = s->lastRight = 1.0f;
  return true;
}

void SoundDevice::ClearSource(uint32_t index) {
  Stream* s = At(index);
  if (!s) return;
  Stop(index);
  std::lock_guard<std::mutex> lock(s->mutex);
  s->hasSource = false;
  s->source = {};
}

bool SoundDevice::HasSource(uint32_t index) {
  Stream* s = At(index);
  if (!s) return false;
  std::lock_guard<std::mutex> lock(s->mutex);
  return s->hasSource;
}

uint32_t SoundDevice::Chunk(uint32_t index) {
  Stream* s = At(index);
  if (!s) return 0;
  std::lock_guard<std::mutex> lock(s->mutex);
  return s->chunk;
}

// Needs a source set before. The first chunk is pulled on the caller's thread, so the stream has
// data when it is bound; if the callback has none, Play returns false and the stream is not bound.
bool SoundDevice::Play(uint32_t index, PullCallback callback) {
  Stream* s = At(index);
  if (!s) return false;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    if (!s->hasSource) return false;
    s->pull = std::move(callback);
    s->ended = false;
    s->paceStartUs = gPaceClockUs.load();
    s->paceBytes = 0;
    const uint32_t frame = s->stereoConversion ? 4 : SoundBytesPerSample(s->source.bits) * s->source.channels;
    // Mono 16-bit sound at 22050 Hz counts as 88200 bytes a second when converted to stereo, and
    // as 44100 when not.
    s->paceBytesPerSecond = s->source.rate * frame;
  }
  if (s->PullOnce(true, nullptr) != 0) return false;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    s->playing = true;
    s->paused = false;
    if (s->bound) return true;
    // Marked before Attach, which must run without the mutex, and taken back below if the binding
    // fails.
    s->bound = true;
  }
  if (!s->Attach()) {
    Log("sound: stream %u cannot be bound (%s)", index, SDL_GetError());
    std::lock_guard<std::mutex> lock(s->mutex);
    s->bound = false;
    return false;
  }
  return true;
}

// Ends the sound but keeps its source, so Play can start it again without SetSource. The queue is
// cleared only after the unbind, when the device no longer asks for more.
void SoundDevice::Stop(uint32_t index) {
  Stream* s = At(index);
  if (!s) return;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    ++s->generation;
    s->pull = nullptr;
    s->playing = false;
    s->ended = false;
  }
  s->Detach();
  SDL_ClearAudioStream(s->sdl);
}

void SoundDevice::Pause(uint32_t index) {
  Stream* s = At(index);
  if (!s) return;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    // Only the first of several pauses notes the clock, so Restart makes up for the whole paused
    // time.
    if (!s->paused) s->pacePausedUs = gPaceClockUs.load();
    s->paused = true;
  }
  s->Detach();
}

void SoundDevice::Restart(uint32_t index) {
  Stream* s = At(index);
  if (!s) return;
  {
    // A sound started at 1000000 us, paused at 3000000 and restarted at 4500000 gets the start
    // 2500000, so it stands two seconds in, as it did when paused.
    std::lock_guard<std::mutex> lock(s->mutex);
    // The paced sound goes on from where it stood: the paused time is not played ahead.
    if (s->paused && gPaceClockUs.load() >= s->pacePausedUs) s->paceStartUs += gPaceClockUs.load() - s->pacePausedUs;
    s->paused = false;
    // A stream with no sound playing just loses its pause mark; one that is already bound needs
    // nothing more.
    if (!s->playing || s->bound) return;
    s->bound = true;
  }
  if (!s->Attach()) {
    Log("sound: stream %u cannot be bound again (%s)", index, SDL_GetError());
    std::lock_guard<std::mutex> lock(s->mutex);
    s->bound = false;
  }
}

// Each of these reads one flag under the stream's mutex and gives false for an unknown index; the
// audio thread may change the flag right afterwards.
#define KVL_STREAM_FLAG(Name, field)           \
  bool SoundDevice::Name(uint32_t index) {     \
    Stream* s = At(index);                     \
    if (!s) return false;                      \
    std::lock_guard<std::mutex> lock(s->mutex); \
    return s->field;                           \
  }
KVL_STREAM_FLAG(IsPaused, paused)
KVL_STREAM_FLAG(IsBound, bound)
KVL_STREAM_FLAG(IsEnded, ended)
KVL_STREAM_FLAG(IsPlaying, playing)
#undef KVL_STREAM_FLAG

uint32_t SoundDevice::Pulled(uint32_t index) {
  Stream* s = At(index);
  return s ? s->pulled.load() : 0;
}

int SoundDevice::Queued(uint32_t index) {
  Stream* s = At(index);
  if (!s) return 0;
  int queued = SDL_GetAudioStreamQueued(s->sdl);
  std::lock_guard<std::mutex> lock(s->mutex);
  // Gives the amount in the source's own bytes: 8000 queued stereo bytes are 2000 frames, which is
  // 2000 bytes of mono 8-bit sound.
  if (queued > 0 && s->stereoConversion)
    queued = queued / 4 * static_cast<int>(SoundBytesPerSample(s->source.bits) * s->source.channels);
  return queued;
}

// Pulls chunks on the caller's thread until the queue holds at least the given number of source
// bytes, and returns how many chunks that took. A paused or ended stream gets none.
uint32_t SoundDevice::Feed(uint32_t index, uint32_t bytes) {
  Stream* s = At(index);
  if (!s) return 0;
  uint64_t target = bytes;
  {
    std::lock_guard<std::mutex> lock(s->mutex);
    uint32_t frame = SoundBytesPerSample(s->source.bits) * s->source.channels;
    // Rounds up to whole frames: 5 bytes of mono 16-bit sound become 3 frames, or 12 bytes of
    // stereo.
    if (s->stereoConversion && frame) target = (uint64_t{bytes} + frame - 1) / frame * 4;
  }
  uint32_t chunks = 0;
  while (static_cast<uint64_t>(std::max(0, SDL_GetAudioStreamQueued(s->sdl))) < target) {
    int queued = 0;
    // A chunk that queued nothing ends the loop, since the queue would never reach the target.
    if (s->PullOnce(false, &queued) != 0 || queued == 0) break;
    ++chunks;
  }
  return chunks;
}

// SDL applies the gain as the data leaves the stream, so it does not show in the capture files,
// and SetSource does not reset it.
void SoundDevice::SetGain(uint32_t index, float gain) {
  if (Stream* s = At(index)) SDL_SetAudioStreamGain(s->sdl, gain);
}

float SoundDevice::Gain(uint32_t index) {
  Stream* s = At(index);
  return s ? SDL_GetAudioStreamGain(s->sdl) : 0.0f;
}

// Takes effect from the next chunk pulled, which glides to the new values; chunks already queued
// keep the old pan. It is heard only on a source set with stereo conversion.
void SoundDevice::SetPan(uint32_t index, float left, float right) {
  Stream* s = At(index);
  if (!s) return;
  std::lock_guard<std::mutex> lock(s->mutex);
  s->panLeft = left;
  s->panRight = right;
}

// For an unknown index the caller's variables are left as they were.
void SoundDevice::Pan(uint32_t index, float& left, float& right) {
  Stream* s = At(index);
  if (!s) return;
  std::lock_guard<std::mutex> lock(s->mutex);
  left = s->panLeft;
  right = s->panRight;
}

SDL_AudioDeviceID SoundDevice::StreamDevice(uint32_t index) {
  Stream* s = At(index);
  return s ? SDL_GetAudioStreamDevice(s->sdl) : 0;
}

void SoundDevice::SetDevicePaused(bool paused) {
  // Remembered even when no device is open, so that Open can apply it.
  devicePaused_ = paused;
  SDL_AudioDeviceID id = device_.load();
  if (!id) return;
  if (paused)
    SDL_PauseAudioDevice(id);
  else
    SDL_ResumeAudioDevice(id);
}

int SoundDevice::LiveStreams() { return gLiveStreams.load(); }

// Turns false as well once a failed write has ended the capture.
bool SoundDevice::CaptureActive() {
  std::lock_guard<std::mutex> lock(gCaptureLock);
  return gCapture != nullptr;
}

}  // namespace kvl
