/*
 * Opens and closes one film at a time and works out where a 640 by 352 picture goes on the screen.
 * gMovieOpen carries the state between calls: MOVIE_Play closes a film that is still open before
 * it opens the next.
 */
#include "game/movie.h"

#include "game/interface_standin.h"
#include "game/korvoland.h"
#include "game/neighbours_standin.h"
#include "launcher/log.h"
#include "sound/device/movie.h"

int32_t gMovieVolume = 256;

namespace {
constexpr int32_t kFilmWidth = 640;
constexpr int32_t kFilmHeight = 352;
constexpr int32_t kWideUnits = 2048;
bool gMovieOpen = false;
}  // namespace

int16_t MOVIE_Init() { return EnterMovies(); }

FilmBox MOVIE_FilmBox(int32_t x, int32_t y, int32_t W, int32_t H, int32_t unitWidth) {
  if (unitWidth <= kWideUnits) return {x, y, x + W, y + H * kFilmHeight / 480};
  // y lies 64 of 480 lines below the full picture's top, as (480 - 352) / 2 = 64.
  const int32_t top = y - H * 64 / 480;
  if (W <= 0 || H <= 0) return {x, top, x + W, top + H};
  int32_t left = x, width = W, filmTop = top, height = H;
  if (static_cast<int64_t>(W) * kFilmHeight < static_cast<int64_t>(H) * kFilmWidth) {
    // Rounded up so that the film covers the whole width. 1280 by 800 gives 1455, about 12% too
    // wide, so the film starts 87 pixels left of x. 1024 by 768 gives 1397, over the 15% limit, so
    // the film keeps width 1024 and becomes 563 high.
    const int32_t fw = (kFilmWidth * H + kFilmHeight - 1) / kFilmHeight;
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

int MOVIE_Play(const char* name, GrafPort*, int32_t x, int32_t y, int32_t) {
  if (gMovieOpen) {
    MOVIE_Stop();
    ExitMovies();
  }
  int16_t error = 0;
  if (!OpenMovie(name, &error)) {
    KellsUtilities::UDebug("bailed: error %d", error);
    KellsUtilities::UDebug("bailed out");
    ExitMovies();
    return 0;
  }
  MOVIE_FilmBox(x, y, gScreenWidth, gScreenHeight, UI_UnitWidth());
  gMovieOpen = true;
  return 1;
}

// The stand-in player ends a film at its first slice.
int MOVIE_Tick() { return 1; }

void MOVIE_Stop() { gMovieOpen = false; }

// Scales 0 to 1023 onto 0 to 256, so 512 gives 128.
void MOVIE_SetVolume(int32_t volume) { gMovieVolume = volume * 256 / 1023; }

void MOVIE_Close() {
  MOVIE_Stop();
  ExitMovies();
}
