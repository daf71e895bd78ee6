#include "game/economy/economy_standin.h"

#include <vector>

#include "game/economy/object.h"
#include "game/rides/rsse.h"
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
QueueLinks gQueueLinks[kThingArraySize];
}  // namespace

void RSSE_Reset() {
  if (gRSSEState.initialised) RSSE_Close();
  RSSE_Init();
}

void HACKRestoreCoasterQueues(uint32_t) { ++gRideEngine.coasterQueuesRestored; }
bool RideAnimSetWantsScriptFlag(uint32_t) { return gRideEngine.animSetWantsFlag; }
uint32_t BMP_GetCameraMesh(int32_t) { return gRideEngine.trackCameraMesh; }
uint32_t FLY_GetCameraMesh(int32_t) { return gRideEngine.tourCameraMesh; }

namespace {
RSSE_SCRIPT* ScriptOf(ThingId object) {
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
