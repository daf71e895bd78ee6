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
void BMP_FreeTrack(int32_t) {}

int LLCR_FixBridges(CObject*, bool, bool, bool) { return 1; }
int LLCR_FixBridgesReverse(CObject*, bool, bool, bool) { return 1; }
int LLCC_BuildTrackDB(bool) { return 0; }
void LLCC_SetTrackAnim(CObject*, bool) {}
void LLCC_SetTrackAnimReverse(CObject*, bool) {}

void AbortMovePylon() {}
void SetCoasterEdit(CObject*, bool) {}
void CoasterAcceptLeftMouseClick(int down) { ++gCoasterClicks[down ? 1 : 0]; }

int32_t gPylonsPlaced = 0;
int32_t gCoasterEnds = 0;
void PlacePylon(int, int, int, uint32_t) { ++gPylonsPlaced; }
void EndTrack(int) { ++gCoasterEnds; }

int32_t gHoardingRevisions = 0;
int32_t gLandPrice = 0;
// Without the fence walk the park takes in every buildable square: grass the reset left outside
// joins the park, as the fence's inside fill would make it.
void LLCC_DrawInitialHoarding() {
  CMap* map = MAP_World();
  if (!map) return;
  for (int y = 0; y < gLLCCHeight && y < 128; ++y)
    for (int x = 0; x < gLLCCWidth && x < 128; ++x) {
      CMapCell* c = map->GetMapCell(x, y);
      if (!c || c->mType != CELL_GRASS || !c->IsFlag(MAPFLAG_OUTSIDE)) continue;
      c->UnSetFlag(MAPFLAG_OUTSIDE);
      c->SetHFieldTile();
    }
}
void LLCC_CreateCurrentHoardingImage() {}
bool LLCC_IsHoardingEditLegal(int ax, int ay, int x, int y, bool setCost) {
  const bool legal = ax != x && ay != y;
  if (setCost) LLCC_SystemSetSessionCost(legal ? gLandPrice : 0);
  return legal;
}
void LLCC_ReviseHoarding(int, int, int, int) { ++gHoardingRevisions; }
