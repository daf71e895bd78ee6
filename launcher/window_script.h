// What the command line sets for the launcher's own window: its scripted input, its size and whether
// the game's files are read ahead while it is shown.
#pragma once

#include <vector>

#include "launcher/ui/window_placement.h"

namespace kvl::launcher {

extern std::vector<ui::WindowPlacement::Click> gWindowClicks;
extern std::vector<ui::WindowPlacement::Wheel> gWindowWheels;
extern std::vector<ui::WindowPlacement::Drop> gWindowDrops;
extern std::vector<ui::WindowPlacement::Wait> gWindowWaits;
extern int gWindowWidth;   // launcher window size in points, 0 when not given
extern int gWindowHeight;
extern bool gNoPreload;

}  // namespace kvl::launcher
