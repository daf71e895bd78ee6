#include "game/world/cell_tools_standin.h"


#include "game/economy/economy_standin.h"
#include "game/economy/object.h"
#include "game/world/cell_tools.h"
#include "game/world/map.h"
#include "game/world/world.h"

std::vector<AdviceCall> gToolAdvice;
std::vector<ToolSound> gToolSounds;
int32_t gGameWindowCursor = 0;
uint16_t gShiftKeyState = 0;
ThingId gSelectedPerson = 0;
int32_t gMouseContextChecks = 0;
std::vector<PatrolCall> gPatrolCalls;

void CAdvisor_QueueRequest(int32_t message) { gToolAdvice.push_back({false, message}); }
void CAdvisor_CancelMessage(int32_t message) { gToolAdvice.push_back({true, message}); }
void TOOL_SoundEvent(int32_t event, int32_t x, int32_t z) { gToolSounds.push_back({event, x, z}); }

void UI_SetGameWindowCursor(int32_t cursor) { gGameWindowCursor = cursor; }
uint16_t UIInterface_GetShiftKeyState() { return gShiftKeyState; }
void UIInterface_CheckMouseContext(int32_t) { ++gMouseContextChecks; }
CObject* UIInterface_GetSelectedObject() {
  CThing* t = GetThing(gSelectedObject);
  return t && t->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(t) : nullptr;
}
void UIInterface_SetSelectedObject(CObject* object) { gSelectedObject = object ? object->GetThingId() : 0; }

void CStaff_SetPatrolArea(ThingId person, uint16_t from, uint16_t to) { gPatrolCalls.push_back({person, from, to}); }

FlyZoneStandin gFlyZone;
void FLY_SetFlyZoneFromFence() { ++gFlyZone.setFromFence; }
