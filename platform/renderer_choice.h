// Which renderer draws the game, the system OpenGL or the Vulkan renderer, and the one place that
// passes the window layer's calls on to the renderer in use.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace kvl::gfx {

enum class Api : int { OpenGL = 0, Vulkan = 1 };

// Records the renderer asked for; the next probe decides again.
void Request(Api api);
Api Requested();
Api Chosen();
const char* Name(Api api);
// Whether this build can draw with the renderer.
bool Available(Api api);
// Runs the probe once and answers the largest game size the chosen renderer allows.
int Probe();

SDL_WindowFlags WindowFlags();
bool Create(SDL_Window* window, bool fit, int width, int height);
void Destroy();
bool Created();
bool Fit(bool fit, int width, int height);
// Remakes the game target at a new size, keeping the fit state.
bool Resize(int width, int height);
bool FitReady();
bool SetSwapInterval(int n);
void BeginPresent();
// The picture to be shown as RGB rows, bottom row first.
bool ReadPresent(uint8_t* rgb, int width, int height);
void EndPresent(const kvl::fit::PixelBox& box, int windowWidth, int windowHeight);
std::string Description();

}  // namespace kvl::gfx
