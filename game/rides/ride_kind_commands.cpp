// The ride-kind instructions of ride scripts: TOUR drives the ride's flying base, BUMP its track
// ride, COAST its coaster. Each has a sub-command word (taken as it stands) and one argument; the
// interpreter has read both.
#include "game/coasters/coaster_queue.h"
#include "game/coasters/coaster_replay.h"
#include "game/economy/object.h"
#include "game/rides/bumper_rides.h"
#include "game/rides/flying_rides.h"
#include "game/rides/ride_types.h"
#include "game/rides/rsse.h"
#include "game/view/data_nodes.h"
#include "game/view/mesh_instancing.h"
#include "game/world/track_walks.h"

// A replaceable hook: BUMP sub-command 17 calls through the pointer and tests it for null first,
// so it may be swapped or cleared. `reverse` picks which of the two calls receives `on`.
void (*gRsseTrackAnim)(CObject* object, bool on, bool reverse) = [](CObject* object, bool on, bool reverse) {
  if (reverse)
    LLCC_SetTrackAnimReverse(object, on);
  else
    LLCC_SetTrackAnim(object, on);
};

namespace {

inline void Report(const char*) {}

constexpr uint32_t kWalkNode = 2048;

// Gives null for script id 0, for an id with no thing behind it and for a thing of another model.
// The model test is what makes the static_cast valid.
CObject* Owner(const RSSE_SCRIPT* s) {
  CThing* thing = s->thingId ? GetThing(s->thingId) : nullptr;
  return thing && thing->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(thing) : nullptr;
}

// Needs node 99 of the walk kind on the ride's mesh. Without it nothing is created and
// flyingBaseId keeps its earlier value.
void CreateTourBase(RSSE_SCRIPT* s, int32_t shortRunway) {
  tag_sRideAnimSet* set = RsseAnimSet(s);
  tag_sMesh* mesh = set && set->mesh && set->mesh->model ? set->mesh : nullptr;
  if (!mesh || FindDataNodeIndexByID(mesh->model, kWalkNode, 99) == 0xFFFFFFFFu) {
    Report("RSSE: Cant create a tour ride (no node)");
    return;
  }
  float pos[3] = {0, 0, 0};
  RsseGetNodePos(s, pos, nullptr, 99, kWalkNode);
  // A full turn is 4096 steps, so 90 degrees becomes 1024. Multiplying first matters: dividing
  // first in integers would give 0 for each angle below 360.
  const int32_t heading = mesh->rotation * 4096 / 360;
  // The thing id travels in the upper 16 bits of the first argument. Positions lose their fraction
  // before the scaling: 12.7 becomes 12 and then 3600, not 3810.
  s->flyingBaseId = static_cast<uint32_t>(FLY_CreateBase(
      uint32_t{s->thingId} << 16, static_cast<int32_t>(s->scriptId), static_cast<int32_t>(pos[0]) * 300,
      static_cast<int32_t>(pos[1]) * 300, static_cast<int32_t>(pos[2]) * 300, heading, shortRunway));
}

}  // namespace

// The answer keeps its previous value for sub-commands that do not set it. `base` is read before
// the switch, so a base made by sub-command 1 is first used by the next call.
void ExecuteTourSpecificCommand(RSSE_SCRIPT* s, uint32_t sub, uint32_t arg) {
  const int32_t base = static_cast<int32_t>(s->flyingBaseId);
  switch (sub) {
    case 1: CreateTourBase(s, RsseValue(s, arg)); break;
    case 2: FLY_RemoveBase(base); break;
    case 3:
      // The argument must be a variable although it is just read here; otherwise nobody is added
      // and the answer stays as it was.
      if (RsseIsVar(s, arg)) s->answer = FLY_AddPeep(base, RsseValue(s, arg));
      break;
    case 4:
      if (RsseIsVar(s, arg)) {
        // With an argument that is no variable the whole step is skipped, so no peep is extracted
        // without a place to store it. The answer is read back from the variable.
        RsseSetDest(s, arg, FLY_ExtractPeep(base));
        s->answer = RsseValue(s, arg);
      }
      break;
    case 5: FLY_SetNumberOfCars(base, RsseValue(s, arg)); break;
    case 8: FLY_SetRunTime(base, RsseValue(s, arg) * 1000); break;
    case 9: FLY_SetRepairState(base, RsseValue(s, arg)); break;
    case 10: s->answer = FLY_GetCarInBase(base); break;
    case 11: s->answer = FLY_LaunchCar(base); break;
    case 12: FLY_SetRunway(base, RsseValue(s, arg)); break;
    case 14: FLY_SetOpenClosed(base, RsseValue(s, arg)); break;
    case 15: s->answer = FLY_GetBrokenStat(base) ? 1 : 0; break;
    case 16:
      if (RsseIsVar(s, arg)) {
        RsseSetDest(s, arg, FLY_RideRunning(base) ? 1 : 0);
        s->answer = RsseValue(s, arg);
      }
      break;
    case 17: FLY_SetCarSize(base, RsseValue(s, arg)); break;
    case 18: FLY_SetMotionScale(base, RsseValue(s, arg)); break;
    default: Report("RSSE: Unknown tour ride command"); break;
  }
}

// Without an owning object the ride handle is 0, and the BMP calls are still made with that 0.
void ExecuteBumperSpecificCommand(RSSE_SCRIPT* s, uint32_t sub, uint32_t arg) {
  CObject* owner = Owner(s);
  const int32_t ride = owner ? owner->mTrackRideHandle : 0;
  switch (sub) {
    case 1:
      if (RsseIsVar(s, arg)) s->answer = BMP_AddPeepToRideJoiningList(ride, RsseValue(s, arg));
      break;
    case 2:
      if (RsseIsVar(s, arg)) {
        RsseSetDest(s, arg, BMP_PollForPeeps(ride));
        s->answer = RsseValue(s, arg);
      }
      break;
    case 3: BMP_BeginRide(ride); break;
    case 4: s->answer = static_cast<int32_t>(BMP_LAUNCH(ride, 0)); break;
    case 5: s->answer = owner ? owner->mIsTrackRideValid : 0; break;
    case 6: BMP_CloseRide(ride); break;
    case 7: BMP_OpenRide(ride); break;
    case 8:
      if (RsseValue(s, arg))
        BMP_BreakRide(ride);
      else
        BMP_FixRide(ride);
      break;
    case 9:
      if (RsseValue(s, arg))
        BMP_RideWorn(ride);
      else
        BMP_FixRide(ride);
      break;
    case 10: BMP_HaltRide(ride); break;
    case 11:
      s->answer = BMP_GetCarsOnRide(ride);
      RsseSetDest(s, arg, s->answer);
      break;
    case 12: s->answer = BMP_AddJoiningListToBump(ride); break;
    case 13:
    case 14: {
      // The sign tells the two forms apart: 13 with 60 passes 1800, while 14 with 5 passes -5. The
      // answer is the unscaled argument in both.
      const int32_t n = RsseValue(s, arg);
      BMP_SetRideDuration(ride, sub == 13 ? n * 30 : -n);
      s->answer = n;
      break;
    }
    case 16: s->answer = BMP_REMOVEBUMP(ride, 1); break;
    case 17: {
      const int32_t d = RsseValue(s, arg);
      // An unchanged value ends here, so a script may repeat the command without restarting the
      // animations.
      if (d == s->trackAnimState) break;
      s->trackAnimState = static_cast<int16_t>(d);
      if (owner && gRsseTrackAnim) {
        // The sense is inverted: 0 switches both the forward and the reverse animation on, any
        // other value switches both off.
        gRsseTrackAnim(owner, d == 0, false);
        gRsseTrackAnim(owner, d == 0, true);
      }
      break;
    }
    default: Report("RSSE: Unknown bumper ride command"); break;
  }
}

void ExecuteCoasterSpecificCommand(RSSE_SCRIPT* s, uint32_t sub, uint32_t arg) {
  const uint32_t coaster = s->coasterHandle;
  switch (sub) {
    case 1: CoasterAddPeep(coaster, RsseValue(s, arg)); break;
    case 2:
      s->answer = CoasterGetQueueSpace(coaster);
      RsseSetDest(s, arg, s->answer);
      break;
    case 3:
      s->answer = CoasterGetPeep(coaster);
      RsseSetDest(s, arg, s->answer);
      break;
    case 4: CoasterSetRepairState(coaster, RsseValue(s, arg)); break;
    case 5: CoasterSetOpenClosedState(coaster, RsseValue(s, arg)); break;
    case 6: CoasterSetCapacity(coaster, RsseValue(s, arg)); break;
    case 7: break;
    case 8:
      // Looks the handle up again by script id and stores it for later commands. `coaster` still
      // holds the handle from before the lookup, so the speed must go to the field. A lookup that
      // gives 0 skips the speed.
      s->coasterHandle = GetCoasterInstanceID(s->scriptId);
      if (s->coasterHandle) CoasterSetSpeed(s->coasterHandle, static_cast<uint32_t>(s->rideSpeed));
      break;
    default: break;
  }
}
