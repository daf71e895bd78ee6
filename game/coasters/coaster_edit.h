// The coaster editor: one coaster edited at a time through the panel's nine buttons, clicks and
// drags on its braces, the placing rules for pylons, moving pylons and deleting braces or runs of
// pylons, and the money each change costs.
#pragma once

#include <cstdint>

#include "game/coasters/coaster_types.h"

class CObject;
struct tag_sRideAnimSet;

// ---- Editor state ----

// Panel buttons (the available and pressed masks hold these bits).
inline constexpr uint32_t CBUTTON_NORMAL = 0x1, CBUTTON_SPECIAL = 0x2, CBUTTON_MOVE = 0x4, CBUTTON_BANK = 0x8,
                          CBUTTON_LOFT = 0x10, CBUTTON_ROTATE = 0x20, CBUTTON_MULTI = 0x40, CBUTTON_SWAP_UP = 0x80,
                          CBUTTON_SWAP_DOWN = 0x100, CBUTTON_TROUGH = 0x200;
// Tools (gCoasterWord16E0).
inline constexpr uint32_t CTOOL_PLACE = 1, CTOOL_MOVE = 2, CTOOL_BANK = 4, CTOOL_LOFT = 8, CTOOL_ROTATE = 16,
                          CTOOL_SWAP_UP = 32, CTOOL_SWAP_DOWN = 64, CTOOL_MULTI = 128;
// Input flags (gCoasterInputFlags).
inline constexpr uint32_t CINPUT_LOFT = 0x1, CINPUT_ROTATE = 0x2, CINPUT_BANK = 0x4, CINPUT_SWAP_UP = 0x8,
                          CINPUT_SWAP_DOWN = 0x10, CINPUT_MULTI = 0x20, CINPUT_SPECIAL = 0x40,
                          CINPUT_MULTI_FIRST = 0x80, CINPUT_MOVING = 0x100, CINPUT_HORIZONTAL = 0x200,
                          CINPUT_VERTICAL = 0x400, CINPUT_CAMERA = 0x2000, CINPUT_DRAGS = 0x3f;
// Brace flags of the editor's highlighting.
inline constexpr uint32_t BRACE_HIGHLIGHT = 0x1000000;
// What a negative cost is sent as, so the cash window shows a refund.
inline constexpr uint32_t kSessionRefund = 0x0EEEEEEE;

extern uint32_t gCoasterEditDown, gCoasterEditEnabled;
extern uint32_t gCoasterWord16E0;  // the current tool
extern uint32_t gCoasterWord16DC;  // the pylon kind being placed: 1 normal, 2 special
extern uint32_t gCoasterWord1790;  // special braces still to place for the loop in progress
extern uint32_t gCoasterInputFlags;
extern float gCoasterDragAnchor[2];
extern float gCoasterDragScaleX, gCoasterDragScaleY, gCoasterDragLastDX, gCoasterDragLastDY;
extern float* gCoasterHorizontalTarget1;
extern float* gCoasterVerticalTarget1;
extern float gCoasterHorizontalBase1, gCoasterVerticalBase1;
extern float gCoasterHorizontalMin1, gCoasterHorizontalMax1, gCoasterVerticalMin1, gCoasterVerticalMax1;
extern float gCoasterCostBefore;
extern int32_t gCoasterGridCellX, gCoasterGridCellZ;
extern tag_sRideAnimSet* gCoasterPreviousPointedRide;

// Move and multi-delete state.
extern tag_sTrackBrace* gPylonMoveBrace;
extern sPylonRecord* gPylonMoveOrigData;
extern uint32_t gPylonMoveX, gPylonMoveZ;
extern float gPylonMoveHeight;
extern float gPylonSecondCost;
extern int32_t gCoasterWord16BC;  // the move's current cost change
extern tag_sTrackBrace* gPylonMoveMark1;
extern tag_sTrackBrace* gPylonMoveMark2;
extern tag_sTrackBrace* gCoasterStartBrace;
extern uint32_t gCoasterWord1788;
extern uint32_t gExtrudeTextureKind;

// The placement area.
extern uint32_t gCoasterWord689C, gCoasterWord6898, gCoasterWord6894, gCoasterWord6890;

// Puts the editor, the pylon move and the brace linking back to their start: no coaster edited,
// no tool, no marks, nothing pointing at a brace or pylon. Done whenever a park's coasters go, so
// one park's edits never meet another's.
void ResetCoasterEditing();

// ---- Editing and buttons ----

void SetCoasterEdit(CObject* object, int on);
void SetCoasterEdit(tag_sCoasterInstance* coaster, int on);
uint32_t GetCoasterEditAvailableButtons(uint32_t* out);
void GetCoasterEditDefaultButtons(uint32_t* out);
void HandleCoasterButtonClick(uint32_t button, uint32_t kind);
void HandleCoasterButtonDown(uint32_t button);
void SetPylonType(uint32_t kind);
int SetPlaceLoop();
void SetCoasterEditState(uint32_t mask);
void SetCoasterButtonState(uint32_t press, uint32_t release);
void UIHandleMidLoop();
void UIHandleEndLoop();
void DisableCurrentPylonEditState();
void ClearCoasterButtons();
int IsCoasterLoftMode();

// ---- Clicks, drags and the frame tick ----

void CoasterAcceptLeftMouseClick(int down);
void CoasterUserInputTick();
int ToggleLoftPylonState();
int ToggleRotatePylonState();
int ToggleBankInclinePylonState();
int ToggleLoopTurnPylonState();
int ToggleSwapUpPylonState();
int ToggleSwapDownPylonState();
void ExchangeTrackBraces(tag_sTrackBrace* a, tag_sTrackBrace* b);
int OutputCoasterValues();
int ToggleDrawUpSpline();
extern int32_t gDrawUpSplineFlag;

// A brace's price; the optional points stand in for the brace's own x and z and its previous
// brace's x and z.
float CalculateBraceCost(tag_sCoasterInstance* coaster, int unitCost, const tag_sTrackBrace* brace,
                         const float* x = nullptr, const float* z = nullptr, const float* prevX = nullptr,
                         const float* prevZ = nullptr);
// The session-cost amount of a cost change: negative values are sent as refunds.
int32_t SessionCostOf(int32_t amount);

// ---- Placement rules ----

int IsValidPylonPosition(uint32_t cellX, uint32_t cellY, tag_sTrackBrace* brace, uint32_t prevX, uint32_t prevY,
                         uint32_t prePrevX, uint32_t prePrevY);
float XZAngleBetweenPylons(uint32_t ax, uint32_t ay, uint32_t cx, uint32_t cy, uint32_t ex, uint32_t ey);
void SetPotentialPylonArea();
void GetPotentialPylonPositionArea(uint32_t* lowX, uint32_t* lowY, uint32_t* highX, uint32_t* highY);
sPylonRecord* GetPylonUnderCursor(uint32_t* cellX, uint32_t* cellY, uint32_t* cellIndex);
sPylonRecord* GetPylonAtCell(uint32_t cellX, uint32_t cellY, uint32_t* cellIndex);
int PlacePylon(uint32_t cellX, uint32_t cellY, int restoring, sPylonRecord** pylon, tag_sTrackBrace** brace,
               uint32_t level, uint32_t modelId);
// The cell tools' entry: places at a cell and writes the new brace's mesh index (0 for none).
int PlacePylon(int cellX, int cellZ, int flags, uint32_t* meshOut);

// ---- Moving pylons and deleting braces ----

int StartMovePylon(tag_sTrackBrace* brace);
void HandleMultiBracePreviewChange(tag_sCoasterInstance* coaster, tag_sRideAnimSet* unused,
                                   tag_sRideAnimSet* pointed, int pointedChanged, int32_t cellX, int32_t cellZ);
uint32_t DoMovePylon(int cellX, int cellZ);
void AbortMovePylon();
void MoveBrace(tag_sCoasterInstance* coaster, tag_sTrackBrace* brace, sPylonRecord* target, uint32_t cellX,
               uint32_t cellZ, float* outX, float* outZ, int unused, int noSqueeze);
void SetTrackPreview2ndBrace(tag_sTrackBrace* brace, int keep);
void DeleteLastTrackBrace();
void DoDeleteMultiPylons();
void DeleteTrackBrace(tag_sCoasterInstance* coaster, tag_sTrackBrace* brace);
void RemoveTrackBraceFromPylon(tag_sCoasterInstance* coaster, tag_sTrackBrace* brace);
void DeletePylon(tag_sCoasterInstance* coaster, sPylonRecord* pylon, int keep);
void RejoinTrack(tag_sCoasterInstance* coaster);
float CorrectBraceNumbering(tag_sTrackBrace* brace);
sPylonRecord* GetPylonFromBraceMesh(uint32_t meshInstance, uint32_t* count);
uint32_t GetNthBraceMesh(const sPylonRecord* pylon, uint32_t n);

// Internal helpers shared by the editor's files.
namespace coaster_edit {
// The end the track is built from: psLastBrace unless ended, psBuildBrace when ended and broken open.
tag_sTrackBrace* TrackEnd(const tag_sCoasterInstance* coaster);
bool TypeHasSpecial(const tag_sCoasterInstance* coaster);
bool IsFixed(const tag_sTrackBrace* brace);
bool Replaying();
void SendEnabled();
void SendDown();
// The brace of the edited coaster whose mesh is the ride set (within the first braces of each stack).
tag_sTrackBrace* BraceOfSet(const tag_sRideAnimSet* set, uint32_t perStack);
void Deposit(uint32_t amount);
void Withdraw(uint32_t amount);
// Clears the highlighted range (both flags) from every brace of the edited coaster.
void ClearHighlightRange();
}  // namespace coaster_edit
