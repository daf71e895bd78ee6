// What the status panels read of the ride database, kept apart from the draw-object headers.
#include <vector>

#include "game/economy/object.h"
#include "game/panels/ui_StatusPanel.h"
#include "game/rides/ride_db.h"

int32_t StatusPanel_RideInt(const CObject* object, const char* group, const char* field, int row) {
  const RideInfo* info = object ? gRideDatabase.GetRideInfo(object->mId) : nullptr;
  return info ? info->mBalance.Int(group, field, row) : 0;
}

int32_t StatusPanel_PreviewType(const CObject* object) {
  const RideInfo* info = object ? gRideDatabase.GetRideInfo(object->mId) : nullptr;
  return info ? static_cast<int32_t>(info->mRideType) : 0;
}

std::vector<uint16_t> StatusPanel_UpgradesOf(int32_t rideType) {
  std::vector<uint16_t> found;
  // A preview of a type still to come is kept out of every choice, upgrades included.
  for (RideInfo* info = gRideDatabase.GetFirstRide(); info; info = gRideDatabase.GetNextRide())
    if (info->mBalance.Int("AddOn", "UpgradesId") == rideType && info->mBalance.Int("Info", "IsPreviewRide") == 0)
      found.push_back(info->mId);
  return found;
}

void StatusPanel_TypeName(uint16_t type, char16_t* out, uint32_t size) { gRideDatabase.GetTypeName(type, out, size); }
