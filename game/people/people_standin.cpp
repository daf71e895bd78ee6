/*
 * Supplies a fixed attraction type of 0 and reads the height-field origin live from the main
 * balance.
 */
#include "game/people/people_standin.h"

#include "game/shell_balance.h"
#include "engine/sprite_manager.h"

uint8_t gModStaffBridgeWander = 0;

int PEOPLE_AttractionType(ThingId) { return 0; }

namespace {
int32_t MapInfo(const char* field) {
  int entry = -1;
  // A balance not yet initialised, or without this field, gives an origin of 0.
  if (!gMainBalance.Initialised() || !gMainBalance.LocateBalanceTableRow("MapInfo", field, &entry, false, 0)) return 0;
  return gMainBalance.Refs()[entry].value[0].i;
}
}  // namespace

int32_t CWorld_GetHeightfieldXStart() { return MapInfo("HeightfieldXStart"); }
int32_t CWorld_GetHeightfieldYStart() { return MapInfo("HeightfieldYStart"); }

