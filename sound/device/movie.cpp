/*
 * Plays film files behind a QuickTime style set of calls, with FFmpeg decoding and SDL playing the
 * sound. OpenMovieFile turns a file into a number, and NewMovieFromFile uses that number up to
 * build a MovieRecord. After SetMovieRate starts the clock, the caller runs MoviesTask again and
 * again; a call decodes up to the picture now due, queues the sound it meets on the way and draws
 * one picture at most. Film time comes from gSoundClock, not from the sound played. DisposeMovie
 * frees everything the record holds.
 */
#include "sound/device/movie.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libswscale/swscale.h>
}
#include <SDL3/SDL.h>
#include <dlfcn.h>
#include <sys/stat.h>

#include <cstring>
#include <map>
#include <string>

#include "base/config.h"
#include "base/log.h"
#include "platform/gfx.h"
#include "platform/window.h"
#include "sound/device/library_messages.h"
#include "sound/device/sound_device.h"

namespace {

// FFmpeg is opened at the first film (or when the launcher's Licences panel asks for its licence)
// rather than with the program: its four libraries pull in over a hundred more, whose loading every
// run paid at start, an import or a check of the data folder too.
struct Av {
  // decltype takes each pointer's type from FFmpeg's own header without calling or linking the
  // function, so the slots match the headers the program was built with.
  decltype(&::avcodec_license) avcodec_license = nullptr;
  decltype(&::avformat_open_input) avformat_open_input = nullptr;
  decltype(&::avformat_find_stream_info) avformat_find_stream_info = nullptr;
  decltype(&::avformat_close_input) avformat_close_input = nullptr;
  decltype(&::av_find_best_stream) av_find_best_stream = nullptr;
  decltype(&::av_read_frame) av_read_frame = nullptr;
  decltype(&::avcodec_find_decoder) avcodec_find_decoder = nullptr;
  decltype(&::avcodec_alloc_context3) avcodec_alloc_context3 = nullptr;
  decltype(&::avcodec_parameters_to_context) avcodec_parameters_to_context = nullptr;
  decltype(&::avcodec_open2) avcodec_open2 = nullptr;
  decltype(&::avcodec_free_context) avcodec_free_context = nullptr;
  decltype(&::avcodec_send_packet) avcodec_send_packet = nullptr;
  decltype(&::avcodec_receive_frame) avcodec_receive_frame = nullptr;
  decltype(&::av_packet_alloc) av_packet_alloc = nullptr;
  decltype(&::av_packet_free) av_packet_free = nullptr;
  decltype(&::av_packet_unref) av_packet_unref = nullptr;
  decltype(&::av_dict_set) av_dict_set = nullptr;
  decltype(&::av_dict_free) av_dict_free = nullptr;
  decltype(&::av_frame_alloc) av_frame_alloc = nullptr;
  decltype(&::av_frame_free) av_frame_free = nullptr;
  decltype(&::av_frame_unref) av_frame_unref = nullptr;
  decltype(&::sws_getCachedContext) sws_getCachedContext = nullptr;
  decltype(&::sws_scale) sws_scale = nullptr;
  decltype(&::sws_freeContext) sws_freeContext = nullptr;
};

// A null library must not reach dlsym, where glibc takes a null handle as a search through what is
// already loaded.
template <typename F>
bool Take(void* library, const char* name, F& slot) {
  slot = library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
  return slot != nullptr;
}

// The libraries of the major versions the program was built with; null, logged once, when they
// cannot be opened, and the game goes on as if each film had ended.
const Av* OpenAv() {
  // The static runs the lambda once and keeps its answer, a failure included, so a missing library
  // is not looked for again in the same run.
  static const Av* const opened = []() -> const Av* {
    struct {
      void* format;
      void* codec;
      void* util;
      void* scale;
    } library;
    // A major version of 60, say, gives "libavcodec.so.60". The major has to match because this
    // code reads FFmpeg's structures directly, and their layout may change between majors.
    const auto open = [](const char* stem, int major) {
      return dlopen((std::string(stem) + ".so." + std::to_string(major)).c_str(), RTLD_NOW | RTLD_LOCAL);
    };
    library.util = open("libavutil", LIBAVUTIL_VERSION_MAJOR);
    library.codec = open("libavcodec", LIBAVCODEC_VERSION_MAJOR);
    library.format = open("libavformat", LIBAVFORMAT_VERSION_MAJOR);
    library.scale = open("libswscale", LIBSWSCALE_VERSION_MAJOR);
    static Av api;
    bool ok = true;
    // Take stands to the left of &&, so it still runs after an earlier failure and each slot gets
    // filled or nulled.
    ok = Take(library.format, "avformat_open_input", api.avformat_open_input) && ok;
    ok = Take(library.format, "avformat_find_stream_info", api.avformat_find_stream_info) && ok;
    ok = Take(library.format, "avformat_close_input", api.avformat_close_input) && ok;
    ok = Take(library.format, "av_find_best_stream", api.av_find_best_stream) && ok;
    ok = Take(library.format, "av_read_frame", api.av_read_frame) && ok;
    ok = Take(library.codec, "avcodec_license", api.avcodec_license) && ok;
    ok = Take(library.codec, "avcodec_find_decoder", api.avcodec_find_decoder) && ok;
    ok = Take(library.codec, "avcodec_alloc_context3", api.avcodec_alloc_context3) && ok;
    ok = Take(library.codec, "avcodec_parameters_to_context", api.avcodec_parameters_to_context) && ok;
    ok = Take(library.codec, "avcodec_open2", api.avcodec_open2) && ok;
    ok = Take(library.codec, "avcodec_free_context", api.avcodec_free_context) && ok;
    ok = Take(library.codec, "avcodec_send_packet", api.avcodec_send_packet) && ok;
    ok = Take(library.codec, "avcodec_receive_frame", api.avcodec_receive_frame) && ok;
    ok = Take(library.codec, "av_packet_alloc", api.av_packet_alloc) && ok;
    ok = Take(library.codec, "av_packet_free", api.av_packet_free) && ok;
    ok = Take(library.codec, "av_packet_unref", api.av_packet_unref) && ok;
    ok = Take(library.util, "av_dict_set", api.av_dict_set) && ok;
    ok = Take(library.util, "av_dict_free", api.av_dict_free) && ok;
    ok = Take(library.util, "av_frame_alloc", api.av_frame_alloc) && ok;
    ok = Take(library.util, "av_frame_free", api.av_frame_free) && ok;
    ok = Take(library.util, "av_frame_unref", api.av_frame_unref) && ok;
    ok = Take(library.scale, "sws_getCachedContext", api.sws_getCachedContext) && ok;
    ok = Take(library.scale, "sws_scale", api.sws_scale) && ok;
    ok = Take(library.scale, "sws_freeContext", api.sws_freeContext) && ok;
    if (ok) return &api;
    const char* why = dlerror();
    kvl::Log("movie: FFmpeg cannot be opened (%s); films are skipped", why ? why : "a function is missing");
    return nullptr;
  }();
  return opened;
}

// Set by NewMovieFromFile before it makes a record. The helpers below use it unchecked, so they
// may run only after that has succeeded.
const Av* gAv = nullptr;

constexpr OSErr kFilmsOff = -4;
// The answer for each failure that comes after NewMovieFromFile has accepted the file number.
constexpr OSErr kNoMovie = -2048;

std::map<int16_t, std::string>& OpenFiles() {
  static std::map<int16_t, std::string> files;
  return files;
}
int16_t gNextReference = 100;
bool gToldAboutMovies = false;

// A Movie points at the self field inside its own record, so the handle dies with the record.
MovieRecord* RecordOf(Movie movie) { return movie ? *movie : nullptr; }

double Now(const MovieRecord& m) {
  double t = m.baseTime;
  if (m.playing) t += static_cast<double>(kvl::gSoundClock() - m.startMoment) / 1e9 * m.rate;
  return t;
}

// Only local files, QuickTime's demuxer and the films' own codecs: no film can make FFmpeg open
// another file or reach the network.
std::string CodecWhitelist() {
  std::string list = "svq1,adpcm_ima_qt";
  // The decoder's name is asked for by its id, and a library built without that decoder simply
  // leaves it off the list.
  if (const AVCodec* tqi = gAv->avcodec_find_decoder(AV_CODEC_ID_TQI)) list += std::string(",") + tqi->name;
  return list;
}

void Guard(AVDictionary** options) {
  static const std::string codecs = CodecWhitelist();
  gAv->av_dict_set(options, "protocol_whitelist", "file", 0);
  gAv->av_dict_set(options, "format_whitelist", "mov", 0);
  gAv->av_dict_set(options, "codec_whitelist", codecs.c_str(), 0);
}

// Gives null for a negative index, which is how av_find_best_stream reports that there is no such
// stream. The caller owns the context, and FreeRecord releases it.
AVCodecContext* OpenDecoder(AVFormatContext* demuxer, int index) {
  if (index < 0) return nullptr;
  const AVCodecParameters* parameters = demuxer->streams[index]->codecpar;
  const AVCodec* codec = gAv->avcodec_find_decoder(parameters->codec_id);
  if (!codec) return nullptr;
  AVCodecContext* context = gAv->avcodec_alloc_context3(codec);
  if (!context) return nullptr;
  AVDictionary* options = nullptr;
  // The temporary string may die after this statement: with flags 0, av_dict_set keeps its own
  // copy.
  gAv->av_dict_set(&options, "codec_whitelist", CodecWhitelist().c_str(), 0);
  bool ok = gAv->avcodec_parameters_to_context(context, parameters) >= 0 && gAv->avcodec_open2(context, codec, &options) >= 0;
  // avcodec_open2 leaves the entries it did not use in the dictionary, so it is freed on success
  // and on failure.
  gAv->av_dict_free(&options);
  // Freeing also nulls context, so the return below gives null after a failure.
  if (!ok) gAv->avcodec_free_context(&context);
  return context;
}

// Tested twice: on the size the file declares, before a decoder is opened, and on each picture to
// be drawn, as a decoded frame can differ from that declaration.
bool TooLarge(int width, int height) {
  return width > kvl::film::kLargestPicture || height > kvl::film::kLargestPicture;
}

// Also called for records that were only partly built, so fields not reached yet must be null,
// which the FFmpeg calls here accept. A texture that was drawn needs its GL context still current.
void FreeRecord(MovieRecord* m) {
  // The stream came from SDL_OpenAudioDeviceStream, so destroying it closes its audio device too.
  if (m->soundStream) SDL_DestroyAudioStream(m->soundStream);
  gAv->sws_freeContext(m->scaler);
  kvl::film::Release(m->texture);
  gAv->av_frame_free(&m->shownFrame);
  gAv->av_frame_free(&m->nextFrame);
  gAv->av_packet_free(&m->packet);
  gAv->avcodec_free_context(&m->pictureDecoder);
  gAv->avcodec_free_context(&m->soundDecoder);
  if (m->demuxer) gAv->avformat_close_input(&m->demuxer);
  delete m;
}

// Queues one decoded block as interleaved 16-bit samples: 64 samples in stereo make 64 * 2 * 2 =
// 256 bytes. A block in another sample format is dropped.
void PutSound(MovieRecord& m, const AVFrame* frame) {
  if (!m.soundStream) return;
  int channels = frame->ch_layout.nb_channels;
  int samples = frame->nb_samples;
  if (channels <= 0 || samples <= 0) return;
  // With a single channel, planar and interleaved data are the same bytes, so they need no copy.
  if (frame->format == AV_SAMPLE_FMT_S16 || (frame->format == AV_SAMPLE_FMT_S16P && channels == 1)) {
    SDL_PutAudioStreamData(m.soundStream, frame->data[0], channels * samples * 2);
  } else if (frame->format == AV_SAMPLE_FMT_S16P) {
    std::vector<int16_t> mixed(size_t(channels) * samples);
    for (int c = 0; c < channels; ++c) {
      // extended_data reaches every channel, while data has room for only a fixed number of
      // planes.
      const auto* plane = reinterpret_cast<const int16_t*>(frame->extended_data[c]);
      // Sample 3 of channel 1 in stereo lands at 3 * 2 + 1 = 7, right after the same moment of
      // channel 0.
      for (int i = 0; i < samples; ++i) mixed[size_t(i) * channels + c] = plane[i];
    }
    SDL_PutAudioStreamData(m.soundStream, mixed.data(), static_cast<int>(mixed.size() * 2));
  }
}

// Shows the picture now in the shown slot.
void DrawShown(MovieRecord& m) {
  int aw = 0, ah = 0, pw = 0, ph = 0;
  kvl::WindowSizes(aw, ah, pw, ph);
  AVFrame* f = m.shownFrame;
  if (ph <= 0 || f->width <= 0 || f->height <= 0 || TooLarge(f->width, f->height)) return;
  kvl::film::Box box = kvl::film::BoxInPixels(m.box, aw, ah, pw, ph, f->width, f->height);
  if (!m.boxLogged) {
    kvl::Log("movie: box (%d, %d) %dx%d pixels on a surface %d high", box.x, box.y, box.width, box.height, ph);
    m.boxLogged = true;
  }
  // Returns the same scaler while size and format stay the same, otherwise frees it and makes
  // another. Source and target sizes are equal, so only the pixel format changes here; GL does the
  // stretching.
  m.scaler = gAv->sws_getCachedContext(m.scaler, f->width, f->height, static_cast<AVPixelFormat>(f->format), f->width,
                                  f->height, AV_PIX_FMT_RGB24, SWS_BILINEAR, nullptr, nullptr, nullptr);
  // Three bytes a pixel without row padding, as Draw expects. The size_t cast makes the whole
  // product wide.
  m.rgb.resize(size_t(f->width) * f->height * 3);
  if (m.scaler) {
    uint8_t* planes[4] = {m.rgb.data(), nullptr, nullptr, nullptr};
    int lines[4] = {f->width * 3, 0, 0, 0};
    gAv->sws_scale(m.scaler, f->data, f->linesize, 0, f->height, planes, lines);
  }
  kvl::WindowSizes(aw, ah, pw, ph);
  kvl::film::Draw(m.texture, m.rgb.data(), f->width, f->height, box, pw, ph);
  kvl::SwapBuffers();
}

}  // namespace

namespace kvl::film {

// Turns a box in window units into surface pixels. On an 800x600 window with a 1600x1200 surface,
// left 100 and right 740 give x 200 and width 1280.
Box BoxInPixels(const Rect& r, int aw, int ah, int pw, int ph, int pictureWidth, int pictureHeight) {
  // A window size of 0 means a scale of 1, which avoids dividing by zero.
  double sx = aw > 0 ? double(pw) / aw : 1.0;
  double sy = ah > 0 ? double(ph) / ah : 1.0;
  Box box;
  box.width = static_cast<int32_t>((r.right - r.left) * sx);
  box.height = static_cast<int32_t>((r.bottom - r.top) * sy);
  // An empty or inverted box, such as one never set and still all zero, falls back to the
  // picture's own size in pixels; its corner still comes from the box.
  if (box.width < 1 || box.height < 1) {
    box.width = pictureWidth;
    box.height = pictureHeight;
  }
  box.x = static_cast<int32_t>(r.left * sx);
  box.y = static_cast<int32_t>(r.top * sy);
  return box;
}

void ForgetSwitchedOffToldForTests() { gToldAboutMovies = false; }

// May be the call that first opens FFmpeg. The text belongs to the library, which is never closed,
// so the pointer stays good for the run.
const char* FfmpegLicence() {
  const Av* av = OpenAv();
  return av ? av->avcodec_license() : nullptr;
}

}  // namespace kvl::film

// Nothing is started here: NewMovieFromFile opens FFmpeg, and SDL's audio when the film has sound
// to play.
OSErr EnterMovies() { return 0; }
void ExitMovies() {}

// Only checks that the path is a regular file and remembers it under a new number; the film itself
// is not opened yet. On failure refNum holds -1.
OSErr OpenMovieFile(const FSSpec* spec, int16_t* refNum, int8_t) {
  if (refNum) *refNum = -1;
  if (!kvl::config().movies) {
    if (!gToldAboutMovies) kvl::Log("movies are switched off: the game skips them");
    gToldAboutMovies = true;
    return kFilmsOff;
  }
  std::string path = spec ? kvl::HostPathOfSpec(*spec) : std::string();
  struct stat st{};
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return fnfErr;
  int16_t number = gNextReference++;
  OpenFiles()[number] = path;
  if (refNum) *refNum = number;
  return 0;
}

OSErr NewMovieFromFile(Movie* movie, int16_t refNum, int16_t*, unsigned char*, int16_t, bool*) {
  if (movie) *movie = nullptr;
  auto found = OpenFiles().find(refNum);
  if (found == OpenFiles().end()) return fnfErr;
  std::string path = found->second;
  // The number is spent even if the film then fails to load, so a retry has to begin with
  // OpenMovieFile.
  OpenFiles().erase(found);
  gAv = OpenAv();
  if (!gAv) return kNoMovie;

  auto* m = new MovieRecord;
  m->self = m;
  AVDictionary* options = nullptr;
  Guard(&options);
  // On failure this call leaves the demuxer null, and FreeRecord then skips closing it.
  int opened = gAv->avformat_open_input(&m->demuxer, path.c_str(), nullptr, &options);
  gAv->av_dict_free(&options);
  if (opened < 0 || gAv->avformat_find_stream_info(m->demuxer, nullptr) < 0) {
    kvl::Log("movie: cannot read %s", path.c_str());
    FreeRecord(m);
    return kNoMovie;
  }
  m->pictureStream = gAv->av_find_best_stream(m->demuxer, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  // Naming the picture stream as related makes FFmpeg prefer sound that belongs with that picture.
  m->soundStreamIndex = gAv->av_find_best_stream(m->demuxer, AVMEDIA_TYPE_AUDIO, -1, m->pictureStream, nullptr, 0);
  if (m->pictureStream >= 0) {
    const AVCodecParameters* p = m->demuxer->streams[m->pictureStream]->codecpar;
    if (TooLarge(p->width, p->height)) {
      kvl::Log("movie: cannot read %s", path.c_str());
      FreeRecord(m);
      return kNoMovie;
    }
  }
  m->pictureDecoder = OpenDecoder(m->demuxer, m->pictureStream);
  // A film must have a picture, whereas a missing sound decoder merely leaves it silent.
  if (!m->pictureDecoder) {
    kvl::Log("movie: no decoder for the picture of %s", path.c_str());
    FreeRecord(m);
    return kNoMovie;
  }
  m->soundDecoder = OpenDecoder(m->demuxer, m->soundStreamIndex);
  m->shownFrame = gAv->av_frame_alloc();
  m->nextFrame = gAv->av_frame_alloc();
  m->packet = gAv->av_packet_alloc();
  if (m->soundDecoder && !kvl::config().mute) kvl::SendSoundLibraryMessagesToTheLog();
  if (m->soundDecoder && !kvl::config().mute && SDL_InitSubSystem(SDL_INIT_AUDIO)) {
    SDL_AudioSpec spec{SDL_AUDIO_S16LE, m->soundDecoder->ch_layout.nb_channels, m->soundDecoder->sample_rate};
    // The device starts paused, so sound queued early waits until SetMovieRate resumes it. When
    // this fails, the film still plays without sound.
    m->soundStream = SDL_OpenAudioDeviceStream(SDL_AUDIO_DEVICE_DEFAULT_PLAYBACK, &spec, nullptr, nullptr);
    if (!m->soundStream) kvl::Log("movie: no sound (%s)", SDL_GetError());
  }
  size_t slash = path.rfind('/');
  kvl::Log("movie: %s", slash == std::string::npos ? path.c_str() : path.c_str() + slash + 1);
  if (movie) *movie = &m->self;
  return 0;
}

void GetMovieBox(Movie movie, Rect* box) {
  if (!box) return;
  *box = Rect{0, 0, 0, 0};
  MovieRecord* m = RecordOf(movie);
  if (!m || !m->pictureDecoder) return;
  box->bottom = static_cast<int16_t>(m->pictureDecoder->height);
  box->right = static_cast<int16_t>(m->pictureDecoder->width);
}

void SetMovieBox(Movie movie, const Rect* box) {
  if (MovieRecord* m = RecordOf(movie); m && box) m->box = *box;
}

void SetMovieGWorld(Movie, GrafPort*, void*) {}

void SetMovieVolume(Movie movie, int16_t volume) {
  MovieRecord* m = RecordOf(movie);
  if (!m) return;
  m->volume = volume;
  // 256 is full volume: 128 gives a gain of 0.5, and 0 or less gives silence.
  if (m->soundStream) SDL_SetAudioStreamGain(m->soundStream, volume < 1 ? 0.0f : volume / 256.0f);
}

TimeValue GetMovieTime(Movie movie, void*) {
  MovieRecord* m = RecordOf(movie);
  // Counts in 600ths of a second, so 2.5 s is 1500.
  return m ? static_cast<TimeValue>(Now(*m) * 600) : 0;
}

// 1.0 in 16.16 fixed point, the form SetMovieRate divides by 65536.
Fixed GetMoviePreferredRate(Movie) { return 65536; }
OSErr PrerollMovie(Movie, TimeValue, Fixed) { return 0; }

void SetMovieRate(Movie movie, Fixed rate) {
  MovieRecord* m = RecordOf(movie);
  if (!m) return;
  // Must come first, as Now still needs the old rate and start moment. After 3 s at rate 1, a
  // change to 131072 keeps 3.0 as the base, and one second later the time is 5.0.
  m->baseTime = Now(*m);
  m->startMoment = kvl::gSoundClock();
  m->playing = rate != 0;
  m->rate = rate / 65536.0;
  if (m->soundStream) {
    if (m->playing)
      SDL_ResumeAudioStreamDevice(m->soundStream);
    else
      SDL_PauseAudioStreamDevice(m->soundStream);
  }
}

// Works as a small state machine with one picture decoded ahead: Swap makes that picture the shown
// one, Decode fetches the next, Show draws and returns, Wait sleeps briefly and returns. With the
// time at 0.50 and pictures at 0.40, 0.45, 0.50 and 0.55, the first three are swapped in, only the
// third is drawn, and the last is kept for a later call.
void MoviesTask(Movie movie, int32_t) {
  MovieRecord* m = RecordOf(movie);
  if (!m || !m->pictureDecoder) return;
  // Read once, so time spent decoding does not move the target during this call.
  const double t = Now(*m);
  // Bounds the catching up: a film far behind draws after 60 swaps instead of decoding on with
  // nothing shown.
  int budget = 60;
  bool swappedWhilePlaying = false;
  enum { Swap, Decode, Show, Wait } step;
  if (m->hasNextFrame)
    step = (!m->hasShownFrame || m->nextTime <= t) ? Swap : Wait;
  else
    step = m->ended ? Wait : Decode;

  for (;;) {
    if (step == Swap) {
      std::swap(m->shownFrame, m->nextFrame);
      m->shownTime = m->nextTime;
      m->hasShownFrame = true;
      m->hasNextFrame = false;
      swappedWhilePlaying = m->playing;
      // A film that is not playing shows its picture at once and decodes no further.
      if (!m->playing || --budget == 0 || m->ended) {
        step = Show;
        continue;
      }
      step = Decode;
    }
    if (step == Decode) {
      int answer;
      for (;;) {
        answer = gAv->avcodec_receive_frame(m->pictureDecoder, m->nextFrame);
        // EAGAIN means the decoder needs more data, so packets are read until a picture comes out
        // or the file ends.
        if (answer != AVERROR(EAGAIN)) break;
        int read = gAv->av_read_frame(m->demuxer, m->packet);
        if (read < 0) {
          // The null packet tells the decoder that no more will follow, which releases pictures it
          // was holding back. Later calls pass here again until those run out.
          gAv->avcodec_send_packet(m->pictureDecoder, nullptr);
          answer = gAv->avcodec_receive_frame(m->pictureDecoder, m->nextFrame);
          break;
        }
        if (m->packet->stream_index == m->pictureStream) {
          gAv->avcodec_send_packet(m->pictureDecoder, m->packet);
        } else if (m->soundDecoder && m->packet->stream_index == m->soundStreamIndex) {
          if (gAv->avcodec_send_packet(m->soundDecoder, m->packet) >= 0) {
            AVFrame* sound = gAv->av_frame_alloc();
            // One packet can hold several blocks; all are taken out, since a full decoder would
            // refuse the next packet.
            while (gAv->avcodec_receive_frame(m->soundDecoder, sound) >= 0) {
              PutSound(*m, sound);
              gAv->av_frame_unref(sound);
            }
            gAv->av_frame_free(&sound);
          }
        }
        // The packet is reused, so its data is let go before the next read.
        gAv->av_packet_unref(m->packet);
      }
      // A decoding error ends the film just as the end of the file does. A picture swapped in
      // during this call is still drawn first.
      if (answer < 0) {
        m->hasNextFrame = false;
        m->ended = true;
        step = swappedWhilePlaying ? Show : Wait;
        continue;
      }
      int64_t stamp = m->nextFrame->best_effort_timestamp;
      // A stamp of 300 with a time base of 1/600 is 0.5 s. A picture without a stamp gets time 0
      // and so is due at once.
      m->nextTime = stamp == AV_NOPTS_VALUE ? 0.0 : stamp * av_q2d(m->demuxer->streams[m->pictureStream]->time_base);
      m->hasNextFrame = true;
      if (!m->hasShownFrame || m->nextTime <= t) {
        step = Swap;
        continue;
      }
      step = swappedWhilePlaying ? Show : Wait;
      continue;
    }
    if (step == Show) {
      DrawShown(*m);
      return;
    }
    // Wait for the next picture, never more than 5 ms.
    if (m->playing && m->hasNextFrame && m->rate > 0) {
      // Dividing by the rate turns film time into real time, and 1 ms is kept back. A picture 3 ms
      // away at rate 1 sleeps 2 ms; one 10 ms away would sleep 9 and is cut to 5.
      double w = (m->nextTime - t) / m->rate - 0.001;
      if (w > 0.005)
        SDL_DelayPrecise(5000000);
      else if (w > 0)
        SDL_DelayPrecise(static_cast<Uint64>(w * 1e9));
    }
    return;
  }
}

// A null movie counts as done, so a loop waiting on one ends.
bool IsMovieDone(Movie movie) {
  MovieRecord* m = RecordOf(movie);
  return !m || (m->ended && !m->hasNextFrame);
}

void StopMovie(Movie movie) {
  MovieRecord* m = RecordOf(movie);
  if (!m) return;
  // Taken before playing is cleared, because Now adds the elapsed time only while playing. The
  // film keeps its place and a later SetMovieRate goes on from there.
  m->baseTime = Now(*m);
  m->playing = false;
  if (m->soundStream) SDL_PauseAudioStreamDevice(m->soundStream);
}

// The handle must not be used afterwards, as it pointed into the freed record. A null movie is
// ignored.
void DisposeMovie(Movie movie) {
  if (MovieRecord* m = RecordOf(movie)) FreeRecord(m);
}

// Leaves the spec untouched and reports success, so the caller goes on with the file it named.
OSErr ResolveAliasFile(FSSpec*, bool, bool* isFolder, bool* wasAliased) {
  if (isFolder) *isFolder = false;
  if (wasAliased) *wasAliased = false;
  return 0;
}

void SetPort(GrafPort*) {}
void ValidRect(const Rect*) {}
void* GetGWorldDevice(GrafPort*) { return nullptr; }
void ShowWindow(GrafPort* port) { NS_Tessel::ShowWindow(port, 5); }
