#include "game/world/rides_standin.h"

#include <strings.h>

namespace world_rides_standin {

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

}  // namespace world_rides_standin

void CRideDatabase_GetTypeName(ObjectId type, char16_t* out, uint32_t size) {
  if (!out || size == 0) return;
  out[0] = 0;
  const RideTypeStandin* t = gRideDatabase.Find(type);
  if (!t) return;
  uint32_t i = 0;
  for (; i + 1 < size && i < t->name.size(); ++i) out[i] = static_cast<unsigned char>(t->name[i]);
  out[i] = 0;
}
