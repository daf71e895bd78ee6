// The fixed-size game target of the OpenGL back end: the game draws into one framebuffer, the
// finished picture is copied into a second one for the cursor and then scaled into the window; a
// window of the game's own size takes the picture straight, and the cursor is drawn over it there.
#pragma once

#include <string_view>

#include "platform/window.h"

namespace kvl::offscreen {

bool Create(int width, int height);
void Destroy();
bool Ready();
// The largest target edge the driver allows.
int LargestSize();
bool GameBound();
void BindGame();
void BindPresent();
void BindDefault();
void CopyGameToPresent();
// Whether the window's pixels are the game's size, so the picture needs no scaling.
bool SameSizeAsWindow(int windowWidth, int windowHeight);
// Copies the game's picture into the window's back buffer, pixel for pixel, and leaves the window's
// framebuffer bound.
void CopyGameToWindow();
void ScaleToWindow(const kvl::fit::PixelBox& box, int windowWidth, int windowHeight);
// Reads pending GL errors; only the run's first one is logged.
void DrainErrors(const char* what);

// Whether a GL extension list holds the name as a whole word.
bool HasExtension(std::string_view extensions, std::string_view name);
// LargestSize's rule over the two driver limits (each 0 when unknown).
int LargestOf(int maxRenderbuffer, int maxTexture);
// The blit filter for a box: nearest at 1:1, else linear.
unsigned ScaleFilter(const kvl::fit::PixelBox& box, int width, int height);

}  // namespace kvl::offscreen
