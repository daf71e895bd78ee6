/*
 * Keeps simple things in the world that count their turns and messages, and enrols staff models in
 * the world's per-kind lists. ListOf picks the list for both the constructor and FinalDestroy, so
 * a thing leaves the list it joined. Two hooks, null by default, let other code act inside a turn
 * or a delivery.
 */
#include "game/world/things_standin.h"

#include "game/save/save_vars.h"
#include "game/interface/MessageCentre.h"
#include "game/world/world.h"

namespace {
// The per-kind list a model joins, or -1.
int ListOf(uint8_t model) {
  switch (model) {
    case CThing::MODEL_HANDYMAN: return CWorld::LIST_HANDYMAN;
    case CThing::MODEL_MECHANIC: return CWorld::LIST_MECHANIC;
    case CThing::MODEL_ENTERTAINER: return CWorld::LIST_ENTERTAINER;
    case CThing::MODEL_GUARD: return CWorld::LIST_GUARD;
    case CThing::MODEL_RESEARCHER: return CWorld::LIST_RESEARCHER;
    default: return -1;
  }
}
}  // namespace

CStandinThing::CStandinThing(MapId cell, uint8_t model) : CThing(cell, model) {
  int list = ListOf(model);
  // A thing with id 0 is not listed, nor is a model for which ListOf gives -1.
  if (mId != 0 && gWorld && list >= 0) gWorld->Register(static_cast<CWorld::ListKind>(list), this);
}

EndSequenceCalls gEndSequenceCalls;

void (*gStandinTurnHook)(CStandinThing* thing) = nullptr;
void (*gStandinMessageHook)(CStandinThing* thing, CMsg* msg) = nullptr;

void CStandinThing::UpdateTurn() {
  ++mTurns;
  if (gStandinTurnHook) gStandinTurnHook(this);
}

void CStandinThing::ReceiveMessage(CMsg* msg) {
  ++mEvents;
  mLastEvent = msg ? msg->GetType() : -1;
  if (gStandinMessageHook) gStandinMessageHook(this, msg);
}

void CStandinThing::FinalDestroy() {
  int list = ListOf(mModel);
  if (gWorld && list >= 0) gWorld->Unregister(static_cast<CWorld::ListKind>(list), this);
  CThing::FinalDestroy();
}

// Returns 1 at the first field that fails. The order of the fields is the record's layout, so
// saving and loading must share it; mEvents and mLastEvent are not saved.
int CStandinThing::Serialise(void* stream, int saving, int recordVersion, int worldVersion) {
  if (CThing::Serialise(stream, saving, recordVersion, worldVersion)) return 1;
  return MOVEVAR(stream, mTurns, "mTurns", saving) || MOVEVAR(stream, mNext, "mNext", saving) ||
                 MOVEVAR(stream, mState, "mState", saving) || MOVEVAR(stream, mInsidePark, "mInsidePark", saving)
             ? 1
             : 0;
}

int32_t gWeatherCurrentDrops = 0;
