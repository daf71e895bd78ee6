/*
 * Both icon calls do nothing and leave the window as is.
 */
#include "launcher/play_road_standin.h"

namespace kvl::launcher {

void ApplyAppIcon(const std::string&, SDL_Window*) {}
void RefreshInstalledIcon(const std::string&) {}

}  // namespace kvl::launcher
