#include "base/config.h"

namespace kvl {

Config& config() {
  static Config instance;  // thread-safe first construction
  return instance;
}

}  // namespace kvl

namespace kvl::launcher {

std::vector<ui::WindowPlacement::Click> gWindowClicks;
std::vector<ui::WindowPlacement::Wheel> gWindowWheels;
std::vector<ui::WindowPlacement::Drop> gWindowDrops;
int gWindowWidth = 0;
int gWindowHeight = 0;
bool gNoPreload = false;

}  // namespace kvl::launcher

namespace kvl_probe {
void (*gLog)(const char* line) = nullptr;
}  // namespace kvl_probe

std::string gOnlineServer;
std::string gFromLauncher;
bool gAbortOnStub = false;
bool gTraceStubs = false;
