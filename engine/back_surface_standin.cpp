/*
 * Hands out the preset pixels and pitch, and counts refused locks and unlocks too.
 */
#include "engine/back_surface_standin.h"

CBackSurfaceStandin gBackSurface;

int CBackSurfaceStandin::Lock(void** pixels, int32_t* pitch, bool) {
  ++mLocks;
  if (mRefuseLock || !mPixels) return 0;
  *pixels = mPixels;
  *pitch = mPitch;
  return 1;
}

int CBackSurfaceStandin::Unlock() {
  ++mUnlocks;
  return mRefuseUnlock ? 0 : 1;
}
