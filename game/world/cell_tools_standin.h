// What the cell-editing tools call in parts not built yet: the advisor's build advice, tool sounds,
// the interface's cursor, selection and modifier keys, staff patrol areas, track rides, bridges, the
// track database, the coaster editor and the fence tools, in the least form the tools need.
// Each records what it was told so tests can read it.
#pragma once

#include <cstdint>
#include <vector>

#include "game/world/thing.h"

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

// Fence tools: the start fence (here the whole buildable map joins the park), the park fence's image, the legality of enlarging it and its revision.
extern int32_t gHoardingRevisions;
extern int32_t gLandPrice;  // what a legal enlargement costs
void LLCC_DrawInitialHoarding();
void LLCC_CreateCurrentHoardingImage();
bool LLCC_IsHoardingEditLegal(int ax, int ay, int x, int y, bool setCost);
void LLCC_ReviseHoarding(int ax, int ay, int x, int y);


