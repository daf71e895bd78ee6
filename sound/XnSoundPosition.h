// Positions the sound library passes around, and its random numbers.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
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
  void SetX(float x) { mX = x; }
  void SetY(float y) { mY = y; }
  void SetZ(float z) { mZ = z; }
  bool Valid() const { return std::isfinite(mX) && std::isfinite(mY) && std::isfinite(mZ); }
  float length() const { return std::sqrt(mX * mX + mY * mY + mZ * mZ); }
  // y first, then x and z each added in one rounding.
  float DotProduct(const XnSoundPosition& o) const { return std::fma(mZ, o.mZ, std::fma(mX, o.mX, mY * o.mY)); }
  // Bit for bit: 0.0 and -0.0 differ.
  bool operator!=(const XnSoundPosition& o) const {
    return std::memcmp(&mX, &o.mX, 4) || std::memcmp(&mY, &o.mY, 4) || std::memcmp(&mZ, &o.mZ, 4);
  }
  XnSoundPosition& operator*=(float f) {
    mX *= f, mY *= f, mZ *= f;
    return *this;
  }
  XnSoundPosition& operator/=(float f) {
    mX /= f, mY /= f, mZ /= f;
    return *this;
  }
  XnSoundPosition operator+(const XnSoundPosition& o) const {
    XnSoundPosition r;
    r.Set(mX + o.mX, mY + o.mY, mZ + o.mZ);
    return r;
  }
  XnSoundPosition operator-(const XnSoundPosition& o) const {
    XnSoundPosition r;
    r.Set(mX - o.mX, mY - o.mY, mZ - o.mZ);
    return r;
  }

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
