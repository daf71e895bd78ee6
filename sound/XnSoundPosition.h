// Positions the sound library passes around, and its random numbers.
#pragma once

#include <cmath>
#include <cstdint>
#include <mutex>

class XnSoundPosition {
 public:
  XnSoundPosition() = default;
  XnSoundPosition(int x, int y, int z) { Set(x, y, z); }
  void Set(int x, int y, int z) {
    mX = static_cast<float>(x);
    mY = static_cast<float>(y);
    mZ = static_cast<float>(z);
  }
  void Set(float x, float y, float z) {
    mX = x;
    mY = y;
    mZ = z;
  }
  void Get(float& x, float& y, float& z) const {
    x = mX;
    y = mY;
    z = mZ;
  }
  bool Valid() const { return std::isfinite(mX) && std::isfinite(mY) && std::isfinite(mZ); }

  float mX = 0, mY = 0, mZ = 0;
};

// The pick mode, set once at start-up: on for varied picks, off for the Mac's.
extern uint8_t gPortPcSoundPicks;

namespace SoundRandom_ {
std::mutex& lock();
}

// Varied picks move the seed under a lock and give it rotated right by 13; the Mac's picks give
// the next value without moving the seed.
uint32_t SoundRandom(uint32_t& seed);
uint32_t SoundRangedRandom(uint32_t& seed, uint32_t n);
