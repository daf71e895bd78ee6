// The world's module of a saved game: the tail, the object controls, the macro simulation, the map
// and every thing with its id and model. Saved games and downloaded parks are outside input, so a
// load checks the thing list and the singleton ids before it keeps anything.
#include <new>
#include <vector>

#include "engine/terrain/rain.h"
#include "game/economy/advisor.h"
#include "game/economy/bank_account.h"
#include "game/economy/challenges.h"
#include "game/economy/mechanic_hq.h"
#include "game/economy/object.h"
#include "game/economy/park_analyser.h"
#include "game/economy/research_lab.h"
#include "game/economy/staff_hq.h"
#include "game/input/mouse.h"
#include "game/interface/UIMsgReceiver.h"
#include "game/people/peep.h"
#include "game/people/person.h"
#include "game/people/staff.h"
#include "game/people/walker_registry.h"
#include "game/save/save_vars.h"
#include "game/sprites/screen_sprites.h"
#include "game/sprites/sprite_script.h"
#include "game/world/map.h"
#include "game/world/map_cell.h"
#include "game/world/tag_system.h"
#include "game/world/weather.h"
#include "game/world/world.h"

namespace {

constexpr uint32_t kWorldVersion = 2;

// Models whose records are saved.
bool HasRecord(uint32_t model) {
  return model == CThing::MODEL_PERSON || (model >= CThing::MODEL_OBJECT && model <= CThing::MODEL_UIMSGRECEIVER) ||
         model == CThing::MODEL_CHALLENGEHQ;
}

int SerialiseThing(CThing* thing, void* stream, int saving, uint32_t version) {
  if (thing->mModel == CThing::MODEL_TAGSYSTEM)
    return static_cast<CTagSystem*>(thing)->Serialise(stream, saving, 1, static_cast<int>(version));
  if (thing->mModel == CThing::MODEL_BANKACCOUNT)
    return static_cast<CBankAccount*>(thing)->Serialise(stream, saving, 1, static_cast<int>(version));
  if (thing->mModel == CThing::MODEL_OBJECT)
    return static_cast<CObject*>(thing)->Serialise(stream, saving, 1, static_cast<int>(version));
  if (thing->mModel == CThing::MODEL_WEATHER)
    return static_cast<CWeather*>(thing)->Serialise(stream, saving, 1, static_cast<int>(version));
  if (thing->mModel == CThing::MODEL_PARKANALYSER)
    return static_cast<CParkAnalyser*>(thing)->Serialise(stream, saving, 1, static_cast<int>(version));
  if (thing->mModel == CThing::MODEL_CHALLENGEHQ)
    return static_cast<CChallengeHQ*>(thing)->Serialise(stream, saving, 1, static_cast<int>(version));
  if (thing->mModel == CThing::MODEL_ADVISOR)
    return static_cast<CAdvisor*>(thing)->Serialise(stream, saving, 1, version);
  if (thing->mModel == CThing::MODEL_UIMSGRECEIVER)
    return static_cast<CUIMsgReceiver*>(thing)->Serialise(stream, saving, 1, static_cast<int>(version));
  if (thing->mModel == CThing::MODEL_STAFFHQ)
    return static_cast<CStaffHQ*>(thing)->Serialise(stream, saving, 1, static_cast<int>(version));
  if (thing->mModel == CThing::MODEL_MECHANICHQ)
    return static_cast<CMechanicHQ*>(thing)->Serialise(stream, saving, 1, static_cast<int>(version));
  if (thing->mModel == CThing::MODEL_RESEARCHLAB)
    return static_cast<CResearchLab*>(thing)->Serialise(stream, saving, 1, static_cast<int>(version));
  // A loaded staff record is always a staff member's.
  if (CThing::IsStaff(thing->mModel) && (!saving || STAFF_Of(thing->mId)))
    return STAFF_Serialise(static_cast<CStaff*>(thing), stream, saving, 1, static_cast<int>(version));
  // A loaded visitor record is always a visitor's.
  if (thing->mModel == CThing::MODEL_PERSON && (!saving || PERSON_Of(thing->mId)))
    return static_cast<CPerson*>(thing)->Serialise(stream, saving, 1, static_cast<int>(version));
  return 1;  // a walker made by no walker class has no record
}

// A record of the model with its class's starting values, outside the table and the cell lists.
CThing* MakeForLoad(uint32_t model) {
  const CSerialise* none = nullptr;
  if (model == CThing::MODEL_TAGSYSTEM) {
    void* memory = kvl::ArenaAllocZeroed(sizeof(CTagSystem));
    return memory ? new (memory) CTagSystem(none) : nullptr;
  }
  if (model == CThing::MODEL_BANKACCOUNT) {
    void* memory = kvl::ArenaAllocZeroed(sizeof(CBankAccount));
    return memory ? new (memory) CBankAccount(none) : nullptr;
  }
  if (model == CThing::MODEL_OBJECT) {
    void* memory = kvl::ArenaAllocZeroed(sizeof(CObject));
    return memory ? new (memory) CObject(none) : nullptr;
  }
  if (model == CThing::MODEL_WEATHER) {
    void* memory = kvl::ArenaAllocZeroed(sizeof(CWeather));
    return memory ? new (memory) CWeather(none) : nullptr;
  }
  if (model == CThing::MODEL_PARKANALYSER) {
    void* memory = kvl::ArenaAllocZeroed(sizeof(CParkAnalyser));
    return memory ? new (memory) CParkAnalyser(none) : nullptr;
  }
  if (model == CThing::MODEL_CHALLENGEHQ) {
    void* memory = kvl::ArenaAllocZeroed(sizeof(CChallengeHQ));
    return memory ? new (memory) CChallengeHQ(none) : nullptr;
  }
  if (model == CThing::MODEL_ADVISOR) {
    void* memory = kvl::ArenaAllocZeroed(sizeof(CAdvisor));
    return memory ? new (memory) CAdvisor(none) : nullptr;
  }
  if (model == CThing::MODEL_UIMSGRECEIVER) {
    void* memory = kvl::ArenaAllocZeroed(sizeof(CUIMsgReceiver));
    return memory ? new (memory) CUIMsgReceiver(none) : nullptr;
  }
  if (model == CThing::MODEL_PERSON) {
    void* memory = kvl::ArenaAllocZeroed(sizeof(CPerson));
    return memory ? new (memory) CPerson(none) : nullptr;
  }
  if (model == CThing::MODEL_STAFFHQ) {
    void* memory = kvl::ArenaAllocZeroed(sizeof(CStaffHQ));
    return memory ? new (memory) CStaffHQ(none) : nullptr;
  }
  if (model == CThing::MODEL_MECHANICHQ) {
    void* memory = kvl::ArenaAllocZeroed(sizeof(CMechanicHQ));
    return memory ? new (memory) CMechanicHQ(none) : nullptr;
  }
  if (model == CThing::MODEL_RESEARCHLAB) {
    void* memory = kvl::ArenaAllocZeroed(sizeof(CResearchLab));
    return memory ? new (memory) CResearchLab(none) : nullptr;
  }
  if (CThing::IsStaff(static_cast<uint8_t>(model))) return STAFF_MakeForLoad(static_cast<uint8_t>(model));
  return nullptr;
}

// The tail's fields, in stream order.
int MoveTail(CWorld& w, void* s, int saving, uint32_t& version) {
  uint32_t state = w.mWorldState;
  int failed = MOVEVAR(s, version, "version", saving) ||
               MOVEVAR(s, w.mArrivalVehicle_Size1, "mArrivalVehicle_Size1 ", saving) ||
               MOVEVAR(s, w.mArrivalVehicle_Size2, "mArrivalVehicle_Size2 ", saving) ||
               MOVEVAR(s, w.mArrivalVehicle_Size3, "mArrivalVehicle_Size3 ", saving) ||
               MOVEVAR(s, w.mBankAccount, "mBankAccount ", saving) ||
               MOVEVAR(s, w.mCurrentArrivalVehicle, "mCurrentArrivalVehicle ", saving) ||
               MOVEVAR(s, w.mGameTick, "mGameTick ", saving) || MOVEVAR(s, w.mMechanicHQ, "mMechanicHQ ", saving) ||
               MOVEVAR(s, w.mParkAnalyser, "mParkAnalyser ", saving) ||
               MOVEVAR(s, w.mParkClosed, "mParkClosed ", saving) ||
               MOVEVAR(s, w.mNumberOfVisitorsToDate, "mNumberOfVisitorsToDate ", saving) ||
               MOVEVAR(s, w.mParkGates, "mParkGates ", saving) ||
               MOVEVAR(s, w.mTrafficLights, "mTrafficLights ", saving) ||
               MOVEVAR(s, w.mRandomSeed, "mRandomSeed", saving) ||
               MOVEVAR(s, w.mResearchLab, "mResearchLab ", saving) || MOVEVAR(s, w.mStaffHQ, "mStaffHQ ", saving) ||
               MOVEVAR(s, w.mTagSystem, "mTagSystem ", saving) ||
               MOVEVAR(s, w.mUIMsgReceiver, "mUIMsgReceiver ", saving) ||
               MOVEVAR(s, w.mWeather, "mWeather ", saving) || MOVEVAR(s, state, "mWorldState ", saving) ||
               MOVEVAR(s, w.mFirstHandyman, "mFirstHandyman", saving) ||
               MOVEVAR(s, w.mFirstMechanic, "mFirstMechanic", saving) ||
               MOVEVAR(s, w.mFirstEntertainer, "mFirstEntertainer", saving) ||
               MOVEVAR(s, w.mFirstGuard, "mFirstGuard", saving) ||
               MOVEVAR(s, w.mFirstResearcher, "mFirstResearcher", saving) ||
               MOVEVAR(s, w.mFirstObject, "mFirstObject", saving);
  if (!saving) w.mWorldState = static_cast<CWorld::WorldState>(state);
  return failed;
}

// Frees whatever a failed load put into the table and leaves it empty.
void DropLoaded(CWorld& world) {
  for (int i = 1; i < kThingArraySize; ++i) {
    CThing::FreeMemory(gThingArray[i].thing);
    gThingArray[i].thing = nullptr;
  }
  world.InitThingHeap();
}

bool Names(ThingId id, uint8_t model) {
  if (id == 0) return true;
  CThing* thing = GetThing(id);
  return thing && thing->mModel == model;
}

bool SingletonsSound(const CWorld& w) {
  using T = CThing;
  return Names(w.mStaffHQ, T::MODEL_STAFFHQ) && Names(w.mMechanicHQ, T::MODEL_MECHANICHQ) &&
         Names(w.mAdvisor, T::MODEL_ADVISOR) && Names(w.mTagSystem, T::MODEL_TAGSYSTEM) &&
         Names(w.mParkAnalyser, T::MODEL_PARKANALYSER) && Names(w.mResearchLab, T::MODEL_RESEARCHLAB) &&
         Names(w.mWeather, T::MODEL_WEATHER) && Names(w.mBankAccount, T::MODEL_BANKACCOUNT) &&
         Names(w.mUIMsgReceiver, T::MODEL_UIMSGRECEIVER) && Names(w.mChallengeHQ, T::MODEL_CHALLENGEHQ) &&
         Names(w.mCurrentArrivalVehicle, T::MODEL_OBJECT) && Names(w.mArrivalVehicle_Size1, T::MODEL_OBJECT) &&
         Names(w.mArrivalVehicle_Size2, T::MODEL_OBJECT) && Names(w.mArrivalVehicle_Size3, T::MODEL_OBJECT) &&
         Names(w.mParkGates, T::MODEL_OBJECT) && Names(w.mTrafficLights, T::MODEL_OBJECT) &&
         Names(w.mFirstHandyman, T::MODEL_HANDYMAN) && Names(w.mFirstMechanic, T::MODEL_MECHANIC) &&
         Names(w.mFirstEntertainer, T::MODEL_ENTERTAINER) && Names(w.mFirstGuard, T::MODEL_GUARD) &&
         Names(w.mFirstResearcher, T::MODEL_RESEARCHER) && Names(w.mFirstObject, T::MODEL_OBJECT);
}

// What the save does not keep is made alike on both sides of it, so a saved park and the park loaded
// from it go on alike and a loaded park saved again writes the same bytes: the map's time stamps
// start again and every walker plans afresh in the order of the thing list; a visitor's happiness
// on joining a queue is taken from its happiness now; the free thing ids stand in ascending order,
// so new things get the same ids; the controls' last-lookup cache, which every load empties, is
// emptied here too (left alone, the file kept whichever type the session looked up last, and a
// loaded park, whose own start-up looks up every type, never saved the same).
void MeetAtTheSave(CWorld& world) {
  world.mControls.mPreviousSearchKey = 0;
  world.mControls.mPreviousSearchIndex = 0;
  world.ReconstructFreeList();
  world.mMap.RestartTimeStamps();
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed) {
    if (!e->thing || e->thing->mDead || !CThing::IsWalker(e->thing->mModel)) continue;
    const auto id = static_cast<ThingId>(e->index);
    if (CPeep* walker = PEOPLE_PeepOf(id)) walker->PlanAfresh();
    if (CPerson* visitor = PERSON_Of(id)) visitor->mHappinessOnJoiningQueue = visitor->mHappiness;
  }
}

// A thing left out of a load stood in a cell's list of things, and its own links in that list were
// not saved. A list that still names it is made again from the things standing on its cell, in the
// order of the thing list: left as it was, the list would run through an id that a new thing takes
// later, into that thing's own cell, and could come back on itself.
void RelistCellsNamingLeftOut(CWorld& world, const std::vector<bool>& read) {
  auto leftOut = [&](ThingId id) { return id != 0 && id < kThingArraySize && read[id] && !gThingArray[id].thing; };
  auto at = [](const CThing* t) { return t->mX.cell + kMapEdge * t->mY.cell; };
  CMapCell* cells = world.mMap.MapCells();
  std::vector<bool> relist(kMapCells, false);
  bool any = false;
  for (int i = 0; i < kMapCells; ++i)
    if (leftOut(cells[i].mWho)) relist[i] = any = true;
  CThingArrayEntry* last = nullptr;
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed) {
    if (leftOut(e->thing->mMapChild) || leftOut(e->thing->mMapParent)) relist[at(e->thing)] = any = true;
    last = e;
  }
  if (!any) return;
  for (int i = 0; i < kMapCells; ++i)
    if (relist[i]) cells[i].mWho = 0;
  for (CThingArrayEntry* e = last; e; e = e->prevUsed)
    if (relist[at(e->thing)]) cells[at(e->thing)].InsertThing(static_cast<uint16_t>(e->index));
}

}  // namespace

int CWorld::Save(void* stream) {
  // The pointer's tool ends first: what it holds (a hired staff member carried to his place, a
  // placement in progress) is no part of the park, and a park loaded from the save has no tool
  // to hold it.
  CMouse::AssignDefaultMode();
  // A killed thing still waiting would be written without its record.
  DeletePendingThings();
  MeetAtTheSave(*this);
  uint32_t version = kWorldVersion;
  if (MoveTail(*this, stream, 1, version)) return 0;
  if (mControls.Serialise(stream, 1, 1, static_cast<int>(version))) return 0;
  if (mMacroAI.Serialise(stream, 1, 1, version)) return 0;
  if (mMap.Serialise(stream, 1, 1, version)) return 0;

  // Online visitors are never saved: the list is written without them.
  auto saved = [](CThingArrayEntry* e) {
    while (e && (!e->thing || !HasRecord(e->thing->mModel))) e = e->nextUsed;
    return e;
  };
  CThingArrayEntry* entry = saved(gUsedThingHead);
  uint32_t head = entry ? entry->index : 0;
  if (SAVEVAR(stream, head, "Used Thing Head")) return 0;
  while (entry) {
    CThingArrayEntry* next = saved(entry->nextUsed);
    uint32_t nextId = next ? next->index : 0;
    uint32_t model = entry->thing->mModel;
    if (SAVEVAR(stream, nextId, "Used Thing Next") || SAVEVAR(stream, model, "thingmodel")) return 0;
    if (SerialiseThing(entry->thing, stream, 1, version)) return 0;  // "File write failed"
    entry = next;
  }
  return 1;
}

int CWorld::Load(void* stream) {
  InitThingHeap();
  uint32_t version = 0;
  if (MoveTail(*this, stream, 0, version) || mControls.Serialise(stream, 0, 1, static_cast<int>(version)) ||
      mMacroAI.Serialise(stream, 0, 1, version) || mMap.Serialise(stream, 0, 1, version)) {
    DropLoaded(*this);
    return 0;
  }
  uint32_t head = 0;
  if (LOADVAR(stream, head, "Used Thing Head") || head >= static_cast<uint32_t>(kThingArraySize)) {
    DropLoaded(*this);
    return 0;
  }
  CThingArrayEntry* previous = nullptr;
  // The ids read so far: an entry left out below takes no thing, so the table alone cannot tell
  // that the list came back to it.
  std::vector<bool> read(kThingArraySize, false);
  for (uint32_t id = head; id != 0;) {
    CThingArrayEntry& e = gThingArray[id];
    uint32_t next = 0;
    uint32_t model = 0;
    // Each id in range and used once, so the list cannot loop.
    bool sound = !read[id] && !LOADVAR(stream, next, "Used Thing Next") &&
                 next < static_cast<uint32_t>(kThingArraySize) && !e.thing && !LOADVAR(stream, model, "thingmodel");
    read[id] = true;
    // A save written elsewhere may list an online visitor, or a thing of a model without a record
    // (one killed but not yet deleted), as its next id and model alone: it is left out, and the
    // park loads without it.
    if (sound && !HasRecord(model)) {
      if (next != 0 && gThingArray[next].thing) {
        DropLoaded(*this);
        return 0;
      }
      id = next;
      continue;
    }
    CThing* thing = sound ? MakeForLoad(model) : nullptr;
    if (!thing) {
      DropLoaded(*this);
      return 0;
    }
    thing->mModel = static_cast<uint8_t>(model);
    thing->ForceThingId(static_cast<ThingId>(id));
    e.thing = thing;
    e.prevUsed = previous;
    e.nextUsed = nullptr;
    e.nextFree = nullptr;
    if (previous)
      previous->nextUsed = &e;
    else
      gUsedThingHead = &e;
    previous = &e;
    if (SerialiseThing(thing, stream, 0, version) || !CMap::IsXYValid(thing->mX.cell, thing->mY.cell) ||
        (next != 0 && gThingArray[next].thing)) {
      DropLoaded(*this);
      return 0;
    }
    thing->NotePlace();
    id = next;
  }
  RelistCellsNamingLeftOut(*this, read);
  // The tail does not carry the challenges' id: the loaded thing of that model is the park's.
  mChallengeHQ = 0;
  for (CThingArrayEntry* e = gUsedThingHead; e && !mChallengeHQ; e = e->nextUsed)
    if (e->thing->mModel == CThing::MODEL_CHALLENGEHQ) mChallengeHQ = static_cast<ThingId>(e->index);
  if (!SingletonsSound(*this)) {
    DropLoaded(*this);
    return 0;
  }
  ReconstructFreeList();
  // Links between things are checked once every thing they may name is in place.
  for (CThingArrayEntry* e = gUsedThingHead; e; e = e->nextUsed)
    if (e->thing->mModel == CThing::MODEL_OBJECT)
      static_cast<CObject*>(e->thing)->CheckLinksAfterLoad();
    else if (CPerson* person = PERSON_Of(e->thing->mId))
      person->CheckLinksAfterLoad();
    else if (CStaff* staff = STAFF_Of(e->thing->mId))
      STAFF_CheckLinksAfterLoad(staff);
    else if (e->thing->mModel == CThing::MODEL_STAFFHQ)
      static_cast<CStaffHQ*>(e->thing)->CheckLinksAfterLoad();
  MeetAtTheSave(*this);
  if (mWorldState == WORLD_BANKRUPT)
    ESP_DisableSpriteDraw();
  else
    ESP_EnableSpriteDraw();
  // The weather's drawing takes its own numbers, from the loaded park's seed.
  Rain_SeedRandom(static_cast<uint32_t>(mRandomSeed));
  return 1;
}
