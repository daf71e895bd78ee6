// The cell-editing system: the edit mode, the ride being placed with its rotation, queue and track
// kind, the cell prices, the running cost of a drag and the click stack of the line being laid, with
// the mouse tools that lay paths and queues and place, move and delete rides.
#pragma once

#include <cstdint>

#include "game/world/cell_base.h"
#include "game/world/thing.h"

class CObject;
class CMapCell;
class CTrackCell;

// Edit modes that are tools rather than cell kinds.
enum : int32_t {
  EDIT_NONE = 0,
  EDIT_PATH = 1,
  EDIT_QUEUE = 3,
  EDIT_RIDE = 4,
  EDIT_KART = 11,
  EDIT_KART_EDIT = 14,
  EDIT_WATER = 16,
  EDIT_WATER_EDIT = 19,
  EDIT_QUEUE_EDIT = 20,
  EDIT_PYLON = 21,
  EDIT_PYLON_MOVE = 22,
  EDIT_FENCE = 25,
  EDIT_FENCE_EDIT = 26,
  EDIT_DELETE_CELL = 50,
  EDIT_DELETE_RIDE = 51,
  EDIT_DELETE_PATH_LINE = 52,
  EDIT_DELETE_TRACK_LINE = 53,
  EDIT_PATROL = 54,
  EDIT_BUY_LAND = 57,
  EDIT_CLEAR_LAND = 58,
  EDIT_MOVE_RIDE = 59,
};

// True for the edit modes a recording may name.
bool LLCC_IsEditMode(int32_t mode);

// Globals the map and track cells read and write.
extern int32_t gLLCC4858;        // the last cell of a track line
extern int32_t gTrackNbrOn485C;  // the first cell of a track line
extern int32_t gLLCCE288;        // the previous track link step, 128 for none
extern int32_t gLLCCE28C;
extern uint16_t gLLCCDB68;  // the ride being edited: the anchor cell id the cells of a line take as parent
extern int32_t gTrackCostFree;
extern int32_t gHoardingLeft;
extern int32_t gHoardingRight;
extern int32_t gHoardingTop;
extern int32_t gHoardingBottom;
extern CCellBase::CELL_IndexType gLLCC4840;  // the last tile data a track cell took
extern CCellBase::CELL_IndexType gLLCC4824;  // the last tile data a map cell gave the terrain

constexpr int kClickStackSize = 1024;
struct ClickPoint {
  int32_t x;
  int32_t y;
};
extern ClickPoint gLLCCClickStack[kClickStackSize];
extern int32_t gLLCCClickStackCount;
extern ClickPoint gLLCCClickStackCopy[kClickStackSize];
extern int32_t gLLCCClickStackCopyCount;
extern int32_t gLLCCClickStackCopyRead;
extern ClickPoint gLLCCBacktrackClick;
extern int32_t gLLCCFirstBlockX, gLLCCFirstBlockY, gLLCCE034, gLLCCE038;
extern uint8_t gLLCCTrackStartDir;
extern int32_t gLLCCWidth, gLLCCHeight;

// The preview flags the connection tests set and each pointer move clears.
extern int32_t gLLCCC214;  // blocked by a ride or pylon
extern int32_t gLLCCC210;  // refused
extern int32_t gLLCCC208;  // joins an existing queue end
extern int32_t gLLCCC204;  // cannot afford
extern int32_t gLLCCC200;  // joins a line of the same kind
extern int32_t gLLCCC20C;  // used by track previews
void LLCC_ClearPreviewFlags();
// Overwrite priorities: of the ride under the pointer and of the tool's line.
extern int32_t gLLCCDE0B4;
extern int32_t gLLCCDE0B8;
// Raised while a ride's queue is taken away: deleted cells pay nothing back.
extern int32_t gLLCCQueueDeletion;
// Line and placement state the map and track cells read.
extern int32_t gLLCCE0DC;          // the ride being placed is laid as track
extern int32_t gLLCCDB60;          // a queue may join at the line's first cell
extern int32_t gLLCCDB40;          // a two-link queue cell may be crossed
extern const uint16_t* gLLCCDB4C;  // the id of the queue's own end cell, or null
extern int32_t gLLCCDB48;          // the tools have a current ride being laid
extern int32_t gLLCC47E4;          // forced delete
extern int32_t gLLCC47E0;          // a whole ride is being deleted
extern int32_t gLLCC47C8;          // the preview shows the placement as illegal
extern int32_t gLLCC4854;          // the track line's last cell lay on fence or track
extern int32_t gLLCC4800;          // the line start, x and y
extern int32_t gLLCC4804;
extern int32_t gModifyPylonIndex;  // the next pylon's index

// Life cycle.
void LLCC_SystemInit(int width, int height);
void LLCC_SystemDeInit();
void LLCC_ResetMap(int width, int height);

// Mode.
int LLCC_SystemSetMode(int mode, bool record);
void LLCC_SystemSetModeNR(int mode, bool record);
int LLCC_SystemGetMode();
int LLCC_SystemGetLastMode();
int LLCC_SystemIsMode(int mode);
void LLCC_SystemSetCursor();
// The visitor or staff member whose sprite the last drawing found under the pointer (0 for none);
// also places the pointer's hot point for the next drawing.
uint16_t LLCC_SystemGetPointedPeepThing();

// The ride being placed.
void LLCC_SystemSetRide(ObjectId type, int upgradeTrackKind);
ObjectId LLCC_SystemGetRide();
int LLCC_SystemGetUpgradeTrackKind();
void LLCC_SetRideRotation(int degrees, bool force);
int LLCC_GetRideRotation();
void LLCC_SystemSetRideQueue(int flag);
int LLCC_SystemGetRideQueue();
void LLCC_SystemSetRideTrack(int kind);
int LLCC_SystemGetRideTrack();

// Costs.
void LLCC_SystemSetPathCost(int cost);
int LLCC_SystemGetPathCost();
void LLCC_SystemSetQueueCost(int cost);
int LLCC_SystemGetQueueCost();
void LLCC_SystemSetKartTrackCost(int cost);
int LLCC_SystemGetKartTrackCost();
void LLCC_SystemSetWaterTrackCost(int cost);
int LLCC_SystemGetWaterTrackCost();
void LLCC_SystemSetSessionCost(int cost);
void LLCC_SystemAddToSessionCost(int cost);
int LLCC_SystemGetSessionCost();
// Reads the four cell prices from "Costs" of the main balance.
void LLCC_SystemLoadCosts();

// Anchor (the start of the next line; -1, -1 for none).
void LLCC_SystemGetAnchor(int* x, int* y);
void LLCC_SystemSetAnchor(int x, int y);

// Click stack.
void LLCC_SystemResetClickStack();
int LLCC_SystemGetClickStackEntries();
bool LLCC_SystemAddToClickStack(int x, int y);
void LLCC_SystemMakeClickStackCopy();
int LLCC_SystemBacktrack(CObject* ride, bool fixBridges);
int LLCC_SystemConstructQueueClickStack(CObject* ride);
void LLCC_SystemConstructTrackClickStack(CObject* ride);
void LLCC_SystemConstructReverseTrackClickStack(CObject* ride);
void LLCC_SystemConstructHoardingClickStack();
void LLCC_FixFirstBlock(bool atCorner);

// A coaster pylon lifted for moving: put back where it was, or left where the editor put it.
void LLCC_StartPylonMove(int x, int y, int keepCell);
void LLCC_AbortPylonMove();
void LLCC_ResetPylonMove();
bool LLCC_PylonMoveInProgress();

// Build advice cancelled whenever the mode changes.
void LLCC_CancelBuildAdvice();

// ---- Mouse tools ----
bool LLCM_MouseMoved(int x, int y, uint16_t modifiers);
int LLCM_LeftMouseButtonDown(int x, int y, uint16_t modifiers, bool live);
void LLCM_LeftMouseButtonUp(int x, int y, uint16_t modifiers, bool live);
void LLCM_SetCurrentObject(bool record);
CObject* LLCM_GetCurrentObject();
// The queue entrance cell of the current object (0 for none).
uint16_t LLCM_CurrentObjectQueueEntrance();
void LLCM_SetIllegalPlacement(int refused);
int LLCM_GetIllegalPlacement();
// An upgrade placed onto a track ride's station covers the station's neighbouring start blocks of
// the same ride: the point moves 2 cells towards each. The rebuild re-runs the bridges along them.
void LLCM_CoverUpgrade(int* x, int* y);
void LLCM_RebuildUpgradeBridges(int x, int y);
void LLCM_TrackCellBoundary(int originX, int originY, int* x, int* y, int* outX, int* outY);
// Where a live press or release acts (the pointed cell after snapping).
void LLCM_GetHover(int* x, int* y);
int32_t LLCM_GetLinePriority();
void LLCM_SetLinePriority(int32_t priority);
int32_t LLCM_GetPointedRidePriority();
// Resets the tool state kept between calls (level start).
void LLCM_Reset();
// The waiting queue start's position, or -1, -1.
void LLCM_GetQueueStart(int* x, int* y);

// For tests: puts the editing globals the map and track cells read back to their start values.
void MapToolsReset();

// Puts the module's globals into their start state before a game starts.
void __sinit_LLCellMouse_cpp();
