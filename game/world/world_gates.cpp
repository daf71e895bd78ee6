// The park gates, the traffic lights, the arrival vehicles and the end sequences: features whose
// behaviour lives in their ride scripts, driven by the world through script variables 0 and 1.
#include "base/log.h"
#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/interface/MessageCentre.h"
#include "game/interface/UIInterface.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/rides/ride_db.h"
#include "game/rides/rsse.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"
#include "game/view/camera.h"
#include "game/world/world.h"
#include "host/content_overlays.h"
#include "host/tessel_system.h"

ThingId gWinningAnimThing = 0;

ObjectId WORLD_FeatureType(const char16_t* name) {
  // By index, so an iteration of the database in progress is not disturbed.
  for (int32_t i = 0; i < gRideDatabase.mNumRides; ++i) {
    const RideInfo* record = gRideDatabase.mRides[i];
    if (record && NS_Tessel::_wcsicmp(record->mName, name) == 0) return record->mId;
  }
  return 0;
}

namespace {

bool Choosable(const CThing* thing) { return static_cast<const CObject*>(thing)->mFlags & CObject::FLAG_CHOOSABLE; }

// A feature of the ride database made as an attraction at cell 1, rotation 0.
CObject* MakeFeature(ObjectId type) { return MakeThing<CObject>(MapId{1}, type, int32_t{0}, int32_t{0}); }

void PostEvent(int type) {
  CMsgEvent event(type);
  CMessageCentre::Get()->PostMessage(&event);
}

}  // namespace

int32_t CWorld::ParkGates_GetStatus() { return mParkGates ? RSSE_Getvar(ScriptOfAttraction(mParkGates), 1) : -1; }

void CWorld::ParkGates_Open() {
  if (mParkGates) RSSE_Setvar(ScriptOfAttraction(mParkGates), 0, 1);
}

void CWorld::ParkGates_Close(int mode) {
  if (mParkGates) RSSE_Setvar(ScriptOfAttraction(mParkGates), 0, mode ? 2 : 0);
}

void CWorld::SetParkOpenOrClosed(int open, int closeMode) {
  if (closeMode) {
    ParkGates_Close(closeMode);
    return;
  }
  // The attraction list is walked within the table's bound, whatever its links say.
  auto eachChoosable = [this](auto&& act) {
    int steps = 0;
    for (CThing* o = GetThing(mFirstObject); o && o->mModel == CThing::MODEL_OBJECT && steps < kThingArraySize;
         o = GetThing(static_cast<CObject*>(o)->mNext), ++steps)
      if (Choosable(o)) act(static_cast<CObject*>(o));
  };
  if (open) {
    if (mParkClosed) {
      mParkClosed = 0;
      ParkGates_Open();
      eachChoosable([](CObject* o) {
        if (o->IsOpenable()) o->Reopen();
      });
    }
    PostEvent(3);
  } else {
    if (!mParkClosed) {
      mParkClosed = 1;
      if ((!ParkAnalyser() || ParkAnalyser()->NumberOfVisitorsInPark() == 0) && ParkGates_GetStatus() == 1) RSSE_Setvar(ScriptOfAttraction(mParkGates), 0, 0);
      eachChoosable([](CObject* o) { o->CloseObject(); });
    }
    PostEvent(4);
  }
}

int32_t CWorld::ArrivalVehicle_GetStatus() {
  if (!mCurrentArrivalVehicle) return -1;
  int32_t status = RSSE_Getvar(ScriptOfAttraction(mCurrentArrivalVehicle), 1);
  if (status != 6) return status;
  RSSE_Setvar(ScriptOfAttraction(mCurrentArrivalVehicle), 1, 0);
  mCurrentArrivalVehicle = 0;
  return -1;
}

ThingId CWorld::ArrivalVehicle_DoNextLeg(int kind) {
  if (mCurrentArrivalVehicle) {
    RSSE_Setvar(ScriptOfAttraction(mCurrentArrivalVehicle), 0, 1);
    return mCurrentArrivalVehicle;
  }
  int choice;  // 0 bus, 1 seaplane, 2 ferry
  if (kind == 0) {
    // The generator may give INT32_MIN, whose remainder is negative: fold it back into 0 to 2.
    int32_t r = GetRand() % 3;
    choice = r < 0 ? r + 3 : r;
  } else if (kind >= 1 && kind <= 3) {
    choice = kind - 1;
  } else {
    return 0;
  }
  static const char16_t* const kNames[3] = {u"bus", u"seaplane", u"Ferry"};
  ThingId* members[3] = {&mArrivalVehicle_Size1, &mArrivalVehicle_Size2, &mArrivalVehicle_Size3};
  bool tried[3] = {false, false, false};
  for (;;) {
    tried[choice] = true;
    ThingId& member = *members[choice];
    if (member) {
      RSSE_Setvar(ScriptOfAttraction(member), 0, 1);
      mCurrentArrivalVehicle = member;
      return member;
    }
    if (const ObjectId type = WORLD_FeatureType(kNames[choice])) {
      if (CObject* vehicle = MakeFeature(type)) {
        member = vehicle->GetThingId();
        RSSE_Setvar(ScriptOfAttraction(member), 1, 1);
        mCurrentArrivalVehicle = member;
        return member;
      }
    }
    // Preference: the ferry, then the seaplane, then the bus.
    if (!tried[2])
      choice = 2;
    else if (!tried[1])
      choice = 1;
    else if (!tried[0])
      choice = 0;
    else
      return mCurrentArrivalVehicle;  // "Could not find either the bus or the plane feature"
  }
}

int CWorld::ArrivalVehicle_CrossingIsClear() {
  if (!mCurrentArrivalVehicle || mCurrentArrivalVehicle != mArrivalVehicle_Size1) return 1;
  int32_t status = RSSE_Getvar(ScriptOfAttraction(mArrivalVehicle_Size1), 1);
  if (status == 6) {
    RSSE_Setvar(ScriptOfAttraction(mArrivalVehicle_Size1), 1, 0);
    mCurrentArrivalVehicle = 0;
  } else if (status == 3) {
    return 0;
  }
  if (ArrivalVehicle_PeopleLeftToDropOff() > 9) return 1;
  status = ArrivalVehicle_GetStatus();
  return status == 1 || status == 2 ? 0 : 1;
}

int CWorld::ArrivalVehicle_PeopleWaitingToLeave() {
  const int stop = mMap.GetBusStopPos(0);
  // The cells visitors wait on: a converted world's seagoing cells lie on the row after the stop,
  // the game's own two rows before it.
  static const int kOffsets[4] = {0, 1, -2 * 128, 1 - 2 * 128};
  static const int kConvertedOffsets[4] = {0, 1, 128, 129};
  const bool converted = gModBkwWorlds && kvl::gBkwThemeIsMod;
  for (int offset : converted ? kConvertedOffsets : kOffsets) {
    CMapCell* cell = CCellBase::MapCellOf(static_cast<MapId>(stop + offset));
    if (!cell) continue;
    CThing* first = GetThing(cell->mWho);
    if (!first || first->mModel != CThing::MODEL_PERSON) continue;
    const CPerson* person = PERSON_Of(first->mId);
    if (person && person->mState == CPerson::WaitingForBusOuttaHere) return 1;
  }
  return 0;
}

int CWorld::ArrivalVehicle_IsSeagoing() const {
  return mCurrentArrivalVehicle && mCurrentArrivalVehicle != mArrivalVehicle_Size1 ? 1 : 0;
}

void CWorld::StartWinningSequence() {
  gWinningAnimThing = 0;
  if (const ObjectId type = WORLD_FeatureType(u"End"))
    if (CObject* end = MakeFeature(type)) gWinningAnimThing = end->GetThingId();
  CThing* end = GetThing(gWinningAnimThing);
  gUIInterface.Congratulations(end && end->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(end) : nullptr);
}

void CWorld::EndWinningSequence() {
  if (!gWinningAnimThing) return;  // "Calling EndWinningSequence before StartWinningSequence"
  if (CThing* end = GetThing(gWinningAnimThing)) end->KillMe();
  gWinningAnimThing = 0;
  StopRidingRideIn1stPerson();
}

int CWorld::IsPlayingWinningAnim() const { return gWinningAnimThing != 0; }

void CWorld::StartBankruptcySequence() {
  mWorldState = WORLD_BANKRUPT;
  KellsUtilities::UDebug("park bankrupt at turn %u", static_cast<unsigned>(mGameTick));
  CThing* gates = GetThing(mParkGates);
  gUIInterface.Bankrupt(gates && gates->mModel == CThing::MODEL_OBJECT ? static_cast<CObject*>(gates) : nullptr);
  ESP_DisableSpriteDraw();
  for (ThingId id = GetUsedThingHead(); id;) {
    CThing* thing = GetThing(id);
    if (!thing) break;
    if (!thing->mDead && thing->mModel == CThing::MODEL_OBJECT && Choosable(thing))
      static_cast<CObject*>(thing)->RequestBreakdown();
    id = GetNextUsedThing(thing);
  }
  DeletePendingThings();
  if (mParkGates) RSSE_Setvar(ScriptOfAttraction(mParkGates), 0, 2);
}

void CWorld::PopulatePark() {
  if (!mParkGates || ParkGates_GetStatus() != 1) {
    SetParkOpenOrClosed(1, 0);
    return;
  }
  for (int x = 0; x < 128; ++x)
    for (int y = 0; y < 128; ++y) {
      const MapId id = static_cast<MapId>(1 + x + 128 * y);
      CMapCell* cell = CCellBase::MapCellOf(id);
      if (!cell) continue;
      if (cell->IsEntrance())
        STAFF_MakeGeneric(GetRand() & 1 ? CThing::MODEL_HANDYMAN : CThing::MODEL_MECHANIC, id);
      else if (cell->IsPath())
        MakeThing<CPerson>(id);
    }
}

void CWorld::StartingPopulationForOnline() {
  SetParkOpenOrClosed(1, 0);
  for (int i = 0; i < 25; ++i)
    MakeThing<CPerson>(mMap.GetTicketBoothPos(GetRand() % 2));
  // One mechanic and one entertainer for each ride the analyser counts: the fixed features (gates,
  // lights, vehicles), shops and sideshows bring none.
  const int rides = ParkAnalyser() ? ParkAnalyser()->NumberOfObjectTypeInPark(0, 0) : 0;
  for (int i = 0; i < rides; ++i) {
    STAFF_MakeGeneric(CThing::MODEL_MECHANIC, mMap.GetParkEntrancePos(GetRand() % 2));
    STAFF_MakeGeneric(CThing::MODEL_ENTERTAINER, mMap.GetParkEntrancePos(GetRand() % 2));
  }
}
