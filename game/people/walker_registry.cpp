/*
 * Links thing ids to walkers and passes the game's calls on to them. A slot holds a plain pointer
 * and does not own the walker, so lookups check that it still matches the thing before using it.
 * Calls return false for a thing without a matching entry, letting the caller handle it otherwise.
 */
#include "game/people/walker_registry.h"

#include "game/people/peep.h"

namespace {
struct Entry {
  CPeep* peep;
  PeepTurn turn;
  PeepHooks hooks;
  WalkerKind kind;
};
Entry gPeeps[kThingArraySize];

// Comparing the pointer as well as the id rejects another thing that has the same id as an old
// entry.
Entry* EntryOf(const CThing* thing) {
  if (!thing || thing->mId == 0 || thing->mId >= kThingArraySize) return nullptr;
  Entry& e = gPeeps[thing->mId];
  return e.peep == thing ? &e : nullptr;
}
}  // namespace

// Overwrites whatever the slot held. Without hooks, messages and destruction go to the peep's own
// methods, and kind Other makes it neither person nor staff.
void PEOPLE_RegisterPeep(CPeep* peep, PeepTurn turn) {
  if (peep && peep->mId != 0 && peep->mId < kThingArraySize)
    gPeeps[peep->mId] = Entry{peep, turn, PeepHooks{}, WalkerKind::Other};
}

void PEOPLE_RegisterPeep(CPeep* peep, PeepTurn turn, const PeepHooks& hooks, WalkerKind kind) {
  if (peep && peep->mId != 0 && peep->mId < kThingArraySize) gPeeps[peep->mId] = Entry{peep, turn, hooks, kind};
}

bool PEOPLE_IsPerson(ThingId id) { return PEOPLE_PeepOfKind(id, WalkerKind::Person) != nullptr; }
bool PEOPLE_IsStaff(ThingId id) { return PEOPLE_PeepOfKind(id, WalkerKind::Staff) != nullptr; }

// Clears the slot only; the walker itself is not destroyed.
void PEOPLE_UnregisterPeep(ThingId id) {
  if (id != 0 && id < kThingArraySize) gPeeps[id] = Entry{nullptr, nullptr, PeepHooks{}, WalkerKind::Other};
}

CPeep* PEOPLE_PeepOf(ThingId id) {
  if (id == 0 || id >= kThingArraySize) return nullptr;
  CPeep* peep = gPeeps[id].peep;
  // An entry left behind after its thing was replaced fails this test and gives nullptr.
  return peep && GetThing(id) == peep ? peep : nullptr;
}

CPeep* PEOPLE_PeepOfKind(ThingId id, WalkerKind kind) {
  if (id == 0 || id >= kThingArraySize) return nullptr;
  const Entry& e = gPeeps[id];
  return e.peep && e.kind == kind && GetThing(id) == e.peep ? e.peep : nullptr;
}

bool PEOPLE_Process(CThing* thing) {
  Entry* e = EntryOf(thing);
  if (!e) return false;
  // A walker without a turn function still counts as handled.
  if (e->turn) e->turn(e->peep);
  return true;
}

bool PEOPLE_ReceiveMessage(CThing* thing, CMsg* msg) {
  Entry* e = EntryOf(thing);
  if (!e) return false;
  // A hook replaces the peep's own method rather than adding to it.
  if (e->hooks.message)
    e->hooks.message(e->peep, msg);
  else
    e->peep->ReceiveMessage(msg);
  return true;
}

// The slot is not cleared here; that is the job of PEOPLE_UnregisterPeep.
bool PEOPLE_FinalDestroy(CThing* thing) {
  Entry* e = EntryOf(thing);
  if (!e) return false;
  if (e->hooks.destroy)
    e->hooks.destroy(e->peep);
  else
    e->peep->FinalDestroy();
  return true;
}

bool PEOPLE_UpdatePositionInEngine(CThing* thing, float fraction) {
  Entry* e = EntryOf(thing);
  if (!e) return false;
  e->peep->UpdatePositionInEngine(fraction);
  return true;
}
