// What the cell-editing tools call in parts not built yet: the advisor's build advice, tool sounds,
// the interface's cursor, selection and modifier keys, staff patrol areas, ride instances'
// animation, flashing and station caps, the flying rides' zone and the
// coaster editor, in the least form the tools need.
// Each records what it was told so tests can read it.
#pragma once

#include <cstdint>
#include <vector>

#include "game/world/thing.h"
#include "game/world/park_fence.h"
#include "game/world/track_walks.h"
#include "game/panels/pause_window.h"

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

// Interface (the game window's cursor is the park screen's own).
extern uint16_t gShiftKeyState;
extern ThingId gSelectedPerson;
extern int32_t gMouseContextChecks;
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

// Coaster editor.
void AbortMovePylon();
void SetCoasterEdit(CObject* object, bool on);
extern int32_t gCoasterClicks[2];  // releases, presses
void CoasterAcceptLeftMouseClick(int down);

// Coaster editor's pylons.
extern int32_t gPylonsPlaced;
void PlacePylon(int x, int y, int zero, uint32_t mesh);
