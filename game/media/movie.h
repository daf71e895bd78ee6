// The film front end of the frame driver: opens a film, places it over the game picture, advances
// it once a frame and stops it.
#pragma once

#include <cstdint>

struct GrafPort;
struct MovieRecord;

int16_t MOVIE_Init();
int MOVIE_Play(const char* name, GrafPort* window, int32_t x, int32_t y, int32_t unused);
int MOVIE_Tick();
void MOVIE_Stop();
void MOVIE_SetVolume(int32_t volume);
void MOVIE_Close();

extern int32_t gMovieVolume;
// The open film; null when none is open.
extern MovieRecord** gMovie;

struct FilmBox {
  int32_t left, top, right, bottom;
};
// Where a 640 x 352 film goes over a W x H picture whose caller placed it at (x, y).
FilmBox MOVIE_FilmBox(int32_t x, int32_t y, int32_t W, int32_t H, int32_t unitWidth);
