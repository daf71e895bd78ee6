#include "tests/game/rides/ride_db_support.h"

#include <string>

#include "game/economy/economy_standin.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_types.h"
#include "host/arena.h"

namespace kvl::test {

namespace {

void Append(RideInfo* info) {
  gRideDatabase.mRides[gRideDatabase.mNumRides++] = info;
  gRideDatabase.mCachedInfo = nullptr;
  gRideDatabase.mCachedId = 0;
}

void Name(RideInfo& info, const char16_t* name) {
  const std::u16string text = name ? name : u"";
  const size_t n = text.size() < kRideNameSize - 1 ? text.size() : kRideNameSize - 1;
  text.copy(info.mName, n);
  info.mName[n] = 0;
  auto* copy = new char16_t[text.size() + 1];
  text.copy(copy, text.size());
  copy[text.size()] = 0;
  info.mStrings[RIDE_STRING_NAME] = copy;
}

void Free(RideInfo* info) {
  info->mBalance.UnInit();
  delete info;
}

}  // namespace

void AddRideRecord(uint16_t id, uint32_t emitter3, uint32_t soundBank) {
  auto* info = new RideInfo;
  info->mId = id;
  info->mCustomEffects[3] = emitter3;
  info->mSoundBank = soundBank;
  Append(info);
}

RideInfo* AddNamedRideRecord(uint16_t id, const char16_t* name, const char* samText) {
  auto* info = new RideInfo;
  if (samText) {
    std::string text = samText;
    info->mBalance.Init();
    if (!info->mBalance.Parse("test ride record", text.data(), LOAD_REPLACE)) {
      Free(info);
      return nullptr;
    }
  }
  info->mId = id;
  Name(*info, name);
  Append(info);
  return info;
}

int LoadRideRecord(uint16_t id, const char16_t* name, const char* samPath) {
  auto* info = new RideInfo;
  info->mBalance.Init();
  if (!info->mBalance.Load(samPath, LOAD_REPLACE)) {
    Free(info);
    return 0;
  }
  info->mId = id;
  const CRideBalance& b = info->mBalance;
  info->mUIType = b.Int("Info", "WhichUIType");
  info->mMapOffsetX = b.Int("Info", "MapOffsetX");
  info->mMapOffsetY = b.Int("Info", "MapOffsetY");
  Name(*info, name);
  Append(info);
  // The ride object reads its type's values and its cell offset from the attraction values.
  RideTypeValues& values = gRideTypeValues[id];
  values.footprintDx = info->mMapOffsetX;
  values.footprintDy = info->mMapOffsetY;
  values.ints["Info.HasQueue"] = b.Int("Info", "HasQueue");
  values.ints["Bumper.WhichTrackType"] = b.Int("Bumper", "WhichTrackType");
  values.ints["Upgrades[0].CostOfUpgrade"] = b.Int("Upgrades", "CostOfUpgrade", 0);
  return 1;
}

void RemoveRideRecord(uint16_t id) {
  int32_t kept = 0;
  for (int32_t i = 0; i < gRideDatabase.mNumRides; ++i) {
    RideInfo* info = gRideDatabase.mRides[i];
    if (info->mId == id)
      Free(info);
    else
      gRideDatabase.mRides[kept++] = info;
  }
  for (int32_t i = kept; i < gRideDatabase.mNumRides; ++i) gRideDatabase.mRides[i] = nullptr;
  gRideDatabase.mNumRides = kept;
  gRideDatabase.mCachedInfo = nullptr;
  gRideDatabase.mCachedId = 0;
}

void ClearRideRecords() {
  for (int32_t i = 0; i < gRideDatabase.mNumRides; ++i) {
    Free(gRideDatabase.mRides[i]);
    gRideDatabase.mRides[i] = nullptr;
  }
  gRideDatabase.mNumRides = 0;
  gRideDatabase.mCachedInfo = nullptr;
  gRideDatabase.mCachedId = 0;
}

void ResetRideRecords() {
  ClearRideRecords();
  const char16_t* const names[kFeatureRecords] = {u"gates", u"lights", u"bus", u"seaplane", u"Ferry", u"End"};
  for (int i = 0; i < kFeatureRecords; ++i) AddNamedRideRecord(static_cast<uint16_t>(kFirstFeatureRecord + i), names[i]);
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
