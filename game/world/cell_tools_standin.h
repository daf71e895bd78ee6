// What the cell-editing tools call in parts not built yet: the advisor's build advice, tool sounds,
// the interface's cursor, selection and modifier keys, staff patrol areas, track rides, bridges, the
// track database, the coaster editor, the fence tools, the blueprint faces, and the map's cell
// operations (modify, connection test, delete, line walks) in the least form the tools need.
// Each records what it was told so tests can read it.
#pragma once

#include <cstdint>
#include <vector>

#include "game/world/thing.h"

class CMapCell;
class CObject;

// Advisor.
struct AdviceCall {
  bool cancel;
  int32_t message;
};
extern std::vector<AdviceCall> gToolAdvice;
void CAdvisor_QueueRequest(int32_t message);
void CAdvisor_CancelMessage(int32_t message);

// Tool sounds (the "cat_ui" category): event and world x, z.
struct ToolSound {
  int32_t event;
  int32_t x;
  int32_t z;
};
extern std::vector<ToolSound> gToolSounds;
void TOOL_SoundEvent(int32_t event, int32_t x, int32_t z);

// Interface.
extern int32_t gGameWindowCursor;
extern uint16_t gShiftKeyState;
extern ThingId gSelectedPerson;
extern int32_t gMouseContextChecks;
void UI_SetGameWindowCursor(int32_t cursor);
uint16_t UIInterface_GetShiftKeyState();
void UIInterface_CheckMouseContext(int32_t how);
CObject* UIInterface_GetSelectedObject();
void UIInterface_SetSelectedObject(CObject* object);

// Staff patrol areas set by the patrol tool.
struct PatrolCall {
  ThingId person;
  uint16_t from;
  uint16_t to;
};
extern std::vector<PatrolCall> gPatrolCalls;
void CStaff_SetPatrolArea(ThingId person, uint16_t from, uint16_t to);

// Track rides: handles count up from 1.
int32_t BMP_CreateRide(int32_t kind, int32_t x, int32_t y, int32_t rotationCode, int32_t zero, ObjectId type);
void BMP_DestroyRide(int32_t handle);
void BMP_FreeTrack(int32_t handle);
extern int32_t gTrackRidesLive;

// Bridges, the track database and the track animation.
int LLCR_FixBridges(CObject* ride, bool a, bool b, bool c);
int LLCR_FixBridgesReverse(CObject* ride, bool a, bool b, bool c);
int LLCC_BuildTrackDB(bool pick);
void LLCC_SetTrackAnim(CObject* ride, bool on);
void LLCC_SetTrackAnimReverse(CObject* ride, bool on);

// Coaster editor.
void AbortMovePylon();
void SetCoasterEdit(CObject* object, bool on);
extern int32_t gCoasterClicks[2];  // releases, presses
void CoasterAcceptLeftMouseClick(int down);

// Coaster editor's pylons.
extern int32_t gPylonsPlaced;
extern int32_t gCoasterEnds;
void PlacePylon(int x, int y, int zero, uint32_t mesh);
void EndTrack(int how);

// Fence tools: the park fence's image, the legality of enlarging it and its revision.
extern int32_t gHoardingRevisions;
extern int32_t gLandPrice;  // what a legal enlargement costs
void LLCC_DrawInitialHoarding();
void LLCC_CreateCurrentHoardingImage();
bool LLCC_IsHoardingEditLegal(int ax, int ay, int x, int y, bool setCost);
void LLCC_ReviseHoarding(int ax, int ay, int x, int y);

// Blueprint faces of the preview.
struct PreviewFace {
  uint16_t cell;
  int32_t mode;
  int32_t kind;
  uint8_t direction;
};
extern std::vector<PreviewFace> gPreviewFaces;
void DC_ResetSquareFaceListPtr();
// The refused-cell markers of the staff modes (x, z of the face).
struct MarkerFace {
  float x;
  float z;
};
extern std::vector<MarkerFace> gMarkerFaces;
void DC_AddSquareFaceToList(float x, float y, float z, int shape, int kind, int direction, float stored);

// The map's cell operations, as far as the tools need them. Modify takes a mode (laid), a mode plus
// 0x100 (preview) or 0x200 (test), or an operation code 50, 128 to 135; the answer is the success flag.
int EDIT_Modify(CMapCell* cell, int32_t op, int a, int b);
// 1 refused; 8 joins an existing queue end; 11 joins a line of the same kind; else 0.
int EDIT_ConnectionType(CMapCell* cell, int32_t mode);
void EDIT_Delete(CMapCell* cell);
bool EDIT_ValidTypeChange(CMapCell* cell, int32_t mode);
void EDIT_CalculateNeighbours(CMapCell* cell, int32_t mode);
// Walks from (x, y) towards (*toX, *toY) along the longer axis, applying the step to each cell.
bool EDIT_DrawLine(int32_t step, int x, int y, int* toX, int* toY);
// The same on the track layer in steps of two cells.
bool EDIT_DrawTrackLine(int32_t step, int x, int y, int* toX, int* toY);
// Forgets the cells whose type change was refused (start of a line).
void EDIT_ResetRefusals();
