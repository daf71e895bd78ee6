#include "game/economy/economy_standin.h"

#include <cstdlib>
#include <map>
#include <vector>

#include "game/economy/object.h"
#include "game/rides/rsse.h"
#include "game/level_neighbours_standin.h"
#include "game/world/rides_standin.h"
#include "game/world/things_standin.h"
#include "game/world/world.h"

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

AnalyserVisitorRecord gAnalyserVisitors;
ChallengeCounters gChallengeCounters;
int gGoldenTicketChecks = 0;

int32_t CParkAnalyser_GetTotalParkAttractionPoints() {
  if (gAnalyserVisitors.fixedAttractionPoints >= 0) return gAnalyserVisitors.fixedAttractionPoints;
  if (!gWorld) return 0;
  int32_t total = 0;
  int steps = 0;
  for (CThing* o = GetThing(gWorld->mFirstObject); o && o->mModel == CThing::MODEL_OBJECT && steps < kThingArraySize;
       o = GetThing(static_cast<CObject*>(o)->mNext), ++steps) {
    auto* object = static_cast<CObject*>(o);
    const RideTypeValues* info = object->GetDBInfo();
    const int32_t kind = info ? info->Int("Info.WhichUIType") : -1;
    if ((kind == 0 || kind == 2) && object->IsAvailableToChoose()) total += info->Int("Info.AttractionValue");
  }
  return total;
}

uint32_t CParkAnalyser_GetVisitorsInPark(uint32_t) {
  return static_cast<uint32_t>(CParkAnalyser_NumberOfVisitorsInPark());
}

void CParkAnalyser_OfferOpinionOn(int subject, uint8_t opinion) {
  ++gAnalyserVisitors.opinions;
  gAnalyserVisitors.lastOpinionSubject = subject;
  gAnalyserVisitors.lastOpinion = opinion;
}

void CParkAnalyser_PersonLeftPark(int turns) {
  ++gAnalyserVisitors.leftPark;
  gAnalyserVisitors.lastStayTurns = turns;
}

void CParkAnalyser_AddBusLoad(int32_t load) {
  int32_t* ring = gAnalyserVisitors.busLoads;
  for (int i = 0; i < 4; ++i) ring[i] = ring[i + 1];
  ring[4] = load;
}

namespace {
template <typename Count>
int BlockCount(MapId cell, Count count) {
  if (!gWorldMap || cell == 0) return 0;
  const int bx = CMap::XOf(cell) / 8 * 8, by = CMap::YOf(cell) / 8 * 8;
  int n = 0;
  for (int y = by; y < by + 8; ++y)
    for (int x = bx; x < bx + 8; ++x)
      if (CMapCell* c = gWorldMap->GetMapCell(x, y)) n += count(*c) ? 1 : 0;
  return n;
}
}  // namespace

int CParkAnalyser_GetNumLitteredCells(MapId cell, int) {
  return BlockCount(cell, [](const CMapCell& c) { return c.GetLitter() != CMapCell::LITTER_NONE; });
}

int CParkAnalyser_GetNumWalkableCells(MapId cell, int) {
  return BlockCount(cell, [](const CMapCell& c) { return c.IsPath() || c.IsQueue(); });
}

bool CParkAnalyser_IsNearbyThingOfType(uint8_t model, MapId cell, int distance) {
  if (!gWorld || cell == 0) return false;
  const int cx = CMap::XOf(cell), cy = CMap::YOf(cell);
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed) {
    const CThing* t = e->thing;
    if (!t || t->mDead || t->mModel != model) continue;
    if (std::abs(t->CellX() - cx) <= distance && std::abs(t->CellY() - cy) <= distance) return true;
  }
  return false;
}

void CChallengeHQ_AddToCounter(int counter, int32_t amount, ObjectId, ThingId) {
  if (counter >= 0 && counter < 32) gChallengeCounters.counter[counter] += amount;
}

void CGoldenTicketControl_CheckForTickets() { ++gGoldenTicketChecks; }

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

void RSSE_Reset() {
  if (gRSSEState.initialised) RSSE_Close();
  RSSE_Init();
}

void HACKRestoreCoasterQueues(uint32_t) { ++gRideEngine.coasterQueuesRestored; }
bool RideAnimSetWantsScriptFlag(uint32_t) { return gRideEngine.animSetWantsFlag; }
uint32_t FLY_GetCameraMesh(int32_t) { return gRideEngine.tourCameraMesh; }

namespace {
RSSE_SCRIPT* ScriptOf(ThingId object) {
  CThing* thing = GetThing(object);
  return thing && thing->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(thing)->Script() : nullptr;
}
}  // namespace
int32_t RSSE_Getvar(ThingId object, int var) { return RSSE_Getvar(ScriptOf(object), var); }
void RSSE_Setvar(ThingId object, int var, int32_t value) { RSSE_Setvar(ScriptOf(object), var, value); }
