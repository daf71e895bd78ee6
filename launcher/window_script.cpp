// The launcher window's scripted input and size from the command line.
#include "launcher/window_script.h"

namespace kvl::launcher {

std::vector<ui::WindowPlacement::Click> gWindowClicks;
std::vector<ui::WindowPlacement::Wheel> gWindowWheels;
std::vector<ui::WindowPlacement::Drop> gWindowDrops;
std::vector<ui::WindowPlacement::Wait> gWindowWaits;
int gWindowWidth = 0;
int gWindowHeight = 0;
bool gNoPreload = false;

}  // namespace kvl::launcher
