/*
 * Keeps the park's things in a fixed table threaded by a used list and a free list, and drives the
 * game turn over it. AddThingToThingList takes an entry off the free list; DoGameTurn walks the
 * used list to process the things and frees the pending ones after its walks. The per-kind lists
 * are separate chains through the members themselves. AllocateThingHeap must run before things are
 * added, since it builds the free list. The last part keeps ride numbers as bit sets and compares
 * a park's needs with the ride database.
 */
#include "game/world/world.h"

#include <cstdio>

#include "game/coasters/wallhug.h"
#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/input/mouse.h"
#include "game/interface/MessageCentre.h"
#include "game/people/staff.h"
#include "game/people/vehicle.h"
#include "game/people/walker_registry.h"
#include "game/rides/bumper_rides.h"
#include "game/rides/ride_db.h"
#include "game/rides/ride_instances.h"
#include "game/rides/rsse.h"
#include "game/save/action_recorder.h"
#include "game/save/chunk_file.h"
#include "game/world/height_field.h"

CWorld* gGameWorld = nullptr;
uint8_t gParkRequiredRides[32] = {};
uint8_t gRidesOwned[32] = {};

extern int32_t gGameType;

CWorld::CWorld() {
  CCellBase::RegisterMapGrid(&mMap.mMapCells[0], sizeof(CMapCell));
  CCellBase::RegisterTrackGrid(&mMap.mTrackCells[0], sizeof(CTrackCell));
  gUsedThingHead = nullptr;
}

// The save block is this object's own address and size, and AllocateThingHeap points gWorld and
// gWorldMap at it too, so the world must stay where it is in memory while it is in use.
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
    // Entry 0 stays off the free list because id 0 means no thing; the last entry ends the list
    // with null.
    e.nextFree = i >= 1 && i < kThingArraySize - 1 ? &gThingArray[i + 1] : nullptr;
  }
  ClearThingPlaces();
  gFreeThingHead = &gThingArray[1];
  gUsedThingHead = nullptr;
  while (gPendingDeleteList.GetCount()) gPendingDeleteList.RemoveHead();
  // No attraction holds an entry now, fireworks or not.
  OBJECT_ForgetFireworks();
}

// The new thing goes to the head of the used list, so a walk already under way towards the tail
// does not meet it. The returned id is the entry's index, and 0 tells the caller that the table is
// full.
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

// Rebuilds the free links from the entries that hold no thing. Going from the top index down and
// pushing each one in front leaves the list in ascending order: with only 3 and 7 free, 7 is
// pushed first, then 3, so 3 is handed out next and 7 after it.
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

// A thing with id 0 has no entry of its own, so it has no neighbours. The 0 returned at the end of
// the list is what stops the id loops.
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

// The count is read again each time round, so ids added while another thing is being freed are
// handled in the same call. Ids outside 1 to kThingArraySize - 1 are dropped before they can index
// the table.
void CWorld::DeletePendingThings() {
  while (gPendingDeleteList.GetCount()) {
    ThingId id = gPendingDeleteList.RemoveHead();
    if (id > 0 && id < kThingArraySize) gThingArray[id].FreeMe();
  }
}

// Things are first killed along the intact used list and only then freed from the pending list,
// because the walk needs each entry's link after KillMe. The world state is WORLD_TEARDOWN for the
// whole of this, and code called from here can read it.
void CWorld::DeleteAllThings() {
  mWorldState = WORLD_TEARDOWN;
  for (ThingId id = GetUsedThingHead(); id;) {
    CThing* thing = GetThing(id);
    if (!thing) break;
    if (!thing->mDead) thing->KillMe();
    id = GetNextUsedThing(thing);
  }
  DeletePendingThings();
  // The winning feature was one of the things: no sequence outlives them, and its id would
  // otherwise name whatever thing takes the slot next.
  gWinningAnimThing = 0;
  mWorldState = WORLD_NOLEVEL;
}

// The step is done in unsigned arithmetic, which wraps at 32 bits where signed overflow would be
// undefined. Only the result loses its sign; the stored seed keeps it for the next step. From seed
// 0 the first result is 1013904223. Each call moves the sequence on, so an extra call changes all
// later results.
int32_t CWorld::GetRand() {
  uint32_t seed = static_cast<uint32_t>(mRandomSeed) * 1664525u + 1013904223u;
  mRandomSeed = static_cast<int32_t>(seed);
  // The seed -2147483648 has no positive negation and gives itself.
  if (mRandomSeed >= 0 || seed == 0x80000000u) return mRandomSeed;
  return -mRandomSeed;
}

// Gives a reference so that Register and Unregister can change the head in place. LIST_OBJECT is
// served by the default case.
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
  // Any staff member passes for any of the staff kinds, so the caller must name the list that fits
  // the member. The comparison also turns away a thing for which STAFF_Of finds no staff.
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

// Puts the thing in front of the present head. A thing that NextOf refuses leaves the list
// unchanged.
void CWorld::Register(ListKind kind, CThing* thing) {
  ThingId& head = ListHead(kind);
  ThingId* next = NextOf(kind, thing);
  if (!next) return;
  if (head) *next = head;
  head = thing->mId;
}

// The removed member keeps its own next id, so code standing on it can still step onward.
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
  // Here at points to the link inside the member before, not to the member, so that overwriting it
  // cuts the thing out without a back link.
  for (ThingId* at = NextOf(kind, GetThing(head)); at && steps < kThingArraySize;
       at = NextOf(kind, GetThing(*at)), ++steps) {
    if (*at == thing->mId) {
      *at = *own;
      return;
    }
  }
}

// The tick goes up even when the park is bankrupt; only the processing of things is skipped then.
void CWorld::DoGameTurn() {
  ++mGameTick;
  if (mWorldState != WORLD_BANKRUPT) {
    // The walkers of one turn often plan the same routes as walkers of the turns before.
    wallhug_routes_open();
    // The next id is read after Process, so an entry must not be unlinked during its own turn.
    // Removal therefore goes through the pending list, which is emptied further down.
    for (ThingId id = GetUsedThingHead(); id;) {
      CThing* thing = GetThing(id);
      if (!thing) break;
      if (!thing->mDead) thing->Process();
      id = GetNextUsedThing(thing);
    }
    wallhug_routes_close();
  }
  // Looked at every 30th tick only. Without a park analyser the park counts as having no visitors.
  if (mParkGates && mGameTick % 30 == 0 && mParkClosed && ParkGates_GetStatus() == 1 &&
      (!ParkAnalyser() || ParkAnalyser()->NumberOfVisitorsInPark() == 0)) {
    // One living staff member outside the park is enough to leave the gates' script variable alone
    // until a later check.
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
  // Must come after both walks above, which follow the links of the entries that are freed here.
  DeletePendingThings();
  mMacroAI.Update();
  gActionRecorder.DoTick();
}

void CWorld::DoOnlineGameTurn() {
  if (gGameType == 1) DoGameTurn();
}

// Hands the caller's fraction on for each living thing and leaves the game tick alone, so it can
// run several times between two turns.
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

// Takes away only the ride instances of living attractions; the things stay in the table, so
// RestoreEngineObjects can go over the same ones afterwards.
void CWorld::DeleteEngineObjects() {
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed)
    if (e->thing && !e->thing->mDead && e->thing->mModel == CThing::MODEL_OBJECT)
      DestroyRideInstance(static_cast<CObject*>(e->thing)->MeshInstanceID);
}

void CWorld::ExitLevel() {
  // The mouse's modes point into this world's tools; it goes with the level.
  CMouse::Destroy();
  // Set before the map and the rides are taken down, so the state already reads as teardown during
  // those steps; DeleteAllThings sets it again itself.
  mWorldState = WORLD_TEARDOWN;
  mMap.DeleteMapInEngine();
  BMP_CloseSystem();
  DeleteAllThings();
  Vehicle::clear_behaviours();
  mWorldState = WORLD_NOLEVEL;
}

// ---- Downloaded rides a park needs ----

namespace {

int32_t DownloadedRideNumber(const RideInfo& info) { return info.mBalance.Int("Info", "DownloadedRideNumber"); }

// Number n is bit n - 1: number 10 gives byte 1 and mask 2, and 256 gives the top bit of byte 31,
// the last of the set. A number outside 1 to 256 changes nothing, which is how rides without a
// usable number are passed over.
bool SetBitOf(uint8_t* set, int32_t number) {
  if (number < 1 || number > 256) return false;
  set[(number - 1) / 8] |= static_cast<uint8_t>(1u << ((number - 1) % 8));
  return true;
}

// The first decimal number in the last part of a ride file's name, or -1 when it holds no digit.
int32_t NumberInFileName(const char16_t* name) {
  const char16_t* last = name;
  const char16_t* backslash = nullptr;
  for (const char16_t* p = name; *p; ++p)
    if (*p == u'\\') backslash = p;
  // Once the name holds a backslash, the last one alone decides; colons and slashes count only in
  // a name without any.
  if (backslash) {
    last = backslash + 1;
  } else {
    // A run of separators (the "::" of a Mac path going up) is not where the name begins.
    for (const char16_t* p = name; *p; ++p)
      if ((*p == u':' || *p == u'/') && p > name && p[-1] != u':' && p[-1] != u'/') last = p + 1;
  }
  while (*last && (*last < u'0' || *last > u'9')) ++last;
  if (!*last) return -1;
  int32_t value = 0;
  // The limit ends the loop after at most six significant digits, so the value cannot overflow:
  // "1234567" gives 123456.
  for (; *last >= u'0' && *last <= u'9' && value < 100000; ++last) value = value * 10 + (*last - u'0');
  return value;
}

}  // namespace

void CWorld::FlagItemAsSelected(ObjectId type) {
  if (const RideInfo* info = gRideDatabase.GetRideInfo(type)) SetBitOf(gParkRequiredRides, DownloadedRideNumber(*info));
}

// The owned set is rebuilt on every call, so gRidesOwned reflects the latest call and its fullLoad
// choice. The required set must have 32 bytes and must not be gRidesOwned itself, which is cleared
// before the comparison.
int CWorld::DoIHaveTheseRides(const uint8_t* required, int fullLoad) {
  for (uint8_t& b : gRidesOwned) b = 0;
  for (int32_t i = 0; i < gRideDatabase.mNumRides; ++i) {
    const RideInfo* info = gRideDatabase.mRides[i];
    if (!info) continue;
    if (fullLoad && info->mBalance.Int("Info", "IsPreviewRide")) continue;
    SetBitOf(gRidesOwned, DownloadedRideNumber(*info));
  }
  for (uint32_t byte = 0; byte < sizeof gRidesOwned; ++byte)
    for (uint32_t bit = 0; bit < 8; ++bit)
      if ((required[byte] >> bit & 1) && !(gRidesOwned[byte] >> bit & 1)) {
        std::fprintf(stderr, "port: the park needs ride number %u, which this edition has not got (Saffron rides off?)\n",
                     byte * 8 + bit + 1);
        return 0;
      }
  return 1;
}

// The caller's array must have room for 256 entries. Results are packed from the front, so a ride
// that is not found or has no digit in its file name leaves no gap, and the rest stay 0. If two
// records share a number, the first in the database is used.
void CWorld::ConvertDLRidesUsedToIndices(uint16_t* indices) {
  for (int i = 0; i < 256; ++i) indices[i] = 0;
  int count = 0;
  for (int32_t number = 1; number <= 256; ++number) {
    if (!(gParkRequiredRides[(number - 1) / 8] >> ((number - 1) % 8) & 1)) continue;
    const RideInfo* found = nullptr;
    for (int32_t i = 0; i < gRideDatabase.mNumRides && !found; ++i)
      if (gRideDatabase.mRides[i] && DownloadedRideNumber(*gRideDatabase.mRides[i]) == number) found = gRideDatabase.mRides[i];
    if (!found) continue;  // a ride built without being in the ride database
    const int32_t index = NumberInFileName(found->mFileName);
    if (index >= 0 && count < 256) indices[count++] = static_cast<uint16_t>(index);
  }
}

void __sinit_World_cpp() {
  // Things a game left behind are not freed: the table is built again as the process started it.
  for (CThingArrayEntry& e : gThingArray) e = CThingArrayEntry{};
  // With no free head, AddThingToThingList returns 0 until InitThingHeap has built the list again.
  gUsedThingHead = gFreeThingHead = nullptr;
  while (gPendingDeleteList.GetCount()) gPendingDeleteList.RemoveHead();
  gWinningAnimThing = 0;
  // The map's time stamps count from the process start; walkers save theirs.
  gMapTimeStamp = 0;
}
