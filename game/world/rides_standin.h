// The world's own ride types by id and name, until the world moves to the ride database
// (game/rides/ride_db.h): the fixed features the world looks up by name, and the types its tests
// add. Loading and clearing a world's types are the real database's; this store keeps its own
// namespace so the two never meet.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "game/world/thing.h"

struct RideShape;

// A placeable ride type's record as the cell-editing tools read it (balance keys of its ".sam").
struct RideInfo {
  const RideShape* Shape = nullptr;  // the footprint; none for a type without one
  int32_t MapOffsetX = 0, MapOffsetY = 0;
  int32_t HasQueue = 0;
  int32_t WhichTrackType = 0;  // 0 none, 1 go-kart, 2 water ride, 3 coaster, 4 park fence
  int32_t UpgradeType = 0;
  int32_t OverwritePriority = 0;
  int32_t BumperType = 0;
  int32_t GoldenTicketCost = 0;
  int32_t CostOfUpgrade = 0;  // the first row of Upgrades: the price at level 0
  int32_t CategoryCode = 0;
  int32_t NorthXAdjust = 0, NorthYAdjust = 0, EastXAdjust = 0, EastYAdjust = 0;
  int32_t SouthXAdjust = 0, SouthYAdjust = 0, WestXAdjust = 0, WestYAdjust = 0;
};

struct RideTypeStandin {
  ObjectId id = 0;
  std::string name;
  uint32_t downloadedRideNumber = 0;
  uint32_t flags = 0;  // 4: choosable
  int32_t costOfUpgrade = 0;
  int32_t fatigueEffect = 0;
  int32_t ripOffOK = 0;
  int32_t costOfResearch = 0;
  RideInfo info;
  std::shared_ptr<RideShape> shape;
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
  // The record of a type, or null when it is not loaded.
  const RideInfo* GetRideInfo(ObjectId id) const;
  // Reads a ride type's ".sam" (game path) with the balance parser and adds it under the id; the
  // attraction values the ride object reads are filled from it. 1 on success.
  int LoadRideType(ObjectId id, const char* name, const char* samPath);
  std::vector<RideTypeStandin> types;
};
extern CRideDatabase gRideDatabase;

}  // namespace world_rides_standin

using world_rides_standin::CRideDatabase;
using world_rides_standin::gRideDatabase;

// The type's name as a 16-bit string, at most size - 1 characters; empty for an unknown type.
void CRideDatabase_GetTypeName(ObjectId type, char16_t* out, uint32_t size);
