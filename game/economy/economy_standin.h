// Until their subsystems land: what the calendar, the bank account and the attractions need of the
// interface and panels (date hooks), the park analyser (money accounts, park value, build notes),
// golden tickets, the staff headquarters, fence hoardings, the converted
// worlds' day hook, the ride database's per-type values and the ride-script engine's variables.
// Each records what it was told so tests can read it.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "game/world/thing.h"

// Interface and panels.
struct DateHookCalls {
  int dateChanges = 0;
  int lastYear = 0, lastMonth = 0, lastDay = 0, lastWeekday = 0, lastHour = 0, lastMinute = 0, lastSecond = 0;
  int parkStatus = 0, finance = 0, loans = 0;
  int lastPanelMonth = 0;
};
extern DateHookCalls gDateHooks;
void UIInterface_DateChange(int year, int month, int day, int weekday, int hour, int minute, int second);
void UI_ParkStatusPanelDateChange(int month);
void UI_FinancePanelPanelDateChange(int month);
void UI_LoansPanelDateChange(int month);
// The attraction selected in the interface, 0 for none.
extern ThingId gSelectedObject;

// The strike-messages game change and the staff headquarters' day hook.
extern bool gModStrikeMessages;
extern int gStaffHQModEndOfDays;
void CStaffHQ_ModEndOfDay();
namespace kvl {
// The converted worlds' new-day hook; none until the overlays land.
extern void (*gBkwNewDay)();
}  // namespace kvl

// The park analyser's money accounts and the values the bank and attractions ask of it.
struct AnalyserAccounts {
  int64_t income = 0;
  int64_t spending = 0;
  int64_t admissions = 0;
  int paidAdmissions = 0;
  int built = 0;
  int32_t parkValue = 0;  // what GetParkValue answers
};
extern AnalyserAccounts gAnalyserAccounts;
int32_t CParkAnalyser_GetParkValue(int maxAge);

// What visitors and arrivals tell the park analyser and ask of it, recorded for tests. The
// attraction points are the sum of `Info.AttractionValue` over the rides and sideshows that can be
// chosen, unless a test fixes them (`fixedAttractionPoints` 0 or more).
struct AnalyserVisitorRecord {
  int32_t fixedAttractionPoints = -1;
  int opinions = 0;
  int lastOpinionSubject = -1;
  int lastOpinion = -1;
  int leftPark = 0;
  int lastStayTurns = 0;
  int32_t busLoads[5] = {};  // the ring of the last five loads, newest last
  int32_t monthlyArrivals = 0;
  int32_t shopTakings = 0, sideshowTakings = 0;
};
extern AnalyserVisitorRecord gAnalyserVisitors;
int32_t CParkAnalyser_GetTotalParkAttractionPoints();
// Visitors inside the park, counted now whatever the age.
uint32_t CParkAnalyser_GetVisitorsInPark(uint32_t maxAge);
void CParkAnalyser_OfferOpinionOn(int subject, uint8_t opinion);
void CParkAnalyser_PersonLeftPark(int turns);
void CParkAnalyser_AddBusLoad(int32_t load);
// Littered and walkable cells of the 8 x 8 block around a cell.
int CParkAnalyser_GetNumLitteredCells(MapId cell, int maxAge);
int CParkAnalyser_GetNumWalkableCells(MapId cell, int maxAge);
// A thing of the model within the distance of the cell (walkers by the world's thing list).
bool CParkAnalyser_IsNearbyThingOfType(uint8_t model, MapId cell, int distance);

// The current challenge's counters: what was added, by counter.
struct ChallengeCounters {
  int64_t counter[32] = {};
};
extern ChallengeCounters gChallengeCounters;
void CChallengeHQ_AddToCounter(int counter, int32_t amount, ObjectId type, ThingId thing);

// The golden-ticket check of the macro driver: counted, nothing earned.
extern int gGoldenTicketChecks;
void CGoldenTicketControl_CheckForTickets();

// Golden tickets: the types bought with tickets and the tickets spent.
struct GoldenTicketRecord {
  std::map<ObjectId, int> bought;
  int spent = 0;
};
extern GoldenTicketRecord gGoldenTickets;
bool CGoldenTicketControl_HasBeenBought(ObjectId type);
int CGoldenTicketControl_SpendTicketOn(ObjectId type, int cost);


// The player's master save: the park's name from the gates' sign.
extern std::u16string gMasterSaveSignA, gMasterSaveSignB;

// Fence hoardings: raised and lowered reasons are counted, nothing moves.
extern int gHoardingsRaised, gHoardingsLowered;

// One ride type's values, by balance key ("Info.HasQueue", "Upgrades[0].InitSpeed"); keys left out
// read 0. Floats are stored as floats.
struct RideTypeValues {
  std::map<std::string, int32_t> ints;
  std::map<std::string, float> floats;
  int footprintDx = 0, footprintDy = 0;  // the shape's footprint offset
  int entryDx = 0, entryDy = 0;          // entrance cell from the top-left
  int exitDx = 0, exitDy = 0;            // exit cell from the top-left
  std::u16string signA, signB, fileName;
  std::string folder;
  int32_t Int(const std::string& key) const {
    auto it = ints.find(key);
    return it == ints.end() ? 0 : it->second;
  }
  float Float(const std::string& key) const {
    auto it = floats.find(key);
    return it == floats.end() ? 0.0f : it->second;
  }
};
// The ride database's types by id. A type the world's ride database knows without values here reads
// every key 0; a type in neither is not loaded.
extern std::map<ObjectId, RideTypeValues> gRideTypeValues;
const RideTypeValues* RideValuesOf(ObjectId type);

// A native ride script: the numbered variables of the attraction contract and the ride speed.
struct RSSEScript {
  int32_t vars[16] = {};
  int32_t numVars = 16;
  int32_t speed = 0;
  uint32_t owner = 0;
  int killMode = -1;  // how it was ended, -1 while it runs
  bool replay = false;
  std::string path;
};
int32_t RSSE_InitScript(const char* path, uint32_t owner, bool replay);
RSSEScript* RSSE_GetScriptPointer(int32_t handle);
int32_t RSSE_Getvar(const RSSEScript* script, int var);
void RSSE_Setvar(RSSEScript* script, int var, int32_t value);
void RSSE_SetRideSpeed(int32_t handle, int32_t speed);
void RSSE_KillScript(int32_t handle, int mode);
// The variables of an attraction's script by the attraction's thing id (0 for anything else).
int32_t RSSE_Getvar(ThingId object, int var);
void RSSE_Setvar(ThingId object, int var, int32_t value);
// Drops every script (between tests and levels).
void RSSE_Reset();
// One step of every running script as the ride scripts' contract has it, for headless runs until the
// script engine lands: the gates follow their command; an arrival vehicle comes (status 1, then 3),
// stands at the stop (2), and when told to go on boards (4) and ends its round (6); an attraction
// takes the visitor it is admitting on board, runs a cycle of its duration once full or after a
// short wait, and lets its riders off one at a time.
void RSSE_TickStandins();
// A script's flying-ride base, 0 when none (the stand-in has none unless a test sets tourBase).
int32_t RSSE_GetTourBaseID(int32_t handle);

// Ride instances in the engine, track rides, flying rides and the first-person ride view: each call
// is recorded, and the answers are what a test puts here.
struct RideEngineRecord {
  int instanced = 0, restored = 0, destroyed = 0, scriptIdsSet = 0, coasterQueuesRestored = 0;
  int mode = 0, x = 0, y = 0, angle = 0, shape = 0, width = 0, height = 0;
  int32_t script = 0;
  uint32_t nextInstance = 1;
  bool animSetWantsFlag = false;  // what an instance's animation set asks of a converted-world script
  int32_t tourBase = 0;
  uint32_t trackCameraMesh = 0, tourCameraMesh = 0;
  int firstPersonCalls = 0;
  uint32_t firstPersonMesh = 0;
  int32_t firstPersonSprites = 0, firstPersonMode = 0, firstPersonConstrain = 0;
};
extern RideEngineRecord gRideEngine;
// Modes: 865 placed by the engine offsets, 815 at the top-left cell.
uint32_t InstanceRide(ObjectId type, int mode, int x, int y, int angle, int shape, ThingId owner, int width,
                      int height, int32_t script);
void RestoreRideInstance(uint32_t instance, ObjectId type, int mode, int x, int y, int angle, int shape,
                         ThingId owner, int width, int height, int32_t script);
void SetRideScriptID(uint32_t instance, int32_t script);
void DestroyRideInstance(uint32_t instance);
void HACKRestoreCoasterQueues(uint32_t instance);
bool RideAnimSetWantsScriptFlag(uint32_t instance);
uint32_t BMP_GetCameraMesh(int32_t trackRide);
uint32_t FLY_GetCameraMesh(int32_t base);
bool ToggleRideRideIn1stPerson(uint32_t mesh, int32_t sprites, int32_t mode, int32_t* out, int one, int32_t constrain);
