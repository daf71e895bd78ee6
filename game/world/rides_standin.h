// The world's own ride types by id and name, until the world moves to the ride database
// (game/rides/ride_db.h): the fixed features the world looks up by name, and the types its tests
// add. Loading and clearing a world's types are the real database's; this store keeps its own
// namespace so the two never meet.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/world/thing.h"

struct RideShape;

namespace world_rides_standin {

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

}  // namespace world_rides_standin

struct RideTypeStandin {
  ObjectId id = 0;
  std::string name;
  uint32_t downloadedRideNumber = 0;
  uint32_t flags = 0;  // 4: choosable
  int32_t costOfUpgrade = 0;
  int32_t fatigueEffect = 0;
  int32_t ripOffOK = 0;
  int32_t costOfResearch = 0;
  world_rides_standin::RideInfo info;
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

// Ride-type meshes and ride instances as the cell meshes and the track walks use them: meshes and
// instances are numbered from 1 in tables of their own and remember what they were given.
struct RidePlacing {
  int32_t x, y, rotation;
  const int32_t* size;  // width and height in cells
};
struct RideInstanceRecord {
  uint32_t mesh;
  RidePlacing placing;
  uint8_t partMask;
  bool restored;
  uint32_t animation;  // the last set, 0 none
  bool flashing;
};
struct RideMeshRecord {
  std::string folder, file;
  uint32_t loadFlags;
  int32_t uniqueId;
};
struct RideInstanceTables {
  std::map<uint32_t, RideMeshRecord> meshes;
  std::map<uint32_t, RideInstanceRecord> instances;
  std::map<std::pair<uint32_t, uint32_t>, bool> caps;  // (instance, disable code): hidden
  std::vector<std::pair<uint32_t, uint32_t>> animations;  // (instance, animation) in order
  uint32_t nextMesh = 1, nextInstance = 1;
  int32_t foldersPrepared = 0;
};
extern RideInstanceTables gRideInstances;
int SetupDirectoryForMeshLoad(const char* file, const char* folder);
uint32_t LoadRideType(const char* folder, const char* file, const int32_t* footprint, const int32_t* fences,
                      uint32_t loadFlags, int32_t uniqueId);
void DestroyRideType(uint32_t mesh);
// No instance (0) of mesh 0.
uint32_t InstanceRide(uint32_t mesh, int mode, const RidePlacing& placing, uint8_t partMask);
uint32_t RestoreRideInstance(uint32_t mesh, int mode, const RidePlacing& placing, uint8_t partMask);
void DestroyRideInstance(uint32_t instance);
void SetCurRideAnim(uint32_t instance, uint32_t animation, uint32_t, uint32_t, float speed, uint32_t);
void StartFlashingObject(uint32_t instance);
void StopFlashingObject(uint32_t instance);
bool IsFlashingObject(uint32_t instance);
// The station cap data node of an instance (disable code 1 or 16): hidden or shown; -1 untouched.
void RideInstanceSetCapHidden(uint32_t instance, uint32_t code, bool hidden);
int RideInstanceCapHidden(uint32_t instance, uint32_t code);

}  // namespace world_rides_standin

using world_rides_standin::CRideDatabase;
using world_rides_standin::IsFlashingObject;
using world_rides_standin::RideInstanceSetCapHidden;
using world_rides_standin::SetCurRideAnim;
using world_rides_standin::StartFlashingObject;
using world_rides_standin::StopFlashingObject;
using world_rides_standin::gRideDatabase;

// The type's name as a 16-bit string, at most size - 1 characters; empty for an unknown type.
void CRideDatabase_GetTypeName(ObjectId type, char16_t* out, uint32_t size);
