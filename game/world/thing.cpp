/*
 * Runs the life of a thing: it takes a table id, joins its cell's list, gets its turns and
 * messages, and is killed and later freed. CThing has no virtual methods, so Process,
 * ReceiveMessage and KillMe choose the class from mModel, after offering the thing to the people
 * code. KillMe only detaches and queues a thing; its memory goes back in CThingArrayEntry::FreeMe.
 * Position, model and list link are mirrored in gThingPlaces, so code that changes them must call
 * NotePlace.
 */
#include "game/world/thing.h"

#include <cstdlib>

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
#include "game/people/walker_registry.h"
#include "game/save/save_vars.h"
#include "game/world/tag_system.h"
#include "game/world/weather.h"
#include "game/world/world.h"

CThingArrayEntry gThingArray[kThingArraySize];
CThingPlace gThingPlaces[kThingArraySize];
CThingArrayEntry* gUsedThingHead = nullptr;
CThingArrayEntry* gFreeThingHead = nullptr;
XnTList<uint16_t, uint16_t> gPendingDeleteList;
CWorld* gWorld = nullptr;
CMap* gWorldMap = nullptr;

// The game type: 1 online.
extern int32_t gGameType;

namespace {

CMapCell* CellAt(int x, int y) {
  if (!CMap::IsXYValid(x, y)) return nullptr;
  return CCellBase::MapCellOf(static_cast<MapId>(1 + x + 128 * y));
}

bool Online() { return gGameType == 1; }

}  // namespace

// A map id of 0 falls back to 1, the cell (0, 0). Map id 300 gives 299 % 128 = 43 for x and 299 /
// 128 = 2 for y, both at the cell's centre.
CThing::CThing(MapId cell, uint8_t model) : mModel(model) {
  mId = gWorld ? gWorld->AddThingToThingList(this) : 0;
  MapId at = cell ? cell : 1;
  mX = MapPos{static_cast<uint8_t>((at - 1) % 128), 128};
  mY = MapPos{static_cast<uint8_t>((at - 1) / 128 % 128), 128};
  // A thing without an entry joins no list.
  if (mId == 0) return;
  NotePlace();
  if (CMapCell* c = CellAt(mX.cell, mY.cell)) c->InsertThing(mId);
}

void CThing::NotePlace() const {
  if (mId == 0 || mId >= kThingArraySize) return;
  gThingPlaces[mId] = CThingPlace{mMapChild, mModel, 0, mX.Word(), mY.Word()};
}

void ClearThingPlace(uint32_t id) {
  if (id < static_cast<uint32_t>(kThingArraySize)) gThingPlaces[id] = CThingPlace{};
}

void ClearThingPlaces() {
  for (CThingPlace& place : gThingPlaces) place = CThingPlace{};
}

// An empty table entry must have an all-zero copy, and a thing must carry the id of the entry that
// holds it.
bool ThingPlacesMatch() {
  for (int id = 0; id < kThingArraySize; ++id) {
    const CThingPlace& place = gThingPlaces[id];
    const CThing* thing = gThingArray[id].thing;
    if (!thing) {
      if (place.mapChild || place.model || place.x || place.y) return false;
      continue;
    }
    if (thing->mId != id || place.mapChild != thing->mMapChild || place.model != thing->mModel ||
        place.x != thing->mX.Word() || place.y != thing->mY.Word())
      return false;
  }
  return true;
}

// Within one cell only the position changes and the cell lists stay as they are. An invalid target
// leaves the thing where it was.
void CThing::Move(MapPos x, MapPos y) {
  if (x.cell == mX.cell && y.cell == mY.cell) {
    mX = x;
    mY = y;
    NotePlace();
    return;
  }
  if (!CMap::IsXYValid(x.cell, y.cell)) return;  // "Attempt to move thing to invalid cell"
  // Must come before the new position is stored, since mX and mY still name the cell whose list
  // holds the thing.
  if (CMapCell* old = CellAt(mX.cell, mY.cell)) old->RemoveThing(mId);
  mX = x;
  mY = y;
  NotePlace();
  if (CMapCell* now = CellAt(mX.cell, mY.cell)) now->InsertThing(mId);
}

void CThing::Process() {
  // An online visitor takes its turns only in an online game.
  if (mModel == MODEL_ONLINE_PERSON && !Online()) return;
  // True when the people code has dealt with the thing, which ends its turn here.
  if (PEOPLE_Process(this)) return;
  switch (mModel) {
    case MODEL_OBJECT:
      static_cast<CObject*>(this)->UpdateTurn();
      static_cast<CObject*>(this)->ModelState();
      break;
    case MODEL_PARKANALYSER:
      static_cast<CParkAnalyser*>(this)->UpdateTurn();
      break;
    case MODEL_WEATHER:
      static_cast<CWeather*>(this)->UpdateTurn();
      break;
    case MODEL_ADVISOR:
      if (!Online()) static_cast<CAdvisor*>(this)->UpdateTurn();
      break;
    case MODEL_CHALLENGEHQ:
      if (!Online()) static_cast<CChallengeHQ*>(this)->UpdateTurn();
      break;
    default:
      break;
  }
}

// A class named here needs a ReceiveMessage of its own: without one the cast call would land back
// in this method and never end.
void CThing::ReceiveMessage(CMsg* msg) {
  if (PEOPLE_ReceiveMessage(this, msg)) return;
  if (mModel == MODEL_TAGSYSTEM) {
    static_cast<CTagSystem*>(this)->ReceiveMessage(msg);
  } else if (mModel == MODEL_BANKACCOUNT) {
    static_cast<CBankAccount*>(this)->ReceiveMessage(msg);
  } else if (mModel == MODEL_OBJECT) {
    static_cast<CObject*>(this)->ReceiveMessage(msg);
  } else if (mModel == MODEL_WEATHER) {
    static_cast<CWeather*>(this)->ReceiveMessage(msg);
  } else if (mModel == MODEL_PARKANALYSER) {
    static_cast<CParkAnalyser*>(this)->ReceiveMessage(msg);
  } else if (mModel == MODEL_CHALLENGEHQ) {
    static_cast<CChallengeHQ*>(this)->ReceiveMessage(msg);
  } else if (mModel == MODEL_ADVISOR) {
    // The advisor takes a reference, so a null message must stop here.
    if (msg) static_cast<CAdvisor*>(this)->ReceiveMessage(*msg);
  } else if (mModel == MODEL_UIMSGRECEIVER) {
    static_cast<CUIMsgReceiver*>(this)->ReceiveMessage(msg);
  } else if (mModel == MODEL_STAFFHQ) {
    static_cast<CStaffHQ*>(this)->ReceiveMessage(msg);
  } else if (mModel == MODEL_MECHANICHQ) {
    static_cast<CMechanicHQ*>(this)->ReceiveMessage(msg);
  } else if (mModel == MODEL_RESEARCHLAB) {
    static_cast<CResearchLab*>(this)->ReceiveMessage(msg);
  }
}

// The class's FinalDestroy has to run while mModel still holds the real model, because the choice
// depends on it. MODEL_DELETED is set last and makes a second call return at once.
void CThing::KillMe() {
  if (mModel == MODEL_DELETED) return;  // queued once only
  if (mId != 0) {
    CMsgDeath death(mId);
    CMessageCentre::Get()->PostMessage(&death);
  }
  if (PEOPLE_FinalDestroy(this)) {
  } else if (mModel == MODEL_TAGSYSTEM) {
    static_cast<CTagSystem*>(this)->FinalDestroy();
  } else if (mModel == MODEL_BANKACCOUNT) {
    static_cast<CBankAccount*>(this)->FinalDestroy();
  } else if (mModel == MODEL_OBJECT) {
    static_cast<CObject*>(this)->FinalDestroy();
  } else if (mModel == MODEL_WEATHER) {
    static_cast<CWeather*>(this)->FinalDestroy();
  } else if (mModel == MODEL_PARKANALYSER) {
    static_cast<CParkAnalyser*>(this)->FinalDestroy();
  } else if (mModel == MODEL_CHALLENGEHQ) {
    static_cast<CChallengeHQ*>(this)->FinalDestroy();
  } else if (mModel == MODEL_ADVISOR) {
    static_cast<CAdvisor*>(this)->FinalDestroy();
  } else if (mModel == MODEL_UIMSGRECEIVER) {
    static_cast<CUIMsgReceiver*>(this)->FinalDestroy();
  } else if (mModel == MODEL_STAFFHQ) {
    static_cast<CStaffHQ*>(this)->FinalDestroy();
  } else if (mModel == MODEL_MECHANICHQ) {
    static_cast<CMechanicHQ*>(this)->FinalDestroy();
  } else if (mModel == MODEL_RESEARCHLAB) {
    static_cast<CResearchLab*>(this)->FinalDestroy();
  } else if (mModel != MODEL_NONE && mModel <= MODEL_LAST) {
    FinalDestroy();
  }
  mDead = 1;
  if (gWorld && mId != 0) gWorld->AddToPendingDeleteList(mId);
  mModel = MODEL_DELETED;
  // Only the thing that the table holds under this id may write the copy; id 0 gives null and is
  // passed over.
  if (GetThing(mId) == this) NotePlace();
}

// Takes the thing out of its cell's list and ends its subscriptions. A thing with id 0 joined
// neither.
void CThing::FinalDestroy() {
  if (mId == 0) return;
  if (CMapCell* c = CellAt(mX.cell, mY.cell)) c->RemoveThing(mId);
  CMessageCentre::Get()->UnsubscribeAll(mId);
}

// Saves and loads the same four values in the same order, stopping at the first that fails.
// Positions travel as words: cell 5 with fine 128 is 5 * 256 + 128 = 1408. On loading they are set
// only once all four have arrived.
int CThing::Serialise(void* stream, int saving, int recordVersion, int) {
  if (recordVersion > 1) return 0;
  uint16_t x = mX.Word();
  uint16_t y = mY.Word();
  if (MOVEVAR(stream, x, "mX", saving) || MOVEVAR(stream, y, "mY", saving) ||
      MOVEVAR(stream, mMapChild, "mMapChild", saving) || MOVEVAR(stream, mMapParent, "mMapParent", saving))
    return 1;
  if (!saving) {
    mX = MapPos::FromWord(x);
    mY = MapPos::FromWord(y);
    mDead = 0;
  }
  return 0;
}

// Gives back the raw memory without running a destructor.
void CThing::FreeMemory(void* thing) {
  if (!thing) return;
  if (kvl::InArena(thing))
    kvl::ArenaFree(thing);
  else
    ::operator delete(thing);
}

// A thing with an id is left alone, as its table entry frees it.
void CThing::FreeUnlisted(CThing* thing) {
  if (thing && thing->mId == 0) FreeMemory(thing);
}

void CThingArrayEntry::FreeMe() {
  if (!thing) return;  // "Trying to free empty slot"
  // With no entry before it, this one is moved off the head only if it really is the head.
  if (prevUsed)
    prevUsed->nextUsed = nextUsed;
  else if (gUsedThingHead == this)
    gUsedThingHead = nextUsed;
  if (nextUsed) nextUsed->prevUsed = prevUsed;
  nextUsed = prevUsed = nullptr;
  nextFree = gFreeThingHead;
  gFreeThingHead = this;
  CThing::FreeMemory(thing);
  // From here on GetThing gives null for this id, and the cleared copy matches the empty entry.
  thing = nullptr;
  ClearThingPlace(index);
}

void __sinit_Thing_cpp() {
  // The module keeps no copy of the unit x-axis here: nothing read it.
}
