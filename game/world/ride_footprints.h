// Ride footprints on the park map: placing a ride type's shape (preview, test, place) at a rotation,
// the ride object it makes, its queue and track starts, deleting a ride with its queue and track,
// which ride stands on a cell, clearing land, and the small grids other parts read.
#pragma once

#include <cstdint>

#include "game/shell/balance.h"
#include "game/world/thing.h"

class CObject;
class CMapCell;
class CTrackCell;
struct RideInfo;

struct LLCR_PRR {
  int32_t mEntranceX;
  int32_t mEntranceY;
  int32_t mTopLeftX;
  int32_t mTopLeftY;
  uint8_t mEntranceDir;
};
extern LLCR_PRR gLLCRPlacement;
extern int32_t gLLCRPlaceX, gLLCRPlaceY, gLLCRPlaceRotation;

// The map cell a footprint cell (row, column) lands on for a pointer cell and rotation.
void LLCR_FootprintCell(int w, int h, int x, int y, int rotation, int row, int column, int* outX, int* outY);
// The base direction a footprint's directions turn by: 0 -> 1, 90 -> 64, 180 -> 16, 270 -> 4.
uint8_t LLCR_BaseDirection(int rotation);

LLCR_PRR* LLCR_PlaceRideBlock(int x, int y, int ignored, int rotation, int place, int test);
LLCR_PRR* LLCR_PlaceRide(int x, int y, int ignored, int rotation, int place, int test);
CObject* LLCR_AddRideToDB(int rotation);
CMapCell* LLCR_StartQueue(LLCR_PRR* record, int* x, int* y);
CTrackCell* LLCR_StartTrack(LLCR_PRR* record, int* x, int* y, int trackKind);
uint8_t LLCR_OffsetStartOfTrack(int* x, int* y, int rotation);
uint8_t LLCR_OffsetEndOfTrack(int* x, int* y, int rotation);
int LLCC_DrawKartBlock(int x, int y, int rotation, int place, int test, uint8_t direction);
void LLCR_DeleteRide(int x, int y, int fromTrack);
ThingId LLCR_OverRide(uint16_t* thingId, int x, int y);
ThingId LLCR_OverRide(uint16_t* thingId, int* x, int* y);
int LLCC_Kill_Them_KILL_THEM_ALL(int x0, int y0, int x1, int y1);
int LLCC_IsRideMovable(CObject* ride);

// 16 x 16 grids indexed row + 16 column, then width and height.
struct RideGrid8 {
  uint8_t cells[256];
  int32_t width;
  int32_t height;
};
struct RideGrid32 {
  int32_t cells[256];
  int32_t width;
  int32_t height;
};
RideGrid8* LLCC_GetRideBlendInfo(const RideShape* shape);
RideGrid32* LLCC_GetRideProfileInfo(const RideInfo* info);

// Placement state.
void LLCR_SetRide(ObjectId type);
void LLCR_SetTopLeft(uint16_t cell);
uint32_t LLCR_GetRideCell(int column, int row);
uint8_t LLCR_GetRideCellDirection(int column, int row);
void LLCR_GetWidthHeight(int* width, int* height);
// Ride-placement blocked flag.
extern int32_t gLLCRRideBlocked;

// Puts the module's globals into their start state before a game starts.
void __sinit_LLCellRide_cpp();
