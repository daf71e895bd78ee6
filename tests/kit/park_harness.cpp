#include "tests/kit/park_harness.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/maths.h"
#include "engine/core/matrix.h"
#include "engine/terrain/hfield.h"
#include "game/coasters/coaster_edit.h"
#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_pylon_models.h"
#include "game/coasters/coaster_pylons.h"
#include "game/coasters/coaster_queue.h"
#include "game/coasters/coaster_track.h"
#include "game/coasters/coaster_train.h"
#include "game/economy/advisor.h"
#include "game/economy/bank_account.h"
#include "game/economy/clock.h"
#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/economy/park_time.h"
#include "game/input/mouse.h"
#include "game/interface/Intrface.h"
#include "game/interface/MessageCentre.h"
#include "game/media/sound_layer.h"
#include "game/panels/coaster_panel.h"
#include "game/panels/ui_all_kids.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/people/staff_pool.h"
#include "game/rides/bumper_rides.h"
#include "game/rides/flying_rides.h"
#include "game/rides/ride_anim.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_instances.h"
#include "game/rides/rsse.h"
#include "game/shell/game_object.h"
#include "game/shell/game_system.h"
#include "game/shell/korvoland.h"
#include "game/shell/level_setup.h"
#include "game/view/camera.h"
#include "game/view/data_nodes.h"
#include "game/view/engine_files.h"
#include "game/world/cell_tools.h"
#include "game/world/map.h"
#include "game/world/park_sounds.h"
#include "game/world/weather.h"
#include "game/world/world.h"
#include "host/kells_core.h"
#include "host/msl.h"
#include "studio/FileSystem.h"
#include "tests/kit/advisor_files.h"
#include "tests/kit/economy_sam.h"
#include "tests/kit/game_data.h"
#include "tests/kit/map_files.h"
#include "tests/kit/park_items.h"
#include "tests/kit/park_weather.h"
#include "tests/kit/staff_sam.h"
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

bool Debugging() { return std::getenv("KVL_PARK_DEBUG") != nullptr; }

// The map around the park as letters: the cell's type, '#' for land outside the park.
void DumpMap(CWorld& world, int x0, int y0, int x1, int y1) {
  for (int y = y0; y <= y1; ++y) {
    std::string row;
    for (int x = x0; x <= x1; ++x) {
      const CMapCell* c = world.mMap.GetMapCell(x, y);
      const int t = c ? static_cast<int>(c->mType) : -1;
      char ch = t < 10 ? static_cast<char>('0' + t) : static_cast<char>('a' + t - 10);
      if (c && c->IsFlag(MAPFLAG_OUTSIDE) && t == 0) ch = '#';
      row += ch;
    }
    std::string track;
    for (int x = x0; x <= x1; ++x) {
      const CTrackCell* c = world.mMap.GetTrackCell(x, y);
      const int t = c ? static_cast<int>(c->mType) : -1;
      track += t == 0 ? '.' : t < 10 ? static_cast<char>('0' + t) : static_cast<char>('a' + t - 10);
    }
    std::fprintf(stderr, "%3d %s  %s\n", y, row.c_str(), track.c_str());
  }
}

// The level's ground outside the park, which a shipped level's map holds: the road with the bus
// stop and the crossing on rows 2 to 16, the verge around it, and the gates' cells on row 17.
void LayRoad(CWorld& world) {
  CMap& map = world.mMap;
  for (int y = 0; y < 17; ++y)
    for (int x = 0; x < kMapEdge; ++x)
      map.GetMapCell(x, y)->mType = x >= 40 && x <= 55 && y >= 2 ? CELL_FREEFORM2 : static_cast<CELL_MODES>(5);
}

// The player at the park screen: the pointer over a cell, the game view's frame, then the button.
class Player {
 public:
  void Tool(CMouseMode* mode) { CMouse::Get()->AssignMouseMode(mode); }
  void Point(int x, int y) {
    gIntrface.mPointedCell = CMap::IdOf(x, y);
    CMouse::Get()->ImmediateMouseHandler(++frame_, 0);
  }
  void Click(int x, int y) {
    Point(x, y);
    CMouse::Get()->ProcessIngameMouse(240, 1, frame_, 0);
    Point(x, y);
    CMouse::Get()->ProcessIngameMouse(240, 0, frame_, 0);
  }
  // A path from cell to cell through the corners given, ended on its last cell.
  void Path(const std::vector<std::pair<int, int>>& points) {
    Tool(new CMMPathDraw(CELL_PATH));
    for (const auto& [x, y] : points) Click(x, y);
    Click(points.back().first, points.back().second);
  }
  // The queue being laid from its start, through its corners to the path it joins.
  void Queue(const std::vector<std::pair<int, int>>& points) {
    for (const auto& [x, y] : points) Click(x, y);
  }
  // The ride panel's track button: the ride selected, then its track laid (track rides) or the coaster
  // editor entered.
  void EditTrack(CObject* ride) {
    UI_SetSelectedObject(ride);
    LLCM_SetCurrentObject(true);
    const RideInfo* info = ride->GetDBInfo();
    const int32_t kind = info ? info->mBalance.Int("Bumper", "WhichTrackType") : 0;
    if (kind == 3) {
      CoasterEditMode(ride);
      return;
    }
    LLCC_SystemSetRideTrack(kind);
    Tool(new CMMPathDraw(static_cast<CELL_MODES>(kind == 2 ? 19 : kind == 1 ? 14 : 0)));
    LLCM_LeftMouseButtonUp(0, 0, 0, false);
  }
  // An attraction at a cell and rotation; the tool then lays its queue or track.
  void Place(uint16_t type, int x, int y, int rotation) {
    Tool(new CMMPathDraw(CELL_RIDE, type));
    LLCC_SetRideRotation(rotation, false);
    Click(x, y);
  }

 private:
  int frame_ = 10;
};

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

// Visitors who arrived so far: the ended months' bookings and this month's.
int32_t Arrivals() {
  CParkAnalyser* a = ParkAnalyser();
  if (!a) return 0;
  double booked = 0;
  a->mMonthlyArrivals.GetSumOfLast(booked, 144);
  return static_cast<int32_t>(booked) + a->mMonthlyArrivals.mTemp;
}

CObject* AttractionOfType(uint16_t type) {
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed)
    if (e->thing && !e->thing->mDead && e->thing->mModel == CThing::MODEL_OBJECT &&
        static_cast<CObject*>(e->thing)->mId == type)
      return static_cast<CObject*>(e->thing);
  return nullptr;
}

// The attraction of a type as the frame watchers find it each frame: the one found last while it
// stands, so a frame does not walk every thing of the park to find it again.
CObject* KeptAttractionOfType(uint16_t type, ThingId& kept) {
  CThing* thing = GetThing(kept);
  if (thing && !thing->mDead && thing->mModel == CThing::MODEL_OBJECT && static_cast<CObject*>(thing)->mId == type)
    return static_cast<CObject*>(thing);
  CObject* found = AttractionOfType(type);
  kept = found ? found->GetThingId() : 0;
  return found;
}

// One frame as the park screen's frame driver runs it: one simulation step with the ride scripts,
// track rides and game turns, then the coasters' frame work and the sound layer's tick.
void PlayFrame() {
  GAMESYSTEM_RestartParkClocksIfDue();
  for (int ms = 0; ms < kStepMs; ++ms) kvl::FixedClockYield();
  TickRideAnims();
  gTickNow = static_cast<int32_t>(gClock.Read());
  GAMESYSTEM_ParkSteps();
  RSSE_RenderTick();
  CoasterTickPreRender();
  CoasterTickPostRender();
  gTurnsThisFrame = 0;
  if (SOUND_IsOn()) SOUND_Tick();
}

// Laps of the park coaster's trains, seen frame by frame as each train's position wraps round.
struct CoasterLaps {
  std::map<const sTrainInstance*, float> last;
  ThingId coaster = 0;
  void Frame(ParkRun& run) {
    CObject* object = KeptAttractionOfType(kParkCoaster, coaster);
    tag_sCoasterInstance* c = object ? GetCoasterInstanceFromCObject(object) : nullptr;
    if (!c || !c->sTrack.psTrains || c->sTrack.uiNumSamples < 4) return;
    const float half = static_cast<float>(c->sTrack.uiNumSamples) / 2;
    bool riders = false;
    for (uint32_t i = 0; i < c->psType->uiMaxTrains; ++i) {
      const sTrainInstance& t = c->sTrack.psTrains[i];
      if (!(t.uiFlags & TRAIN_ON_TRACK)) {
        last.erase(&t);
        continue;
      }
      riders = riders || t.uiNumRiders > 0;
      auto [at, fresh] = last.try_emplace(&t, t.fPosition);
      if (!fresh && at->second - t.fPosition > half) {
        ++run.coasterLaps;
        if (t.uiNumRiders) ++run.coasterLapsWithRiders;
      }
      at->second = t.fPosition;
    }
    run.coasterRiderFrames += riders;
  }
};

// The kart races, seen frame by frame: a race that ran with drivers and ended, how far a kart with
// a driver went from the ride's start, and drivers getting off between races.
struct KartRaces {
  int32_t lastState = 0;
  int32_t lastRiders = 0;
  ThingId karts = 0;
  void Frame(ParkRun& run) {
    CObject* object = KeptAttractionOfType(kParkKarts, karts);
    const tagBUMPRIDE* ride = object ? BumpRideOfId(object->mTrackRideHandle) : nullptr;
    if (!ride) return;
    run.kartRiderFrames += ride->riderCount > 0;
    if (lastState == 2 && ride->state == 3 && ride->riderCount > 0) ++run.kartRaces;
    if (ride->state != 2 && ride->riderCount < lastRiders) run.kartDriversOff += lastRiders - ride->riderCount;
    lastState = ride->state;
    lastRiders = ride->riderCount;
    const tagBUMP* cars = BumpCars();
    for (int i = 0; cars && i < kBumpMaxCars; ++i) {
      const tagBUMP& car = cars[i];
      if (!(car.flags & BUMP_INUSE) || BumpRideOf(&car) != ride || !car.riders) continue;
      const int32_t far = std::max(std::abs(car.x - ride->launchX), std::abs(car.z - ride->launchZ)) / 3072;
      run.kartFarthest = std::max(run.kartFarthest, far);
    }
  }
};

int HireStaff(CWorld& world);
void DumpKarts(CObject* karts);

void DumpBraces(const tag_sCoasterInstance* c) {
  if (!c) return;
  std::fprintf(stderr, "coaster flags %x closed %d:", c->sTrack.uiTrackFlags, IsTrackClosed(c));
  int n = 0;
  for (const tag_sTrackBrace* b = c->sTrack.psFirstBrace; b && n < 64; b = b->psNext, ++n) {
    std::fprintf(stderr, " %.1f,%.1f/%x[%u,%u] y %.1f loft %.2f", b->psPylon ? b->psPylon->fX / 10 : -1,
                 b->psPylon ? b->psPylon->fZ / 10 : -1, b->psPylon ? b->psPylon->uiFlags : 0,
                 b->psPylon ? b->psPylon->uiCellX : 0, b->psPylon ? b->psPylon->uiCellY : 0, b->sControl.sPos.y, b->fLoft);
    if (b == c->sTrack.psLastBrace) break;
  }
  std::fprintf(stderr, "\n");
}

// The coaster south-west of the avenue: its station placed facing the avenue with its queue and exit
// path, then the coaster editor from the ride panel's track button and pylons placed with the pylon
// tool, the frame's coaster work running between clicks as the frame driver runs it (each new brace
// regenerates the track and sets how many trains run); the track is ended at the station through the
// editor's end-of-track call, and the editor left.
void BuildCoaster(CWorld& world, Player& player, int hill) {
  player.Place(kParkCoaster, 40, 30, 180);
  player.Queue({{41, 24}});
  player.Path({{39, 28}, {39, 24}});
  // A few frames pass before the player opens the editor: the coaster's script starts and spawns
  // its sound script, which gives the trains their sounds once the track is closed.
  for (int frame = 0; frame < 4; ++frame) PlayFrame();
  CObject* object = AttractionOfType(kParkCoaster);
  if (Debugging()) DumpMap(world, 30, 24, 50, 45);
  if (!object) return;
  tag_sCoasterInstance* c = GetCoasterInstanceFromCObject(object);
  if (Debugging() && c && c->psType) {
    const sPylonControl& p = c->psType->sNormalControl;
    std::fprintf(stderr, "pylon model %u flags %x end %d top %d controls %u loft %.2f to %.2f min %.2f\n",
                 p.uiModelRideType, p.uiFlags, p.iEndNode, p.iTopNode, p.sNormal.uiNumControlNodes, p.fBaseLoftHeight,
                 p.fFullLoftHeight, p.fMinHeight);
  }
  if (Debugging()) DumpBraces(c);
  player.EditTrack(object);
  if (Debugging()) std::fprintf(stderr, "coaster edit mode %d\n", gCoasterEditMode);
  // The station's track leaves west from its pylon at (38, 31); the loop swings south and comes
  // back from the east to the station's first pylon at (42, 31), where a click closes it.
  const std::vector<std::pair<int, int>> pylons = {{35, 31}, {33, 35}, {36, 39}, {44, 39}, {47, 35}, {45, 31}, {42, 31}};
  for (const auto& [x, y] : pylons) {
    player.Click(x, y);
    CoasterTickPreRender();
    CoasterTickPostRender();
    if (Debugging()) DumpBraces(c);
  }
  // The closed track leaves the editor on its loft tool: the brace on the far side's pylon at
  // (36, 39) pressed, the pointer moved up the screen and let go raises it into a hill.
  for (tag_sTrackBrace* b = c ? c->sTrack.psFirstBrace : nullptr; hill > 0 && b; b = b->psNext) {
    if (!b->psPylon || b->psPylon->uiCellX != 36 || b->psPylon->uiCellY != 39) continue;
    gCoasterDragBrace = b;
    gPointerScreenXY[0] = 320, gPointerScreenXY[1] = 300;
    if (ToggleLoftPylonState()) {
      gPointerScreenXY[1] -= static_cast<float>(hill);
      CoasterUserInputTick();
      ToggleLoftPylonState();
    }
    CoasterTickPreRender();
    CoasterTickPostRender();
    if (Debugging()) DumpBraces(c);
    break;
  }
  EndCoasterEditMode();
  if (Debugging()) DumpBraces(c);
}

// The park's attractions: the objects of the theme's attraction types.
int CountAttractions() {
  int n = 0;
  for (const ParkPrice& p : kParkPrices)
    for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed)
      n += e->thing && !e->thing->mDead && e->thing->mModel == CThing::MODEL_OBJECT &&
           static_cast<CObject*>(e->thing)->mId == p.type;
  return n;
}

// Avenues south of the coaster and the karts, one every eight rows, joined by a path down the west
// side to the park's avenue; along the north side of each, a row of attractions facing it (shops,
// drinks, toilets and sideshows with their path, every fifth a flat ride with its queue and exit
// path), until the park holds `wanted` attractions or the map is full.
void BuildMoreAvenues(CWorld& world, Player& player, int wanted) {
  constexpr int kWest = 30, kEast = 122, kFirst = 52, kLast = 116;
  // The player has bought the land south of the park (its fence taken down there) and has the
  // money to build.
  for (int y = 42; y < kMapEdge; ++y)
    for (int x = 0; x < kMapEdge; ++x) {
      world.mMap.GetMapCell(x, y)->UnSetFlag(MAPFLAG_OUTSIDE);
      if (CTrackCell* t = world.mMap.GetTrackCell(x, y); t && t->mType != 0) t->QuickDelete();
    }
  if (auto* bank = static_cast<CBankAccount*>(world.GetBankAccount())) bank->MakeDeposit(1000000);
  player.Path({{33, 24}, {kWest, 24}, {kWest, kLast}});
  int placed = 0;
  for (int avenue = kFirst; avenue <= kLast && CountAttractions() < wanted; avenue += 8) {
    player.Path({{kWest, avenue}, {kEast, avenue}});
    for (int x = kWest + 4; x + 2 <= kEast && CountAttractions() < wanted; x += 4, ++placed) {
      if (placed % 5 == 4) {
        player.Place(kParkFlatRide, x, avenue - 4, 0);
        player.Queue({{x - 1, avenue}});
        player.Path({{x + 1, avenue - 2}, {x + 1, avenue}});
        continue;
      }
      static const ParkType kShops[4] = {kParkFood, kParkDrinks, kParkToilet, kParkSideshow};
      player.Place(kShops[placed % 5 % 4], x, avenue - 2, 0);
      player.Path({{x - 1, avenue - 1}, {x - 1, avenue}});
    }
  }
}

// More staff of every kind, made on the park's avenue as the placing mouse mode makes them.
void HireMoreStaff(int count) {
  static const uint8_t kModels[5] = {CThing::MODEL_HANDYMAN, CThing::MODEL_MECHANIC, CThing::MODEL_ENTERTAINER,
                                     CThing::MODEL_GUARD, CThing::MODEL_RESEARCHER};
  for (int i = 0; i < count; ++i) STAFF_MakeGeneric(kModels[i % 5], CMap::IdOf(34 + i % 30, 24));
}

// Visitors already in the park, spread along its avenues; in the big park one in five starts on the
// first avenue, by the gates, the coaster and the karts.
void AddVisitors(int count, bool bigPark) {
  for (int i = 0; i < count; ++i) {
    if (!bigPark || i % 5 == 4) {
      MakeThing<CPerson>(CMap::IdOf(34 + (i * 7) % 30, 24));
      continue;
    }
    MakeThing<CPerson>(CMap::IdOf(32 + (i * 7) % 88, 52 + 8 * (i % 9)));
  }
}

// The park: the path from the gates and the avenue, the attractions north of it facing it with
// their queues and exit paths, the coaster and the karts south of it.
bool BuildPark(CWorld& world, Player& player, const ParkOptions& options, ParkRun& run) {
  player.Path({{47, 17}, {47, 24}});
  player.Path({{48, 17}, {48, 18}});
  player.Path({{33, 24}, {64, 24}});
  player.Place(kParkFlatRide, 52, 20, 0);
  player.Queue({{51, 24}});
  player.Path({{53, 22}, {53, 24}});
  for (const auto& [type, x] : {std::pair{kParkFood, 38}, std::pair{kParkDrinks, 42}, std::pair{kParkToilet, 58},
                                std::pair{kParkSideshow, 62}}) {
    player.Place(type, x, 22, 0);
    player.Path({{x - 1, 23}, {x - 1, 24}});
  }
  if (options.hireStaff) {
    player.Place(kParkStaffRoom, 34, 22, 0);
    player.Path({{33, 23}, {33, 24}});
    run.staffHired = HireStaff(world);
  }
  // The karts face the avenue; their track, laid from the ride panel's track button, leaves the
  // ride's start blocks west from (56, 28), loops south and comes back north to the end block at
  // (62, 28) on their other side, clear of the ride's footprint and its queue (a line through them
  // clears them away); a second click there ends the track.
  player.Place(kParkKarts, 60, 29, 180);
  player.Queue({{61, 24}});
  player.Path({{59, 27}, {59, 24}});
  // Half a second of play passes before the player lays the track, as in the game: the ride's
  // script is already running then, and laying the track closes the track ride under it.
  for (int frame = 0; frame < 16; ++frame) PlayFrame();
  if (Debugging()) DumpMap(world, 50, 24, 67, 42);
  if (CObject* karts = AttractionOfType(kParkKarts)) {
    player.EditTrack(karts);
    if (Debugging()) {
      int ax, ay;
      LLCC_SystemGetAnchor(&ax, &ay);
      std::fprintf(stderr, "kart mode %d anchor %d,%d first block %d,%d\n", LLCC_SystemGetMode(), ax, ay, gLLCCFirstBlockX,
                   gLLCCFirstBlockY);
      DumpMap(world, 50, 24, 67, 42);
    }
    player.Queue({{52, 28}, {52, 40}, {62, 40}, {62, 28}, {62, 28}});
    if (Debugging()) {
      std::fprintf(stderr, "kart track valid %d\n", karts->mIsTrackRideValid);
      DumpKarts(karts);
      DumpMap(world, 50, 24, 67, 42);
    }
  }
  BuildCoaster(world, player, options.hill);
  if (options.attractions > 0) BuildMoreAvenues(world, player, options.attractions);
  if (Debugging() && options.attractions > 0) {
    std::fprintf(stderr, "attractions %d\n", CountAttractions());
    DumpMap(world, 26, 46, 70, 62);
  }
  if (Debugging()) DumpMap(world, 30, 15, 67, 48);
  for (const ParkPrice& p : kParkPrices) {
    if (p.type == kParkCoaster || p.type == kParkKarts) continue;
    if (!AttractionOfType(p.type)) return run.error = "attraction " + std::to_string(p.type) + " was not placed", false;
  }
  return true;
}

// One candidate of each kind placed on the avenue, as the placing mouse mode would.
int HireStaff(CWorld& world) {
  static const uint8_t kModels[5] = {CThing::MODEL_HANDYMAN, CThing::MODEL_MECHANIC, CThing::MODEL_ENTERTAINER,
                                     CThing::MODEL_GUARD, CThing::MODEL_RESEARCHER};
  CStaffDB& pool = world.mMacroAI.mStaffDB;
  int hired = 0;
  for (int kind = 0; kind < 5; ++kind)
    for (int slot = 0; slot < CStaffDB::kSlots; ++slot) {
      CStaffInfo& c = pool.mStaff[slot];
      if (!c.mValid || c.mType != kind) continue;
      c.mOnPointer = 1;
      hired += STAFF_Make(kModels[kind], CMap::IdOf(44 + 2 * kind, 24), c.mPayGrade, c.mSubType, c.mName) != nullptr;
      pool.FateOfPickedUpStaff(0);
      break;
    }
  return hired;
}

// The kart ride's track-ride record and its cars, for a run that goes wrong.
void DumpKarts(CObject* karts) {
  const tagBUMPRIDE* ride = BumpRideOfId(karts->mTrackRideHandle);
  int32_t corners = 0, straight = 0, crossings = 0, covered = 0;
  const int32_t sections = BMP_CountTrackSections(karts->mTrackRideHandle, &corners, &straight, &crossings, &covered);
  std::fprintf(stderr, "karts handle %d sections %d corners %d", karts->mTrackRideHandle, sections, corners);
  if (ride)
    std::fprintf(stderr,
                 " kind %d state %d condition %d cars %d/%d riders %d duration %d launch %d,%d home %d,%d buoys %d"
                 " joining %u leaving %u",
                 ride->kind, ride->state, ride->condition, ride->carCount, ride->maxCars, ride->riderCount,
                 ride->duration, ride->launchX, ride->launchZ, ride->homeX, ride->homeZ, ride->buoyListCount,
                 ride->joining, ride->leaving);
  std::fprintf(stderr, "\n");
  if (ride)
    for (const tabBUOY* b = BumpAt<tabBUOY>(ride->buoyList); b; b = BumpAt<tabBUOY>(b->next)) {
      std::fprintf(stderr, " buoy %d flags %x at %d,%d\n", b->index, b->flags, b->x, b->z);
      if (b->next == ride->buoyList) break;
    }
  const tagBUMP* cars = BumpCars();
  for (int i = 0; ride && cars && i < kBumpMaxCars; ++i)
    if ((cars[i].flags & BUMP_INUSE) && BumpRideOf(&cars[i]) == ride)
      std::fprintf(stderr, "kart %d flags %x at %d,%d speed %d timer %d riders %u buoy %d\n", i, cars[i].flags, cars[i].x,
                   cars[i].z, cars[i].speed, cars[i].timer, cars[i].riders, cars[i].targetBuoy);
}

// The run's figures and its digest.
void Report(CWorld& world, ParkRun& run) {
  Fnv fnv;
  auto* bank = static_cast<CBankAccount*>(world.GetBankAccount());
  if (bank) {
    fnv.Value(bank->mBalance);
    fnv.Value(bank->mProfitThisYear);
    fnv.Value(bank->mLastBalance);
    fnv.Value(bank->mTurnEnteredRed);
    run.balance = bank->mBalance;
  }
  const CParkTime& time = world.mMacroAI.mParkTime;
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

  // The analyser's monthly series, each in full.
  CParkAnalyser* analyser = ParkAnalyser();
  if (analyser) {
    const CParkAnalyser& a = *analyser;
    for (const CHistory<int, 144>* ring :
         {&a.mMonthlyBalance, &a.mMonthlyParkValue, &a.mMonthlyExpenditure, &a.mMonthlyWages, &a.mMonthlyTraining,
          &a.mMonthlyIncome, &a.mMonthlyAdmission, &a.mMonthlyShopTakings, &a.mMonthlySideshowTakings,
          &a.mMonthlyVisitorsInPark, &a.mMonthlyLifetimeVisitors, &a.mMonthlyRidesInPark, &a.mMonthlyArrivals,
          &a.mMonthlyStayLength, &a.mMonthlyParkRating}) {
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
    run.months = a.mMonthlyBalance.HowFarBack();
    a.mMonthlyParkRating.GetValue(run.lastRating, 0);
    a.mMonthlyArrivals.GetSumOfLast(run.arrivalsBooked, 144);
    double booked = 0;
    a.mMonthlyAdmission.GetSumOfLast(booked, 144);
    run.admissions = static_cast<int64_t>(booked) + a.mMonthlyAdmission.mTemp;
  }

  wml::FileSystem::CMemFile file;
  const bool saved = file.Open(4096) == 0 && world.Save(&file) == 1;
  if (saved) {
    std::string bytes(static_cast<size_t>(file.GetSize()), '\0');
    file.Seek(0, 0);
    file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
    fnv.Add(bytes.data(), bytes.size());
  }
  run.visitors = analyser ? analyser->NumberOfVisitorsInPark() : 0;
  run.lifetimeVisitors = world.mNumberOfVisitorsToDate;
  run.arrivals = Arrivals();
  run.departed = run.arrivals - static_cast<int32_t>(Snapshot().size());
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed) {
    if (!e->thing || e->thing->mModel != CThing::MODEL_OBJECT) continue;
    const auto* o = static_cast<const CObject*>(e->thing);
    run.takings += o->mTotalTakings;
    const int32_t kind = o->Kind();
    if (kind == 0) run.rideUses += o->mNumCustomers;
    if (kind == 1) run.shopUses += o->mNumCustomers;
    if (kind == 2) run.sideshowUses += o->mNumCustomers;
    for (const ParkPrice& p : kParkPrices)
      if (p.type == o->mId) run.attractions.push_back({p.type, o->mPricePerUse, o->mNumCustomers, o->mTotalTakings});
  }
  if (Debugging())
    for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed) {
      if (!e->thing || e->thing->mModel != CThing::MODEL_OBJECT) continue;
      auto* o = static_cast<CObject*>(e->thing);
      std::fprintf(stderr, "object %u type %u flags %x canload %d state %d boq %u entry %u vars", o->GetThingId(), o->mId,
                   o->mFlags, o->mCanLoad, o->mState, o->GetBackOfQueue(), o->mEntryPos);
      for (int v = 0; v < 12; ++v) std::fprintf(stderr, " %d", RSSE_Getvar(o->Script(), v));
      std::fprintf(stderr, "\n");
    }
  if (Debugging())
    for (const VisitorSnapshot& v : Snapshot())
      std::fprintf(stderr, "visitor %u state %d major %u at %d,%d happy %d thirst %d hunger %d toilet %d\n", v.id,
                   v.state, v.major, GetThing(v.id)->CellX(), GetThing(v.id)->CellY(), v.needs[0], v.needs[1],
                   v.needs[2], v.needs[3]);
  if (CObject* coaster = AttractionOfType(kParkCoaster)) {
    if (const tag_sCoasterInstance* c = GetCoasterInstanceFromCObject(coaster)) {
      run.coasterClosed = IsTrackClosed(c) != 0;
      run.coasterBuiltOn = (c->sTrack.uiTrackFlags & TRACK_BUILT_ON) != 0;
      run.coasterExcitementRating = c->sTrack.fExcitementRating;
      run.coasterSickness = c->sTrack.fSicknessRating;
    }
    float length = 0;
    uint32_t loops = 0;
    GetCoasterTrackStats(coaster, &length, &run.coasterHighest, &run.coasterTopSpeed, &loops);
    run.coasterExcitement = coaster->GetExcitementLevel(false);
    if (Debugging())
      if (const tag_sCoasterInstance* c = GetCoasterInstanceFromCObject(coaster))
        std::fprintf(stderr, "coaster state %x flags %x trains %u active %u samples %u length %.1f error %u\n", c->uiState,
                     c->uiFlags, c->psType->uiMaxTrains, c->sTrack.uiNumActiveTrains, c->sTrack.uiNumSamples,
                     c->sTrack.fTrackLength, c->sTrack.uiTrackError);
    if (Debugging())
      if (const tag_sCoasterInstance* c = GetCoasterInstanceFromCObject(coaster); c && c->sTrack.psTrains)
        for (uint32_t i = 0; i < c->psType->uiMaxTrains; ++i) {
          const sTrainInstance& t = c->sTrack.psTrains[i];
          std::fprintf(stderr, "coaster id %u script %d max %.2f setting %u scale %.2f car0 flags %x\n", c->uiInstanceID,
                       c->iScriptID, c->fMaxSpeed, c->uiSpeedSetting, c->fSpeedScale,
                       t.psFirstCar ? t.psFirstCar[0].uiFlags : 0xdead);
          std::fprintf(stderr, "train %u flags %x pos %.2f speed %.2f riders %u fill %u cars %u\n", i, t.uiFlags,
                       t.fPosition, t.fSpeed, t.uiNumRiders, t.uiSeatsToFill, t.uiNumCars);
        }
  }
  if (CObject* karts = AttractionOfType(kParkKarts)) {
    run.kartTrackValid = karts->mIsTrackRideValid != 0;
    if (Debugging()) DumpKarts(karts);
  }
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed) {
    const CStaff* staff = e->thing ? STAFF_Of(e->thing->mId) : nullptr;
    if (!staff) continue;
    ++run.staffAtEnd;
    fnv.Value(staff->mState);
    fnv.Value(staff->mEnergy);
    fnv.Value(staff->mHappiness);
    fnv.Value(staff->mCurrentPayGrade);
  }
  if (const CAdvisor* advisor = Advisor())
    for (const CAdvisorRequest& r : advisor->mQueue)
      if (r.mValid) run.advisorQueued += std::to_string(r.mMessage) + " ";
  fnv.Value(run.visitors);
  fnv.Value(run.lifetimeVisitors);
  fnv.Value(run.takings);
  fnv.Value(run.coasterLaps);
  run.gameTick = world.mGameTick;
  run.digest = fnv.h;
  run.ok = saved && bank != nullptr;
}

}  // namespace

void AddParkTheme(GameData& data) { AddParkItems(data); }

void WriteParkGame(const std::filesystem::path& gameFolder, bool staff, bool advisor) {
  GameData data = Minimal();
  if (advisor) AdvisorSam(data.Sam("data:advisor:advisor.sam"));
  SamText& sam = data.Sam("data:levels:jungle:Standard.sam");
  if (staff) StaffBalanceSam(sam);
  MapBalance::Standard().Write(sam);
  ArrivalValues arrival;
  arrival.pointsPerVisitor = 10;
  VisitorBalanceSam(sam, DefaultPeepTypes(), arrival);
  BankAccountSam(sam);
  WeatherSam(sam);
  AddParkTheme(data);
  data.WriteGameFolder(gameFolder);
}

namespace {

// What the frame driver keeps from frame to frame over a run: the turn last played, the advisor's
// last line started, the coaster's laps.
struct Frames {
  uint32_t lastTick = 0;
  uint32_t lineStarted = 0;
  CoasterLaps laps;
  KartRaces races;
};
Frames gFrames;

// The frame clock from now, as the park screen starts it.
void StartFrames(const CWorld& world) {
  gTickNow = gTickTime = gLastFlyTime = gLastTurnTime = static_cast<int32_t>(gClock.Read());
  gTickCount = 0;
  gFrames = Frames{};
  gFrames.lastTick = world.mGameTick;
}

}  // namespace

CWorld* OpenLevel(const char* levelFolder, uint32_t seed, ParkRun& run) {
  CMessageCentre::Destroy();
  // The engine parts the level's terrain needs.
  if (!gei_MathUnit) Matrix_Init();
  BuildGeometryTables(4096);
  InstallEngineFileCallbacks();
  if (!gei_HField) HField_Init();
  gKVLFlags |= KVL_ACTIVE;
  static bool resources = false;
  if (!resources) gGame.InitResources(), resources = true;
  std::string theme = levelFolder;
  theme = theme.substr(theme.rfind(':') + 1);
  if (gGame.ThemeCount() == 0) gGame.AddThemeName(theme.c_str());
  gGame.SetCurrentTheme(theme.c_str());
  gGame.InitThemeResources(levelFolder);
  // As the frame driver loads a level.
  RSSE_Init();
  FLY_Init();
  msl_srand(seed);
  if (!LevelInit1() || !gGame.InitWorld() || !gGame.InitTheme(levelFolder) || !LevelInit2()) {
    run.error = "the level did not load";
    return nullptr;
  }
  CWorld* world = gGameWorld;
  world->SeedRand(seed);
  StartFrames(*world);
  return world;
}

CWorld* OpenPark(const char* levelFolder, const ParkOptions& options, ParkRun& run) {
  CWorld* world = OpenLevel(levelFolder, options.seed, run);
  if (!world) return nullptr;
  LayRoad(*world);
  if (options.sound) {
    // The level's own sound resources, which the game makes for the themes it knows of when its
    // resources are made (this run names its theme after that).
    gGame.InitLocalSoundResources();
    SOUND_Init("", 1, 60);
    SND_RegisterGlobalSounds();
    std::string theme = levelFolder;
    SND_RegisterLocalParkSounds(theme.substr(theme.rfind(':') + 1).c_str());
    // The listener stands south of the coaster's station, looking north over it.
    SOUND_SetEarPosition(400, 20, 360, 0, 0, -1, 0, 1, 0);
  }
  Player player;
  if (!BuildPark(*world, player, options, run)) return nullptr;
  if (Debugging()) DumpMap(*world, 30, 15, 67, 48);
  if (options.staff > 0) HireMoreStaff(options.staff);
  if (options.visitors > 0) AddVisitors(options.visitors, options.attractions > 0);
  world->SetParkOpenOrClosed(1, 0);
  if (options.rain)
    for (int i = 0; i < 10; ++i) WeatherDownLots();
  StartFrames(*world);
  return world;
}

void PlayParkTurn(ParkRun& run) {
  CWorld* world = gGameWorld;
  // Frames as the park screen's frame driver runs them, one simulation step each, until the turn
  // counter moves on from where it stands now (a loaded park stands where its save left it); a
  // park that stopped playing turns ends the wait instead of hanging the run.
  gFrames.lastTick = world->mGameTick;
  for (int frame = 0; frame < 10000 && world->mGameTick == gFrames.lastTick; ++frame) {
    PlayFrame();
    gFrames.laps.Frame(run);
    gFrames.races.Frame(run);
  }
  gFrames.lastTick = world->mGameTick;
  if (Debugging() && world->mGameTick % 500 == 0)
    if (CObject* karts = AttractionOfType(kParkKarts)) DumpKarts(karts);
  if (const CAdvisor* advisor = Advisor(); advisor && advisor->IsPlaying() &&
                                           advisor->mLastActionStarted != gFrames.lineStarted) {
    gFrames.lineStarted = advisor->mLastActionStarted;
    run.advisorSaid += std::to_string(world->mGameTick) + ":" + std::to_string(advisor->mMessagePlaying) + " ";
  }
}

void RestartParkCounts(ParkRun& run) {
  run.coasterLaps = run.coasterLapsWithRiders = run.coasterRiderFrames = 0;
  run.kartRiderFrames = 0;
  gFrames.laps = CoasterLaps{};
  run.kartRaces = run.kartDriversOff = 0;
  run.kartFarthest = 0;
  gFrames.races = KartRaces{};
}

void DigestPark(ParkRun& run) { Report(*gGameWorld, run); }

ParkCensus TakeParkCensus(const ParkRun& run) {
  ParkCensus census;
  for (const ParkPrice& p : kParkPrices) census.uses.emplace_back(p.type, 0u);
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed) {
    if (!e->thing || e->thing->mDead) continue;
    if (const CPerson* p = PERSON_Of(e->thing->mId)) {
      census.visitors.emplace_back(p->GetThingId(), p->mArrivalDate);
      continue;
    }
    if (e->thing->mModel != CThing::MODEL_OBJECT) continue;
    const auto* o = static_cast<const CObject*>(e->thing);
    for (auto& [type, uses] : census.uses)
      if (type == o->mId) uses += o->mNumCustomers;
  }
  std::sort(census.visitors.begin(), census.visitors.end());
  census.coasterLapsWithRiders = run.coasterLapsWithRiders;
  census.coasterRiderFrames = run.coasterRiderFrames;
  census.kartRaces = run.kartRaces;
  census.kartRiderFrames = run.kartRiderFrames;
  return census;
}

void ClosePark() {
  if (SOUND_IsOn()) {
    SND_FreeLocalParkSounds();
    SND_FreeGlobalSounds();
    SOUND_Close();
  }
  gGame.ExitLevel();
  LevelDeInit(false);
  RSSE_Close();
  FLY_Close();
  CMouse::Destroy();
}

ParkRun RunPark(const char* levelFolder, const ParkOptions& options) {
  ParkRun run;
  CWorld* world = OpenPark(levelFolder, options, run);
  if (!world) return run;
  while (world->mGameTick < options.turns) {
    const uint32_t tick = world->mGameTick;
    PlayParkTurn(run);
    if (world->mGameTick == tick) return run.error = "the park stopped playing turns", run;
    if (options.arrivalsUntil && world->mGameTick == options.arrivalsUntil) run.arrivalsEarly = Arrivals();
    if (world->mGameTick != options.reloadAt) continue;
    const std::vector<VisitorSnapshot> before = Snapshot();
    wml::FileSystem::CMemFile saved;
    if (saved.Open(4096) != 0 || world->Save(&saved) != 1) return run.error = "the save failed", run;
    // The things of the old world stay where they are: the fresh world takes the table over, and
    // the scripts, ride instances and coasters (saved by their own modules) run on.
    auto* fresh = new CWorld;
    fresh->Allocate();
    saved.Seek(0, 0);
    if (fresh->Load(&saved) != 1) return run.error = "the load failed", run;
    world = fresh;
    gGameWorld = fresh;
    const std::vector<VisitorSnapshot> after = Snapshot();
    run.reloadedVisitors = static_cast<int>(after.size());
    run.reloadedSame = before == after;
  }
  Report(*world, run);
  ClosePark();
  return run;
}

}  // namespace kvl::kit
