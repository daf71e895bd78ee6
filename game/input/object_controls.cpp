// The object controls of the world's ride types and the walkers' delayed sprite scripts.
#include "game/input/object_controls.h"

#include <cstring>
#include <string>

#include "base/log.h"
#include "game/rides/ride_db.h"
#include "game/save/save_vars.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"

namespace {

// Where each animation index starts: below 4 a custom animation, else a code address of the
// compiled-in scripts.
constexpr uint32_t kScriptStarts[26] = {
    0,          0x1029F2AC, 0x1029F308, 0x1029F364, 0x1029F388, 0x1029F424, 0x1029F460,
    0x1029F4D8, 0x1029F49C, 0x1029F210, 0x1029F514, 0x1029F570, 0x1029F68C, 0,
    1,          2,          3,          0x1029F7A4, 0x1029F800, 0x1029F880, 0x1029F85C,
    0x1029F768, 0x1029F8EC, 0x1029F948, 0x1029F9A4, 0x1029FD48,
};

}  // namespace

uint32_t ScriptStart(int32_t index) {
  if (index < 0 || index >= 26) return 0;
  return kScriptStarts[index];
}

void CControlManager::SetupInitialControls() {
  std::memset(mObjectControls, 0, sizeof mObjectControls);
  mNumObjectControls = 0;
  mPreviousSearchKey = 0;
  mPreviousSearchIndex = 0;
  CheckAllControlsInitialised();
}

void CControlManager::CheckAllControlsInitialised() {
  std::string left;
  // By index, so an iteration of the database in progress is not disturbed.
  for (int32_t n = 0; n < gRideDatabase.mNumRides; ++n) {
    const RideInfo& type = *gRideDatabase.mRides[n];
    const ObjectId id = type.mId;
    if (id == mPreviousSearchKey) {
      if (mPreviousSearchIndex != 0) continue;
    } else {
      bool found = false;
      for (int32_t i = 0; i < mNumObjectControls; ++i)
        if (static_cast<ObjectId>(mObjectControls[i].mObjectId) == id) {
          mPreviousSearchKey = id;
          mPreviousSearchIndex = i + 1;
          found = true;
          break;
        }
      if (found) continue;
    }
    // The saved record holds 150; types past that get no record and are named in the log.
    if (mNumObjectControls >= kMaxControls) {
      left += (left.empty() ? "" : ", ") + std::to_string(id);
      continue;
    }
    ObjectControl& c = mObjectControls[mNumObjectControls++];
    std::memset(&c, 0, sizeof c);
    const CRideBalance& b = type.mBalance;
    c.mObjectId = static_cast<int16_t>(id);
    c.mCost = b.Int("Upgrades", "CostOfUpgrade", 0);
    c.mFatigueEffect = b.Int("UsageInfo", "FatigueEffect");
    c.mRipOffOK = b.Int("UsageInfo", "RipOffOK");
    c.mAvailable = b.Int("Upgrades", "CostOfResearch", 0) == 0 ? 1 : 0;
  }
  if (!left.empty())
    kvl::LogLine("debug: ", ("object controls full (150): no record for the ride types " + left).c_str());
}

ObjectControl* CControlManager::GetObjectControl(ObjectId id, int) {
  if (id == mPreviousSearchKey)
    return mPreviousSearchIndex == 0 ? nullptr : &mObjectControls[mPreviousSearchIndex - 1];
  for (int32_t i = 0; i < mNumObjectControls && i < kMaxControls; ++i)
    if (static_cast<ObjectId>(mObjectControls[i].mObjectId) == id) {
      mPreviousSearchKey = id;
      mPreviousSearchIndex = i + 1;
      return &mObjectControls[i];
    }
  return nullptr;  // "CControlManager::GetObjectControl - id key not found 8-("
}

const ObjectControl* CControlManager::GetObjectControl(ObjectId id, int) const {
  if (id == mPreviousSearchKey)
    return mPreviousSearchIndex == 0 ? nullptr : &mObjectControls[mPreviousSearchIndex - 1];
  for (int32_t i = 0; i < mNumObjectControls && i < kMaxControls; ++i)
    if (static_cast<ObjectId>(mObjectControls[i].mObjectId) == id) return &mObjectControls[i];
  return nullptr;
}

int CControlManager::Serialise(void* stream, int direction, int recordVersion, int) {
  // Only record versions 0 and 1 exist; any other moves nothing.
  if (recordVersion < 0 || recordVersion > 1) return 0;
  for (int i = 0; i < kMaxControls; ++i)
    if (MOVEVAR(stream, mObjectControls[i], "mObjectControls[i]", direction)) return 1;
  if (MOVEVAR(stream, mNumObjectControls, "mNumObjectControls", direction)) return 1;
  if (MOVEVAR(stream, mPreviousSearchKey, "mPreviousSearchKey", direction)) return 1;
  if (!direction) {
    // A saved count past the table would index beyond it.
    if (mNumObjectControls < 0 || mNumObjectControls > kMaxControls) return 1;
    mPreviousSearchKey = 0;
    mPreviousSearchIndex = 0;
  }
  return 0;
}

void CDelayedScript::SpawnSpriteScript(ScriptIdx index, int spriteSet, int sprite) {
  mSpriteScript = ESP_SpawnScript(ScriptStart(index), spriteSet, sprite, 0, 0.0f, 0.0f, 0.0f);
}

int32_t CDelayedScript::IntervalForRate(float rate) {
  const float v = 62.0f / rate;
  // Not a number, and every negative step (down to minus infinity from a rate of -0), gives no
  // change; only values that fit are converted.
  if (!(v > 0)) return 0;
  if (v >= 2147483648.0f) return 250;
  const int32_t n = static_cast<int32_t>(v);
  return n > 250 ? 250 : n;
}

void CDelayedScript::SetServiceInterval(float rate) { mNextServiceInterval = IntervalForRate(rate); }

void CDelayedScript::ProcessSpriteScripts() {
  if (mNextAnim != 0) {
    ESP_ForceGoto(mSpriteScript, ScriptStart(mNextAnim));
    mNextAnim = 0;
  }
  if (mNextServiceInterval != 0) {
    SCR_SetServiceInterval(mSpriteScript, mNextServiceInterval);
    mNextServiceInterval = 0;
  }
}

void CDelayedScript::KillSpriteScript() {
  SCR_KillScript(mSpriteScript);
  mSpriteScript = 0;
}

bool CDelayedScript::IsRunningThisScript(ScriptIdx index) const {
  return ESP_RURunningThis(mSpriteScript, ScriptStart(index)) || index == mNextAnim;
}

int CDelayedScript::Serialise(void* stream, int direction, int recordVersion, int) {
  if (recordVersion < 0 || recordVersion > 1) return 0;
  return MOVEVAR(stream, mSpriteScript, "mSpriteScript", direction) ||
                 MOVEVAR(stream, mNextAnim, "mNextAnim", direction) ||
                 MOVEVAR(stream, mNextServiceInterval, "mNextServiceInterval", direction)
             ? 1
             : 0;
}
