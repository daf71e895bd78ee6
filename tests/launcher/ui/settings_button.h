// Where the launcher window's Settings button stands, for tests that click it by script.
#pragma once

#include <SDL3/SDL.h>

#include "launcher/ui/import_backend.h"
#include "launcher/ui/launcher_ui.h"

namespace kvl::test {

// The middle of the Settings button in a 925-point-wide window: the top buttons stand
// right-aligned, Licences last.
inline float SettingsButtonX(kvl::ui::ImportBackend& backend) {
  SDL_Surface* surface = SDL_CreateSurface(8, 8, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(surface);
  float x = 0;
  {
    kvl::ui::LauncherUi measure(renderer, backend);
    x = 925 - 24 - measure.ui.ButtonWidth("Licences", 0) - 10 - measure.ui.ButtonWidth("Settings", 0) / 2;
  }
  SDL_DestroyRenderer(renderer);
  SDL_DestroySurface(surface);
  return x;
}

}  // namespace kvl::test
