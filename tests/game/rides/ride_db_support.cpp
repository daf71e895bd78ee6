#include "tests/game/rides/ride_db_support.h"

#include "game/rides/ride_db.h"
#include "game/rides/ride_types.h"
#include "host/arena.h"

namespace kvl::test {

void AddRideRecord(uint16_t id, uint32_t emitter3, uint32_t soundBank) {
  auto* info = new RideInfo;
  info->mId = id;
  info->mCustomEffects[3] = emitter3;
  info->mSoundBank = soundBank;
  gRideDatabase.mRides[gRideDatabase.mNumRides++] = info;
  gRideDatabase.mCachedInfo = nullptr;
}

void ClearRideRecords() {
  for (int32_t i = 0; i < gRideDatabase.mNumRides; ++i) delete gRideDatabase.mRides[i];
  gRideDatabase.mNumRides = 0;
  gRideDatabase.mCachedInfo = nullptr;
  gRideDatabase.mCachedId = 0;
}

uint32_t AddBareRideType(int32_t typeId, uint16_t channels) {
  const size_t bytes = sizeof(tag_sRideAnimSet) + channels * sizeof(sAnimTimeControl);
  auto* set = static_cast<tag_sRideAnimSet*>(kvl::ArenaAllocZeroed(bytes));
  set->flags = RSET_TYPE;
  set->typeId = typeId;
  set->numChannels = channels;
  set->channels = reinterpret_cast<sAnimTimeControl*>(set + 1);
  for (uint16_t c = 0; c < channels; ++c) set->channels[c].slot = set->channels[c].deferredSlot = ANIM_NONE;
  gRideTypes[++gRideTypeCount] = set;
  return gRideTypeCount;
}

void ClearRideTypes() {
  for (uint32_t i = 1; i <= gRideTypeCount && i < kMaxRideTypes; ++i) {
    kvl::ArenaFree(gRideTypes[i]);
    gRideTypes[i] = nullptr;
  }
  gRideTypeCount = 0;
}

}  // namespace kvl::test
