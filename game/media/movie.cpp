// Playing a film over the game picture for the frame driver.
#include "game/media/movie.h"

#include <cstring>

#include "base/log.h"
#include "game/interface/InterfaceWindow.h"
#include "game/interface/UI_Base.h"
#include "game/interface/UI_Units.h"
#include "game/shell/korvoland.h"
#include "host/kells_core.h"
#include "host/mac_files.h"
#include "sound/device/movie.h"

// Opens a QuickTime film by file name, works out where it sits over the game picture and starts
// it; the caller then polls MOVIE_Tick until it returns 1. The single film handle gMovie is the
// shared state: OpenFilm fills it, DropFilm clears it, and null means nothing is playing.
// MOVIE_Init has to come first, since it enters the Movie Toolbox that the other calls rely on.
int32_t gMovieVolume = 256;
Movie gMovie = nullptr;

namespace {
constexpr int32_t kFilmWidth = 640;
constexpr int32_t kFilmHeight = 352;
constexpr int32_t kWideUnits = 2048;
constexpr int8_t kReadPermission = 1;
constexpr int16_t kNewMovieActive = 1;
}  // namespace

int16_t MOVIE_Init() { return EnterMovies(); }

// At unitWidth up to 2048 the film takes the full width and 352/480 of the height, starting at the
// caller's y. Wider layouts fit it to the whole picture, spilling over the edges by at most 15% of
// the film's size, otherwise leaving bars.
FilmBox MOVIE_FilmBox(int32_t x, int32_t y, int32_t W, int32_t H, int32_t unitWidth) {
  if (unitWidth <= kWideUnits) return {x, y, x + W, y + H * kFilmHeight / 480};
  // Here y is taken to be 64/480 of the height below the picture's top, half of the 128 rows a
  // 352-row film leaves free in 480, so this goes back to the top edge.
  const int32_t top = y - H * 64 / 480;
  if (W <= 0 || H <= 0) return {x, top, x + W, top + H};
  int32_t left = x, width = W, filmTop = top, height = H;
  // True when the picture is narrower in shape than the film; 64-bit products keep the comparison
  // from overflowing.
  if (static_cast<int64_t>(W) * kFilmHeight < static_cast<int64_t>(H) * kFilmWidth) {
    const int32_t fw = (kFilmWidth * H + kFilmHeight - 1) / kFilmHeight;
    // For 1280 x 720, fw is 1310 and the 30 spare columns are within 15%, so left becomes x - 15.
    // For 1024 x 768, fw is 1397, 373 too many, so the film is 563 high with bars above and below.
    if (100 * (fw - W) <= 15 * fw) {
      width = fw;
      left = x + (W - fw) / 2;
    } else {
      height = kFilmHeight * W / kFilmWidth;
      filmTop = top + (H - height) / 2;
    }
  } else {
    const int32_t fh = (kFilmHeight * W + kFilmWidth - 1) / kFilmWidth;
    if (100 * (fh - H) <= 15 * fh) {
      height = fh;
      filmTop = top + (H - fh) / 2;
    } else {
      width = kFilmWidth * H / kFilmHeight;
      left = x + (W - width) / 2;
    }
  }
  return {left, filmTop, left + width, filmTop + height};
}

namespace {

// The open film's slot: stops and disposes of it when one is open.
void DropFilm() {
  if (!gMovie) return;
  StopMovie(gMovie);
  DisposeMovie(gMovie);
  gMovie = nullptr;
}

OSErr OpenFilm(const char* name) {
  // A name the length byte cannot hold is refused rather than cut to another file's name.
  const size_t length = name ? strlen(name) : 0;
  if (length > 255) return fnfErr;
  unsigned char pascal[256];
  KellsUtilities::UString::c2pcpy(pascal, name);
  FSSpec spec{};
  OSErr error = FSMakeFSSpec(0, 0, pascal, &spec);
  if (error != noErr) return error;
  bool isFolder = false, wasAliased = false;
  error = ResolveAliasFile(&spec, true, &isFolder, &wasAliased);
  if (error != noErr) return error;
  int16_t reference = 0;
  error = OpenMovieFile(&spec, &reference, kReadPermission);
  if (error != noErr) return error;
  int16_t resource = 0;
  bool changed = false;
  // A resource number of 0 asks for the first movie resource in the file.
  return NewMovieFromFile(&gMovie, reference, &resource, nullptr, kNewMovieActive, &changed);
}

}  // namespace

int MOVIE_Play(const char* name, GrafPort* window, int32_t x, int32_t y, int32_t) {
  if (gMovie) {
    DropFilm();
    ExitMovies();
  }
  if (const OSErr error = OpenFilm(name); error != noErr) {
    KellsUtilities::UDebug("bailed: error %d", error);
    KellsUtilities::UDebug("bailed out");
    DropFilm();
    ExitMovies();
    return 0;
  }
  Rect filmBox{};
  GetMovieBox(gMovie, &filmBox);
  SetPort(window);
  ShowWindow(window);
  ValidRect(&filmBox);
  SetMovieGWorld(gMovie, window, GetGWorldDevice(window));

  const FilmBox box = MOVIE_FilmBox(x, y, gScreenWidth, gScreenHeight, UI_UnitWidth());
  KellsUtilities::URectangleMac onScreen(box.left, box.top, box.right, box.bottom);
  // The box is in screen coordinates, but a movie box is given in those of the window it draws
  // into.
  onScreen.ToLocal(window);
  SetMovieBox(gMovie, onScreen);
  SetMovieVolume(gMovie, static_cast<int16_t>(gMovieVolume));

  for (int slice = 0; slice < 10; ++slice) MoviesTask(gMovie, 0);
  const Fixed rate = GetMoviePreferredRate(gMovie);
  // Prerolling at the rate about to be set lets the film start without a stall, so it comes before
  // SetMovieRate.
  PrerollMovie(gMovie, GetMovieTime(gMovie, nullptr), rate);
  SetMovieRate(gMovie, rate);
  return 1;
}

int MOVIE_Tick() {
  // Reporting no film as finished lets a waiting caller go on after a failed MOVIE_Play or a
  // MOVIE_Stop.
  if (!gMovie) return 1;
  MoviesTask(gMovie, 0);
  return IsMovieDone(gMovie) ? 1 : 0;
}

void MOVIE_Stop() { DropFilm(); }

// Scales 0..1023 to 0..256, where 256 is full volume: 512 gives 128. The value is read when
// MOVIE_Play starts a film, so a film already running keeps its volume.
void MOVIE_SetVolume(int32_t volume) { gMovieVolume = volume * 256 / 1023; }

void MOVIE_Close() {
  MOVIE_Stop();
  ExitMovies();
}
