// The world's own ride types by id and name, until the world moves to the ride database
// (game/rides/ride_db.h): the fixed features the world looks up by name, and the types its tests
// add. Loading and clearing a world's types are the real database's; this store keeps its own
// namespace so the two never meet.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "game/world/thing.h"

struct RideTypeStandin {
  ObjectId id;
  std::string name;
  uint32_t downloadedRideNumber = 0;
  uint32_t flags = 0;  // 4: choosable
  int32_t costOfUpgrade = 0;
  int32_t fatigueEffect = 0;
  int32_t ripOffOK = 0;
  int32_t costOfResearch = 0;
};

namespace world_rides_standin {

class CRideDatabase {
 public:
  CRideDatabase() { Reset(); }
  // Back to the six fixed features.
  void Reset();
  // The first type with the name, compared ignoring case, or null.
  const RideTypeStandin* FindByName(const char* name) const;
  const RideTypeStandin* Find(ObjectId id) const;
  std::vector<RideTypeStandin> types;
};
extern CRideDatabase gRideDatabase;

}  // namespace world_rides_standin

using world_rides_standin::CRideDatabase;
using world_rides_standin::gRideDatabase;

// The type's name as a 16-bit string, at most size - 1 characters; empty for an unknown type.
void CRideDatabase_GetTypeName(ObjectId type, char16_t* out, uint32_t size);
