/*
 * Holds the shared globals and answers lookups about ride types and attraction scripts. The
 * variable calls that take a thing id first find its script, then pass that to the script engine's
 * own overloads.
 */
#include "game/economy/economy_standin.h"

#include <cstdlib>
#include <map>
#include <vector>

#include "game/economy/object.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/rides/ride_instances.h"
#include "game/world/things_standin.h"
#include "game/world/world.h"

ThingId gSelectedObject = 0;
bool gModStrikeMessages = false;
uint8_t gModStrikeGate = 0;
uint8_t gModEntertainerSecondActs = 0;
namespace kvl {
void (*gBkwNewDay)() = nullptr;
}
std::map<ObjectId, RideTypeValues> gRideTypeValues;
RideEngineRecord gRideEngine;

const RideTypeValues* RideValuesOf(ObjectId type) {
  auto it = gRideTypeValues.find(type);
  if (it != gRideTypeValues.end()) return &it->second;
  // Static because its address is handed out. It has no keys, so each lookup in it falls back to
  // 0.
  static const RideTypeValues kNoValues;
  return gRideDatabase.GetRideInfo(static_cast<uint16_t>(type)) ? &kNoValues : nullptr;
}

void RSSE_Reset() {
  if (gRSSEState.initialised) RSSE_Close();
  RSSE_Init();
}

bool RideAnimSetWantsScriptFlag(uint32_t) { return gRideEngine.animSetWantsFlag; }

namespace {
RSSE_SCRIPT* ScriptOf(ThingId object) {
  CThing* thing = GetThing(object);
  // The model check has to come before the cast, since an id may belong to another kind of thing.
  return thing && thing->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(thing)->Script() : nullptr;
}
}  // namespace
int32_t RSSE_Getvar(ThingId object, int var) { return RSSE_Getvar(ScriptOf(object), var); }
void RSSE_Setvar(ThingId object, int var, int32_t value) { RSSE_Setvar(ScriptOf(object), var, value); }
