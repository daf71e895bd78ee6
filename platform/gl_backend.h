// The system OpenGL as the game's renderer: the SDL context of the game window and its present steps.
#pragma once

#include <SDL3/SDL.h>

#include <cstdint>
#include <string>

#include "platform/window.h"

namespace kvl::gfx::gl {

// Probes on the first call only; every call stores the largest game size found.
void Probe(int& largest);
SDL_WindowFlags WindowFlags();
bool Create(SDL_Window* window, bool fit, int width, int height);
void Destroy();
bool Created();
bool Fit(bool fit, int width, int height);
bool FitReady();
bool SetSwapInterval(int n);
void BeginPresent();
bool ReadPresent(uint8_t* rgb, int width, int height);
void EndPresent(const kvl::fit::PixelBox& box, int windowWidth, int windowHeight);
std::string Description();

// "OpenGL <version> on <renderer> (<vendor>)", "?" for a text the driver does not give.
std::string DescribeDriver(const char* version, const char* renderer, const char* vendor);

}  // namespace kvl::gfx::gl
