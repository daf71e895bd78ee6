// The run's settings record and the run-wide switches of the command line.
#include "base/config.h"

namespace kvl {

Config& config() {
  static Config instance;  // thread-safe first construction
  return instance;
}

}  // namespace kvl

namespace kvl_probe {
void (*gLog)(const char* line) = nullptr;
}  // namespace kvl_probe

std::string gOnlineServer;
std::string gFromLauncher;
bool gAbortOnStub = false;
bool gTraceStubs = false;
