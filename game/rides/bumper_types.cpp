// Track rides: the car meshes of a ride's type (its supplemental mesh sets), kept apart from the
// rest of the module because it reads the ride database's own record.
#include "game/rides/bumper_rides.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_instances.h"

uint32_t BumpSupplementalType(const tagBUMPRIDE* ride, int32_t set) {
  RideInfo* info = ride ? gRideDatabase.GetRideInfo(static_cast<uint16_t>(ride->typeId & 0xFFFF)) : nullptr;
  if (!info || set < 0 || set >= info->mNumSupplementalMeshes || set >= 8) return 0;
  return info->mSupplementalRideTypes[set];
}

int32_t BumpInstanceSupplemental(const tagBUMPRIDE* ride, int32_t set) {
  const uint32_t type = BumpSupplementalType(ride, set);
  if (!type) return 0;
  return static_cast<int32_t>(InstanceRide(type, 257, nullptr, 0, 0, nullptr, 0, 0, -1, 0));
}
