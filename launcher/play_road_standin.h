// Stand-ins for what the play road asks of the application icon, until it lands.
#pragma once

#include <SDL3/SDL_video.h>

#include <string>

#include "launcher/command_line.h"
#include "launcher/config.h"

namespace kvl::launcher {
void ApplyAppIcon(const std::string& folder, SDL_Window* window);
// Nothing to refresh on this system.
void RefreshInstalledIcon(const std::string& folder);
}  // namespace kvl::launcher
