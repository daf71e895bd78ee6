// A new level in a new world: balance values, map and macro simulation, the park's services in a
// fixed order (so every game of a level gives them the same ids), the gates and the lights.
#include <cstdio>

#include "engine/terrain/rain.h"
#include "game/economy/advisor.h"
#include "game/economy/bank_account.h"
#include "game/economy/challenges.h"
#include "game/economy/mechanic_hq.h"
#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/economy/research_lab.h"
#include "game/economy/staff_hq.h"
#include "game/interface/MessageCentre.h"
#include "game/interface/UIMsgReceiver.h"
#include "game/people/vehicle.h"
#include "game/rides/bumper_rides.h"
#include "game/save/action_recorder.h"
#include "game/save/file_paths.h"
#include "game/shell/game_type.h"
#include "game/shell/shell_balance.h"
#include "game/world/bkw_extras.h"
#include "game/world/tag_system.h"
#include "game/world/weather.h"
#include "game/world/world.h"
#include "host/kells_core.h"

namespace {

// Building a level runs from data to things: the balance tables are loaded first, then the random
// seeds, map and macro simulation are started, and only then are the services and features made.
// The two helpers hand back the new thing's id, or 0 when nothing was made, and the world keeps
// these ids in its members. The world state stays at no level throughout and turns to running
// after the new-level message is posted. The height field getters at the end read from the same
// main balance, so their answers follow the tables loaded here.
ThingId MakeService(uint8_t model) {
  CThing* thing = model == CThing::MODEL_TAGSYSTEM      ? static_cast<CThing*>(MakeThing<CTagSystem>())
                  : model == CThing::MODEL_BANKACCOUNT ? static_cast<CThing*>(MakeThing<CBankAccount>())
                  : model == CThing::MODEL_WEATHER     ? static_cast<CThing*>(MakeThing<CWeather>())
                  : model == CThing::MODEL_PARKANALYSER ? static_cast<CThing*>(MakeThing<CParkAnalyser>())
                  : model == CThing::MODEL_CHALLENGEHQ ? static_cast<CThing*>(MakeThing<CChallengeHQ>())
                  : model == CThing::MODEL_ADVISOR     ? static_cast<CThing*>(MakeThing<CAdvisor>())
                  : model == CThing::MODEL_UIMSGRECEIVER ? static_cast<CThing*>(MakeThing<CUIMsgReceiver>())
                  : model == CThing::MODEL_STAFFHQ     ? static_cast<CThing*>(MakeThing<CStaffHQ>())
                  : model == CThing::MODEL_MECHANICHQ  ? static_cast<CThing*>(MakeThing<CMechanicHQ>())
                  : model == CThing::MODEL_RESEARCHLAB ? static_cast<CThing*>(MakeThing<CResearchLab>())
                                                       : nullptr;
  // A model outside the chain above ends here as a null thing and gives id 0.
  return thing ? thing->GetThingId() : 0;
}

ThingId MakeFeature(const char16_t* name) {
  const ObjectId type = WORLD_FeatureType(name);
  if (!type) return 0;  // "Could not find the gates feature"
  CObject* object = MakeThing<CObject>(MapId{1}, type, int32_t{0}, int32_t{0});
  return object ? object->GetThingId() : 0;
}

}  // namespace

int CWorld::SetupNewLevel(const char* levelFolder) {
  mWorldState = WORLD_NOLEVEL;
  mControls.SetupInitialControls();
  gActionRecorder.ResetActionRecording();
  // Cleared before the level's own setup runs, so nothing carries over from a level set up
  // earlier.
  for (uint8_t& b : gParkRequiredRides) b = 0;

  char path[512];
  int result;
  if (gGameType == 1) {
    // The shared table replaces whatever was loaded, and the level's own file then goes over it,
    // so the order of the two loads matters.
    result = gMainBalance.Load("data:levels:online_Standard.sam", LOAD_REPLACE);
    snprintf(path, sizeof path, "%s:%s", levelFolder, "online_Standard.sam");
    // Load stands left of the && so that the overlay is still read when the first load failed; the
    // result is true only if both succeeded.
    result = gMainBalance.Load(path, LOAD_OVERLAY) && result;
  } else {
    result = gMainBalance.Load("data:levels:Standard.sam", LOAD_REPLACE);
    snprintf(path, sizeof path, "%s:%s", levelFolder, "Standard.sam");
    result = gMainBalance.Load(path, LOAD_OVERLAY) && result;
    // This third layer goes on last, over the other two; for a folder "a:b" the path is
    // "a:b:Easy_Standard.sam".
    if (gGameType == 2) {
      // Not critical when the theme has none.
      snprintf(path, sizeof path, "%s:%s%s", levelFolder, "Easy_", "Standard.sam");
      gMainBalance.Load(path, LOAD_OVERLAY);
    }
  }

  BMP_InitSystem();
  kvl::BkwSetupLevel(levelFolder);

  mGameTick = 0;
  // The seed is the wall clock in seconds, so two setups within the same second start alike.
  SeedRand(static_cast<uint32_t>(KellsUtilities::UTimer::GetWallSeconds()));
  // The weather's drawing takes its own numbers: drawing frames leaves the park's generator alone.
  Rain_SeedRandom(static_cast<uint32_t>(mRandomSeed));
  mMap.Init();
  mMacroAI.Init();
  Pilot::init_behaviours();
  mNumberOfVisitorsToDate = 0;

  mStaffHQ = MakeService(CThing::MODEL_STAFFHQ);
  mMechanicHQ = MakeService(CThing::MODEL_MECHANICHQ);
  mAdvisor = MakeService(CThing::MODEL_ADVISOR);
  mTagSystem = MakeService(CThing::MODEL_TAGSYSTEM);
  mParkAnalyser = MakeService(CThing::MODEL_PARKANALYSER);
  mResearchLab = MakeService(CThing::MODEL_RESEARCHLAB);
  mWeather = MakeService(CThing::MODEL_WEATHER);
  mBankAccount = MakeService(CThing::MODEL_BANKACCOUNT);
  mUIMsgReceiver = MakeService(CThing::MODEL_UIMSGRECEIVER);
  mChallengeHQ = MakeService(CThing::MODEL_CHALLENGEHQ);
  // Runs once all ten services have been made, and is skipped when there is no lab.
  if (CResearchLab* lab = ResearchLab()) lab->Init();

  // ArrivalVehicle_DoNextLeg makes a vehicle when its member is 0, so an old id left here would be
  // taken for an existing one.
  mCurrentArrivalVehicle = mArrivalVehicle_Size1 = mArrivalVehicle_Size2 = mArrivalVehicle_Size3 = 0;
  // May be 0 when the ride database has no such feature; the ParkGates methods test for that, and
  // the status is then -1.
  mParkGates = MakeFeature(u"gates");
  mTrafficLights = MakeFeature(u"lights");
  kvl::BkwSetupOutside(levelFolder);

  CMsgEvent newLevel(0);
  CMessageCentre::Get()->PostMessage(&newLevel);
  mWorldState = WORLD_RUNNING;
  // Tells only how the required balance loads went; the setup runs to its end and the world is
  // running either way.
  return result;
}

namespace {
// An integer of the level's map information; 0 when the main balance lacks it.
int32_t MapInfo(const char* field) {
  int entry = -1;
  // The row index is used only after a successful lookup, so the starting -1 never reaches the
  // table.
  if (!gMainBalance.Initialised() || !gMainBalance.LocateBalanceTableRow("MapInfo", field, &entry, false, 0)) return 0;
  return gMainBalance.Refs()[entry].value[0].i;
}
}  // namespace

// Looked up by name on each call, with nothing cached.
int32_t CWorld::GetHeightfieldXStart() { return MapInfo("HeightfieldXStart"); }
int32_t CWorld::GetHeightfieldYStart() { return MapInfo("HeightfieldYStart"); }
int32_t CWorld::GetHeightfieldWidth() { return MapInfo("HeightfieldWidth"); }
int32_t CWorld::GetHeightfieldHeight() { return MapInfo("HeightfieldHeight"); }
