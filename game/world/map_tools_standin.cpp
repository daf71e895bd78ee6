/*
 * Holds the state that the editing tools share with the map and track cells, as plain globals and
 * as one static record behind MapToolsState. Mode, session cost and the illegal flag live in the
 * record, while ride deletions and bridge fixes are only noted there. Cell costs are looked up in
 * the main balance on each call.
 */
#include "game/world/map_tools_standin.h"

#include "game/shell_balance.h"

int32_t gLLCC4858 = 0;
int32_t gTrackNbrOn485C = 0;
int32_t gLLCCE288 = 128;
int32_t gLLCCE28C = 128;
uint16_t gLLCCDB68 = 0;
int32_t gTrackCostFree = 0;
int32_t gHoardingLeft = 0;
int32_t gHoardingRight = 0;
int32_t gHoardingTop = 0;
int32_t gHoardingBottom = 0;
CCellBase::CELL_IndexType gLLCC4840 = {};
CCellBase::CELL_IndexType gLLCC4824 = {};

int32_t gLLCCC214 = 0, gLLCCC210 = 0, gLLCCC208 = 0, gLLCCC204 = 0, gLLCCC200 = 0, gLLCCC20C = 0;
int32_t gLLCCDE0B4 = 0, gLLCCDE0B8 = 0, gLLCCE0DC = 0, gLLCCDB60 = 0, gLLCCDB40 = 0;
const uint16_t* gLLCCDB4C = nullptr;
int32_t gLLCCDB48 = 0, gLLCC47E4 = 0, gLLCC47E0 = 0, gLLCC47C8 = 0, gLLCC4854 = 0;
int32_t gLLCC4800 = 0, gLLCC4804 = 0;
int32_t gLLCCFirstBlockX = 0, gLLCCFirstBlockY = 0, gLLCCE034 = 0, gLLCCE038 = 0;
int32_t gModifyPylonIndex = 0;

namespace {
int32_t CostKey(const char* field) {
  int entry = -1;
  // A cost is 0 when the balance is not loaded or the row is not found, so the cell is then free
  // and no error is raised.
  if (!gMainBalance.Initialised() || !gMainBalance.LocateBalanceTableRow("Costs", field, &entry, 0, 0)) return 0;
  return gMainBalance.Refs()[entry].value->i;
}
}  // namespace

MapToolsRecord& MapToolsState() {
  static MapToolsRecord record;
  return record;
}

void MapToolsReset() {
  // Assigning a fresh record brings back its defaults, among them -1 for the last deletion and
  // true for the bridge answer. The object itself stays, so references to it remain valid.
  MapToolsState() = MapToolsRecord{};
  gLLCC4858 = gTrackNbrOn485C = 0;
  gLLCCE288 = gLLCCE28C = 128;
  gLLCCDB68 = 0;
  gTrackCostFree = 0;
  gHoardingLeft = gHoardingRight = gHoardingTop = gHoardingBottom = 0;
  gLLCCC214 = gLLCCC210 = gLLCCC208 = gLLCCC204 = gLLCCC200 = gLLCCC20C = 0;
  gLLCCDE0B4 = gLLCCDE0B8 = gLLCCE0DC = gLLCCDB60 = gLLCCDB40 = 0;
  gLLCCDB4C = nullptr;
  gLLCCDB48 = gLLCC47E4 = gLLCC47E0 = gLLCC47C8 = gLLCC4854 = 0;
  gLLCC4800 = gLLCC4804 = 0;
  gLLCCFirstBlockX = gLLCCFirstBlockY = gLLCCE034 = gLLCCE038 = 0;
  gModifyPylonIndex = 0;
}

int32_t LLCC_SystemGetPathCost() { return CostKey("PathCell"); }
int32_t LLCC_SystemGetQueueCost() { return CostKey("QueueCell"); }
int32_t LLCC_SystemGetKartTrackCost() { return CostKey("KartTrackCell"); }
int32_t LLCC_SystemGetWaterTrackCost() { return CostKey("WaterTrackCell"); }
void LLCC_SystemAddToSessionCost(int32_t cost) { MapToolsState().sessionCost += cost; }
int32_t LLCC_SystemGetSessionCost() { return MapToolsState().sessionCost; }
int32_t LLCC_SystemGetMode() { return MapToolsState().mode; }
void LLCC_SystemSetModeNR(int32_t mode, bool) { MapToolsState().mode = mode; }
void LLCM_SetIllegalPlacement(int32_t illegal) { MapToolsState().illegal = illegal; }
uint16_t LLCM_GetCurrentObject() { return MapToolsState().currentObject; }
uint16_t LLCM_CurrentObjectQueueEntrance() { return MapToolsState().queueEntrance; }

void LLCR_DeleteRide(int x, int y, int mode) {
  MapToolsRecord& r = MapToolsState();
  // No cell is changed here; the count grows, while position and mode are overwritten by the next
  // deletion.
  ++r.ridesDeleted;
  r.lastDeletedX = x;
  r.lastDeletedY = y;
  r.lastDeleteMode = mode;
}

bool LLCR_FixBridges(uint16_t, bool, bool, bool) {
  ++MapToolsState().fixBridges;
  // A caller can make this fail by clearing fixBridgesAnswer first; the reverse call returns true
  // regardless.
  return MapToolsState().fixBridgesAnswer;
}

bool LLCR_FixBridgesReverse(uint16_t, bool, bool, bool) {
  ++MapToolsState().fixBridgesReverse;
  return true;
}
