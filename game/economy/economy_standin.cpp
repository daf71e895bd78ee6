#include "game/economy/economy_standin.h"

#include <vector>

#include "game/economy/object.h"
#include "game/level_neighbours_standin.h"
#include "game/world/rides_standin.h"
#include "game/world/things_standin.h"

DateHookCalls gDateHooks;
ThingId gSelectedObject = 0;
bool gModStrikeMessages = false;
int gStaffHQModEndOfDays = 0;
namespace kvl {
void (*gBkwNewDay)() = nullptr;
}
AnalyserAccounts gAnalyserAccounts;
GoldenTicketRecord gGoldenTickets;
int gHoardingsRaised = 0, gHoardingsLowered = 0;
std::map<ObjectId, RideTypeValues> gRideTypeValues;
PersonCalls gPersonCalls;
RideEngineRecord gRideEngine;

void UIInterface_DateChange(int year, int month, int day, int weekday, int hour, int minute, int second) {
  DateHookCalls& h = gDateHooks;
  ++h.dateChanges;
  h.lastYear = year, h.lastMonth = month, h.lastDay = day, h.lastWeekday = weekday;
  h.lastHour = hour, h.lastMinute = minute, h.lastSecond = second;
}
void UI_ParkStatusPanelDateChange(int month) { ++gDateHooks.parkStatus, gDateHooks.lastPanelMonth = month; }
void UI_FinancePanelPanelDateChange(int month) { ++gDateHooks.finance, gDateHooks.lastPanelMonth = month; }
void UI_LoansPanelDateChange(int month) { ++gDateHooks.loans, gDateHooks.lastPanelMonth = month; }
void CStaffHQ_ModEndOfDay() { ++gStaffHQModEndOfDays; }

int32_t CParkAnalyser_GetParkValue(int) { return gAnalyserAccounts.parkValue; }

bool CGoldenTicketControl_HasBeenBought(ObjectId type) { return gGoldenTickets.bought.count(type) != 0; }
int CGoldenTicketControl_SpendTicketOn(ObjectId type, int cost) {
  if (gGoldenTickets.bought.count(type)) return 0;
  gGoldenTickets.bought[type] = cost;
  gGoldenTickets.spent += cost;
  return 1;
}

const RideTypeValues* RideValuesOf(ObjectId type) {
  auto it = gRideTypeValues.find(type);
  if (it != gRideTypeValues.end()) return &it->second;
  static const RideTypeValues kNoValues;
  return gRideDatabase.Find(type) ? &kNoValues : nullptr;
}

namespace {
std::vector<RSSEScript> gScripts;  // handle h is entry h - 1
QueueLinks gQueueLinks[kThingArraySize];
}  // namespace

int32_t RSSE_InitScript(const char* path, uint32_t owner, bool replay) {
  RSSEScript script;
  script.owner = owner;
  script.replay = replay;
  script.path = path ? path : "";
  gScripts.push_back(script);
  return static_cast<int32_t>(gScripts.size());
}
RSSEScript* RSSE_GetScriptPointer(int32_t handle) {
  if (handle < 1 || handle > static_cast<int32_t>(gScripts.size())) return nullptr;
  RSSEScript* s = &gScripts[static_cast<size_t>(handle - 1)];
  return s->killMode < 0 ? s : nullptr;
}
int32_t RSSE_Getvar(const RSSEScript* script, int var) {
  if (!script || var < 0 || var >= script->numVars || var >= 16) return 0;
  return script->vars[var];
}
void RSSE_Setvar(RSSEScript* script, int var, int32_t value) {
  if (!script || var < 0 || var >= script->numVars || var >= 16) return;
  script->vars[var] = value;
}
void RSSE_SetRideSpeed(int32_t handle, int32_t speed) {
  if (RSSEScript* s = RSSE_GetScriptPointer(handle)) s->speed = speed;
}
void RSSE_KillScript(int32_t handle, int mode) {
  if (RSSEScript* s = RSSE_GetScriptPointer(handle)) s->killMode = mode;
}
void RSSE_Reset() { gScripts.clear(); }
int32_t RSSE_GetTourBaseID(int32_t handle) { return RSSE_GetScriptPointer(handle) ? gRideEngine.tourBase : 0; }

namespace {
void Place(int mode, int x, int y, int angle, int shape, int width, int height, int32_t script) {
  RideEngineRecord& r = gRideEngine;
  r.mode = mode, r.x = x, r.y = y, r.angle = angle, r.shape = shape, r.width = width, r.height = height;
  r.script = script;
}
}  // namespace
uint32_t InstanceRide(ObjectId, int mode, int x, int y, int angle, int shape, ThingId, int width, int height,
                      int32_t script) {
  ++gRideEngine.instanced;
  Place(mode, x, y, angle, shape, width, height, script);
  return gRideEngine.nextInstance++;
}
void RestoreRideInstance(uint32_t, ObjectId, int mode, int x, int y, int angle, int shape, ThingId, int width,
                         int height, int32_t script) {
  ++gRideEngine.restored;
  Place(mode, x, y, angle, shape, width, height, script);
}
void SetRideScriptID(uint32_t, int32_t script) {
  ++gRideEngine.scriptIdsSet;
  gRideEngine.script = script;
}
void DestroyRideInstance(uint32_t instance) {
  ++gRideEngine.destroyed;
  if (instance > 0 && instance < static_cast<uint32_t>(kRideSetSlots)) gRideAnimSets[instance] = nullptr;
}
void HACKRestoreCoasterQueues(uint32_t) { ++gRideEngine.coasterQueuesRestored; }
bool RideAnimSetWantsScriptFlag(uint32_t) { return gRideEngine.animSetWantsFlag; }
uint32_t BMP_GetCameraMesh(int32_t) { return gRideEngine.trackCameraMesh; }
uint32_t FLY_GetCameraMesh(int32_t) { return gRideEngine.tourCameraMesh; }
bool ToggleRideRideIn1stPerson(uint32_t mesh, int32_t sprites, int32_t mode, int32_t*, int, int32_t constrain) {
  RideEngineRecord& r = gRideEngine;
  ++r.firstPersonCalls;
  r.firstPersonMesh = mesh, r.firstPersonSprites = sprites, r.firstPersonMode = mode;
  r.firstPersonConstrain = constrain;
  return true;
}

namespace {
RSSEScript* ScriptOf(ThingId object) {
  CThing* thing = GetThing(object);
  return thing && thing->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(thing)->Script() : nullptr;
}
}  // namespace
int32_t RSSE_Getvar(ThingId object, int var) { return RSSE_Getvar(ScriptOf(object), var); }
void RSSE_Setvar(ThingId object, int var, int32_t value) { RSSE_Setvar(ScriptOf(object), var, value); }

QueueLinks& PersonQueueLinks(ThingId person) {
  static QueueLinks none;
  if (person == 0 || person >= kThingArraySize) {
    none = QueueLinks{};
    return none;
  }
  return gQueueLinks[person];
}
namespace {
const CStandinThing* Visitor(ThingId person) {
  CThing* thing = GetThing(person);
  return thing && !thing->mDead && thing->mModel == CThing::MODEL_PERSON ? static_cast<CStandinThing*>(thing) : nullptr;
}
}  // namespace
bool CPerson_InQueueingState(ThingId person) {
  const CStandinThing* v = Visitor(person);
  return v && v->mState >= 11 && v->mState <= 14;
}
bool CPerson_IsWaitingForScriptToAdmitMe(ThingId person) {
  const CStandinThing* v = Visitor(person);
  return v && v->mState == 14;
}
void CPerson_ForceRideAdmittance(ThingId) { ++gPersonCalls.forced; }
void CPerson_DismissFromQueue(ThingId) { ++gPersonCalls.dismissed; }
void CPerson_EvaluateQueueEdit(ThingId) { ++gPersonCalls.reEvaluated; }
void ResetPersonQueues() {
  for (QueueLinks& l : gQueueLinks) l = QueueLinks{};
  gPersonCalls = PersonCalls{};
}
