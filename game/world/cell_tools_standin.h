// What the cell-editing tools call in parts not built yet: the advisor's build advice, tool sounds,
// the interface's cursor, selection and modifier keys, staff patrol areas, ride instances'
// animation, flashing and station caps and the flying rides' zone, in the least form the tools
// need.
// Each records what it was told so tests can read it.
#pragma once

#include <cstdint>
#include <vector>

#include "game/world/thing.h"
#include "game/world/park_fence.h"
#include "game/world/track_walks.h"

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

// The flying rides: whether they run, the zone a loaded park saved (B, C, D, A in world units) and
// how often the zone was set from the fence extents.
struct FlyZoneStandin {
  bool initialised = false;
  int32_t saved[4] = {};
  int32_t setFromFence = 0;
};
extern FlyZoneStandin gFlyZone;
void FLY_SetFlyZoneFromFence();
