// The game's QuickTime-style film calls, played on FFmpeg: pictures timed by the clock and drawn
// into the game window, the film's sound through an SDL audio stream of its own.
#pragma once

#include <SDL3/SDL_audio.h>

#include <cstdint>
#include <vector>

#include "host/kells_core.h"
#include "host/mac_files.h"

struct AVFormatContext;
struct AVCodecContext;
struct SwsContext;
struct AVPacket;
struct AVFrame;

using TimeValue = int32_t;
using Fixed = int32_t;

namespace kvl::film {

struct Texture {
  uint32_t name = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// Pixels of the drawing surface, y downwards.
struct Box {
  int32_t x = 0, y = 0, width = 0, height = 0;
};

// Where a movie box in game units lands on a window of aw x ah points and pw x ph pixels; an empty
// box takes the picture's own size.
Box BoxInPixels(const Rect& box, int aw, int ah, int pw, int ph, int pictureWidth, int pictureHeight);

// Draws one 24-bit RGB picture into the box on a surface of sw x sh pixels, cleared to black.
void Draw(Texture& texture, const uint8_t* bytes, int width, int height, const Box& box, int sw, int sh);
void Release(Texture& texture);
// The licence the FFmpeg that plays the films reports of itself (avcodec_license()), opening it as the
// first film does; null when it cannot be opened.
const char* FfmpegLicence();
// Tests only: the next film asked for while films are switched off logs its line again.
void ForgetSwitchedOffToldForTests();

// Films larger than this either way are refused.
constexpr int kLargestPicture = 4096;

}  // namespace kvl::film

struct MovieRecord {
  MovieRecord* self = nullptr;
  bool boxLogged = false;
  AVFormatContext* demuxer = nullptr;
  AVCodecContext* pictureDecoder = nullptr;
  AVCodecContext* soundDecoder = nullptr;
  int32_t pictureStream = -1;
  int32_t soundStreamIndex = -1;
  SwsContext* scaler = nullptr;
  AVPacket* packet = nullptr;
  SDL_AudioStream* soundStream = nullptr;
  AVFrame* shownFrame = nullptr;
  double shownTime = 0;
  AVFrame* nextFrame = nullptr;
  double nextTime = 0;
  std::vector<uint8_t> rgb;
  kvl::film::Texture texture;
  bool hasShownFrame = false;
  bool hasNextFrame = false;
  bool ended = false;
  Rect box{0, 0, 0, 0};
  bool playing = false;
  double rate = 1.0;
  double baseTime = 0;
  uint64_t startMoment = 0;
  int16_t volume = 256;
};
using Movie = MovieRecord**;

OSErr EnterMovies();
void ExitMovies();
OSErr OpenMovieFile(const FSSpec* spec, int16_t* refNum, int8_t permission);
OSErr NewMovieFromFile(Movie* movie, int16_t refNum, int16_t* resId, unsigned char* name, int16_t flags,
                       bool* dataRefWasChanged);
void GetMovieBox(Movie movie, Rect* box);
void SetMovieBox(Movie movie, const Rect* box);
void SetMovieGWorld(Movie movie, GrafPort* port, void* device);
void SetMovieVolume(Movie movie, int16_t volume);
TimeValue GetMovieTime(Movie movie, void* time);
Fixed GetMoviePreferredRate(Movie movie);
OSErr PrerollMovie(Movie movie, TimeValue time, Fixed rate);
void SetMovieRate(Movie movie, Fixed rate);
void MoviesTask(Movie movie, int32_t budget);
bool IsMovieDone(Movie movie);
void StopMovie(Movie movie);
void DisposeMovie(Movie movie);
OSErr ResolveAliasFile(FSSpec* spec, bool resolveChains, bool* isFolder, bool* wasAliased);
void SetPort(GrafPort* port);
void ValidRect(const Rect* rect);
void* GetGWorldDevice(GrafPort* port);
void ShowWindow(GrafPort* port);
