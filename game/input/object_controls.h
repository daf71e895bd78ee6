// Object controls: one record per ride type of the world (build cost, availability, upgrades, how
// many stand in the park), kept inside the world and saved with it; and the delayed sprite script
// each walking person carries.
#pragma once

#include <cstdint>

using ObjectId = uint16_t;

// Stored in saved games as this very 32-byte image.
struct ObjectControl {
  int16_t mObjectId;
  uint8_t pad0[2];
  int32_t mCost;
  int32_t mFatigueEffect;
  int32_t mRipOffOK;
  uint8_t mAvailable;
  uint8_t pad1[3];
  int32_t mUpgradeLevel;
  int32_t mNumberInPark;
  int32_t mFirstBuiltTick;
};
static_assert(sizeof(ObjectControl) == 32);

class CControlManager {
 public:
  static constexpr int kMaxControls = 150;
  void SetupInitialControls();
  void CheckAllControlsInitialised();
  ObjectControl* GetObjectControl(ObjectId id, int quiet);
  const ObjectControl* GetObjectControl(ObjectId id, int quiet) const;
  // 0 on success, 1 on failure; direction 1 saves, 0 loads.
  int Serialise(void* stream, int direction, int recordVersion, int streamVersion);
  int32_t GetNumObjectControls() const { return mNumObjectControls; }

  ObjectControl mObjectControls[kMaxControls];
  int32_t mNumObjectControls = 0;
  ObjectId mPreviousSearchKey = 0;
  int32_t mPreviousSearchIndex = 0;
};

// Where an animation index starts: a custom animation number (below 4) or a code address.
uint32_t ScriptStart(int32_t index);

class CDelayedScript {
 public:
  using ScriptIdx = int32_t;
  void SpawnSpriteScript(ScriptIdx index, int spriteSet, int sprite);
  void SetSpriteScript(ScriptIdx index) { mNextAnim = index; }
  void SetServiceInterval(float rate);
  void ProcessSpriteScripts();
  void KillSpriteScript();
  bool IsRunningThisScript(ScriptIdx index) const;
  int Serialise(void* stream, int direction, int recordVersion, int streamVersion);
  // The interval for a rate: 62 / rate, 0 (no change) when out of range.
  static int32_t IntervalForRate(float rate);

  int32_t mSpriteScript = 0;
  ScriptIdx mNextAnim = 0;
  int32_t mNextServiceInterval = 0;
};
