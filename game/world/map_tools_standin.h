// The cell-editing tools' globals and calls that the map and track cells read, write and make, until
// the tools land. The calls answer the least the cells need and record what they were told.
#pragma once

#include <cstdint>

#include "game/world/cell_base.h"

extern int32_t gLLCC4858;  // the last cell of a track line
extern int32_t gTrackNbrOn485C;  // the first cell of a track line
extern int32_t gLLCCE288;  // the previous track link step, 128 for none
extern int32_t gLLCCE28C;
extern uint16_t gLLCCDB68;  // the ride being edited
extern int32_t gTrackCostFree;
extern int32_t gHoardingLeft;
extern int32_t gHoardingRight;
extern int32_t gHoardingTop;
extern int32_t gHoardingBottom;
extern CCellBase::CELL_IndexType gLLCC4840;  // the last tile data a track cell took
extern CCellBase::CELL_IndexType gLLCC4824;  // the last tile data a map cell gave the terrain

// Placement flags of the current tool action.
extern int32_t gLLCCC214;  // blocked
extern int32_t gLLCCC210;  // hits something that may not be replaced
extern int32_t gLLCCC208;  // joins onto the end of a queue
extern int32_t gLLCCC204;  // costs more than the bank holds
extern int32_t gLLCCC200;  // the cell already belongs to the current ride
extern int32_t gLLCCC20C;  // join flag of the track tools
extern int32_t gLLCCDE0B4;  // overwrite priority of the ride on the cell
extern int32_t gLLCCDE0B8;  // the tool's overwrite level
extern int32_t gLLCCE0DC;  // the ride being placed is laid as track
extern int32_t gLLCCDB60;  // a queue may join at the line's first cell
extern int32_t gLLCCDB40;  // a two-link queue cell may be crossed
extern const uint16_t* gLLCCDB4C;  // the id of the queue's own end cell, or null
extern int32_t gLLCCDB48;  // the tools have a current ride being laid
extern int32_t gLLCC47E4;  // forced delete
extern int32_t gLLCC47E0;  // a whole ride is being deleted
extern int32_t gLLCC47C8;  // the preview shows the placement as illegal
extern int32_t gLLCC4854;  // the track line's last cell lay on fence or track
extern int32_t gLLCC4800;  // the line start, x and y
extern int32_t gLLCC4804;
extern int32_t gLLCCFirstBlockX;
extern int32_t gLLCCFirstBlockY;
extern int32_t gLLCCE034;  // the end cell of the track line
extern int32_t gLLCCE038;
extern int32_t gModifyPylonIndex;

// Costs of one cell, from the main balance keys Costs.PathCell, QueueCell, KartTrackCell and WaterTrackCell.
int32_t LLCC_SystemGetPathCost();
int32_t LLCC_SystemGetQueueCost();
int32_t LLCC_SystemGetKartTrackCost();
int32_t LLCC_SystemGetWaterTrackCost();
void LLCC_SystemAddToSessionCost(int32_t cost);
int32_t LLCC_SystemGetSessionCost();
int32_t LLCC_SystemGetMode();
void LLCC_SystemSetModeNR(int32_t mode, bool record);
void LLCM_SetIllegalPlacement(int32_t illegal);
// The object being placed (its thing id), 0 for none.
uint16_t LLCM_GetCurrentObject();
void LLCR_DeleteRide(int x, int y, int mode);
bool LLCR_FixBridges(uint16_t object, bool a, bool b, bool c);
bool LLCR_FixBridgesReverse(uint16_t object, bool a, bool b, bool c);

// What the stand-ins above were told, for tests; Reset puts every global and record back.
struct MapToolsRecord {
  int32_t sessionCost = 0;
  int32_t mode = 0;
  int32_t illegal = 0;
  uint16_t currentObject = 0;
  uint16_t queueEntrance = 0;  // the current object's queue entrance cell id
  int ridesDeleted = 0;
  int lastDeletedX = -1, lastDeletedY = -1, lastDeleteMode = -1;
  int fixBridges = 0, fixBridgesReverse = 0;
  bool fixBridgesAnswer = true;
};
MapToolsRecord& MapToolsState();
void MapToolsReset();
// The queue entrance cell of the tools' current object (0 for none).
uint16_t LLCM_CurrentObjectQueueEntrance();
