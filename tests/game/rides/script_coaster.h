// A bare coaster a ride script can drive: a default type without trains, its two queues, entered in
// the coaster table at an id. Taken out again when it goes.
#pragma once

#include "game/coasters/coaster_queue.h"
#include "game/coasters/coaster_types.h"

namespace kvl::test {

struct ScriptCoaster {
  tag_sCoasterType type{};
  tag_sCoasterInstance coaster{};
  ScriptCoaster(uint32_t id, int32_t script) {
    SetCoasterTypeDefaults(&type);
    type.uiSeatsPerTrain = 6;
    type.uiTotalSeats = 12;
    coaster.psType = &type;
    coaster.uiInstanceID = id;
    coaster.iScriptID = script;
    AllocateQueue(&coaster.sTrack.sStationQueue, type.uiSeatsPerTrain);
    AllocateQueue(&coaster.sTrack.sRideQueue, 2 * type.uiTotalSeats);
    gObjectTable[id] = &coaster;
    coaster.psNext = gCoasterInstances;
    gCoasterInstances = &coaster;
  }
  ~ScriptCoaster() {
    gObjectTable[coaster.uiInstanceID] = nullptr;
    gCoasterInstances = coaster.psNext;
    DestroyQueue(&coaster.sTrack.sStationQueue);
    DestroyQueue(&coaster.sTrack.sRideQueue);
  }
};

}  // namespace kvl::test
