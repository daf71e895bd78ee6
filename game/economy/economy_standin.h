// Until their subsystems land: what the bank account and the attractions need of the interface
// (the selected attraction), the staff game changes, the converted worlds' day hook, the
// ride database's per-type values and coaster queues.
// Each records what it was told so tests can read it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "game/rides/ride_instances.h"
#include "game/rides/rsse.h"
#include "game/world/thing.h"

// Interface and panels.
// The attraction selected in the interface, 0 for none.
extern ThingId gSelectedObject;

// The game changes the staff read (off): strike messages, strikes while visitors are in the park,
// entertainers' second acts.
extern bool gModStrikeMessages;
extern uint8_t gModStrikeGate;
extern uint8_t gModEntertainerSecondActs;
namespace kvl {
// The converted worlds' new-day hook; none until the overlays land.
extern void (*gBkwNewDay)();
}  // namespace kvl

// One ride type's values, by balance key ("Info.HasQueue", "Upgrades[0].InitSpeed"); keys left out
// read 0. Floats are stored as floats.
struct RideTypeValues {
  std::map<std::string, int32_t> ints;
  std::map<std::string, float> floats;
  int footprintDx = 0, footprintDy = 0;  // the shape's footprint offset
  int entryDx = 0, entryDy = 0;          // entrance cell from the top-left
  int exitDx = 0, exitDy = 0;            // exit cell from the top-left
  std::u16string signA, signB, fileName;
  std::string folder;
  int32_t Int(const std::string& key) const {
    auto it = ints.find(key);
    return it == ints.end() ? 0 : it->second;
  }
  float Float(const std::string& key) const {
    auto it = floats.find(key);
    return it == floats.end() ? 0.0f : it->second;
  }
};
// The ride database's types by id. A type the ride database knows without values here reads
// every key 0; a type in neither is not loaded.
extern std::map<ObjectId, RideTypeValues> gRideTypeValues;
const RideTypeValues* RideValuesOf(ObjectId type);

// The variables of an attraction's script by the attraction's thing id (0 for anything else).
int32_t RSSE_Getvar(ThingId object, int var);
void RSSE_Setvar(ThingId object, int var, int32_t value);
// Stops every script and starts the engine afresh (between tests).
void RSSE_Reset();

// Track rides: the answers are what a test puts here.
struct RideEngineRecord {
  bool animSetWantsFlag = false;  // what an instance's animation set asks of a converted-world script
};
extern RideEngineRecord gRideEngine;
bool RideAnimSetWantsScriptFlag(uint32_t instance);
