// Until the ride database lands: the ride types of the world by id and name. It starts with the
// fixed features the world looks up by name.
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

class CRideDatabase {
 public:
  CRideDatabase() { Reset(); }
  // Back to the six fixed features.
  void Reset();
  int LoadTheme() { return 1; }
  void ClearDatabase() { Reset(); }
  // The first type with the name, compared ignoring case, or null.
  const RideTypeStandin* FindByName(const char* name) const;
  const RideTypeStandin* Find(ObjectId id) const;
  std::vector<RideTypeStandin> types;
};
extern CRideDatabase gRideDatabase;

// The type's name as a 16-bit string, at most size - 1 characters; empty for an unknown type.
void CRideDatabase_GetTypeName(ObjectId type, char16_t* out, uint32_t size);
