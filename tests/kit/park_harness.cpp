#include "tests/kit/park_harness.h"

#include <cstdio>
#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/economy/advisor.h"
#include "game/economy/bank_account.h"
#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/economy/park_time.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/people/staff_pool.h"
#include "game/rides/rsse.h"
#include "game/interface/MessageCentre.h"
#include "game/world/map.h"
#include "game/world/world.h"
#include "host/kells_core.h"
#include "host/msl.h"
#include "studio/FileSystem.h"
#include "tests/game/rides/ride_db_support.h"
#include "tests/game/rides/test_script.h"
#include "tests/kit/game_data.h"
#include "tests/kit/economy_sam.h"
#include "tests/kit/rse_assembler.h"
#include "tests/kit/visitor_sam.h"

namespace kvl::kit {

namespace {

struct Fnv {
  uint64_t h = 1469598103934665603ull;
  void Add(const void* data, size_t size) {
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i) h = (h ^ p[i]) * 1099511628211ull;
  }
  template <typename T>
  void Value(const T& v) {
    Add(&v, sizeof v);
  }
};


constexpr ObjectId kRide = 700, kFood = 701, kDrinks = 702, kToilet = 703, kSideshow = 704, kStaffRoom = 705;

CMapCell& Cell(CMap& map, int x, int y) { return *map.GetMapCell(x, y); }

void Link(CMap& map, int x, int y, uint8_t bit) { Cell(map, x, y).ModifyNeighbours(bit); }

// A path cell joined both ways to the path cells beside it.
void Path(CMap& map, int x, int y) {
  static const int kDx[4] = {0, 1, 0, -1}, kDy[4] = {-1, 0, 1, 0};
  static const uint8_t kBit[4] = {DIR_MINUS_Y, DIR_PLUS_X, DIR_PLUS_Y, DIR_MINUS_X};
  Cell(map, x, y).mType = CELL_PATH;
  for (int s = 0; s < 4; ++s) {
    CMapCell* n = map.GetMapCell(x + kDx[s], y + kDy[s]);
    if (!n || !n->IsPath()) continue;
    Cell(map, x, y).ModifyNeighbours(kBit[s]);
    n->ModifyNeighbours(kBit[(s + 2) % 4]);
  }
}

// A one-cell shop or show at (x, y), served from the path cell on the side `toPath` points to.
CObject* Stall(CMap& map, ObjectId type, int x, int y, uint8_t toPath, int px, int py) {
  CMapCell& c = Cell(map, x, y);
  c.mType = CELL_RIDE_ENTRANCE;
  c.ModifyNeighbours(toPath);
  c.ModifyDirection(OPPOSITE(toPath));
  Link(map, px, py, OPPOSITE(toPath));
  CObject* o = MakeThing<CObject>(CMap::IdOf(x, y), type, int32_t{0}, int32_t{0});
  if (o) o->RecalculateBackOfQueue();
  return o;
}

// The park on the standard fixed items: road and stops at rows 2 to 16 outside, gates at row 17,
// a path loop inside with the attractions round it.
void LayPark(CWorld& world) {
  CMap& map = world.mMap;
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < kMapEdge; ++x)
      Cell(map, x, y).mType = x >= 40 && x <= 55 && y >= 2 ? CELL_FREEFORM2 : static_cast<CELL_MODES>(5);
  for (int x = 42; x <= 54; ++x) Path(map, x, 18), Path(map, x, 28);
  for (int y = 19; y <= 27; ++y) Path(map, 42, y), Path(map, 54, y);
  Path(map, 47, 17), Path(map, 48, 17);

  RideTypeSam ride = QueuedRide2x2();
  VisitorUsage usage;
  usage.happiness = 10, usage.vomit = 5, usage.fatigue = 5, usage.price = 6, usage.costOfGoods = 6;
  usage.minCapacity = 1, usage.maxCapacity = 20, usage.minDuration = 1, usage.maxDuration = 60;
  usage.AddTo(ride);
  ride.info.push_back({"AttractionValue", "100"});
  test::RideTypeValues rideValues = test::RideTypeValuesOf(ride);
  rideValues.entryDx = -1, rideValues.entryDy = -1;
  rideValues.exitDx = 2, rideValues.exitDy = -1;
  test::PutRideType(kRide, rideValues);
  for (auto [type, sam] : {std::pair{kFood, FoodShop()}, std::pair{kDrinks, DrinksShop()}, std::pair{kToilet, Toilet()},
                           std::pair{kSideshow, Sideshow()}}) {
    sam.upgrades[0].push_back({"InitCapacity", "2"});
    sam.upgrades[0].push_back({"InitDuration", "3"});
    sam.usage.push_back({"MinCapacity", "1"});
    sam.usage.push_back({"MaxCapacity", "4"});
    sam.usage.push_back({"MinDuration", "1"});
    sam.usage.push_back({"MaxDuration", "10"});
    if (type == kSideshow) sam.info.push_back({"AttractionValue", "40"});
    test::PutRideType(type, test::RideTypeValuesOf(sam));
  }

  // The ride: 2 x 2 south of the loop, its one queue cell and entrance to the west, exit to the east.
  for (int y = 31; y <= 32; ++y)
    for (int x = 47; x <= 48; ++x) Cell(map, x, y).mType = CELL_RIDE;
  CMapCell& entrance = Cell(map, 46, 30);
  entrance.mType = CELL_RIDE_ENTRANCE;
  entrance.ModifyNeighbours(DIR_MINUS_Y);
  entrance.ModifyDirection(DIR_PLUS_Y);
  CMapCell& queue = Cell(map, 46, 29);
  queue.mType = CELL_QUEUE;
  queue.ModifyDirection(DIR_PLUS_Y);
  queue.ModifyNeighbours(DIR_MINUS_Y | DIR_PLUS_Y);
  Link(map, 46, 28, DIR_PLUS_Y);
  CMapCell& exit = Cell(map, 49, 30);
  exit.mType = CELL_RIDE_EXIT;
  exit.ModifyDirection(DIR_MINUS_Y);
  exit.ModifyNeighbours(DIR_MINUS_Y);
  Path(map, 49, 29);
  Link(map, 49, 29, DIR_PLUS_Y);
  if (CObject* o = MakeThing<CObject>(CMap::IdOf(47, 31), kRide, int32_t{0}, int32_t{0})) o->RecalculateBackOfQueue();

  Stall(map, kFood, 41, 21, DIR_PLUS_X, 42, 21);
  Stall(map, kDrinks, 41, 25, DIR_PLUS_X, 42, 25);
  Stall(map, kToilet, 55, 21, DIR_MINUS_X, 54, 21);
  Stall(map, kSideshow, 55, 25, DIR_MINUS_X, 54, 25);
  world.SetParkOpenOrClosed(1, 0);
}

// A staff room by the loop, and one candidate of each kind placed on the loop's path.
int HireStaff(CWorld& world) {
  test::PutRideType(kStaffRoom, test::RideTypeValuesOf(StaffRoom()));
  Stall(world.mMap, kStaffRoom, 41, 23, DIR_PLUS_X, 42, 23);
  static const uint8_t kModels[5] = {CThing::MODEL_HANDYMAN, CThing::MODEL_MECHANIC, CThing::MODEL_ENTERTAINER,
                                     CThing::MODEL_GUARD, CThing::MODEL_RESEARCHER};
  CStaffDB& pool = world.mMacroAI.mStaffDB;
  int hired = 0;
  for (int kind = 0; kind < 5; ++kind)
    for (int slot = 0; slot < CStaffDB::kSlots; ++slot) {
      CStaffInfo& c = pool.mStaff[slot];
      if (!c.mValid || c.mType != kind) continue;
      c.mOnPointer = 1;
      hired += STAFF_Make(kModels[kind], CMap::IdOf(44 + 2 * kind, 18), c.mPayGrade, c.mSubType, c.mName) != nullptr;
      pool.FateOfPickedUpStaff(0);
      break;
    }
  return hired;
}

// What a visitor must keep through a save: its state, cash, needs' whole parts and queue links.
struct VisitorSnapshot {
  ThingId id;
  int32_t state, saved;
  uint32_t cash;
  int32_t needs[7];
  ThingId next, prev, major;
  bool operator==(const VisitorSnapshot&) const = default;
};

std::vector<VisitorSnapshot> Snapshot() {
  std::vector<VisitorSnapshot> out;
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed) {
    const CPerson* p = e->thing ? PERSON_Of(e->thing->mId) : nullptr;
    if (!p) continue;
    out.push_back({p->GetThingId(), p->mState, p->mSavedState, p->mCash,
                   {CPerson::Whole(p->mHappiness), CPerson::Whole(p->mThirst), CPerson::Whole(p->mHunger),
                    CPerson::Whole(p->mToilet), CPerson::Whole(p->mVomit), CPerson::Whole(p->mLitter),
                    CPerson::Whole(p->mTiredness)},
                   p->mQNext, p->mQPrev, p->mMajorDest});
  }
  return out;
}

// The ride scripts' side of a run, kept on each script's variables by script id.
struct ScriptRun {
  std::vector<int32_t> riders;
  int32_t timer = 0;
  int32_t waited = 0;
  bool unloading = false;
};
std::map<uint32_t, ScriptRun> gScriptRuns;

void TickVehicle(RSSE_SCRIPT* s, ScriptRun& run) {
  int32_t status = RSSE_Getvar(s, 1);
  if (RSSE_Getvar(s, 0) == 1) {
    RSSE_Setvar(s, 0, 0);
    if (status == 2) {
      status = 4, run.timer = 40;
    } else if (status == 0) {
      status = 1, run.timer = 12;
    }
  }
  if (!(run.timer > 0 && --run.timer > 0)) {
    switch (status) {
      case 1: status = 3, run.timer = 6; break;
      case 3: status = 2; break;
      case 4: status = 6; break;
      default: break;
    }
  }
  RSSE_Setvar(s, 1, status);
}

void TickAttraction(RSSE_SCRIPT* s, ScriptRun& run) {
  if (const int32_t admitting = RSSE_Getvar(s, 0)) {
    run.riders.push_back(admitting);
    RSSE_Setvar(s, 0, 0);
    RSSE_Setvar(s, 5, RSSE_Getvar(s, 5) + 1);
    run.waited = 0;
  }
  if (run.unloading) {
    // One rider a step, each once the attraction has put the last one out.
    if (RSSE_Getvar(s, 1) != 0) return;
    if (run.riders.empty()) {
      run.unloading = false;
      RSSE_Setvar(s, 9, 0);
      return;
    }
    RSSE_Setvar(s, 1, run.riders.front());
    run.riders.erase(run.riders.begin());
    if (RSSE_Getvar(s, 5) > 0) RSSE_Setvar(s, 5, RSSE_Getvar(s, 5) - 1);
    return;
  }
  if (RSSE_Getvar(s, 9) > 0) {
    if (--run.timer <= 0) run.unloading = true;
    return;
  }
  if (!run.riders.empty() && (RSSE_Getvar(s, 5) >= RSSE_Getvar(s, 2) || ++run.waited > 3)) {
    RSSE_Setvar(s, 9, 1);
    run.timer = RSSE_Getvar(s, 3) > 0 ? RSSE_Getvar(s, 3) : 1;
  }
}

// One step of every attraction's running script, in the order of the thing list.
void TickRideScripts(const CWorld& world) {
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed) {
    CThing* thing = e->thing;
    if (!thing || thing->mDead || thing->mModel != CThing::MODEL_OBJECT) continue;
    auto* object = static_cast<CObject*>(thing);
    RSSE_SCRIPT* s = object->Script();
    if (!s) continue;
    ScriptRun& run = gScriptRuns[static_cast<uint32_t>(object->mRideScriptHandle)];
    const ThingId id = object->GetThingId();
    if (id == world.mParkGates) {
      RSSE_Setvar(s, 1, RSSE_Getvar(s, 0) == 1 ? 1 : 0);
    } else if (id == world.mArrivalVehicle_Size1 || id == world.mArrivalVehicle_Size2 ||
               id == world.mArrivalVehicle_Size3) {
      TickVehicle(s, run);
    } else if (object->mFlags & CObject::FLAG_CHOOSABLE) {
      TickAttraction(s, run);
    }
  }
}

}  // namespace

void AddParkRideScript(GameData& data) {
  std::string error;
  const RseFile file = AssembleRse(".vars 16\ntop:\nWAIT 100\nBRANCH @top", &error);
  if (file.code.empty()) throw std::logic_error("park ride script: " + error);
  data.Put("data:TestScript:test.rse", file.Bytes());
}

ParkRun RunPark(const char* levelFolder, uint32_t seed, uint32_t turns, uint32_t reloadAt, bool hireStaff,
                uint32_t msPerTurn) {
  ParkRun run;
  CMessageCentre::Destroy();
  test::ResetRideScripts();
  gScriptRuns.clear();
  auto world = std::make_unique<CWorld>();
  world->Allocate();
  if (world->SetupNewLevel(levelFolder) != 1) return run;
  world->SeedRand(seed);
  msl_srand(seed);
  LayPark(*world);
  if (hireStaff) run.staffHired = HireStaff(*world);
  uint32_t lineStarted = 0;
  for (uint32_t i = 0; i < turns; ++i) {
    world->DoGameTurn();
    TickRideScripts(*world);
    for (uint32_t ms = 0; ms < msPerTurn; ++ms) kvl::FixedClockYield();
    if (const CAdvisor* advisor = Advisor(); advisor && advisor->IsPlaying() &&
                                             advisor->mLastActionStarted != lineStarted) {
      lineStarted = advisor->mLastActionStarted;
      run.advisorSaid += std::to_string(world->mGameTick) + ":" + std::to_string(advisor->mMessagePlaying) + " ";
    }
    if (i + 1 != reloadAt) continue;
    const std::vector<VisitorSnapshot> before = Snapshot();
    wml::FileSystem::CMemFile saved;
    if (saved.Open(4096) != 0 || world->Save(&saved) != 1) return run;
    // The things of the old world stay where they are: the fresh world takes the table over.
    auto fresh = std::make_unique<CWorld>();
    fresh->Allocate();
    saved.Seek(0, 0);
    if (fresh->Load(&saved) != 1) return run;
    static_cast<void>(world.release());
    world = std::move(fresh);
    const std::vector<VisitorSnapshot> after = Snapshot();
    run.reloadedVisitors = static_cast<int>(after.size());
    run.reloadedSame = before == after;
  }

  Fnv fnv;
  auto* bank = static_cast<CBankAccount*>(world->GetBankAccount());
  if (bank) {
    fnv.Value(bank->mBalance);
    fnv.Value(bank->mProfitThisYear);
    fnv.Value(bank->mLastBalance);
    fnv.Value(bank->mTurnEnteredRed);
    run.balance = bank->mBalance;
  }
  const CParkTime& time = world->mMacroAI.mParkTime;
  int32_t parts[7] = {};
  time.GetFunnyTime(&parts[0], &parts[1], &parts[2], nullptr, &parts[3], &parts[4], &parts[5], &parts[6]);
  fnv.Add(parts, sizeof parts);
  fnv.Value(time.mSessionStart.m_time);
  fnv.Value(time.mDayAtLastUpdate);
  fnv.Value(time.mMonthAtLastUpdate);
  fnv.Value(time.mYearAtLastUpdate);
  char date[64];
  std::snprintf(date, sizeof date, "%04d-%02d-%02d %02d:%02d:%02d", parts[0], parts[1], parts[2], parts[3], parts[4],
                parts[5]);
  run.date = date;

  // The analyser's sixteen monthly series, each in full.
  CParkAnalyser* analyser = ParkAnalyser();
  if (analyser) {
    const CParkAnalyser& a = *analyser;
    for (const CHistory<int, 144>* ring :
         {&a.mMonthlyBalance, &a.mMonthlyParkValue, &a.mMonthlyExpenditure, &a.mMonthlyWages, &a.mMonthlyTraining,
          &a.mMonthlyIncome, &a.mMonthlyAdmission, &a.mMonthlyShopTakings, &a.mMonthlySideshowTakings,
          &a.mMonthlyVisitorsInPark, &a.mMonthlyLifetimeVisitors, &a.mMonthlyRidesInPark, &a.mMonthlyArrivals}) {
      fnv.Value(ring->HowFarBack());
      for (int k = 0; k < ring->HowFarBack(); ++k) {
        int v = 0;
        ring->GetValue(v, k);
        fnv.Value(v);
      }
    }
    fnv.Value(a.mMonthlyHappiness.HowFarBack());
    for (int k = 0; k < a.mMonthlyHappiness.HowFarBack(); ++k) {
      float v = 0;
      a.mMonthlyHappiness.GetValue(v, k);
      fnv.Value(v);
    }
    for (const CHistory<int, 144>* ring : {&a.mMonthlyStayLength, &a.mMonthlyParkRating}) {
      fnv.Value(ring->HowFarBack());
      for (int k = 0; k < ring->HowFarBack(); ++k) {
        int v = 0;
        ring->GetValue(v, k);
        fnv.Value(v);
      }
    }
    run.months = a.mMonthlyBalance.HowFarBack();
    a.mMonthlyParkRating.GetValue(run.lastRating, 0);
    a.mMonthlyArrivals.GetSumOfLast(run.arrivalsBooked, 144);
  }

  wml::FileSystem::CMemFile file;
  bool saved = file.Open(4096) == 0 && world->Save(&file) == 1;
  if (saved) {
    std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
    file.Seek(0, 0);
    file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    fnv.Add(bytes.data(), bytes.size());
  }
  run.visitors = analyser ? analyser->NumberOfVisitorsInPark() : 0;
  run.lifetimeVisitors = world->mNumberOfVisitorsToDate;
  run.arrivals = analyser ? static_cast<int32_t>(run.arrivalsBooked) + analyser->mMonthlyArrivals.mTemp : 0;
  run.departed = run.arrivals - static_cast<int32_t>(Snapshot().size());
  if (analyser) {
    double booked = 0;
    analyser->mMonthlyAdmission.GetSumOfLast(booked, 144);
    run.admissions = static_cast<int64_t>(booked) + analyser->mMonthlyAdmission.mTemp;
  }
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed) {
    if (!e->thing || e->thing->mModel != CThing::MODEL_OBJECT) continue;
    const auto* o = static_cast<const CObject*>(e->thing);
    run.takings += o->mTotalTakings;
    const int32_t kind = o->Kind();
    (kind == 0 ? run.rideUses : kind == 1 ? run.shopUses : kind == 2 ? run.sideshowUses : run.takings) +=
        kind >= 0 && kind <= 2 ? o->mNumCustomers : 0;
  }
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed) {
    const CStaff* s = e->thing ? STAFF_Of(e->thing->mId) : nullptr;
    if (!s) continue;
    ++run.staffAtEnd;
    fnv.Value(s->mState);
    fnv.Value(s->mEnergy);
    fnv.Value(s->mHappiness);
    fnv.Value(s->mCurrentPayGrade);
  }
  if (const CAdvisor* advisor = Advisor())
    for (const CAdvisorRequest& r : advisor->mQueue)
      if (r.mValid) run.advisorQueued += std::to_string(r.mMessage) + " ";
  fnv.Value(run.visitors);
  fnv.Value(run.lifetimeVisitors);
  fnv.Value(run.takings);
  run.gameTick = world->mGameTick;
  run.digest = fnv.h;
  run.ok = saved && bank != nullptr;
  world->ExitLevel();
  gWorld = nullptr;
  gWorldMap = nullptr;
  CMessageCentre::Destroy();
  return run;
}

}  // namespace kvl::kit
