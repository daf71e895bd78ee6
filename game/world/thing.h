// Things: the head record every simulated thing begins with, and the fixed table that hands out
// thing ids and keeps every live thing in one list, newest first.
#pragma once

#include <cstdint>
#include <new>

#include "host/arena.h"
#include "studio/XnTList.h"

class CMsg;
class CWorld;
class CMap;

// Typed 16-bit indexes of game data; 0 names nothing.
using ThingId = uint16_t;   // an entry of gThingArray
using MapId = uint16_t;     // 1 + x + 128 * y
using ObjectId = uint16_t;  // a ride or feature type of the ride database

// A map coordinate: the cell (0 to 127), then the fine position in it (0 to 255, 128 the centre).
struct MapPos {
  uint8_t cell = 0;
  uint8_t fine = 0;
  // The 16-bit word a save carries: cell * 256 + fine.
  uint16_t Word() const { return static_cast<uint16_t>(cell << 8 | fine); }
  static MapPos FromWord(uint16_t word) { return MapPos{static_cast<uint8_t>(word >> 8), static_cast<uint8_t>(word)}; }
};

// Tag type of the constructor that leaves a record for the loader to fill.
class CSerialise;

class CThing {
 public:
  enum ThingModel : uint8_t {
    MODEL_NONE = 0,
    MODEL_PERSON = 1,
    MODEL_DELETED = 2,
    MODEL_OBJECT = 3,
    MODEL_MECHANIC = 4,
    MODEL_HANDYMAN = 5,
    MODEL_ENTERTAINER = 6,
    MODEL_GUARD = 7,
    MODEL_RESEARCHER = 8,
    MODEL_STAFFHQ = 9,
    MODEL_MECHANICHQ = 10,
    MODEL_ADVISOR = 11,
    MODEL_TAGSYSTEM = 12,
    MODEL_PARKANALYSER = 13,
    MODEL_RESEARCHLAB = 14,
    MODEL_WEATHER = 15,
    MODEL_BANKACCOUNT = 16,
    MODEL_UIMSGRECEIVER = 17,
    MODEL_ONLINE_PERSON = 18,
    MODEL_CHALLENGEHQ = 19,
    MODEL_LAST = 19,
  };

  // Takes an entry of the table and joins the thing list of the cell. A full table leaves the id
  // 0: such a thing joins no list and its maker frees it (FreeUnlisted).
  CThing(MapId cell, uint8_t model);
  // Before loading: nothing is set, the loader fills the record.
  explicit CThing(const CSerialise*) {}

  ThingId GetThingId() const { return mId; }
  void ForceThingId(ThingId id) { mId = id; }
  uint8_t GetModel() const { return mModel; }
  bool IsDead() const { return mDead != 0; }
  // The cell under the thing, 0 to 127 each.
  int CellX() const { return mX.cell; }
  int CellY() const { return mY.cell; }
  MapId GetMapId() const { return static_cast<MapId>(1 + mX.cell + 128 * mY.cell); }

  void Move(MapPos x, MapPos y);
  // Copies the record's list link, model and position into the table's compact copy; called by
  // every writer of those fields.
  void NotePlace() const;
  void Process();
  void ReceiveMessage(CMsg* msg);
  void KillMe();
  void FinalDestroy();
  // 0 on success, 1 when a value did not move.
  int Serialise(void* stream, int saving, int recordVersion, int worldVersion);

  static bool IsWalker(uint8_t model) { return model == MODEL_PERSON || (model >= MODEL_MECHANIC && model <= MODEL_RESEARCHER) || model == MODEL_ONLINE_PERSON; }
  static bool IsStaff(uint8_t model) { return model >= MODEL_MECHANIC && model <= MODEL_RESEARCHER; }

  // Returns the memory of a thing that never got an entry (made while the table was full).
  static void FreeUnlisted(CThing* thing);
  // Returns a thing's memory to where it came from: the arena or the heap.
  static void FreeMemory(void* thing);

  ThingId mId = 0;
  uint8_t mModel = 0;
  uint8_t mDead = 0;
  MapPos mX;
  MapPos mY;
  ThingId mMapParent = 0;  // the thing before this one in its cell's list, 0 at the head
  ThingId mMapChild = 0;   // the thing after it, 0 at the end
};

struct CThingArrayEntry {
  CThing* thing = nullptr;
  uint32_t index = 0;
  CThingArrayEntry* nextUsed = nullptr;
  CThingArrayEntry* prevUsed = nullptr;
  CThingArrayEntry* nextFree = nullptr;
  // Leaves the used list for the head of the free list and frees the thing.
  void FreeMe();
};

inline constexpr int kThingArraySize = 10240;
extern CThingArrayEntry gThingArray[kThingArraySize];

// A compact copy of each listed thing's link in its cell's list, its model and its position
// (MapPos words), in step with the records. The search for walkers near a walker runs through
// crowded cells every turn; reading these 8 bytes a thing instead of the table entry and the
// record keeps the walk in cache. An entry without a thing is all zero, which ends a walk.
struct CThingPlace {
  ThingId mapChild = 0;
  uint8_t model = 0;
  uint8_t unused = 0;
  uint16_t x = 0;
  uint16_t y = 0;
};
extern CThingPlace gThingPlaces[kThingArraySize];
// Empties one entry of the copy, or every entry.
void ClearThingPlace(uint32_t id);
void ClearThingPlaces();
// Whether the copy agrees with every thing in the table (for checks of the writers).
bool ThingPlacesMatch();
extern CThingArrayEntry* gUsedThingHead;
extern CThingArrayEntry* gFreeThingHead;
extern XnTList<uint16_t, uint16_t> gPendingDeleteList;
extern CWorld* gWorld;
extern CMap* gWorldMap;

// The thing an id names, or null (0 and ids past the table name none).
inline CThing* GetThing(uint32_t id) { return id > 0 && id < kThingArraySize ? gThingArray[id].thing : nullptr; }

// Makes a thing in the arena. Null when the arena is exhausted or the table was full (the thing
// is freed again then: it would hold the id 0).
template <typename T, typename... Args>
T* MakeThing(Args... args) {
  void* memory = kvl::ArenaAllocZeroed(sizeof(T));
  if (!memory) return nullptr;
  T* thing = new (memory) T(args...);
  if (thing->GetThingId() == 0) {
    CThing::FreeUnlisted(thing);
    return nullptr;
  }
  return thing;
}

// Puts the module's globals into their start state before a game starts.
void __sinit_Thing_cpp();
