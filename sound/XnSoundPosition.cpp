/*
 * Steps a linear congruential generator for the library's random picks.
 */
#include "sound/XnSoundPosition.h"

namespace SoundRandom_ {

std::mutex& lock() {
  static std::mutex* m = new std::mutex;
  return *m;
}

}  // namespace SoundRandom_

uint32_t SoundRandom(uint32_t& seed) {
  if (gPortPcSoundPicks) {
    std::lock_guard<std::mutex> guard(SoundRandom_::lock());
    seed = seed * 1664525u + 1013904223u;
    return seed >> 13 | seed << 19;
  }
  return seed * 1664525u + 1013904223u;
}

uint32_t SoundRangedRandom(uint32_t& seed, uint32_t n) {
  const uint32_t r = SoundRandom(seed);
  // The remainder lies in 0 to n - 1; an n of 0 gives the raw value.
  return n ? r % n : r;
}
