#include "game/world/world.h"

#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/mouse.h"
#include "game/people/staff.h"
#include "game/people/vehicle.h"
#include "game/rides/bumper_rides.h"
#include "game/rides/ride_instances.h"
#include "game/rides/rsse.h"
#include "game/people/walker_registry.h"
#include "game/save/action_recorder.h"
#include "game/save/chunk_file.h"
#include "game/world/height_field.h"
#include "game/interface/MessageCentre.h"

CWorld* gGameWorld = nullptr;
uint8_t gParkRequiredRides[32] = {};
uint8_t gRidesOwned[32] = {};

extern int32_t gGameType;

CWorld::CWorld() {
  CCellBase::RegisterMapGrid(&mMap.mMapCells[0], sizeof(CMapCell));
  CCellBase::RegisterTrackGrid(&mMap.mTrackCells[0], sizeof(CTrackCell));
  gUsedThingHead = nullptr;
}

int CWorld::Allocate() {
  CBlockSave::RegisterSaveBlock(CBlockSave::kWorldStruct, this, sizeof(CWorld), "World Struture");
  AllocateThingHeap();
  return 1;
}

void CWorld::AllocateThingHeap() {
  gWorld = this;
  gWorldMap = &mMap;
  CCellBase::RegisterMapGrid(&mMap.mMapCells[0], sizeof(CMapCell));
  CCellBase::RegisterTrackGrid(&mMap.mTrackCells[0], sizeof(CTrackCell));
  InitThingHeap();
}

void CWorld::InitThingHeap() {
  for (int i = 0; i < kThingArraySize; ++i) {
    CThingArrayEntry& e = gThingArray[i];
    e.thing = nullptr;
    e.index = static_cast<uint32_t>(i);
    e.nextUsed = e.prevUsed = nullptr;
    e.nextFree = i >= 1 && i < kThingArraySize - 1 ? &gThingArray[i + 1] : nullptr;
  }
  gFreeThingHead = &gThingArray[1];
  gUsedThingHead = nullptr;
  while (gPendingDeleteList.GetCount()) gPendingDeleteList.RemoveHead();
}

ThingId CWorld::AddThingToThingList(CThing* thing) {
  CThingArrayEntry* e = gFreeThingHead;
  if (!e) return 0;  // "FATAL ERROR - Thing Array is full!"
  gFreeThingHead = e->nextFree;
  e->nextFree = nullptr;
  e->prevUsed = nullptr;
  e->nextUsed = gUsedThingHead;
  if (gUsedThingHead) gUsedThingHead->prevUsed = e;
  gUsedThingHead = e;
  e->thing = thing;
  return static_cast<ThingId>(e->index);
}

void CWorld::ReconstructFreeList() {
  CThingArrayEntry* head = nullptr;
  for (int i = kThingArraySize - 1; i >= 1; --i) {
    CThingArrayEntry& e = gThingArray[i];
    if (e.thing) continue;
    e.nextFree = head;
    head = &e;
  }
  if (head) gFreeThingHead = head;
}

ThingId CWorld::GetUsedThingHead() const {
  return gUsedThingHead ? static_cast<ThingId>(gUsedThingHead->index) : 0;
}

ThingId CWorld::GetNextUsedThing(const CThing* thing) const {
  if (!thing || thing->mId == 0) return 0;
  const CThingArrayEntry* next = gThingArray[thing->mId].nextUsed;
  return next ? static_cast<ThingId>(next->index) : 0;
}

ThingId CWorld::GetPrevUsedThing(const CThing* thing) const {
  if (!thing || thing->mId == 0) return 0;
  const CThingArrayEntry* prev = gThingArray[thing->mId].prevUsed;
  return prev ? static_cast<ThingId>(prev->index) : 0;
}

void CWorld::AddToPendingDeleteList(ThingId id) { gPendingDeleteList.AddHead(id); }

void CWorld::DeletePendingThings() {
  while (gPendingDeleteList.GetCount()) {
    ThingId id = gPendingDeleteList.RemoveHead();
    if (id > 0 && id < kThingArraySize) gThingArray[id].FreeMe();
  }
}

void CWorld::DeleteAllThings() {
  mWorldState = WORLD_TEARDOWN;
  for (ThingId id = GetUsedThingHead(); id;) {
    CThing* thing = GetThing(id);
    if (!thing) break;
    if (!thing->mDead) thing->KillMe();
    id = GetNextUsedThing(thing);
  }
  DeletePendingThings();
  mWorldState = WORLD_NOLEVEL;
}

int32_t CWorld::GetRand() {
  uint32_t seed = static_cast<uint32_t>(mRandomSeed) * 1664525u + 1013904223u;
  mRandomSeed = static_cast<int32_t>(seed);
  // The seed -2147483648 has no positive negation and gives itself.
  if (mRandomSeed >= 0 || seed == 0x80000000u) return mRandomSeed;
  return -mRandomSeed;
}

ThingId& CWorld::ListHead(ListKind kind) {
  switch (kind) {
    case LIST_HANDYMAN: return mFirstHandyman;
    case LIST_MECHANIC: return mFirstMechanic;
    case LIST_ENTERTAINER: return mFirstEntertainer;
    case LIST_GUARD: return mFirstGuard;
    case LIST_RESEARCHER: return mFirstResearcher;
    default: return mFirstObject;
  }
}

namespace {
// A list member's link to the next member; null for a thing that cannot be in the list.
ThingId* NextOf(CWorld::ListKind kind, CThing* thing) {
  if (!thing) return nullptr;
  if (kind == CWorld::LIST_OBJECT)
    return thing->mModel == CThing::MODEL_OBJECT ? &static_cast<CObject*>(thing)->mNext : nullptr;
  if (CStaff* staff = STAFF_Of(thing->mId); staff == thing) return &staff->mNext;
  return nullptr;
}
}  // namespace

ThingId WORLD_NextInList(const CThing* thing) {
  if (!thing) return 0;
  if (thing->mModel == CThing::MODEL_OBJECT) return static_cast<const CObject*>(thing)->mNext;
  if (const CStaff* staff = STAFF_Of(thing->mId); staff == thing) return staff->mNext;
  return 0;
}

void CWorld::Register(ListKind kind, CThing* thing) {
  ThingId& head = ListHead(kind);
  ThingId* next = NextOf(kind, thing);
  if (!next) return;
  if (head) *next = head;
  head = thing->mId;
}

void CWorld::Unregister(ListKind kind, CThing* thing) {
  ThingId& head = ListHead(kind);
  ThingId* own = NextOf(kind, thing);
  if (!own) return;
  if (head == thing->mId) {
    head = *own;
    return;
  }
  // Bounded: a list never holds more members than the table has entries.
  int steps = 0;
  for (ThingId* at = NextOf(kind, GetThing(head)); at && steps < kThingArraySize;
       at = NextOf(kind, GetThing(*at)), ++steps) {
    if (*at == thing->mId) {
      *at = *own;
      return;
    }
  }
}

int32_t CWorld::GetHeightfieldXStart() { return gHeightfieldXStart; }
int32_t CWorld::GetHeightfieldYStart() { return gHeightfieldYStart; }

void CWorld::DoGameTurn() {
  ++mGameTick;
  if (mWorldState != WORLD_BANKRUPT) {
    for (ThingId id = GetUsedThingHead(); id;) {
      CThing* thing = GetThing(id);
      if (!thing) break;
      if (!thing->mDead) thing->Process();
      id = GetNextUsedThing(thing);
    }
  }
  if (mParkGates && mGameTick % 30 == 0 && mParkClosed && ParkGates_GetStatus() == 1 &&
      (!ParkAnalyser() || ParkAnalyser()->NumberOfVisitorsInPark() == 0)) {
    bool staffOutside = false;
    for (ThingId id = GetUsedThingHead(); id && !staffOutside;) {
      CThing* thing = GetThing(id);
      if (!thing) break;
      if (!thing->mDead && CThing::IsStaff(thing->mModel)) {
        const CStaff* staff = STAFF_Of(thing->mId);
        if (staff && !staff->IsInsidePark()) staffOutside = true;
      }
      id = GetNextUsedThing(thing);
    }
    if (!staffOutside) RSSE_Setvar(ScriptOfAttraction(mParkGates), 0, 0);
  }
  DeletePendingThings();
  mMacroAI.Update();
  gActionRecorder.DoTick();
}

void CWorld::DoOnlineGameTurn() {
  if (gGameType == 1) DoGameTurn();
}

void CWorld::UpdateThingsInEngine(float fraction) {
  for (ThingId id = GetUsedThingHead(); id;) {
    CThing* thing = GetThing(id);
    if (!thing) break;
    if (!thing->mDead) PEOPLE_UpdatePositionInEngine(thing, fraction);
    id = GetNextUsedThing(thing);
  }
}
void CWorld::UpdateBumperCarsInEngine(float fraction) {
  for (ThingId id = GetUsedThingHead(); id;) {
    CThing* thing = GetThing(id);
    if (!thing) break;
    if (thing->mModel == CThing::MODEL_OBJECT)
      if (const int32_t track = static_cast<CObject*>(thing)->mTrackRideHandle) BMP_DrawCarsForRide(track, fraction);
    id = GetNextUsedThing(thing);
  }
}
void CWorld::RestoreEngineObjects() {
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed)
    if (e->thing && !e->thing->mDead && e->thing->mModel == CThing::MODEL_OBJECT)
      static_cast<CObject*>(e->thing)->UpdateEngine(true);
}

void CWorld::DeleteEngineObjects() {
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed)
    if (e->thing && !e->thing->mDead && e->thing->mModel == CThing::MODEL_OBJECT)
      DestroyRideInstance(static_cast<CObject*>(e->thing)->MeshInstanceID);
}

void CWorld::ExitLevel() {
  // The mouse's modes point into this world's tools; it goes with the level.
  CMouse::Destroy();
  mWorldState = WORLD_TEARDOWN;
  mMap.DeleteMapInEngine();
  BMP_CloseSystem();
  DeleteAllThings();
  Vehicle::clear_behaviours();
  mWorldState = WORLD_NOLEVEL;
}
