#include "game/world/rides_standin.h"

#include <strings.h>

CRideDatabase gRideDatabase;

void CRideDatabase::Reset() {
  types.clear();
  const char* names[] = {"gates", "lights", "bus", "seaplane", "Ferry", "End"};
  ObjectId id = 1601;
  for (const char* name : names) types.push_back(RideTypeStandin{id++, name});
}

const RideTypeStandin* CRideDatabase::FindByName(const char* name) const {
  for (const auto& t : types)
    if (strcasecmp(t.name.c_str(), name) == 0) return &t;
  return nullptr;
}

const RideTypeStandin* CRideDatabase::Find(ObjectId id) const {
  for (const auto& t : types)
    if (t.id == id) return &t;
  return nullptr;
}
