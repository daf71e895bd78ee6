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
int32_t gTrackRidesLive = 0;
int32_t gCoasterClicks[2] = {0, 0};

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

namespace {
int32_t gNextTrackRide = 0;
}
int32_t BMP_CreateRide(int32_t, int32_t, int32_t, int32_t, int32_t, ObjectId) {
  ++gTrackRidesLive;
  return ++gNextTrackRide;
}
void BMP_DestroyRide(int32_t handle) {
  if (handle) --gTrackRidesLive;
}
void BMP_FreeTrack(int32_t) { ++gTrackFrees; }

std::vector<TrackSectionCall> gTrackSections;
int32_t gTrackFrees = 0;
int BMP_TrackSectionPlaceSection(int32_t handle, int32_t x, int32_t y, int32_t kind, int32_t a, uint32_t b, int32_t c) {
  for (const TrackSectionCall& s : gTrackSections)
    if (s.handle == handle && s.x == x && s.y == y) return 0;
  if (gTrackSections.size() >= 1024) return 0;
  gTrackSections.push_back({handle, x, y, kind, a, b, c});
  return 1;
}

FlyZoneStandin gFlyZone;
void FLY_SetFlyZoneFromFence() { ++gFlyZone.setFromFence; }

void AbortMovePylon() {}
void SetCoasterEdit(CObject*, bool) {}
void CoasterAcceptLeftMouseClick(int down) { ++gCoasterClicks[down ? 1 : 0]; }

int32_t gPylonsPlaced = 0;
void PlacePylon(int, int, int, uint32_t) { ++gPylonsPlaced; }
