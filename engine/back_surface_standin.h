// Stand-in for the display's back surface until the display device hands out its own lock.
#pragma once

#include <cstdint>

// The display's back surface: Lock hands out the pixels and pitch tests set; each call is counted
// and a test can make either fail.
struct CBackSurfaceStandin {
  int Lock(void** pixels, int32_t* pitch, bool wait);
  int Unlock();
  void* mPixels = nullptr;
  int32_t mPitch = 0;
  int32_t mLocks = 0, mUnlocks = 0;
  bool mRefuseLock = false, mRefuseUnlock = false;
};
extern CBackSurfaceStandin gBackSurface;
