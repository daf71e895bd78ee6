/*
 * Tests a park's set of required rides against gRidesOwned, stopping at the first ride missing,
 * and counts calls by name.
 */
#include "game/save/save_modules_standin.h"

#include <cstdio>

#include "game/world/world.h"

std::map<std::string, int> gSaveStandinCalls;

void SaveStandinCall(const char* name) { ++gSaveStandinCalls[name]; }

bool CWorld_DoIHaveTheseRides(const uint8_t* required, bool) {
  for (int n = 1; n <= 256; ++n) {
    // Ride 10 is bit 1 of byte 1; 256 rides fill 32 bytes.
    const int byte = (n - 1) / 8, bit = (n - 1) % 8;
    if ((required[byte] >> bit & 1) && !(gRidesOwned[byte] >> bit & 1)) {
      std::fprintf(stderr, "port: this park needs downloaded ride %d, which this game has not got\n", n);
      return false;
    }
  }
  return true;
}

