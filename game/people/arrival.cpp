/*
 * Runs arrivals as a two-state machine stepped by Update. While idle it waits out the time between
 * arrivals, then sizes a load from attraction points, weather and a cap on visitors. While
 * offloading it calls for a vehicle, tries to make one person per update once the vehicle's status
 * is 2, and with the load used up sends the vehicle on and restarts the wait. The world holds the
 * vehicle and its status; this class holds the load, the flag and the time the last unloading
 * ended.
 */
#include "game/people/arrival.h"

#include <cmath>

#include "base/log.h"
#include "game/economy/bank_account.h"
#include "game/economy/park_analyser.h"
#include "game/people/person.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/save/save_vars.h"
#include "game/world/weather.h"
#include "game/world/world.h"

extern int32_t gGameType;

namespace {

int32_t ArrivalValue(const char* field) { return EconomyBalanceValue("Arrival", field, -1); }

// Visitors made at the stop from the current load, for the log's line as the vehicle leaves.
int gGotOff = 0;

// The kind of the current vehicle, for the log.
const char* VehicleName(const CWorld& w) {
  if (!w.mCurrentArrivalVehicle) return "no vehicle";
  if (w.mCurrentArrivalVehicle == w.mArrivalVehicle_Size1) return "bus";
  return w.mCurrentArrivalVehicle == w.mArrivalVehicle_Size2 ? "seaplane" : "ferry";
}

// Converting a float outside the int range is undefined in C++, so such values are clamped first,
// and NaN gives the lowest int.
int32_t SaturateToInt(float v) {
  if (std::isnan(v) || v < -2147483648.0f) return static_cast<int32_t>(0x80000000u);
  if (v >= 2147483648.0f) return 0x7FFFFFFF;
  return static_cast<int32_t>(v);
}

}  // namespace

int32_t CArrival::HowManyPeople() const {
  if (!gWorld || gWorld->GetWorldState() == CWorld::WORLD_BANKRUPT) return 0;
  CParkAnalyser* analyser = ParkAnalyser();
  const uint32_t v = analyser ? static_cast<uint32_t>(analyser->GetVisitorsInPark(20)) : 0u;
  int32_t p = ArrivalValue("PointsPerVisitor");
  // Keeps the division below away from zero and negative divisors.
  if (p < 1) p = 1;
  const int32_t a = analyser ? analyser->GetTotalParkAttractionPoints() : 0;
  // With 1000 points in all and 50 points per visitor, dry weather gives 1200 / 50 = 24 people and
  // rain 800 / 50 = 16.
  const float f = WeatherCurrentDrops() <= 0 ? 1.2f : 0.8f;
  const int32_t x = SaturateToInt(static_cast<float>(a + ArrivalValue("NewParkBonus")) * f);
  int32_t n = x / p;
  if (n < ArrivalValue("MinPeople")) n = ArrivalValue("MinPeople");
  const uint32_t cap = gGameType == 1 ? 500u : 1500u;
  // Applied after the minimum, so the cap wins: with 490 visitors, a cap of 500 and n at 24, n
  // becomes 10.
  if (v + static_cast<uint32_t>(n) > cap) n = static_cast<int32_t>(cap - v);
  return n;
}

int CArrival::CreatePerson() {
  if (!gWorld) return 0;
  int stop = gWorld->mMap.GetBusStopPos(1);
  if (gWorld->ArrivalVehicle_IsSeagoing()) stop -= 256;
  // The range is tested after the seagoing shift, which can move the id off the map. Only a person
  // really made is counted, while Update takes one off the load either way, so a failed attempt
  // cannot hold the vehicle.
  if (stop >= 1 && stop <= 128 * 128 && MakeThing<CPerson>(static_cast<MapId>(stop))) ++gGotOff;
  return 1;
}

void CArrival::Update() {
  if (!gWorld) return;
  CWorld& w = *gWorld;
  if (!mOffloading) {
    // Both times are cut to units of four ticks before subtracting. With mTimeSig 403 and a wait
    // of 100, tick 803 gives 100 and waits, while tick 804 gives 101 and starts a load.
    if (w.mGameTick / 4u - mTimeSig / 4u > static_cast<uint32_t>(ArrivalValue("TimeBetweenArrivals"))) {
      mPeopleOnBus = HowManyPeople();
      mOffloading = 1;
      if (CParkAnalyser* a = ParkAnalyser()) a->AddBusLoad(mPeopleOnBus);
      // Each load and the weather it was counted in, so a run's log tells what the rain cost.
      KellsUtilities::UDebug("bus of %d visitors on turn %u, %s\n", static_cast<int>(mPeopleOnBus),
                             static_cast<unsigned>(w.mGameTick), WeatherCurrentDrops() > 0 ? "raining" : "dry");
    }
  }
  if (mOffloading) {
    const int32_t status = w.ArrivalVehicle_GetStatus();
    if (status == 2) {
      if (mPeopleOnBus <= 0) {
        // Each load's vehicle and what it brought, so a run's log tells how visitors came.
        KellsUtilities::UDebug("arrival: %d visitors got off the %s on turn %u\n", gGotOff, VehicleName(w),
                               static_cast<unsigned>(w.mGameTick));
        gGotOff = 0;
        mOffloading = 0;
        // The wait runs from the end of unloading, so a long unloading does not shorten it.
        mTimeSig = w.mGameTick;
        w.ArrivalVehicle_DoNextLeg(0);
      } else {
        CreatePerson();
        --mPeopleOnBus;
        if (CParkAnalyser* a = ParkAnalyser()) ++a->mMonthlyArrivals.mTemp;
      }
    } else if (status == -1 || status == 6) {
      // The load picks the argument: up to 35 people gives 1, 36 to 60 gives 2, more gives 3.
      w.ArrivalVehicle_DoNextLeg(mPeopleOnBus <= 35 ? 1 : mPeopleOnBus > 60 ? 3 : 2);
    }
  }
  // Read again, because the calls above may have moved the vehicle on.
  const int32_t status = w.ArrivalVehicle_GetStatus();
  if (w.ArrivalVehicle_PeopleWaitingToLeave()) {
    if (status == -1 || status == 0 || (status == 2 && mPeopleOnBus == 0)) w.ArrivalVehicle_DoNextLeg(0);
  } else if (status == 4) {
    w.ArrivalVehicle_DoNextLeg(0);
  }
}

int CArrival::Serialise(void* s, int saving, int kind, uint32_t) {
  // A kind above 1 moves nothing and still reports success.
  if (kind > 1) return 0;
  // The order of these fields is the stream's order, so saving and loading must share it; the
  // chain stops at the first failure.
  return MOVEVAR(s, mArrivalRate, "mArrivalRate", saving) || MOVEVAR(s, mTimeSig, "mTimeSig", saving) ||
                 MOVEVAR(s, mTargetVehicleCapacity, "mTargetVehicleCapacity", saving) ||
                 MOVEVAR(s, mPeopleOnBus, "mPeopleOnBus", saving) || MOVEVAR(s, mOffloading, "mOffloading", saving) ||
                 MOVEVAR(s, mGatesOpen, "mGatesOpen", saving)
             ? 1
             : 0;
}
