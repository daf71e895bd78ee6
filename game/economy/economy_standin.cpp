#include "game/economy/economy_standin.h"

#include <cstdlib>
#include <map>
#include <vector>

#include "game/economy/object.h"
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
std::u16string gMasterSaveSignA, gMasterSaveSignB;
int gHoardingsRaised = 0, gHoardingsLowered = 0;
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

namespace {
std::vector<RSSEScript> gScripts;  // handle h is entry h - 1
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
namespace {
struct StandinRun {
  std::vector<int32_t> riders;
  int32_t timer = 0;
  int32_t waited = 0;
  bool unloading = false;
};
std::map<int32_t, StandinRun> gRuns;

void TickVehicle(RSSEScript& s, StandinRun& run) {
  int32_t& status = s.vars[1];
  if (s.vars[0] == 1) {
    s.vars[0] = 0;
    if (status == 2) {
      status = 4, run.timer = 40;
    } else if (status == 0) {
      status = 1, run.timer = 12;
    }
  }
  if (run.timer > 0 && --run.timer > 0) return;
  switch (status) {
    case 1: status = 3, run.timer = 6; break;
    case 3: status = 2; break;
    case 4: status = 6; break;
    default: break;
  }
}

void TickAttraction(RSSEScript& s, StandinRun& run) {
  int32_t* v = s.vars;
  if (v[0] != 0) {
    run.riders.push_back(v[0]);
    v[0] = 0;
    ++v[5];
    run.waited = 0;
  }
  if (run.unloading) {
    // One rider a step, each once the attraction has put the last one out.
    if (v[1] != 0) return;
    if (run.riders.empty()) {
      run.unloading = false;
      v[9] = 0;
      return;
    }
    v[1] = run.riders.front();
    run.riders.erase(run.riders.begin());
    if (v[5] > 0) --v[5];
    return;
  }
  if (v[9] > 0) {
    if (--run.timer <= 0) run.unloading = true;
    return;
  }
  if (!run.riders.empty() && (v[5] >= v[2] || ++run.waited > 3)) {
    v[9] = 1;
    run.timer = v[3] > 0 ? v[3] : 1;
  }
}
}  // namespace

void RSSE_Reset() {
  gScripts.clear();
  gRuns.clear();
}

void RSSE_TickStandins() {
  if (!gWorld) return;
  for (size_t i = 0; i < gScripts.size(); ++i) {
    RSSEScript& s = gScripts[i];
    if (s.killMode >= 0) continue;
    const ThingId id = static_cast<ThingId>(s.owner / 65536u);
    CThing* thing = GetThing(id);
    if (!thing || thing->mModel != CThing::MODEL_OBJECT) continue;
    StandinRun& run = gRuns[static_cast<int32_t>(i + 1)];
    if (id == gWorld->mParkGates) {
      s.vars[1] = s.vars[0] == 1 ? 1 : 0;
    } else if (id == gWorld->mArrivalVehicle_Size1 || id == gWorld->mArrivalVehicle_Size2 ||
               id == gWorld->mArrivalVehicle_Size3) {
      TickVehicle(s, run);
    } else if (static_cast<CObject*>(thing)->mFlags & CObject::FLAG_CHOOSABLE) {
      TickAttraction(s, run);
    }
  }
}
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
