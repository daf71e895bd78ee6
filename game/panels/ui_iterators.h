// Visiting and stepping through the park's things of one kind: staff by kind, visitors, rides,
// sideshows, shops, features, toilets, upgrades and staff rooms. Reads the world, changes nothing.
#pragma once

#include <cstdint>

class CThing;
class CObject;

// One bit per kind of thing; a set of kinds is their bits added together.
enum UIIteratorTypes : uint32_t {
  UI_ITER_STAFF = 1,
  UI_ITER_HANDYMEN = 2,
  UI_ITER_MECHANICS = 4,
  UI_ITER_GUARDS = 8,
  UI_ITER_ENTERTAINERS = 16,
  UI_ITER_RESEARCHERS = 32,
  UI_ITER_VISITORS = 64,
  UI_ITER_RIDES = 128,
  UI_ITER_SIDESHOWS = 256,
  UI_ITER_SHOPS = 512,
  UI_ITER_FEATURES = 1024,
  UI_ITER_PLAIN_FEATURES = 2048,
  UI_ITER_TOILETS = 4096,
  UI_ITER_UPGRADES = 8192,
  UI_ITER_PLACED_UPGRADES = 16384,
  UI_ITER_STAFF_ROOMS = 32768,
};

// A category of ride type: 0 ride, 1 shop, 2 sideshow, 3 feature.
using UIObjType = int32_t;

using UIThingCallback = int32_t (*)(CThing* thing);

// Calls the callback once per thing of each kind set in the types (a thing of two kinds twice),
// kinds in ascending bit order; answers the number of calls.
int32_t UI_IterateThingList(uint32_t types, UIThingCallback callback);
// The thing of the kind (one bit) after the given one, or the first with none; null at the end.
CThing* UI_IterateThingNext(uint32_t type, CThing* thing);
// The thing of the kind before the given one, or the last with none; null at the start. Kinds kept
// in the used-thing list only (1 and 64 to 32768).
CThing* UI_IterateThingPrevious(uint32_t type, CThing* thing);
// As above, starting again at the other end when the end is reached.
CThing* UI_WrapIterateThingNext(uint32_t type, CThing* thing);
CThing* UI_WrapIterateThingPrevious(uint32_t type, CThing* thing);
// Whether the thing belongs to the kind (one bit).
bool UI_ThingIsOfType(uint32_t type, CThing* thing);

CObject* NextObjectOfType(UIObjType category, CThing* thing);
CObject* PreviousObjectOfType(UIObjType category, CThing* thing);
CObject* NextUpgrade(CThing* thing);
CObject* PreviousUpgrade(CThing* thing);
CObject* NextNonTrackUpgrade(CThing* thing);
CObject* PreviousNonTrackUpgrade(CThing* thing);
CObject* NextBog(CThing* thing);
CObject* PreviousBog(CThing* thing);
CObject* NextFeatureNotBogOrStaffRoom(CThing* thing);
CObject* PreviousFeatureNotBogOrStaffRoom(CThing* thing);
CObject* NextStaffRoom(CThing* thing);
CObject* PreviousStaffRoom(CThing* thing);
