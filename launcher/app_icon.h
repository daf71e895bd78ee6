// The application icon: the game's own icon kept as "icon.png" in the data folder, or the icon the
// launcher draws until there is one; set on a window, or written to a file.
#pragma once

#include <SDL3/SDL_video.h>

#include <string>

#include "assets/formats/icon.h"

namespace kvl::launcher {

// The 256 x 256 icon drawn in code: a tile with sky, sun, cloud and hill, lettered "KVL" over "PARK".
assets::IconImage StandInAppIcon();
// The icon.png of the folder, else of the existing per-user data folder (its data_folder first), else
// the drawn icon. fromFile tells which; source is the PNG's source text.
assets::IconImage LoadAppIcon(const std::string& folder, bool& fromFile, std::string& source);
// Sets the window's icon and logs which one it got.
void ApplyAppIcon(const std::string& folder, SDL_Window* window);
// Installed applications and shortcuts keep their own icons elsewhere; nothing to refresh on Linux.
void RefreshInstalledIcon(const std::string& folder);

}  // namespace kvl::launcher
