// The record of names the game builds its paths from: folders, archives, balance and settings
// files, extensions and save-file endings. Members are addressed by position, so the table is kept
// whole even where nothing reads a name.
#pragma once

#include <cstdint>

struct KVGlobalName {
  const char* narrow;  // null for a 16-bit name
  const char16_t* wide;  // null for an 8-bit name
};

constexpr int kKVGlobalNames = 159;
extern const KVGlobalName kKVGlobalNameTable[kKVGlobalNames];

// Positions of the names the shell reads.
enum KVGlobalsName : int {
  KVG_SEPARATOR = 2,
  KVG_EMPTY = 3,
  KVG_SOUND_SAM = 12,
  KVG_ONLINE_SAM = 13,
  KVG_ONLINEOVERRIDE_SAM = 14,
  KVG_LOW_SAM = 19,
  KVG_MED_SAM = 20,
  KVG_HIGH_SAM = 21,
  KVG_RESOLUTION_SAM = 23,
  KVG_KVLS = 50,
  KVG_LAYS = 56,
  KVG_INTS_WIDE = 58,
  KVG_RESTART_WIDE = 64,
};

struct KVGlobals {
  KVGlobals();
  const char* Name(int position) const { return kKVGlobalNameTable[position].narrow; }
  const char16_t* WideName(int position) const { return kKVGlobalNameTable[position].wide; }

  int32_t mSineCount;
  int32_t mSineMask;
  float mSineScale;
  float mSine[4096];
  int32_t mAnimationDetail;
  int32_t mAnimationTime;
  float mAnimationSeconds;
  int32_t mAnimationClock;
  int32_t mAnimatorWork[2];
};

extern KVGlobals gKVGlobals;

void __sinit_KVGlobals_cpp();
