// The game object: themes, the world of each level, the theme's level set-up and localised names.
#include "game/shell/game_object.h"

#include <strings.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "base/log.h"
#include "base/mod_flags.h"
#include "engine/core/display.h"
#include "engine/draw/texture_entry.h"
#include "engine/draw/texture_load.h"
#include "engine/terrain/sky.h"
#include "game/coasters/coaster_instances.h"
#include "game/coasters/coaster_records.h"
#include "game/coasters/coaster_train.h"
#include "game/economy/advisor_speech.h"
#include "game/economy/bank_account.h"
#include "game/economy/clock.h"
#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/economy/park_time.h"
#include "game/game_text.h"
#include "game/input/mouse.h"
#include "game/interface/MessageCentre.h"
#include "game/interface/UIInterface.h"
#include "game/media/sound_layer.h"
#include "game/people/bkw_visitors.h"
#include "game/people/bkw_walkers.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/people/thoughts.h"
#include "game/people/vehicle.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_types.h"
#include "game/rides/rsse.h"
#include "game/save/file_paths.h"
#include "game/save/master_save.h"
#include "game/shell/clocks.h"
#include "game/shell/korvoland.h"
#include "game/shell/level_setup.h"
#include "game/shell/shell_balance.h"
#include "game/sprites/particles.h"
#include "game/sprites/script_blocks.h"
#include "game/sprites/sprite_script.h"
#include "game/view/camera.h"
#include "game/view/level_lights.h"
#include "game/view/screen_effects.h"
#include "game/world/cell_tools.h"
#include "game/world/dynamic_cell_meshes.h"
#include "game/world/sky_objects.h"
#include "game/world/world.h"
#include "host/content_overlays.h"
#include "studio/FileSystem.h"
#include "studio/XnITable.h"
#include "studio/XnVTag.h"

CGame gGame;

namespace kvl {

void BkwWorldText(const char* display, int index, char16_t* out, int size) {
  if (!display || !out || size < 1 || index < 0 || index > 2) return;
  std::string text = display;
  const size_t space = text.rfind(' ');
  if (index == 1 && space != std::string::npos) text.resize(space);
  if (index == 2) text = space == std::string::npos ? std::string() : text.substr(space + 1);
  int i = 0;
  for (; i < size - 1 && i < static_cast<int>(text.size()); ++i) out[i] = static_cast<unsigned char>(text[i]);
  out[i] = 0;
}
}  // namespace kvl

namespace {

constexpr const char16_t* kFixedThemes[4] = {u"jungle", u"hallow", u"fantasy", u"space"};
// The park gate's ride type of each fixed theme.
constexpr ObjectId kThemeGates[4] = {1601, 2601, 4601, 3601};

// The converted world a theme name stands for, or null.
const kvl::BkwWorld* ConvertedWorld(const char16_t* theme) {
  if (!theme) return nullptr;
  std::string narrow;
  for (const char16_t* c = theme; *c; ++c) {
    if (*c >= 128 || narrow.size() >= 31) return nullptr;
    narrow += static_cast<char>(*c);
  }
  for (const kvl::BkwWorld& w : kvl::kBkwWorlds)
    if (strcasecmp(w.folder, narrow.c_str()) == 0) return &w;
  return nullptr;
}

const char* Themed(const char* path, const char* sub, std::string& out) {
  out = path;
  if (out.empty() || out.back() != ':') out += ':';
  out += sub;
  return out.c_str();
}

}  // namespace

CGame::CGame() : currentThemeName("KVLand"), resourceManager(new CKVResourceManager) {}

CGame::~CGame() {
  while (themeNames.GetCount()) delete themeNames.RemoveHead();
  delete resourceManager;
}

const char* get_theme_path() {
  static std::string path;
  path = FS_DataPath();
  if (path.empty() || path.back() != ':') path += ':';
  path += "levels:" + gGame.currentThemeName;
  return path.c_str();
}

namespace {
// FNV-1a over the world's saved stream: two worlds that would save alike have the same digest.
uint64_t WorldDigest(CWorld& world) {
  wml::FileSystem::CMemFile file;
  if (file.Open(4096) != 0 || world.Save(&file) != 1) return 0;
  const int32_t size = file.GetSize();
  std::string bytes(size > 0 ? static_cast<size_t>(size) : 0, '\0');
  file.Seek(0, 0);
  if (!bytes.empty()) file.Read(bytes.data(), static_cast<uint32_t>(bytes.size()));
  uint64_t h = 14695981039346656037ull;
  for (const char c : bytes) h = (h ^ static_cast<uint8_t>(c)) * 1099511628211ull;
  return h;
}

// What a player sees of the park as it is left: its date, its attractions, the visitors in it and
// the cash in the bank.
void LogParkLeft(CWorld& world) {
  int32_t year = 0, month = 0, day = 0;
  world.mMacroAI.mParkTime.GetFunnyTime(&year, &month, &day);
  int attractions = 0;
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed)
    attractions += e->thing && e->thing->mModel == CThing::MODEL_OBJECT && !e->thing->mDead;
  const CParkAnalyser* analyser = ParkAnalyser();
  const auto* bank = static_cast<const CBankAccount*>(world.GetBankAccount());
  KellsUtilities::UDebug("park left on %04d-%02d-%02d with %d attractions, %d visitors and %d in the bank\n", year,
                         month, day, attractions, analyser ? analyser->NumberOfVisitorsInPark() : 0,
                         bank ? bank->GetBalance() : 0);
  // What the staff got done in the park, and the golden tickets the player holds.
  const StaffWorkDone& w = gStaffWorkDone;
  KellsUtilities::UDebug("staff's work: %u litter swept, %u toilets cleaned, %u bins emptied, %u breakdowns repaired, "
                         "%u rides serviced, %u upgrades installed, %u visitors caught, %u trainings paid\n",
                         w.litterSwept, w.toiletsCleaned, w.binsEmptied, w.breakdownsRepaired, w.ridesServiced,
                         w.upgradesInstalled, w.visitorsCaught, w.trainingsPaid);
  // On a converted world, what each visitor took from its tables: look, type (and the cash it
  // brought) and umbrella, held up once its sprite is spawned. The first twenty are enough to tell.
  if (kvl::BkwConvertedWorld()) {
    int listed = 0;
    for (CThingArrayEntry* e = gUsedThingHead; e && listed < 20; e = e->nextUsed)
      if (const CPerson* p = e->thing ? PERSON_Of(e->thing->mId) : nullptr) {
        ++listed;
        KellsUtilities::UDebug("converted world's visitor %u: look %d, type %d, %u cash, %s\n",
                               static_cast<unsigned>(p->mId), kvl::BkwChooseLook(p->mId), kvl::BkwVisitorType(*p),
                               static_cast<unsigned>(p->mCash),
                               p->mRemainingBalloonLife != CPerson::kUmbrellaLife ? "no umbrella"
                               : p->mBalloonScript                                 ? "an umbrella held up"
                                                                                   : "an umbrella");
      }
    // Its litter bins: how full each is and the fill at which handymen come to empty it, and the
    // litter visitors have put in them.
    for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed) {
      if (!e->thing || e->thing->mModel != CThing::MODEL_OBJECT || e->thing->mDead) continue;
      const auto* bin = static_cast<const CObject*>(e->thing);
      const RSSE_SCRIPT* script = bin->Script();
      if ((bin->mFlags & CObject::FLAG_LITTER) && script && script->variableCount == 16)
        KellsUtilities::UDebug("converted world's bin %u: fill %d, dirty at %d\n", static_cast<unsigned>(bin->mId),
                               static_cast<int>(RSSE_Getvar(script, 4)), static_cast<int>(RSSE_Getvar(script, 11)));
    }
    KellsUtilities::UDebug("converted world's bins: %u pieces of litter put in\n", static_cast<unsigned>(gLitterPutInBins));
    KellsUtilities::UDebug("converted world's random walks: %u bridge steps, onto or along walkable ground\n",
                           static_cast<unsigned>(gBridgeStepsWalked));
    // Its tunnel top: whether the park has opened it, its covered cells, and the walkers' steps into
    // them under the top and on it.
    int covered = 0;
    for (uint64_t m = kvl::gBkwTunnelCovered; m; m &= m - 1) ++covered;
    KellsUtilities::UDebug("converted world's tunnel top: %s, %d cells covered; %u steps under it, %u on it\n",
                           kvl::BkwTunnelTopActive() ? "open" : "shut", covered,
                           static_cast<unsigned>(kvl::gBkwCoveredSteps[0]), static_cast<unsigned>(kvl::gBkwCoveredSteps[1]));
    // Every visitor's umbrella, beyond the twenty listed.
    int visitors = 0, umbrellas = 0, heldUp = 0;
    for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed)
      if (const CPerson* p = e->thing ? PERSON_Of(e->thing->mId) : nullptr) {
        ++visitors;
        umbrellas += p->mRemainingBalloonLife == CPerson::kUmbrellaLife;
        heldUp += p->mRemainingBalloonLife == CPerson::kUmbrellaLife && p->mBalloonScript != 0;
      }
    KellsUtilities::UDebug("converted world's umbrellas: %d of %d visitors carry one, %d held up\n", umbrellas, visitors,
                           heldUp);
  }
  KellsUtilities::UDebug("golden tickets held: %d, %d to spend\n", static_cast<int>(MasterSave()->HowManyTickets()),
                         static_cast<int>(MasterSave()->SpendingPower()));
  // Each attraction's use so far, as its panel counts it, with the name its sign wears.
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed) {
    if (!e->thing || e->thing->mModel != CThing::MODEL_OBJECT || e->thing->mDead) continue;
    const auto* object = static_cast<const CObject*>(e->thing);
    char16_t wide[64] = {};
    object->GetUIName(wide, 64);
    std::string name;
    // The name may come from a downloaded park: one line of the log, printable letters only.
    for (const char16_t* c = wide; *c; ++c) name += *c >= 0x20 && *c < 0x7F ? static_cast<char>(*c) : '?';
    KellsUtilities::UDebug("attraction %u: %u customers, %u taken%s%s%s\n", static_cast<unsigned>(object->mId),
                           static_cast<unsigned>(object->mNumCustomers), static_cast<unsigned>(object->mTotalTakings),
                           name.empty() ? "" : " (", name.c_str(), name.empty() ? "" : ")");
    // The 30-day figure its panel and the attractions list show, and the day not yet in it.
    double month = 0;
    const int days = object->mCustomersHistory.GetSumOfLast(month, 30);
    KellsUtilities::UDebug("attraction %u's panel: %.0f customers over %d days, %u today\n",
                           static_cast<unsigned>(object->mId), month, days,
                           static_cast<unsigned>(object->mCustomersHistory.mTemp));
    // A coaster's track as its figures rate it: its highest point tells a hill from a level loop.
    if (GetCoasterInstanceFromCObject(object)) {
      float highest = 0, topSpeed = 0;
      GetCoasterTrackStats(object, nullptr, &highest, &topSpeed, nullptr);
      KellsUtilities::UDebug("coaster %u: %.1f high, top speed %.2f, excitement %d\n", static_cast<unsigned>(object->mId),
                             highest, topSpeed, object->GetExcitementLevel(false));
    }
    // The layout its editor left: what a replayed recording must build again, and whether the
    // track crosses itself.
    if (const tag_sCoasterInstance* coaster = GetCoasterInstanceFromCObject(object)) {
      const sCoasterTrackParams& t = coaster->sTrack;
      KellsUtilities::UDebug("coaster %u's track: %u braces, %u pylons, %u samples, %s, %u collisions\n",
                             static_cast<unsigned>(object->mId), static_cast<unsigned>(t.uiNextBraceNumber),
                             static_cast<unsigned>(t.uiNextPylonNumber), static_cast<unsigned>(t.uiNumSamples),
                             (t.uiTrackFlags & 3) == TRACK_ENDED ? "closed" : (t.uiTrackFlags & TRACK_BROKEN) ? "broken open" : "open",
                             static_cast<unsigned>(t.uiTrackError));
    }
    // An upgrade names the ride it stands on; a track ride says whether its track is judged whole.
    if (const CThing* parent = object->GetUpgradeParent() ? GetThing(object->GetUpgradeParent()) : nullptr;
        parent && parent->mModel == CThing::MODEL_OBJECT)
      KellsUtilities::UDebug("upgrade %u stands on attraction %u at (%d,%d)\n", static_cast<unsigned>(object->mId),
                             static_cast<unsigned>(static_cast<const CObject*>(parent)->mId),
                             static_cast<int>(object->CellX()), static_cast<int>(object->CellY()));
    if (object->mTrackRideHandle)
      KellsUtilities::UDebug("attraction %u's track ride: %s\n", static_cast<unsigned>(object->mId),
                             object->mIsTrackRideValid ? "complete" : "open");
  }
}

// What the park's statistics say as it is left: the analyser's figures of the last month that ended,
// its answers now, the park's rating, value and pull, each attraction's wear, and how the walkers
// planned and thought in the level. Asked after the world's digest, as the answers refresh the
// analyser's cached figures.
void LogParkFigures() {
  CParkAnalyser* a = ParkAnalyser();
  if (!a) return;
  int balance = 0, value = 0, spent = 0, wages = 0, income = 0, admission = 0, arrivals = 0, visitors = 0, rating = 0;
  a->mMonthlyBalance.GetValue(balance, 0);
  a->mMonthlyParkValue.GetValue(value, 0);
  a->mMonthlyExpenditure.GetValue(spent, 0);
  a->mMonthlyWages.GetValue(wages, 0);
  a->mMonthlyIncome.GetValue(income, 0);
  a->mMonthlyAdmission.GetValue(admission, 0);
  a->mMonthlyArrivals.GetValue(arrivals, 0);
  a->mMonthlyVisitorsInPark.GetValue(visitors, 0);
  a->mMonthlyParkRating.GetValue(rating, 0);
  KellsUtilities::UDebug(
      "park analyser's months: %d ended, the last with balance %d, park value %d, spending %d, wages %d, income %d, "
      "admission %d, %d arrivals, %d visitors in the park and rating %d; wages %d so far this month\n",
      a->mMonthlyBalance.HowFarBack(), balance, value, spent, wages, income, admission, arrivals, visitors, rating,
      a->mMonthlyWages.mTemp);
  KellsUtilities::UDebug(
      "park analyser's answers: %d visitors in the park, %d rides, %d shops, %d toilets, %d staff, busy %d\n",
      a->GetVisitorsInPark(0), a->GetRidesInPark(0), a->NumberOfObjectTypeInPark(1, 0), a->NumberOfToiletsInPark(),
      a->NumberOfStaff(), a->HowBusyIsPark());
  KellsUtilities::UDebug("park rating %d, value %d, %d attraction points\n", a->GetOverallParkRating(),
                         a->GetParkValue(0), a->GetTotalParkAttractionPoints());
  // The staff's and cameras' reach, and what the searches around the park's entrance find there.
  const MapId gates = gWorld ? gWorld->mMap.GetParkEntrancePos(0) : 0;
  const MapId litter = a->GetNearbyLitteredCell(0, gates, 5);
  // The share is of the whole map's land, so a camera or two is also counted in cells.
  int secured = 0;
  if (gWorldMap)
    for (int y = 0; y < kMapEdge; ++y)
      for (int x = 0; x < kMapEdge; ++x) {
        const CMapCell* c = gWorldMap->GetMapCell(x, y);
        const CRegionEffectCell* fx = gWorldMap->GetRegionalEffectCell(CMap::IdOf(x, y));
        secured += c && fx && !c->IsWater() && !c->IsFreeform() && !c->IsLake() &&
                   fx->mpEffect[CRegionEffectCell::SECURITY] > 0;
      }
  KellsUtilities::UDebug(
      "park's coverage: paths patrolled %d%% by handymen and %d%% by guards, land secured %d%% (%d cells); near the "
      "entrance "
      "(%d,%d): %d visitors within 4 cells, a guard within 3: %s, unclaimed litter within 5 at (%d,%d)\n",
      a->PercentageOfAreaPatrolledBy(CThing::MODEL_HANDYMAN, CParkAnalyser::AREA_PATHS),
      a->PercentageOfAreaPatrolledBy(CThing::MODEL_GUARD, CParkAnalyser::AREA_PATHS), a->PercentageOfParkCoveredByCameras(),
      secured, CMap::XOf(gates), CMap::YOf(gates), a->CountNeighboursOfType(CThing::MODEL_PERSON, gates, 4, 0),
      a->IsNearbyThingOfType(CThing::MODEL_GUARD, gates, 3) ? "yes" : "no", litter ? CMap::XOf(litter) : -1,
      litter ? CMap::YOf(litter) : -1);
  // The park fence laid round the park at the level's start: its 2 x 2 pieces in the track layer,
  // those that wear a mesh, and those linked to a neighbour (as track or as fence).
  int fence = 0, fenceMeshes = 0, fenceJoined = 0;
  // The land the fence spans, and the kart and water track left in the track layer: what a land
  // purchase moves and what a sold or cut track leaves behind.
  int fenceX0 = kMapEdge, fenceY0 = kMapEdge, fenceX1 = -1, fenceY1 = -1, kart = 0, water = 0, startBlocks = 0;
  if (gWorldMap)
    for (int y = 0; y < kMapEdge; ++y)
      for (int x = 0; x < kMapEdge; ++x) {
        const CTrackCell* t = gWorldMap->GetTrackCell(x, y);
        if (!t || t->Origin() != t) continue;
        kart += t->mType == 11;
        water += t->mType == 16;
        startBlocks += t->mType == 13 || t->mType == 18;
        if (t->mType != CELL_HOARDING) continue;
        ++fence;
        fenceMeshes += t->mMeshInstance != 0;
        fenceJoined += t->GetNeighbours() != 0 || t->mHoardingNeighbours != 0;
        fenceX0 = std::min(fenceX0, x);
        fenceY0 = std::min(fenceY0, y);
        fenceX1 = std::max(fenceX1, x);
        fenceY1 = std::max(fenceY1, y);
      }
  KellsUtilities::UDebug(
      "park fence: %d pieces in the track layer, %d with a mesh, %d linked, from (%d,%d) to (%d,%d), its ends at "
      "(%d,%d) and (%d,%d)\n",
      fence, fenceMeshes, fenceJoined, fenceX0, fenceY0, fenceX1, fenceY1, static_cast<int>(gHoardingRight),
      static_cast<int>(gHoardingBottom), static_cast<int>(gHoardingLeft), static_cast<int>(gHoardingTop));
  KellsUtilities::UDebug("track layer: %d kart track pieces, %d water track pieces, %d start blocks\n", kart, water,
                         startBlocks);
  a->ClearMapData();
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed) {
    if (!e->thing || e->thing->mModel != CThing::MODEL_OBJECT || e->thing->mDead) continue;
    const auto* object = static_cast<const CObject*>(e->thing);
    KellsUtilities::UDebug("attraction %u's wear: condition %.2f, life left %.2f, state %d\n",
                           static_cast<unsigned>(object->mId), object->mCondition, object->mRemainingLife,
                           static_cast<int>(object->mState));
    // What the player last asked of it through its panel's toggles.
    KellsUtilities::UDebug("attraction %u is %s, service %s\n", static_cast<unsigned>(object->mId),
                           object->IsClosed() ? "closed" : "open",
                           object->IsFlaggedForMaintenance() ? "asked for" : "not asked for");
  }
  KellsUtilities::UDebug(
      "walkers planned again %u times for ground changed under them and %u times when stuck; %u "
      "thought bubbles shown\n",
      gVehReplansForGround, gVehReplansWhenStuck, gThoughtBubblesShown);
  gVehReplansForGround = gVehReplansWhenStuck = gThoughtBubblesShown = 0;
  KellsUtilities::UDebug("visitors who left a queue for its attraction's dirt: %u\n", gDirtyQueuesLeft);
  gDirtyQueuesLeft = 0;
}

// The display's switch for the theme's sky objects.
constexpr uint32_t kSkyObjectsEnabled = 0x400000;
}  // namespace

int CGame::InitWorld() {
  gStaffWorkDone = {};
  gLitterPutInBins = 0;
  gBridgeStepsWalked = 0;
  kvl::gBkwCoveredSteps[0] = kvl::gBkwCoveredSteps[1] = 0;
  CWorld* world = new (std::nothrow) CWorld;
  gGameWorld = world;
  if (!world) return 0;
  return world->Allocate() & 0xFF;
}

int CGame::InitTheme(const char* themePath) {
  if (!gRideDatabase.LoadThemeFrom(resourceManager)) return 0;
  CreateScratchGeomBuffer(0);  // sized by the ride types just loaded
  if (!gGameWorld || !gGameWorld->SetupNewLevel(themePath)) return 0;
  if (!InitLevel_Load(themePath)) return 0;
  return InitLevel_Initialise();
}

int CGame::InitLevel_Load(const char* themePath) {
  std::string path;
  OBJECT_Load(FindFilePath(Themed(themePath, "Scape.omp", path), 0x1));
  if (gei_Sky) gei_Sky->SkyLoad(themePath);
  if ((gei_Display.md_Flags & kSkyObjectsEnabled) && SkyObjectCount() > 0 && !skyObjects) {
    skyObjects = new CSkyObjects;
    skyObjects->InitSkyObjects();
  }
  if (!gHoardingsBalance434C.Load(Themed(themePath, "hoardings.sam", path), LOAD_REPLACE)) return 0;
  return gHoardingsBalance4130.Load(Themed(themePath, "endhoardings.sam", path), LOAD_REPLACE);
}

namespace {
// A value of the main balance; 0 when the key is missing.
const BalanceSlot* MainValue(const char* group, const char* field) {
  int entry = -1;
  if (!gMainBalance.Initialised() || !gMainBalance.LocateBalanceTableRow(group, field, &entry, 0, 0)) return nullptr;
  return gMainBalance.Refs()[entry].value;
}
// A value of a row of a table of the main balance; 0 when the key is missing.
int32_t MainRowInt(const char* table, int row, const char* field) {
  int entry = -1;
  if (!gMainBalance.Initialised() || !gMainBalance.LocateBalanceTableRow(table, field, &entry, 1, row)) return 0;
  const BalanceValueRef& ref = gMainBalance.Refs()[entry];
  return ref.value ? ref.value[row * ref.stride].i : 0;
}
constexpr int kAdvisorCostumeRows = 4;
int32_t MainInt(const char* group, const char* field) {
  const BalanceSlot* v = MainValue(group, field);
  return v ? v->i : 0;
}
float MainFloat(const char* group, const char* field) {
  const BalanceSlot* v = MainValue(group, field);
  return v ? v->f : 0.0f;
}
// The balance keeps colours with their top byte first; the engine wants it last.
uint32_t ThemeColour(const char* field) {
  const uint32_t c = static_cast<uint32_t>(MainInt("ThemeEngine", field));
  return c << 8 | c >> 24;
}
}  // namespace

// The theme's engine values, the advisor's costume and the tools' cell costs.
int CGame::InitLevel_Initialise() {
  gei_Display.SetFogColor(ThemeColour("FogColour"));
  gGlobalAmbientColour = ThemeColour("AmbientLightLevel");
  gGlobalLightColour = ThemeColour("DirectionalLightLevel");
  gHeightfieldRangeExtraX = std::max(0, MainInt("ThemeEngine", "ProceduralTexturingXOffset"));
  gHeightfieldRangeExtraY = std::max(0, MainInt("ThemeEngine", "ProceduralTexturingYOffset"));
  gGlobalLightDirection[0] = MainFloat("LightNormal", "X");
  gGlobalLightDirection[1] = MainFloat("LightNormal", "Y");
  gGlobalLightDirection[2] = MainFloat("LightNormal", "Z");
  gWaterStartPos[0] = MainFloat("WaterStartPos", "X");
  gWaterStartPos[1] = MainFloat("WaterStartPos", "Y");
  gWaterStartPos[2] = MainFloat("WaterStartPos", "Z");
  for (int row = 0; row < kAdvisorCostumeRows; ++row) {
    gAdvisorState.showAccessories[row] = MainRowInt("ThemeAdvisorCostumes", row, "AddOns");
    gAdvisorState.hideAccessories[row] = MainRowInt("ThemeAdvisorCostumes", row, "SubOffs");
  }
  LLCC_SystemLoadCosts();
  return 1;
}

void CGame::ExitLevel() {
  if (gGameWorld) {
    KellsUtilities::UDebug("level left after %u game turns\n", gGameWorld->mGameTick);
    KellsUtilities::UDebug("camera left looking at %.2f, %.2f\n", gCameraPosition.x, gCameraPosition.z);
    KellsUtilities::UDebug("world digest %016llx\n", static_cast<unsigned long long>(WorldDigest(*gGameWorld)));
    // A pool that fills up leaves new effects without a slot; the runs read this line to see it.
    KellsUtilities::UDebug("particles at level exit: %d of %d emitters live, %d starts refused\n", ParLiveEmitterCount(),
                           kParEmitters, gParRefusedStarts);
    // How the level's textures were found; the runs read this line to see the shared, the missing
    // and the queued ones.
    KellsUtilities::UDebug(
        "textures by folder and name: %d read, %d shared, %d not found; %d loaded once their model was set up\n",
        gTextureLoadTally.read, gTextureLoadTally.shared, gTextureLoadTally.notFound, gDelayedLoadsDone);
    KellsUtilities::UDebug("ride-script effects started: %u emitters, %u sounds\n", gRsseEmittersStarted,
                           gRsseSoundsStarted);
    KellsUtilities::UDebug("ride-script walkers drawn %u times, the highest %.2f above their ride's base\n",
                           gRsseWalkersDrawn, static_cast<double>(gRsseWalkerHighest));
    // The walkers' sprite scripts by state: a loaded park must hold the ones it was saved with.
    int scriptStates[5] = {};
    for (int32_t slot = 1; slot < gScriptTableSize; ++slot)
      if (const tagSCRIPT* script = SCR_GetScript(slot)) ++scriptStates[script->state >= 1 && script->state <= 4 ? script->state : 0];
    KellsUtilities::UDebug("sprite scripts at level exit: %d running, %d waiting, %d held, %d ended\n", scriptStates[1],
                           scriptStates[2], scriptStates[3], scriptStates[4]);
    // Where the scripts' blocks came from and how the pointer found walkers by their sprites, and
    // which script commands the park's scripts ran (command number x times), for the runs to read.
    KellsUtilities::UDebug("sprite-script blocks: %u taken from the arena, %u outside it; %d host sprites, %u traced\n",
                           gScriptBlocksTaken, gScriptBlocksOutsideArena, ESP_ScriptHostSpriteCount(),
                           gScriptHostSpritesTraced);
    std::string commands;
    for (int32_t k = 0; k < kScriptCommandCount; ++k)
      if (gScriptCommandsRun[k]) commands += " " + std::to_string(k) + "x" + std::to_string(gScriptCommandsRun[k]);
    KellsUtilities::UDebug("sprite-script commands run:%s\n", commands.c_str());
    LogParkLeft(*gGameWorld);
    LogParkFigures();
    gGameWorld->ExitLevel();
    gGameWorld->Free();
    delete gGameWorld;
    gGameWorld = nullptr;
    gWorld = nullptr;
    gWorldMap = nullptr;
  }
  gRideDatabase.ClearDatabase();
  DestroyAllRideTypes();
  if (gei_Sky) gei_Sky->Close();
  if ((gei_Display.md_Flags & kSkyObjectsEnabled) && skyObjects) {
    skyObjects->DestroySkyObjects();
    delete skyObjects;
    skyObjects = nullptr;
  }
  DestroyScratchGeomBuffer();
  CMessageCentre::Destroy();
  ClearThemeResources();
}

void CGame::DeInit() {
  ExitLevel();
  // The mode's own release runs (a staff member still carried is put down, a hire settled) before
  // the mouse goes.
  CMouse::Destroy();
}

void CGame::Iterate() {
  gClock.NextFrame();
  if (quitRequested) gKVLFlags |= KVL_QUIT;
}

namespace {
// Sound and the advisor stop: all sound, or only positioned sound and the advisor's voice.
void PauseSound(bool full) {
  if (full) {
    SOUND_Pause();
  } else {
    ADV_Pause();
    SOUND_SetPauseOn3DSoundsOnly(1);
  }
}
void ResumeSound(bool full) {
  if (full) {
    SOUND_UnPause();
  } else {
    ADV_UnPause();
    SOUND_SetPauseOn3DSoundsOnly(0);
  }
}
}  // namespace

void CGame::Pause(int kind, int full) {
  if (pausable != 1) return;
  paused = 1;
  if (kind == 1) gUIInterface.Pause();
  gClock.Pause();
  gVanillaTime.Pause();
  fullPause = static_cast<uint8_t>(full);
  PauseSound(full != 0);
}

void CGame::Unpause() {
  if (pausable != 1) return;
  paused = 0;
  gUIInterface.UnPause();
  gClock.UnPause();
  gVanillaTime.UnPause();
  ResumeSound(fullPause != 0);
}

void CGame::MatchSoundToPause() {
  if (paused)
    PauseSound(fullPause != 0);
  else
    ResumeSound(false);
}

void CGame::TogglePause(int full) {
  if (pausable != 1) return;
  gUIInterface.TogglePause();
  gClock.TogglePause();
  if (paused == 1) {
    paused = 0;
    gVanillaTime.UnPause();
    ResumeSound(fullPause != 0);
  } else {
    paused = 1;
    gVanillaTime.Pause();
    fullPause = static_cast<uint8_t>(full);
    PauseSound(full != 0);
  }
  // Where the park and its advisor's clock stood: neither moves on while the pause lasts.
  KellsUtilities::UDebug("park %s at turn %u, the advisor's clock at %d ms\n", paused ? "paused" : "resumed",
                         gGameWorld ? static_cast<unsigned>(gGameWorld->mGameTick) : 0u, RealTimePauseAdjusted());
}

void CGame::AddThemeName(const char* name) {
  for (void* at = themeNames.GetHeadPosition(); at;) {
    void* here = at;
    const std::string* entry = themeNames.GetNext(at);
    if (strcasecmp(entry->c_str(), name) >= 0) {
      themeNames.InsertBefore(new std::string(name), here);
      return;
    }
  }
  themeNames.AddTail(new std::string(name));
}

const char* CGame::ThemeName(int index) const {
  int i = 0;
  for (void* at = themeNames.GetHeadPosition(); at; ++i) {
    const std::string* name = themeNames.GetNext(at);
    if (i == index) return name->c_str();
  }
  return nullptr;
}

void CGame::SetCurrentThemeName() {
  const char* name = ThemeName(currentTheme);
  if (!name) return;
  currentThemeName = name;
  kvl::gBkwThemeIsMod = 0;
  for (const kvl::BkwWorld& w : kvl::kBkwWorlds)
    if (strcasecmp(w.folder, name) == 0) kvl::gBkwThemeIsMod = 1;
}

int CGame::SetCurrentTheme(int index) {
  if (index != currentTheme) {
    currentTheme = index;
    SetCurrentThemeName();
  }
  if (!currentThemeName.empty()) MasterSave()->ChangeCurrentTheme(currentThemeName.c_str());
  return 0;
}

int CGame::SetCurrentTheme(const char* name) {
  const int before = currentTheme;
  for (int i = 0; i < ThemeCount(); ++i) {
    SetCurrentTheme(i);
    if (strcasecmp(currentThemeName.c_str(), name) == 0) return 0;
  }
  return SetCurrentTheme(before);
}

void CGame::GetLocalisedThemeName(const char16_t* theme, std::u16string& out) const {
  if (!theme) return;
  for (int i = 0; i < 4; ++i)
    if (std::u16string(theme) == kFixedThemes[i]) {
      for (int t = 0; t < kTextTables; ++t)
        if (!std::strcmp(kTextTableSlots[t].table, "THEMENAMES::TableID") && gText.mTables[t]) {
          char16_t name[64] = {};
          gText.mTables[t]->FormatString(name, 64, static_cast<uint32_t>(i), static_cast<XnVTag*>(nullptr));
          out = name;
        }
      return;
    }
  // A converted world is named by its own title only while the converted worlds are on; otherwise
  // its folder stays a folder like any other, and the caller keeps the name it has.
  if (const kvl::BkwWorld* w = gModBkwWorlds ? ConvertedWorld(theme) : nullptr) {
    char16_t text[64];
    kvl::BkwWorldText(w->title, 0, text, 64);
    out = text;
  }
}

void CGame::GetLocalisedThemeName(const char* theme, std::u16string& out) const {
  if (!theme) return;
  std::u16string wide;
  for (const char* c = theme; *c; ++c) wide += static_cast<unsigned char>(*c);
  GetLocalisedThemeName(wide.c_str(), out);
}

void CGame::GetLocalisedThemeGateNames(const char16_t* theme, std::u16string& a, std::u16string& b) const {
  char16_t first[32] = {}, second[32] = {};
  bool fixed = false;
  for (int i = 0; i < 4 && theme; ++i)
    if (std::u16string(theme) == kFixedThemes[i]) {
      gRideDatabase.GetSignNameA(static_cast<uint16_t>(kThemeGates[i]), first, 32);
      gRideDatabase.GetSignNameB(static_cast<uint16_t>(kThemeGates[i]), second, 32);
      fixed = true;
    }
  if (!fixed)
    if (const kvl::BkwWorld* w = ConvertedWorld(theme)) {
      kvl::BkwWorldText(w->title, 1, first, 32);
      kvl::BkwWorldText(w->title, 2, second, 32);
    }
  a = first;
  b = second;
}

void CGame::InitResources() {
  CKVResourceManager& m = *resourceManager;
  auto add = [&m](CKVBaseResource* r, const char* how, const char* path, const char* wad = nullptr) {
    if (!std::strcmp(how, "all")) r->AddAllStorages(path);
    if (!std::strcmp(how, "local")) r->AddLocalStorage(path);
    if (!std::strcmp(how, "disc")) r->AddDiscStorage(path);
    if (wad) r->AddWADStorage(wad);
    m.RegisterResource(r);
  };
  add(new CKVTextureResource("Data", "data"), "all", "data");
  add(new CKVTextureResource("Levels", "levels"), "local", "levels");
  add(new CKVFMVResource("Movies", "data:movies"), "all", "data:movies");
  add(new CKVTextureResource("splash", "Korvo:Korvo Data:data:splash"), "all", "Korvo:Korvo Data:data:splash");
  add(new CKVSoundResource("GlobalSounds", "data:global:sound"), "local", "data:global:sound");
  add(new CKVSoundResource("GlobalSpeech", "data:global:speech"), "local", "data:global:speech");
  add(new CKVFontResource("Fonts", "data:fonts"), "local", "data:fonts");
  add(new CKVUIResource("UI", "data:ui"), "disc", "data:ui", "data:ui.wad");
  InitLocalSoundResources();
  add(new CKVSpriteResource("Sprites", "data:esprites"), "disc", "data:esprites", "data:esprites.wad");
  add(new CKVTextureResource("Generic", "data:generic"), "disc", "data:generic");
  add(new CKVLanguageResource("Langauge", "data:language"), "disc", "data:language");
  add(new CKVTextureResource("Lobby", "data:Lobby"), "disc", "data:Lobby", "data:Lobby.wad");
  add(new CKVAdvisorResource("GlobalAdvisor", "data:global:advisor"), "local", "data:global:advisor");
  add(new CKVTextureResource("Lips", "data:global:speech:lips"), "disc", "data:global:speech:lips",
      "data:global:speech:lips.wad");
}

void CGame::InitLocalSoundResources() {
  for (void* at = themeNames.GetHeadPosition(); at;) {
    const std::string& theme = *themeNames.GetNext(at);
    const std::string base = "data:levels:" + theme + ":";
    auto* sounds = new CKVSoundResource(("LocalSounds_" + theme).c_str(), (base + "sound").c_str());
    sounds->AddLocalStorage((base + "sound").c_str());
    resourceManager->RegisterResource(sounds);
    auto* speech = new CKVSoundResource(("LocalSpeech_" + theme).c_str(), (base + "speech").c_str());
    speech->AddLocalStorage((base + "speech").c_str());
    resourceManager->RegisterResource(speech);
    auto* music = new CKVSoundResource(("LocalMusic_" + theme).c_str(), (base + "music").c_str());
    music->AddAllStorages((base + "music").c_str());
    resourceManager->RegisterResource(music);
  }
}

void CGame::InitThemeResources(const char* themePath) {
  CKVResourceManager& m = *resourceManager;
  std::string path;
  auto local = [](CKVBaseResource* r, const char* root) {
    r->AddLocalStorage(root);
    return r;
  };
  m.RegisterResource(local(new CKVTextureResource(currentThemeName.c_str(), themePath), themePath));
  m.RegisterResource(static_cast<CKVSharedTextureResource*>(
      local(new CKVSharedTextureResource("SharedTex", Themed(themePath, "ShareTex", path)), path.c_str())));
  m.RegisterResource(static_cast<CKVSharedTextureResource*>(
      local(new CKVSharedTextureResource("Small_SharedTex", Themed(themePath, "ssharete", path)), path.c_str())));
  for (const char* list : {"Rides", "Features", "Sideshow", "Upgrades", "Shops"}) {
    auto* items = new CKVItemListResource(list, Themed(themePath, list, path));
    items->AddLocalStorage(path.c_str());
    m.RegisterResource(items);
  }
  m.RegisterResource(local(new CKVAdvisorResource("LocalAdvisor", Themed(themePath, "Advisor", path)), path.c_str()));
  m.RegisterResource(local(new CKVTerrainResource("Terrain", Themed(themePath, "Terrain", path)), path.c_str()));
  for (const char* tex : {"Dynamic", "Hoarding", "MiscMesh", "Queue"})
    m.RegisterResource(local(new CKVTextureResource(tex, Themed(themePath, tex, path)), path.c_str()));
}

void CGame::ClearThemeResources() {
  const std::string names[] = {currentThemeName, "SharedTex", "Small_SharedTex", "Rides", "Features", "Sideshow",
                               "Upgrades", "Shops", "LocalAdvisor", "Terrain", "Dynamic", "Hoarding", "MiscMesh",
                               "Queue"};
  for (const std::string& name : names) {
    CKVBaseResource* r = nullptr;
    if (resourceManager->FindResource(name.c_str(), &r)) resourceManager->UnregisterResource(r);
  }
}

int CGame_InitWorld() { return gGame.InitWorld(); }
int CGame_InitTheme(const char* themePath) {
  return gGame.InitTheme(themePath && *themePath ? themePath : get_theme_path());
}
void CGame_Iterate() { gGame.Iterate(); }
void CGame_InitResources() { gGame.InitResources(); }
void CGame_InitThemeResources() { gGame.InitThemeResources(get_theme_path()); }
void CGame_Pause(int kind, int full) { gGame.Pause(kind, full); }
void CGame_Unpause() { gGame.Unpause(); }
void CGame_SetPausable(int pausable) { gGame.SetPausable(pausable); }
void CGame_ExitLevel() { gGame.ExitLevel(); }
void CGame_DeInit() { gGame.DeInit(); }
void CWorld_DoGameTurn() {
  if (gGameWorld) gGameWorld->DoGameTurn();
}
void CWorld_DoOnlineGameTurn() {
  if (gGameWorld) gGameWorld->DoOnlineGameTurn();
}
void CWorld_UpdateBumperCarsInEngine(float fraction) {
  if (gGameWorld) gGameWorld->UpdateBumperCarsInEngine(fraction);
}
void CWorld_UpdateThingsInEngine(float fraction) {
  if (gGameWorld) gGameWorld->UpdateThingsInEngine(fraction);
}
