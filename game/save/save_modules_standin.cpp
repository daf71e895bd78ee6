#include "game/save/save_modules_standin.h"

#include <cstdio>

#include "game/save/save_vars.h"
#include "game/world/world.h"

ClockStandin gClockStandin;
std::map<std::string, int> gSaveStandinCalls;

void SaveStandinCall(const char* name) { ++gSaveStandinCalls[name]; }

void CClock_PreSave() { SaveStandinCall("CClock::PreSave"); }
int CClock_Save(void* file) {
  return SAVEVAR(file, gClockStandin.captured, "captured") == 0 &&
         SAVEVAR(file, gClockStandin.capturedFixed, "capturedFixed") == 0;
}
int CClock_Load(void* file) {
  return LOADVAR(file, gClockStandin.captured, "captured") == 0 &&
         LOADVAR(file, gClockStandin.capturedFixed, "capturedFixed") == 0;
}
void CClock_PostLoad() { SaveStandinCall("CClock::PostLoad"); }

bool StandinModuleSave(void*) { return true; }
bool StandinModuleLoad(void*) { return true; }

bool CWorld_DoIHaveTheseRides(const uint8_t* required, bool) {
  for (int n = 1; n <= 256; ++n) {
    const int byte = (n - 1) / 8, bit = (n - 1) % 8;
    if ((required[byte] >> bit & 1) && !(gRidesOwned[byte] >> bit & 1)) {
      std::fprintf(stderr, "port: this park needs downloaded ride %d, which this game has not got\n", n);
      return false;
    }
  }
  return true;
}

uint64_t PortMissingSavedRideType(const uint8_t*, uint32_t) { return 0; }
